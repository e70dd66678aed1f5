#include "ui/PanelsView.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QRubberBand>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <optional>

#include "document/CVeltraneDoc.h"
#include "document/commands/MouseCommands.h"
#include "ui/CombinedGraph.h"
#include "ui/Envelope.h"
#include "ui/LineStyles.h"
#include "ui/PlotWidget.h"
#include "ui/SpectrumPanel.h"
#include "ui/IntensityDisplay.h"
#include "ui/SpectrumVisibility.h"
#include "ui/ViewNavigation.h"

namespace veltrane {

namespace {

// Narrower bands are taken for a click, not a drag.
constexpr int kMinBandWidth = 2;

// A combined graph of more points than this (spectra x points) draws envelopes.
constexpr double kEnvelopePoints = 2e6;
// From this many spectra on (and envelopes), the graph shows how many curves cross each pixel
// instead of the curves themselves: painting ten thousand stacked envelopes one by one took
// minutes, for bands thinner than a pixel.
constexpr int kDensityCurves = 100;
// From this many spectra the stacked bands are too low for one shared scale.
constexpr int kPerRowSpectra = 100;
// A stacked trace lower than this many pixels is no longer read as a curve.
constexpr int kMinBandPixels = 5;

// The ink of the density picture, and the faintest share of it a lone curve gets.
const QColor kDensityInk(0x1F, 0x3A, 0x68);
constexpr int kDensityFaintest = 60;

// Dark ink where many curves pass, faint where few do: the shade follows the logarithm of the
// count, so a lone outlier stays visible beside the bulk. `most` gets the largest count.
QImage densityImage(const CurveDensity& density, std::uint32_t& most) {
    const std::vector<std::uint32_t> counts = density.counts();
    most = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
    QImage image(density.columns(), density.rows(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (most == 0) return image;
    // One curve the faintest, `most` full ink: as the colour scale reads.
    const double scale = most > 1 ? 1.0 / std::log(static_cast<double>(most)) : 0.0;
    for (int r = 0; r < density.rows(); ++r) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(r));
        for (int c = 0; c < density.columns(); ++c) {
            const std::uint32_t k = counts[static_cast<std::size_t>(r) * density.columns() + c];
            if (k == 0) continue;
            const double t = most > 1 ? std::log(static_cast<double>(k)) * scale : 1.0;
            const int alpha =
                static_cast<int>(std::lround(kDensityFaintest + (255 - kDensityFaintest) * t));
            line[c] = qPremultiply(
                qRgba(kDensityInk.red(), kDensityInk.green(), kDensityInk.blue(), alpha));
        }
    }
    return image;
}

// What the shades of the density picture mean: a scale of the count of spectra crossing a
// pixel (1 to `most`, logarithmic as the shading), in the graph's legend; removed with 0.
void showDensityScale(QCustomPlot& plot, std::uint32_t most) {
    auto* scale = plot.findChild<QCPColorScale*>(QString::fromLatin1(kDensityScaleName));
    if (most == 0) {
        if (scale && plot.legend) plot.legend->remove(scale);
        return;
    }
    if (!plot.legend) return;
    if (!scale) {
        scale = new QCPColorScale(&plot);
        scale->setObjectName(QString::fromLatin1(kDensityScaleName));
        scale->setType(QCPAxis::atBottom);
        scale->setBarWidth(10);
        scale->setMinimumSize(170, 0);
        scale->setDataScaleType(QCPAxis::stLogarithmic);
        scale->axis()->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
        scale->axis()->setNumberFormat(QStringLiteral("g"));
        QFont f = plot.legend->font();
        f.setPointSizeF(8.0);
        scale->axis()->setTickLabelFont(f);
        scale->axis()->setLabelFont(f);
        // Over white, as the picture is drawn: the faintest share of ink up to all of it.
        const auto over = [](int alpha) {
            const double a = alpha / 255.0;
            return QColor::fromRgbF(
                static_cast<float>(1.0 - a + a * kDensityInk.redF()),
                static_cast<float>(1.0 - a + a * kDensityInk.greenF()),
                static_cast<float>(1.0 - a + a * kDensityInk.blueF()));
        };
        QCPColorGradient shades;
        shades.setColorStops({{0.0, over(kDensityFaintest)}, {1.0, over(255)}});
        scale->setGradient(shades);
        plot.legend->addElement(scale);
    }
    scale->setDataRange(QCPRange(1.0, std::max<double>(most, 2.0)));
    scale->axis()->setLabel(QStringLiteral("spectra crossing a pixel (1 to %1)").arg(most));
}

// Point step of the stacked average curve when fast drawing is on.
int fastDrawStep(std::size_t n) {
    if (n > 30000) return 5;
    if (n > 20000) return 4;
    if (n > 10000) return 3;
    if (n > 5000) return 2;
    return 1;
}

}  // namespace

PanelsView::PanelsView(CVeltraneDoc& doc, QWidget* parent) : QScrollArea(parent), doc_(doc) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    content_ = new QWidget;
    content_->resize(kMinScrollWidth, kEmptyScrollHeight);
    setWidget(content_);
    // Only the panels in sight exist as widgets; scrolling binds them to other spectra.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { bindVisiblePanels(); });
    doc_.addView(*this);
}

PanelsView::~PanelsView() {
    if (band_) {
        qApp->removeEventFilter(this);
        QApplication::restoreOverrideCursor();
    }
    doc_.removeView(*this);
}

void PanelsView::drawCombinedGraph(bool fastDraw_) {
    if (!flags_.combinedMode) {
        if (combinedGraph) combinedGraph->hide();
        return;
    }
    showAgainIfFilled();
    if (!combinedGraph) {
        // A child of the viewport, not of the scrolled panels: it covers the window wherever
        // the panels were scrolled to.
        combinedGraph = new CombinedGraph(viewport());
        connectGraph(combinedGraph->graph);
        combinedGraph->created = true;
    }
    PlotWidget& g = *combinedGraph->graph;
    g.resetCurves();
    g.setAxisTitles(QString::fromStdString(doc_.axisTitles.x),
                    QString::fromStdString(doc_.axisTitles.y));
    combinedGraph->setGeometry(viewport()->rect());
    updateScrollSizes();
    if (averagePanel) averagePanel->hide();

    const SpectrumSet& set = doc_.set;
    const DocSettings& s = doc_.settings;
    const int count = spectrumCount();
    const std::size_t n = set.xAxis.size();
    // Print and Copy reach here in line or bar mode too; they get the overlapping layout.
    const bool stacked = s.stackedGraph;
    const int a = set.hasAverage() && s.showAverage ? 1 : 0;
    double max = -999999.0;
    double min = 99999999.0;

    if (a == 1) {
        g.setCurveColor(0xC80000);
        g.setCurveStyle(kCurveLine);
        g.setCurveWidth(stacked ? 2 : 4);
        g.setCurveLabel(QStringLiteral("Average"));
        g.setCurveStacked(stacked);
        g.appendCurve();
    }
    for (int i = 0; i < count; ++i) {
        const Spectrum& sp = set.spectra[static_cast<std::size_t>(i)];
        if (i > 0) g.appendCurve();
        g.setCurveColor(0x000000);
        g.setCurveStyle(stacked ? kCurveLine : lineCurveStyle(sp.lineType));
        g.setCurveWidth(1);
        g.setCurveLabel(QString::fromStdString(sp.name));
        g.setCurveStacked(stacked);
        const std::size_t m = std::min(n, sp.intensities.size());
        for (std::size_t j = 0; j < m; ++j) {
            max = std::max(max, sp.intensities[j]);
            min = std::min(min, sp.intensities[j]);
        }
    }
    if (count == 1) {
        g.appendCurve();
        g.setCurveColor(0x0000FF);
        g.setCurveStyle(kCurveLine);
        g.setCurveWidth(1);
        g.setCurveStacked(false);
    }
    // The noise of the average (or of the one spectrum) over the overlapping curves; a curve
    // per spectrum would double thousands of curves, and the panels show each one's.
    const int noisePanel = a == 1 ? kAveragePanel : 0;
    const bool noiseShown = !stacked && (a == 1 || count == 1) && doc_.noiseCurve(noisePanel);
    if (noiseShown) {
        g.appendCurve();
        g.setCurveColor(0x0078E6);
        g.setCurveStyle(kCurveLine);
        g.setCurveWidth(a == 1 ? 2 : 1);
        g.setCurveLabel(QStringLiteral("Noise"));
        g.setCurveStacked(false);
    }
    // The calibrants the last recalibration matched, as the panels mark them: bars over the
    // overlapping spectra, dots on the stacked ones (a bar would cross the bands below).
    bool marked = false;
    for (int i = 0; i < count && !marked; ++i) {
        const std::vector<double>* marks = doc_.calibrantMarks(i);
        marked = marks && !marks->empty();
    }
    if (marked) {
        g.appendCurve();
        g.setCurveColor(0xC800C8);
        g.setCurveStyle(stacked ? kCurveDots : kCurveBars);
        g.setCurveWidth(stacked ? 3 : 1);
        g.setCurveLabel(QStringLiteral("Calibrants"));
        g.setCurveStacked(false);
    }
    // The stacked bands are laid out here, in the intensity scale shown; the graph takes
    // their y values as they come.
    g.setIntensityScaled(!stacked);
    // Relative display: the range's data units are read against the tallest spectrum, which
    // so reaches 100 % as every other one does with its own full intensity.
    {
        double full = std::max(std::abs(max), std::abs(min));
        if (a == 1) full = std::max(full, fullIntensity(set.average.intensities));
        g.setRelativeFull(s.relativeDisplay ? full : 0.0);
    }
    if (stacked) {
        max = shownIntensity(max);
        min = shownIntensity(min);
    }
    combinedGraph->dataMax = stacked ? max : max * 1.05;
    if (min < 0.0) min /= count;
    combinedGraph->dataMin = min;

    const bool envelope = static_cast<double>(count) * static_cast<double>(n) > kEnvelopePoints;
    // Bands thinner than a readable trace: one spectrum in `every` is drawn, over the room of
    // that many bands (a step of 1, 2, 5, 10, 20, 50 ..., so the axis's spectrum ticks fall
    // on drawn ones).
    int every = 1;
    if (stacked) {
        // The graph is laid out only once shown: the viewport less the axes' room.
        const int room = std::max(viewport()->height() - 60, 100);
        for (const int k : {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000,
                            50000, 100000}) {
            every = k;
            if ((count + k - 1) / k * kMinBandPixels <= room) break;
        }
    }
    const bool sampled = every > 1;
    combinedLayout_ = {stacked,
                       a,
                       max,
                       fastDraw_,
                       envelope,
                       envelope && count >= kDensityCurves && !sampled,
                       stacked && (count >= kPerRowSpectra || s.relativeDisplay || sampled),
                       every};
    if (noiseShown) {
        combinedLayout_.noiseElement = g.curveCount() - 1;
        combinedLayout_.noisePanel = noisePanel;
    }
    if (marked) combinedLayout_.marksElement = g.curveCount() - 1;
    // Thousands of overlapping envelopes are mostly tall strokes: antialiased, their painting
    // took tens of seconds for a thousand spectra.
    g.plot()->setNotAntialiasedElements(combinedLayout_.envelope ? QCP::aePlottables : QCP::aeNone);
    XRange shown = panelXRange(0);
    // Range and size first: envelopes and the density picture are made at the resolution of
    // the graph as shown, and a hidden widget takes its size only when it is shown.
    combinedGraph->setRange(shown.min, shown.max, min, max);
    for (SpectrumPanel* p : pool_) p->hide();
    combinedGraph->show();
    combinedGraph->raise();
    {
        ProgressScope bar(set.progress(), "Drawing spectra", count);
        fillCombinedCurves(shown.min, shown.max, &bar);
    }
    if (averagePanel) averagePanel->hide();
    flags_.combinedMode = true;
}

void PanelsView::fillCombinedCurves(double xFrom, double xTo, ProgressScope* bar) {
    PlotWidget& g = *combinedGraph->graph;
    const SpectrumSet& set = doc_.set;
    const CombinedLayout& c = combinedLayout_;
    const int count = spectrumCount();
    const std::size_t n = set.xAxis.size();
    const std::vector<double>& x = set.xAxis;
    const int columns = std::max(g.plotRightPixel() - g.plotLeftPixel(), 1);
    // Curves are collected and handed over whole. A large set gives each curve only its
    // envelope at the graph's resolution over the x range shown; the stacked bands are a
    // rising linear map of y, so the envelope of the mapped curve is the mapped envelope.
    std::vector<double> xs;
    std::vector<double> ys;
    std::optional<CurveDensity> density;
    std::vector<double> banded;
    std::vector<double> rowScaled;
    const std::vector<char>* hidden = nullptr;
    // Overlapping curves carry their own full intensity while relative display is on; the
    // density picture is counted where the curves are drawn, in the axis's own units.
    const bool relative = !c.stacked && doc_.settings.relativeDisplay;
    const bool transformed = relative || (!c.stacked && intensityScale() != IntensityScale::Linear);
    if (c.density) {
        density.emplace(columns, g.plotHeightPixels(), xFrom, xTo, g.shownValue(g.shownYMin()),
                        g.shownValue(g.shownYMax()));
        hidden = &SpectrumVisibility::of(*this).hiddenFlags(count);
        densityHidden_ = *hidden;
    }
    const auto give = [&](std::span<const double> values, short element, double offset,
                          double divisor, std::size_t step) {
        const std::size_t m = std::min(n, values.size());
        if (density && element >= c.average) {
            // The spectrum goes into the picture; its curve stays, empty, so that element
            // numbers keep naming the same spectra.
            if (!(*hidden)[static_cast<std::size_t>(element - c.average)]) {
                if (offset != 0.0 || divisor != 1.0) {
                    // Stacked: the spectrum in its band.
                    banded.resize(m);
                    for (std::size_t j = 0; j < m; ++j) banded[j] = (offset + values[j]) / divisor;
                    density->add(std::span<const double>(x).first(m), banded);
                } else if (transformed) {
                    const double f = relative ? relativeFactor(fullIntensity(values.first(m))) : 1.0;
                    banded.resize(m);
                    for (std::size_t j = 0; j < m; ++j) banded[j] = shownIntensity(values[j] * f);
                    density->add(std::span<const double>(x).first(m), banded);
                } else {
                    density->add(std::span<const double>(x).first(m), values.first(m));
                }
            }
            xs.clear();
            ys.clear();
        } else if (c.envelope) {
            minMaxEnvelope(std::span<const double>(x).first(m), values.first(m), xFrom, xTo,
                           columns, xs, ys);
        } else {
            xs.clear();
            ys.clear();
            for (std::size_t j = 0; j < m; j += step) {
                xs.push_back(x[j]);
                ys.push_back(values[j]);
            }
        }
        if (offset != 0.0 || divisor != 1.0)
            for (double& y : ys) y = (offset + y) / divisor;
        if (relative && !xs.empty() && element < c.average + count)
            g.setCurveFull(element, fullIntensity(values.first(m)));
        g.setCurvePoints(xs, ys, element);
    };
    if (c.average == 1) {
        const std::vector<double>& avg = set.average.intensities;
        if (!c.stacked) {
            give(avg, 0, 0.0, 1.0, 1);
        } else {
            std::vector<double> shown(avg.size());
            for (std::size_t j = 0; j < avg.size(); ++j) shown[j] = shownIntensity(avg[j]);
            give(shown, 0, count * c.max, count + 1.0, c.fastDraw ? fastDrawStep(n) : 1);
        }
    }
    const std::vector<char>* hiddenStacked =
        c.every > 1 ? &SpectrumVisibility::of(*this).hiddenFlags(count) : nullptr;
    if (hiddenStacked) densityHidden_ = *hiddenStacked;
    for (int i = 0; i < count; ++i) {
        if (bar) bar->step();
        const Spectrum& sp = set.spectra[static_cast<std::size_t>(i)];
        const auto element = static_cast<short>(c.average + i);
        if (c.stacked && c.every > 1 &&
            (i % c.every != 0 || (*hiddenStacked)[static_cast<std::size_t>(i)])) {
            g.setCurvePoints({}, {}, element);  // not drawn: its band is another's room
            continue;
        }
        if (c.stacked) {
            // In the intensity scale shown; with many spectra its own maximum fills nine
            // tenths of its band.
            rowScaled.resize(sp.intensities.size());
            double top = 0.0;
            for (std::size_t j = 0; j < rowScaled.size(); ++j) {
                rowScaled[j] = shownIntensity(sp.intensities[j]);
                top = std::max(top, rowScaled[j]);
            }
            if (c.perRow) {
                const double f = top > 0.0 ? 0.9 * c.every * c.max / top : 0.0;
                for (double& v : rowScaled) v *= f;
            }
            // Standing on the lowest band of its room (its own band when all are drawn).
            give(rowScaled, element, (count - std::min(i + c.every, count)) * c.max,
                 count + c.average, 1);
        } else {
            give(sp.intensities, element, 0.0, 1.0, 1);
            if (count == 1 && sp.baseline.size() >= n) {
                // Against its spectrum's full intensity, so it stays under the curve.
                if (relative)
                    g.setCurveFull(static_cast<short>(c.average + 1),
                                   fullIntensity(std::span<const double>(sp.intensities)
                                                     .first(std::min(n, sp.intensities.size()))));
                give(sp.baseline, static_cast<short>(c.average + 1), 0.0, 1.0, 1);
            }
        }
    }
    // Drawn as a curve also over the density picture: give() takes elements past the spectra
    // for spectra, so the points are handed over here.
    if (c.noiseElement >= 0) {
        if (const std::vector<double>* noise = doc_.noiseCurve(c.noisePanel)) {
            const auto element = static_cast<short>(c.noiseElement);
            if (c.envelope) {
                minMaxEnvelope(std::span<const double>(x).first(std::min(n, noise->size())),
                               std::span<const double>(*noise).first(std::min(n, noise->size())),
                               xFrom, xTo, columns, xs, ys);
                g.setCurvePoints(xs, ys, element);
            } else {
                g.setCurvePoints(x, *noise, element);
            }
        }
    }
    // Each mark where its spectrum is drawn: in its band when stacked (scaled as the spectrum
    // is), not for a hidden spectrum.
    if (c.marksElement >= 0) {
        xs.clear();
        ys.clear();
        const std::vector<char>& hiddenNow = SpectrumVisibility::of(*this).hiddenFlags(count);
        for (int i = 0; i < count; ++i) {
            const std::vector<double>* marks = doc_.calibrantMarks(i);
            const Spectrum& sp = set.spectra[static_cast<std::size_t>(i)];
            if (!marks || hiddenNow[static_cast<std::size_t>(i)] || sp.intensities.size() != n ||
                n == 0 || (c.stacked && i % c.every != 0))
                continue;
            // Stacked: in the intensity scale shown, and scaled as its spectrum's band.
            double f = 1.0;
            if (c.stacked && c.perRow) {
                double top = 0.0;
                for (const double v : sp.intensities) top = std::max(top, shownIntensity(v));
                f = top > 0.0 ? 0.9 * c.every * c.max / top : 0.0;
            }
            // Overlapping and relative: each mark against its own spectrum's full intensity.
            const double own = relative ? relativeFactor(fullIntensity(sp.intensities)) : 1.0;
            for (const double mz : *marks) {
                const double at = sp.intensities[static_cast<std::size_t>(set.indexOfX(mz))];
                const double v = c.stacked ? shownIntensity(at) * f : at * own;
                xs.push_back(mz);
                const double base = (count - std::min(i + c.every, count)) * c.max;
                ys.push_back(c.stacked ? (base + v) / (count + c.average) : v);
            }
        }
        if (relative) g.setCurveFull(static_cast<short>(c.marksElement), 0.0);
        g.setCurvePoints(xs, ys, static_cast<short>(c.marksElement));
    }
    std::uint32_t most = 0;
    if (density)
        g.setBackdrop(densityImage(*density, most), xFrom, xTo, g.shownValue(g.shownYMin()),
                      g.shownValue(g.shownYMax()));
    else
        g.setBackdrop(QImage(), 0.0, 0.0, 0.0, 0.0);
    // The stacked bands read by their axis of spectra; the overlapping picture by its scale.
    showDensityScale(*g.plot(), c.stacked ? 0 : most);
}

void PanelsView::refreshDensity() {
    const bool sampled = combinedLayout_.stacked && combinedLayout_.every > 1;
    if (!combinedGraph || !(combinedLayout_.density || sampled) || !flags_.combinedMode) return;
    if (SpectrumVisibility::of(*this).hiddenFlags(spectrumCount()) != densityHidden_)
        fillCombinedCurves(combinedGraph->xMin, combinedGraph->xMax, nullptr);
}

void PanelsView::refillEnvelope() {
    if (!combinedGraph || !combinedLayout_.envelope || !flags_.combinedMode) return;
    fillCombinedCurves(combinedGraph->xMin, combinedGraph->xMax, nullptr);
}

bool PanelsView::combinedGraphCreated() const { return combinedGraph != nullptr; }

void PanelsView::printCombinedGraph() {
    if (combinedGraph) combinedGraph->graph->printPicture();
}

void PanelsView::copyCombinedGraph() {
    if (combinedGraph) combinedGraph->graph->copyPicture();
}

// ---- Window events --------------------------------------------------------------------

void PanelsView::showEvent(QShowEvent* event) {
    if (!initialised) {
        content_->resize(std::max(width() - kScrollMargin, kMinScrollWidth), kEmptyScrollHeight);
        initialised = true;
        update();
    }
    QScrollArea::showEvent(event);
}

void PanelsView::resizeEvent(QResizeEvent* event) {
    // The viewport's resizes arrive here too, with the viewport's size: the window's own width
    // is the one the panels follow.
    QScrollArea::resizeEvent(event);
    if (initialised) {
        layoutPanels(width() - kScrollMargin);
        updateScrollSizes();
        bindVisiblePanels();
    }
}

// ---- Mouse tools ----------------------------------------------------------------------

PlotWidget* PanelsView::edgeGraph() const {
    if (flags_.combinedMode && combinedGraph) return combinedGraph->graph;
    // Every spectrum panel has the same plot edges; any one in sight serves.
    for (std::size_t slot = 0; slot < pool_.size(); ++slot)
        if (boundIndex_[slot] >= 0) return pool_[slot]->graph;
    return combinedGraph ? combinedGraph->graph : nullptr;
}

XRange PanelsView::firstPanelShownX() const {
    if (const SpectrumPanel* p = panel(0)) return {p->graph->shownXMin(), p->graph->shownXMax()};
    if (!states_.empty()) return {states_.front().zoom.xMin, states_.front().zoom.xMax};
    return combinedGraph
               ? XRange{combinedGraph->graph->shownXMin(), combinedGraph->graph->shownXMax()}
               : XRange{};
}

double PanelsView::columnToX(int column) const {
    const PlotWidget* edges = edgeGraph();
    if (!edges) return 0.0;
    const int left = edges->plotLeftPixel();
    const int right = edges->plotRightPixel();
    const XRange shown = firstPanelShownX();
    const double xmin = shown.min;
    const double xmax = shown.max;
    if (right == left) return xmin;
    return xmin + (column - left) * (xmax - xmin) / (right - left);
}

void PanelsView::graphPressed(PlotWidget* graph, Qt::MouseButton button, QPoint pos) {
    if (button == Qt::MiddleButton) return;
    if (button == Qt::RightButton) {
        if (band_) {
            finishRubberBand(true);
            return;
        }
        if (spectrumCount() > 0) undoZoomAll();
        return;
    }
    if (button != Qt::LeftButton || band_) return;
    if (flags_.manualPickMode) {
        QApplication::setOverrideCursor(Qt::PointingHandCursor);
        const PlotWidget* edges = edgeGraph();
        const int column =
            edges ? graph->mapToGlobal(pos).x() - edges->mapToGlobal(QPoint()).x() : pos.x();
        manualPickAt(column);
        QApplication::restoreOverrideCursor();
    } else if (flags_.manualRemoveMode) {
        startRubberBand(graph, pos, Qt::SizeHorCursor);
    } else if (flags_.zoomMode && !flags_.cropMode) {
        startRubberBand(graph, pos, Qt::CrossCursor);
    } else if (flags_.cropMode) {
        startRubberBand(graph, pos, Qt::SplitHCursor);
    }
}

void PanelsView::manualPickAt(int column) {
    selection_ = {columnToX(column), columnToX(column)};
    doc_.onCommand(kCmdPickPeakAtX);
}

void PanelsView::startRubberBand(PlotWidget* graph, QPoint pos, Qt::CursorShape cursor) {
    bandOrigin_ = viewport()->mapFromGlobal(graph->mapToGlobal(pos));
    band_ = new QRubberBand(QRubberBand::Rectangle, viewport());
    band_->setGeometry(QRect(bandOrigin_, QSize()));
    band_->show();
    QApplication::setOverrideCursor(cursor);
    // The press belongs to the graph, which receives the drag; the view watches it pass.
    qApp->installEventFilter(this);
}

bool PanelsView::eventFilter(QObject* watched, QEvent* event) {
    if (!band_) return QScrollArea::eventFilter(watched, event);
    const auto stretchTo = [this](const QMouseEvent* e) {
        const QPoint at = viewport()->mapFromGlobal(e->globalPosition().toPoint());
        band_->setGeometry(QRect(bandOrigin_, at).normalized());
    };
    switch (event->type()) {
        case QEvent::MouseMove:
            stretchTo(static_cast<QMouseEvent*>(event));
            return false;
        case QEvent::MouseButtonRelease: {
            const auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton) {
                stretchTo(e);  // the band ends where the button came up
                finishRubberBand(false);
            }
            return false;
        }
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                finishRubberBand(true);
                return true;
            }
            return false;
        default:
            return QScrollArea::eventFilter(watched, event);
    }
}

void PanelsView::finishRubberBand(bool cancelled) {
    if (!band_) return;
    const QRect rect = band_->geometry();
    band_->hide();
    band_->deleteLater();
    band_ = nullptr;
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    if (cancelled || rect.width() < kMinBandWidth) return;
    const PlotWidget* edges = edgeGraph();
    if (!edges) return;
    const int offset = viewport()->mapToGlobal(QPoint()).x() - edges->mapToGlobal(QPoint()).x();
    rubberBandDone(rect.left() + offset, rect.right() + offset);
}

void PanelsView::rubberBandDone(int left, int right) {
    if (!flags_.manualRemoveMode && !flags_.zoomMode && !flags_.cropMode) return;
    const PlotWidget* edges = edgeGraph();
    if (!edges || states_.empty()) return;
    if (left > right) std::swap(left, right);
    const int l = edges->plotLeftPixel();
    const int r = edges->plotRightPixel();
    const XRange shown = firstPanelShownX();
    const double xmin = shown.min;
    const double xmax = shown.max;
    const double s = r == l ? 0.0 : (xmax - xmin) / (r - l);
    applyBand(xmin + s * (std::max(l, left) - l), xmin + s * (std::min(right, r) - l));
}

void PanelsView::applyBand(double x1, double x2) {
    if (!bandToolArmed()) return;
    selection_ = {std::min(x1, x2), std::max(x1, x2)};
    if (const int command = bandCommand(doc_)) doc_.onCommand(command);
}

void PanelsView::undoZoomAll() {
    if (averagePanel && doc_.set.hasAverage() && doc_.settings.showAverage)
        averagePanel->undoZoom();
    for (int i = 0; i < spectrumCount(); ++i) undoZoom(i);
    if (combinedGraph) {
        combinedGraph->undoZoom();
        refillEnvelope();
    }
}

void PanelsView::zoomCombinedGraph(double x1, double x2) {
    if (!combinedGraph) return;
    // The overlapping graph's y follows the data in the band, as the panels' does.
    auto [lo, hi] = combinedYRange(*this, doc_.set.indexOfX(x1), doc_.set.indexOfX(x2));
    // Shown relative, each spectrum has its own scale: the band's data say nothing of how
    // high they are drawn, so the full 100 % stays in sight.
    if (doc_.settings.relativeDisplay && !doc_.settings.stackedGraph) {
        lo = std::min(lo, 0.0);
        hi = std::max(hi, combinedGraph->dataMax);
    }
    combinedGraph->setRange(x1, x2, lo, hi);
    refillEnvelope();
}

}  // namespace veltrane
