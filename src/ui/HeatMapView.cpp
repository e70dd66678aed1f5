/*
 * Lays a heat map of the spectrum set over the viewport of a PanelsView. The widget is a child of
 * that viewport and is looked up there by of(), so callers need to keep no pointer; the first
 * show() creates it and hide() keeps it for later. refresh() reads the document, the x range and
 * the hidden spectra afresh and redraws. The event filter keeps the widget at the viewport's size
 * and turns a left drag into a band for the view's applyBand().
 */
#include "ui/HeatMapView.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QRubberBand>
#include <QVBoxLayout>
#include <cstdlib>

#include "document/CVeltraneDoc.h"
#include "ui/IntensityDisplay.h"
#include "ui/PanelsView.h"
#include "ui/SpectraPlot.h"
#include "ui/SpectrumVisibility.h"
#include "ui/ViewNavigation.h"

namespace veltrane {

namespace {

// Columns beyond the screen's width only cost memory: a few more than a wide window has.
constexpr int kColumns = 2400;

}  // namespace

// The viewport as parent owns the widget, deletes it with itself and lets of() find it.
HeatMapView::HeatMapView(PanelsView& view)
    : QWidget(view.viewport()), view_(view), viewport_(view.viewport()) {
    setObjectName(QStringLiteral("heatMap"));
    // Opaque also where the row order's bar leaves room: the panels beneath must not show.
    setAutoFillBackground(true);
    plot_ = new QCustomPlot(this);
    plot_->setBackground(Qt::white);
    plot_->setNoAntialiasingOnDrag(true);
    // The rows in spectrum order, or grouped by class, or by name.
    rows_ = new QComboBox(this);
    rows_->setObjectName(QStringLiteral("heatMapRows"));
    rows_->addItems({QStringLiteral("Rows by spectrum"), QStringLiteral("Rows by class"),
                     QStringLiteral("Rows by name")});
    rows_->setToolTip(QStringLiteral("The order of the heat map's rows"));
    // Connected after the items are added: the first item moves the index from -1 to 0, which
    // would already call refresh().
    connect(rows_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 2, 4, 0);
    bar->addStretch(1);
    bar->addWidget(rows_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(plot_);
    // Covers the viewport, whatever the panels beneath are scrolled to.
    view.viewport()->installEventFilter(this);
    // The plot covers most of this widget and receives the mouse events itself, so they are caught
    // on their way to it.
    plot_->installEventFilter(this);
    setGeometry(view.viewport()->rect());
    // A hidden map is skipped, since show() refreshes it anyway.
    connect(&SpectrumVisibility::of(view), &SpectrumVisibility::changed, this, [this] {
        if (isVisible()) refresh();
    });
}

// The empty name means no filtering by name. Null until the first show().
HeatMapView* HeatMapView::of(PanelsView& view) {
    return view.viewport()->findChild<HeatMapView*>(QString(), Qt::FindDirectChildrenOnly);
}

HeatMapView& HeatMapView::show(PanelsView& view) {
    HeatMapView* map = of(view);
    if (!map) map = new HeatMapView(view);
    map->setGeometry(view.viewport()->rect());
    // Qualified because the static show() hides QWidget's function of the same name.
    map->QWidget::show();
    map->raise();
    map->refresh();
    return *map;
}

void HeatMapView::hide(PanelsView& view) {
    if (HeatMapView* map = of(view)) map->QWidget::hide();
}

bool HeatMapView::shown(PanelsView& view) {
    const HeatMapView* map = of(view);
    // isHidden() rather than isVisible(), which is also false while the window around the map is
    // not shown.
    return map && !map->isHidden();
}

// Searched for at each call, because refresh() can clear the plottables and a kept pointer would
// dangle.
QCPColorMap* HeatMapView::colorMap() const {
    for (int i = 0; i < plot_->plottableCount(); ++i)
        if (auto* map = qobject_cast<QCPColorMap*>(plot_->plottable(i))) return map;
    return nullptr;
}

// `column` is in this widget's pixels, so it is mapped to the plot's before the axis converts it.
// Gives 0 when no map is drawn.
double HeatMapView::xAt(int column) const {
    const QCPColorMap* map = colorMap();
    if (!map) return 0.0;
    return map->keyAxis()->pixelToCoord(plot_->mapFrom(this, QPoint(column, 0)).x());
}

void HeatMapView::refresh() {
    CVeltraneDoc& doc = view_.document();
    const SpectrumSet& set = doc.set;
    PlotScope scope;
    scope.setTitles(doc.axisTitles);
    scope.relative = doc.settings.relativeDisplay;
    scope.scale = intensityScale();
    const XRange shown = view_.panelXRange(0);
    scope.xMin = shown.min;
    scope.xMax = shown.max;
    scope.hidden = SpectrumVisibility::of(view_).hiddenFlags(static_cast<int>(set.spectra.size()));
    // The entries of rows_ must stay in the order of HeatMapRows. An index of -1, nothing
    // selected, counts as the first.
    scope.rowOrder = static_cast<HeatMapRows>(std::max(rows_->currentIndex(), 0));
    // With nothing to draw, the old map is cleared and replotted, or it would stay on screen.
    if (set.spectra.empty() || set.xAxis.empty()) {
        plot_->clearPlottables();
        plot_->replot();
        return;
    }
    // One column per pixel of width, between 100 and kColumns: 1600 pixels give 1600 columns, 3000
    // give 2400.
    plotHeatMap(*plot_, set, scope, std::min(kColumns, std::max(width(), 100)));
    plot_->replot();
}

bool HeatMapView::eventFilter(QObject* watched, QEvent* event) {
    // The event is not consumed, so the viewport still handles its own resize.
    if (watched == viewport_ && event->type() == QEvent::Resize)
        setGeometry(QRect(QPoint(0, 0), static_cast<QResizeEvent*>(event)->size()));
    if (watched != plot_) return QWidget::eventFilter(watched, event);
    const auto* mouse = dynamic_cast<QMouseEvent*>(event);
    if (!mouse) return QWidget::eventFilter(watched, event);
    const int x = plot_->mapTo(this, mouse->position().toPoint()).x();
    const QRect rows = rect();
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Other buttons, or a band tool that is not armed, leave the press to the plot.
            if (mouse->button() != Qt::LeftButton || !view_.bandToolArmed()) break;
            delete band_;
            band_ = new QRubberBand(QRubberBand::Rectangle, this);
            bandOrigin_ = x;
            band_->setGeometry(QRect(x, rows.top(), 1, rows.height()));
            band_->show();
            return true;
        case QEvent::MouseMove:
            // The smaller x goes left, so dragging from 300 back to 200 also spans 200 to 300.
            if (!band_) break;
            band_->setGeometry(QRect(QPoint(std::min(x, bandOrigin_), rows.top()),
                                     QPoint(std::max(x, bandOrigin_), rows.bottom())));
            return true;
        case QEvent::MouseButtonRelease: {
            if (!band_ || mouse->button() != Qt::LeftButton) break;
            delete band_;
            band_ = nullptr;
            // A click is no band.
            if (std::abs(x - bandOrigin_) < 2) return true;
            // Both ends are converted before applyBand(), while the axis still matches what was
            // under the band. x1 is where the drag began, not necessarily the lower end.
            const double x1 = xAt(bandOrigin_);
            const double x2 = xAt(x);
            view_.applyBand(x1, x2);
            if (isVisible()) refresh();
            return true;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace veltrane
