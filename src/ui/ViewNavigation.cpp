/*
 * Turns mouse and key input anywhere over the spectra into scrolling, x zooming and a status bar
 * read-out. installViewNavigation puts one event filter on the application and adds four key
 * shortcuts to the window; the filter finds the view an event belongs to by walking up the parents
 * of the widget that got it. Ctrl+wheel goes through zoomViewAround, which works out the new x
 * range, to zoomViewTo, which applies it to the panels, the combined graph and the heat map. Mouse
 * moves end in one text for the read-out label, which currentReadout later finds again by its
 * object name.
 */
#include "ui/ViewNavigation.h"

#include <qcustomplot.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "document/CVeltraneDoc.h"
#include "preprocess/AverageSpectrum.h"
#include "ui/CombinedGraph.h"
#include "ui/HeatMapView.h"
#include "ui/IntensityDisplay.h"
#include "ui/PanelsView.h"
#include "ui/PlotWidget.h"
#include "ui/SpectrumPanel.h"
#include "ui/SpectrumVisibility.h"

namespace veltrane {

namespace {

constexpr const char* kReadoutName = "cursorReadout";
// How close (pixels) the pointer must come to a peak's top to show it.
constexpr double kPeakHoverDistance = 7.0;
// One wheel notch zooms by this factor.
constexpr double kWheelZoom = 0.8;

// The search starts at the object itself, so a widget that already is a T is returned. A null
// start gives null.
template <typename T>
T* ancestor(QObject* o) {
    for (; o; o = o->parent())
        if (auto* t = qobject_cast<T*>(o)) return t;
    return nullptr;
}

// Seven significant digits; from 10,000,000 up the text turns to exponent form, so 12345678 reads
// 1.234568e+07.
QString numberText(double v) { return QString::number(v, 'g', 7); }

struct YRange {
    double lo = 0.0;
    double hi = 0.0;
};

// The combined graph shows the spectra's own values only in the overlapping layout; the stacked
// one keeps its ladder, fitted to the whole data.
YRange overlappingRange(PanelsView& view, int h, int m) {
    // The hidden flags go by a spectrum's position in the set, which is why the loop below counts
    // with an index.
    const SpectrumSet& set = view.document().set;
    const std::vector<char>& hidden =
        SpectrumVisibility::of(view).hiddenFlags(static_cast<int>(set.spectra.size()));
    // Both limits start at 0, so the zero line stays inside the range even when all values there
    // are positive. With everything hidden and no average the result is 0 to 0, which
    // combinedYRange widens.
    double hi = 0.0;
    double lo = 0.0;
    for (std::size_t i = 0; i < set.spectra.size(); ++i) {
        if (hidden[i]) continue;
        hi = std::max(hi, rangeMax(set.spectra[i], h, m));
        lo = std::min(lo, rangeMinClipped(set.spectra[i], h, m));
    }
    // The average has no hidden flag and counts whenever the set has one.
    if (set.hasAverage()) hi = std::max(hi, rangeMax(set.average, h, m));
    // Only the top gets headroom: a largest value of 200 gives 210, while the lower limit stays as
    // found.
    return {lo, hi * 1.05};
}

}  // namespace

// Returns 0 to 1 while there is no combined graph, and otherwise an upper limit above the lower
// one: data that are flat at 0 give 0 to 1, so the axis does not collapse.
std::pair<double, double> combinedYRange(PanelsView& view, int h, int m) {
    if (!view.combinedGraph) return {0.0, 1.0};
    const CombinedGraph& c = *view.combinedGraph;
    // The stacked layout ignores h and m: its limits come from the graph as it was built, whatever
    // part of the x axis is shown.
    const YRange y = view.document().settings.stackedGraph ? YRange{c.dataMin, c.dataMax}
                                                           : overlappingRange(view, h, m);
    return {y.lo, y.hi > y.lo ? y.hi : y.lo + 1.0};
}

QString cursorReadout(double x, double y, const QString& spectrum, const AxisTitles& titles) {
    // The default y title reads as a word within the line.
    const QString yWord =
        titles.y == kDefaultYTitle ? QStringLiteral("intensity") : QString::fromStdString(titles.y);
    // All four texts go in with a single arg call, so a "%1" inside an axis title is not taken for
    // a placeholder.
    QString text = QStringLiteral("%1 %2   %3 %4")
                       .arg(QString::fromStdString(titles.x), numberText(x), yWord, numberText(y));
    if (!spectrum.isEmpty()) text += QStringLiteral("   spectrum ") + spectrum;
    return text;
}

// The S/N values are worked out for the whole spectrum and read at the peak's own position. An
// index past the peak list throws std::out_of_range.
QString peakToolTip(const Spectrum& spectrum, std::size_t peak, const PeakNoise& noise) {
    const Peak& p = spectrum.peaks.at(peak);
    const PeakSnr snr = peakSignalToNoise(spectrum, noise);
    return QStringLiteral("Peak at m/z %1\nheight %2\nS/N %3")
        .arg(numberText(p.x), numberText(p.height), numberText(snr.snr.at(peak)));
}

void zoomViewTo(PanelsView& view, double x1, double x2) {
    CVeltraneDoc& doc = view.document();
    const SpectrumSet& set = doc.set;
    // Written as a negated comparison so that a NaN limit is turned away together with an empty or
    // reversed range.
    if (set.spectra.empty() || set.xAxis.empty() || !(x1 < x2)) return;
    const int h = set.indexOfX(x1);
    // The points form a half-open range [h, m). Two limits that fall on the same point still give
    // one point, so the minimum and maximum below have something to work on.
    const int m = std::max(set.indexOfX(x2), h + 1);
    const double f = SpectrumPanel::kLimitFactor;
    // The average panel is set only if the average has one value for each axis point, because h
    // and m are positions on that axis.
    if (set.average.intensities.size() == set.xAxis.size())
        view.setPanelRange(kAveragePanel, x1, x2, f * rangeMinClipped(set.average, h, m),
                           f * rangeMax(set.average, h, m));
    for (int i = 0; i < static_cast<int>(set.spectra.size()); ++i) {
        const Spectrum& s = set.spectra[static_cast<std::size_t>(i)];
        view.setPanelRange(i, x1, x2, f * rangeMinClipped(s, h, m), f * rangeMax(s, h, m));
    }
    if (view.combinedGraphCreated()) view.zoomCombinedGraph(x1, x2);
    // The heat map is not handed a range; it is refreshed last, when the panels already have
    // theirs.
    if (HeatMapView::shown(view)) HeatMapView::of(view)->refresh();
}

void zoomViewAround(PanelsView& view, double x, double factor) {
    const std::vector<double>& axis = view.document().set.xAxis;
    if (axis.size() < 2) return;
    // The first panel's range stands for the whole view, as zoomViewTo gives the panels the same x
    // range.
    const XRange shown = view.panelXRange(0);
    double lo = shown.min;
    double hi = shown.max;
    // Without a usable range in that panel the zoom starts from the whole data axis.
    if (!(lo < hi)) {
        lo = axis.front();
        hi = axis.back();
    }
    x = std::clamp(x, lo, hi);
    // Both ends move towards or away from x by the same factor, so the point under the pointer
    // stays in place. Showing 1000 to 2000 with x at 1250 and factor 0.8 gives 1050 to 1850: x is
    // a quarter of the way along before and after.
    double a = x - (x - lo) * factor;
    double b = x + (hi - x) * factor;
    // Never narrower than a few points, never wider than the data.
    const double minSpan = 4.0 * (axis.back() - axis.front()) / static_cast<double>(axis.size());
    // A step that would get too narrow is dropped, not shortened. With 10000 points over a span of
    // 20000 the limit is 8.
    if (b - a < minSpan) return;
    a = std::max(a, axis.front());
    b = std::min(b, axis.back());
    // At full width a further step outwards is cut back to what is already shown; stopping here
    // avoids setting the same ranges on the panels again.
    if (a == lo && b == hi) return;
    zoomViewTo(view, a, b);
}

void navigate(PanelsView& view, NavigationKey key) {
    // QScrollBar::setValue keeps the value within the bar's limits, so the page steps need no
    // check at either end.
    QScrollBar* bar = view.verticalScrollBar();
    switch (key) {
        case NavigationKey::Home:
            bar->setValue(bar->minimum());
            break;
        case NavigationKey::End:
            bar->setValue(bar->maximum());
            break;
        case NavigationKey::PageUp:
            bar->setValue(bar->value() - bar->pageStep());
            break;
        case NavigationKey::PageDown:
            bar->setValue(bar->value() + bar->pageStep());
            break;
    }
}

namespace {

// Sees the events of the whole application, so each handler first makes sure that the widget
// concerns it. It is a child of the window and goes away with it; Qt then drops the filter by
// itself. Only a wheel event it has dealt with is swallowed; enter, leave and move events go on to
// the graphs.
class NavigationFilter final : public QObject {
public:
    NavigationFilter(QMainWindow& window, QLabel* readout)
        : QObject(&window), window_(&window), readout_(readout) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Wheel:
                return wheel(watched, static_cast<QWheelEvent*>(event));
            case QEvent::Enter:
                // Graphs report moves only while tracking; the read-out wants them always.
                if (auto* plot = qobject_cast<QCustomPlot*>(watched);
                    plot && ancestor<PanelsView>(plot))
                    plot->setMouseTracking(true);
                return false;
            case QEvent::Leave:
                if (qobject_cast<QCustomPlot*>(watched) && readout_) readout_->clear();
                return false;
            case QEvent::MouseMove:
                if (auto* plot = qobject_cast<QCustomPlot*>(watched))
                    moved(plot, static_cast<QMouseEvent*>(event)->position().toPoint());
                return false;
            default:
                return false;
        }
    }

private:
    bool wheel(QObject* watched, QWheelEvent* event) {
        // Events of objects that are not widgets pass here too; they have no view and are left
        // alone.
        auto* widget = qobject_cast<QWidget*>(watched);
        PanelsView* view = widget ? ancestor<PanelsView>(widget) : nullptr;
        // Only events for the widget under the pointer: each one is seen once per ancestor.
        if (!view || widget == view || widget == view->viewport() ||
            qobject_cast<QScrollBar*>(widget))
            return false;
        if (!(event->modifiers() & Qt::ControlModifier)) {
            // Parents are followed across window borders, so a separate window whose parent lies
            // in the view finds that view as well. Turning the wheel there must not scroll the
            // panels behind it.
            if (!widget->isWindow() && widget->window() == view->window()) {
                QScrollBar* bar = view->verticalScrollBar();
                // Qt reports 120 for a notch of a usual wheel. A delta of 240 is two notches and
                // moves the bar back by six single steps; a positive delta scrolls up.
                const int notches = event->angleDelta().y() / 120;
                bar->setValue(bar->value() - notches * 3 * bar->singleStep());
                return true;
            }
            return false;
        }
        const int delta = event->angleDelta().y();
        // A purely sideways turn with Ctrl held is swallowed without zooming.
        if (delta == 0) return true;
        // The sign alone decides, 0.8 inwards or 1.25 outwards, so one step in and one out lead
        // back to the same range unless a limit cuts in.
        const double factor = delta > 0 ? kWheelZoom : 1.0 / kWheelZoom;
        double x = 0.0;
        // The heat map is asked first because its plot is a QCustomPlot too and would also match
        // the next case.
        if (auto* map = ancestor<HeatMapView>(widget)) {
            x = map->xAt(map->mapFrom(widget, event->position().toPoint()).x());
        } else if (auto* plot = ancestor<QCustomPlot>(widget)) {
            x = plot->xAxis->pixelToCoord(plot->mapFrom(widget, event->position().toPoint()).x());
        } else {
            // Over any other part of the view there is no x under the pointer, so the middle of
            // the shown range is kept in place.
            const XRange shown = view->panelXRange(0);
            x = (shown.min + shown.max) / 2.0;
        }
        zoomViewAround(*view, x, factor);
        return true;
    }

    void moved(QCustomPlot* plot, QPoint pos) {
        if (!readout_) return;
        PanelsView* view = ancestor<PanelsView>(plot);
        if (!view) return;
        if (auto* map = ancestor<HeatMapView>(plot)) {
            readout_->setText(heatMapReadout(*view, *map, *plot, pos));
            return;
        }
        // The cursor's own position is the starting value; nearest overwrites both numbers where
        // one spectrum can be named.
        double x = plot->xAxis->pixelToCoord(pos.x());
        double y = plot->yAxis->pixelToCoord(pos.y());
        QString spectrum;
        const SpectrumSet& set = view->document().set;
        // The data point nearest the cursor's x, of the spectrum under the mouse: what the
        // data say there, not where the cursor happens to be.
        const auto nearest = [&set, &x, &y](const Spectrum& s) {
            if (set.xAxis.empty() || s.intensities.empty()) return;
            std::size_t i = static_cast<std::size_t>(set.indexOfX(x));
            // Picks the closer of two neighbours: if indexOfX gives 1 for x = 100.3 on an axis
            // 100, 101, the distances are 0.3 and 0.7 and the index steps back to 0.
            if (i > 0 && std::abs(set.xAxis[i - 1] - x) < std::abs(set.xAxis[i] - x)) --i;
            // A spectrum with fewer values than the axis has points is read at its last value.
            i = std::min(i, s.intensities.size() - 1);
            x = set.xAxis[i];
            y = s.intensities[i];
        };
        if (auto* panel = ancestor<SpectrumPanel>(plot)) {
            spectrum = panel->caption();
            if (const Spectrum* s = panel->spectrum()) nearest(*s);
            hoverPeak(*panel, *plot, pos, view->document().settings.peakNoise());
        } else if (ancestor<CombinedGraph>(plot) && !view->document().settings.stackedGraph &&
                   !set.xAxis.empty()) {
            // The overlapping graph: the shown spectrum whose value there is closest to the
            // cursor.
            const double wanted = dataIntensity(y);
            const std::size_t i = static_cast<std::size_t>(set.indexOfX(x));
            const std::vector<char>& hidden =
                SpectrumVisibility::of(*view).hiddenFlags(static_cast<int>(set.spectra.size()));
            // -1 means none found yet. On equal gaps the earlier spectrum stays, as only a smaller
            // gap replaces it.
            int best = -1;
            double gap = 0.0;
            for (std::size_t k = 0; k < set.spectra.size(); ++k) {
                if (hidden[k] || i >= set.spectra[k].intensities.size()) continue;
                const double d = std::abs(set.spectra[k].intensities[i] - wanted);
                if (best < 0 || d < gap) {
                    best = static_cast<int>(k);
                    gap = d;
                }
            }
            if (best >= 0) {
                const Spectrum& s = set.spectra[static_cast<std::size_t>(best)];
                // The choice was made at index i, but nearest may step to the point before it, so
                // the text gives that point's x and value.
                nearest(s);
                spectrum = QStringLiteral("%1. %2").arg(best + 1).arg(QString::fromStdString(s.name));
            } else {
                spectrum = QStringLiteral("(all)");
            }
        } else if (ancestor<CombinedGraph>(plot)) {
            spectrum = QStringLiteral("(all)");
        }
        readout_->setText(cursorReadout(x, y, spectrum, view->document().axisTitles));
    }

    static QString heatMapReadout(PanelsView& view, HeatMapView& map, QCustomPlot& plot,
                                  QPoint pos) {
        QCPColorMap* colour = map.colorMap();
        // An empty text outside the map's axes blanks the read-out label.
        if (!colour || !colour->keyAxis()->axisRect()->rect().contains(pos)) return {};
        const double x = colour->keyAxis()->pixelToCoord(pos.x());
        const double row = colour->valueAxis()->pixelToCoord(pos.y());
        int keyIndex = 0;
        int valueIndex = 0;
        colour->data()->coordToCell(x, row, &keyIndex, &valueIndex);
        // The cells hold the intensity as shown; the readout gives it in data units.
        const double value = dataIntensity(colour->data()->cell(keyIndex, valueIndex));
        const SpectrumSet& set = view.document().set;
        // Sorted rows name their spectra themselves.
        const QVariantList spectra = colour->property("rowSpectra").toList();
        // Rows are centred on 1, 2, 3 and so on, so a row coordinate of 3.4 rounds to 3 and reads
        // entry 2. The entries are spectrum numbers counted from 1; one outside the set falls
        // through to the counting below.
        if (const auto r = static_cast<qsizetype>(std::lround(row)) - 1; r >= 0 && r < spectra.size()) {
            const int number = spectra[r].toInt();
            if (number >= 1 && number <= static_cast<int>(set.spectra.size()))
                return cursorReadout(
                    x, value,
                    QStringLiteral("%1. %2").arg(number).arg(QString::fromStdString(
                        set.spectra[static_cast<std::size_t>(number - 1)].name)),
                    view.document().axisTitles);
        }
        const std::vector<char>& hidden =
            SpectrumVisibility::of(view).hiddenFlags(static_cast<int>(set.spectra.size()));
        // Counts down over the shown spectra alone. With the second of three hidden, row 2 starts
        // at 1, the first spectrum takes it to 0 and the third is the match. A negative start
        // never meets 0.
        int wanted = static_cast<int>(std::lround(row)) - 1;
        for (std::size_t i = 0; i < set.spectra.size(); ++i) {
            if (hidden[i]) continue;
            if (wanted-- == 0)
                return cursorReadout(x, value,
                                     QStringLiteral("%1. %2").arg(i + 1).arg(
                                         QString::fromStdString(set.spectra[i].name)),
                                     view.document().axisTitles);
        }
        (void)plot;
        return cursorReadout(x, value, {}, view.document().axisTitles);
    }

    static void hoverPeak(SpectrumPanel& panel, QCustomPlot& plot, QPoint pos,
                          const PeakNoise& noise) {
        const Spectrum* s = panel.spectrum();
        if (!s) return;
        std::size_t best = s->peaks.size();
        // Starting at the limit makes one comparison do for both "close enough" and "closest so
        // far".
        double bestDistance = kPeakHoverDistance;
        for (std::size_t k = 0; k < s->peaks.size(); ++k) {
            const Peak& p = s->peaks[k];
            const double dx = plot.xAxis->coordToPixel(p.x) - pos.x();
            const double dy = plot.yAxis->coordToPixel(p.height) - pos.y();
            // Measured in pixels because the two axes have different units: 3 across and 4 up make
            // 5, within the limit of 7.
            const double d = std::hypot(dx, dy);
            if (d <= bestDistance) {
                bestDistance = d;
                best = k;
            }
        }
        if (best < s->peaks.size())
            QToolTip::showText(plot.mapToGlobal(pos), peakToolTip(*s, best, noise), &plot);
    }

    QPointer<QMainWindow> window_;
    QPointer<QLabel> readout_;
};

}  // namespace

void installViewNavigation(QMainWindow& window, PanelsView* (*activeView)(QMainWindow&)) {
    // The label must exist before the filter is made, since the filter writes to it.
    auto* readout = new QLabel(window.statusBar());
    readout->setObjectName(QLatin1String(kReadoutName));
    readout->setMinimumWidth(readout->fontMetrics().horizontalAdvance(
        QStringLiteral("m/z 10000.00   intensity 123456.7   spectrum 1000. name")));
    // After the message pane (index 0), before the lock indicators.
    window.statusBar()->insertPermanentWidget(1, readout);
    qApp->installEventFilter(new NavigationFilter(window, readout));

    const struct {
        Qt::Key key;
        NavigationKey where;
    } keys[] = {{Qt::Key_Home, NavigationKey::Home},
                {Qt::Key_End, NavigationKey::End},
                {Qt::Key_PageUp, NavigationKey::PageUp},
                {Qt::Key_PageDown, NavigationKey::PageDown}};
    for (const auto& k : keys) {
        auto* a = new QAction(&window);
        a->setShortcut(QKeySequence(k.key));
        a->setShortcutContext(Qt::WindowShortcut);
        // Copied because k refers to the local array, which is gone by the time a key is pressed.
        // The active view is asked for at each press and may be null.
        const NavigationKey where = k.where;
        QObject::connect(a, &QAction::triggered, &window, [&window, activeView, where] {
            if (PanelsView* v = activeView(window)) navigate(*v, where);
        });
        window.addAction(a);
    }
}

QString currentReadout(QMainWindow& window) {
    const auto* label = window.statusBar()->findChild<QLabel*>(QLatin1String(kReadoutName));
    return label ? label->text() : QString();
}

}  // namespace veltrane
