/*
 * Pairs one graph with a zoom history: ranges pass through the ZoomState base first, and the graph
 * then shows the xMin to yMax it holds. The graph fills the widget at any size.
 */
#include "ui/CombinedGraph.h"

#include <QResizeEvent>

#include "ui/PlotWidget.h"

namespace veltrane {

CombinedGraph::CombinedGraph(QWidget* parent) : QWidget(parent) {
    resize(699, 333);
    graph = new PlotWidget(this);
    graph->setGeometry(0, 0, 698, 332);
}

void CombinedGraph::setRange(double xmin, double xmax, double ymin, double ymax) {
    pushRange({xmin, xmax, ymin, ymax});
    graph->showRange(xMin, xMax, yMin, yMax);
}

void CombinedGraph::undoZoom() {
    if (popRange()) graph->showRange(xMin, xMax, yMin, yMax);
}

void CombinedGraph::undoAllZoom() {
    // Without a stored full range there is nothing to return to, so the view stays unchanged.
    if (!hasFullRange()) return;
    resetToFull();
    graph->showRange(xMin, xMax, yMin, yMax);
}

void CombinedGraph::clearZoomHistory() { clearZoom(); }

void CombinedGraph::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    graph->setGeometry(QRect(QPoint(0, 0), event->size()));
}

}  // namespace veltrane
