#pragma once

// The combined graph: every spectrum of the set in one large graph (stacked or overlapping).

#include <QWidget>

#include "ui/ZoomState.h"

namespace veltrane {

class PlotWidget;

class CombinedGraph : public QWidget, public ZoomState {
    Q_OBJECT

public:
    explicit CombinedGraph(QWidget* parent = nullptr);

    PlotWidget* graph = nullptr;
    bool created = false;
    double dataMax = 0.0;  // largest intensity of the last combined drawing
    double dataMin = 0.0;  // smallest, divided by the number of spectra when negative

    void setRange(double xmin, double xmax, double ymin, double ymax);
    void undoZoom();
    void undoAllZoom();
    void clearZoomHistory();

protected:
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace veltrane
