#pragma once

// The heat map of a document window: every spectrum a row, m/z the columns, intensity as
// colour, with the average spectrum in a strip above on the same x axis. It covers the panels
// of its view while shown and shares their zoom: it shows the x range of the first panel,
// Ctrl+wheel over it zooms the panels with it, and a band dragged over it with the zoom, crop
// or remove tool armed acts on that x range as a band over the panels does.

#include <QPointer>
#include <QWidget>

class QComboBox;
class QCustomPlot;
class QRubberBand;
class QCPColorMap;

namespace veltrane {

class PanelsView;

class HeatMapView : public QWidget {
    Q_OBJECT

public:
    // The view's heat map, or null when it was never shown.
    static HeatMapView* of(PanelsView& view);
    // Shows the view's heat map (made on first use), drawn from the data now.
    static HeatMapView& show(PanelsView& view);
    // Hides it, if there is one.
    static void hide(PanelsView& view);
    static bool shown(PanelsView& view);

    // Redraws from the data and the panels' x range.
    void refresh();
    [[nodiscard]] QCustomPlot* plot() const { return plot_; }
    [[nodiscard]] QCPColorMap* colorMap() const;
    // The data x under a column of this widget (in the heat map's own axes).
    [[nodiscard]] double xAt(int column) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit HeatMapView(PanelsView& view);

    PanelsView& view_;
    // Kept apart from the view: the viewport still sends events while the view is being
    // destroyed, when asking the view for it is no longer allowed.
    QPointer<QWidget> viewport_;
    QCustomPlot* plot_ = nullptr;
    QComboBox* rows_ = nullptr;
    // The band of a zoom, crop or remove tool being dragged over the map, and where it began.
    QRubberBand* band_ = nullptr;
    int bandOrigin_ = 0;
};

}  // namespace veltrane
