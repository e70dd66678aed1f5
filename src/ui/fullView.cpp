/*
 * Shows one graph across the whole widget and lets the user step back through earlier zoom ranges.
 * The range methods update the history first and then draw from xMin to yMax.
 */
#include "ui/fullView.h"

#include <QResizeEvent>

#include "ui/CNtgraphctrl1.h"

namespace veltrane {

fullView::fullView(QWidget* parent) : QWidget(parent) {
    resize(699, 333);
    graph = new CNtgraphctrl1(this);
    graph->setGeometry(0, 0, 698, 332);
}

void fullView::setRange(double xmin, double xmax, double ymin, double ymax) {
    pushRange({xmin, xmax, ymin, ymax});
    graph->showRange(xMin, xMax, yMin, yMax);
}

void fullView::undoZoom() {
    // With nothing to go back to, the graph is not redrawn.
    if (popRange()) graph->showRange(xMin, xMax, yMin, yMax);
}

void fullView::undoAllZoom() {
    if (!hasFullRange()) return;
    resetToFull();
    graph->showRange(xMin, xMax, yMin, yMax);
}

void fullView::clearZoomHistory() { clearZoom(); }

void fullView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    graph->setGeometry(QRect(QPoint(0, 0), event->size()));
}

}  // namespace veltrane
