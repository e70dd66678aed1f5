/*
 * Shows a document's spectra in one of two ways: as a scrolled column with a panel per spectrum
 * under an optional average, or as one combined graph laid over the viewport. flags_.combinedMode
 * picks the way: redrawPanels returns at once while it is set, and drawCombinedGraph only hides
 * its graph while it is not. Panels are made when first needed and then kept, so their number can
 * be below or above that of the spectra. Presses in the graphs reach graphPressed, which picks a
 * peak, undoes a zoom or starts a rubber band that ends in a zoom, crop or peak removal.
 */
#include "ui/CVeltraneView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QRubberBand>
#include <QScrollBar>

#include <algorithm>

#include "document/CVeltraneDoc.h"
#include "peaks/PeakDetection.h"
#include "preprocess/AverageSpectrum.h"
#include "preprocess/CropCombine.h"
#include "ui/CNtgraphctrl1.h"
#include "ui/fullView.h"
#include "ui/ntspec.h"
#include "ui/ViewNavigation.h"

namespace veltrane {

namespace {

constexpr int kMinScrollWidth = 600;
constexpr int kEmptyScrollHeight = 100;
constexpr int kScrollMargin = 20;
// Narrower bands are taken for a click, not a drag.
constexpr int kMinBandWidth = 2;

// Point step of the stacked average curve when fast drawing is on.
int fastDrawStep(std::size_t n) {
    // The limits are exclusive: 5000 points are all drawn, while 5001 give a step of 2 and so 2501
    // plotted points.
    if (n > 30000) return 5;
    if (n > 20000) return 4;
    if (n > 10000) return 3;
    if (n > 5000) return 2;
    return 1;
}

}  // namespace

CVeltraneView::CVeltraneView(CVeltraneDoc& doc, QWidget* parent)
    : QScrollArea(parent), doc_(doc) {
    setFrameShape(QFrame::NoFrame);
    // The view sizes content_ itself in updateScrollSizes; a resizable widget would be stretched
    // to the viewport by the scroll area instead.
    setWidgetResizable(false);
    content_ = new QWidget;
    content_->resize(kMinScrollWidth, kEmptyScrollHeight);
    setWidget(content_);
    doc_.addView(*this);
}

CVeltraneView::~CVeltraneView() {
    // A drag may still be running. Its override cursor belongs to the whole application and would
    // stay after the view is gone; the band itself is a child of the viewport and goes with it.
    if (band_) {
        qApp->removeEventFilter(this);
        QApplication::restoreOverrideCursor();
    }
    doc_.removeView(*this);
}

int CVeltraneView::spectrumCount() const { return static_cast<int>(doc_.set.spectra.size()); }

// Null when the position has no panel, which callers have to test. A position past the last
// spectrum but below createdPanels still gives its leftover panel.
ntspec* CVeltraneView::panel(int position) const {
    if (position == kAveragePanel) return averagePanel;
    if (position < 0 || position >= createdPanels) return nullptr;
    return panels[static_cast<std::size_t>(position)];
}

QWidget* CVeltraneView::blockFor(int index) {
    const auto b = static_cast<std::size_t>(index / kBlockPanels);
    while (blocks_.size() <= b) {
        auto* block = new QWidget(content_);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        block->show();
        blocks_.push_back(block);
    }
    return blocks_[b];
}

// The block carries the rows before it and the panel only its row inside the block, so the two
// offsets add up to h * (i + firstRow). With h = 200 and the average in row 0 (firstRow = 1),
// panel 3 lies 800 pixels down the content, whatever the block size.
void CVeltraneView::placePanel(int i, int width, int h, int firstRow) {
    QWidget* block = blockFor(i);
    const int b = i / kBlockPanels;
    block->setGeometry(0, h * (b * kBlockPanels + firstRow), width, h * kBlockPanels);
    panels[static_cast<std::size_t>(i)]->setGeometry(0, h * (i % kBlockPanels), width, h);
}

ntspec* CVeltraneView::makePanel(int index) {
    auto* p = new ntspec(doc_, index, index < 0 ? content_ : blockFor(index));
    // Stays hidden until one of the drawing or layout methods shows it, so no empty graph appears.
    p->hide();
    p->graph->setXTickFormat(QStringLiteral("%.1f"));
    connectGraph(p->graph);
    if (flags_.trackMode) {
        // Tracking was switched on for the panels that existed then; a new one joins in.
        p->graph->cursorOn();
        p->graph->setCursorTracking(1);
    }
    p->created = true;
    return p;
}

void CVeltraneView::connectGraph(CNtgraphctrl1* graph) {
    connect(graph, &CNtgraphctrl1::mousePressed, this,
            [this, graph](Qt::MouseButton button, QPoint pos) { graphPressed(graph, button, pos); });
}

void CVeltraneView::createNextPanel() {
    const int i = createdPanels;
    ntspec* p = makePanel(i);
    // A new panel takes the size of the last one, so it fits a column that has already been laid
    // out; the first keeps the size it was built with. This must be read before push_back, after
    // which back() is the new panel itself.
    const QSize size = i == 0 ? p->size() : panels.back()->size();
    panels.push_back(p);
    // Raised together with push_back: panel() checks positions against createdPanels and then
    // indexes panels without another check.
    ++createdPanels;
    placePanel(i, size.width(), size.height(), doc_.settings.showAverage ? 1 : 0);
}

void CVeltraneView::createAveragePanel() {
    if (!averagePanel) averagePanel = makePanel(kAveragePanel);
}

// One height serves the whole column. layoutPanels passes this value on to all panels, so the
// average panel, when there is one, decides it for the rest.
int CVeltraneView::panelHeight() const {
    if (averagePanel) return averagePanel->height();
    return panels.empty() ? ntspec::kHeight : panels.front()->height();
}

void CVeltraneView::redrawPanels(bool fitRange, bool fastDraw_) {
    if (flags_.combinedMode) return;
    if (combinedGraph) combinedGraph->hide();
    fastDraw = fastDraw_;
    const int n = spectrumCount();
    while (createdPanels < n) createNextPanel();
    // Needs at least one panel to read the row height from, so it follows their creation. It also
    // runs before the return below, so that an emptied document shrinks the content back to its
    // empty height.
    updateScrollSizes();
    if (n == 0) return;
    showAgainIfFilled();
    const DocSettings& s = doc_.settings;
    SpectrumSet& set = doc_.set;
    ProgressScope bar(set.progress(), "Drawing spectra", n + (s.showAverage ? 1 : 0));
    // The average is drawn even when showAverage is off and only its visibility depends on the
    // setting, so layoutPanels can switch it on later without a redraw.
    if (set.hasAverage()) {
        createAveragePanel();
        bar.step();
        averagePanel->drawSpectrum(fitRange, fastDraw_, s.barGraph);
        if (s.showAverage) averagePanel->show();
    }
    for (int i = 0; i < n; ++i) {
        bar.step();
        // Spectrum and panel are numbered afresh on each redraw, because the order in the set may
        // have changed since the last one.
        set.spectra[static_cast<std::size_t>(i)].position = i;
        ntspec* p = panels[static_cast<std::size_t>(i)];
        p->index = i;
        p->drawSpectrum(fitRange, fastDraw_, s.barGraph);
        p->show();
    }
}

void CVeltraneView::layoutPanels(int width) {
    if (spectrumCount() == 0) return;
    const bool showAverage = doc_.settings.showAverage;
    // In combined mode the average panel stays as drawCombinedGraph left it, which is hidden.
    if (averagePanel && !flags_.combinedMode) averagePanel->setVisible(showAverage);
    const int h = panelHeight();
    if (averagePanel) averagePanel->setGeometry(0, 0, std::max(width, kMinScrollWidth), h);
    const int first = showAverage ? 1 : 0;
    // Runs over the created panels, not the spectra, so leftover panels keep the common size and
    // createNextPanel can copy it from the last one.
    for (int i = 0; i < createdPanels; ++i) placePanel(i, width, h, first);
    if (combinedGraph) combinedGraph->setGeometry(viewport()->rect());
}

void CVeltraneView::updateScrollSizes() {
    // A view 500 pixels wide gets content 600 wide and scrolls sideways; one 1000 wide gets 980.
    const int w = width() < kMinScrollWidth ? kMinScrollWidth : width() - kScrollMargin;
    const int n = spectrumCount();
    int h = kEmptyScrollHeight;
    // In combined mode the content is kept lower than the window, so there is nothing to scroll
    // vertically under the graph. Otherwise it holds one row per spectrum plus the average: 5
    // spectra with the average at 200 pixels each give 1200.
    if (n > 0 && createdPanels > 0) {
        if (flags_.combinedMode)
            h = std::max(height() - kScrollMargin, 1);
        else
            h = panels.front()->height() * (n + (doc_.settings.showAverage ? 1 : 0));
    }
    content_->resize(w, h);
    // One scroll step moves an eighth of a panel, and at least one pixel.
    verticalScrollBar()->setSingleStep(std::max(panelHeight() / 8, 1));
}

// Rebuilds the combined graph in two passes: the first sets up the curves and finds the largest
// and smallest intensity, the second hands over the points. The passes cannot be merged, because
// stacking scales each curve by the maximum over all spectra.
void CVeltraneView::drawCombinedGraph(bool fastDraw_) {
    if (!flags_.combinedMode) {
        if (combinedGraph) combinedGraph->hide();
        return;
    }
    showAgainIfFilled();
    if (!combinedGraph) {
        // A child of the viewport, not of the scrolled panels: it covers the window wherever
        // the panels were scrolled to.
        combinedGraph = new fullView(viewport());
        connectGraph(combinedGraph->graph);
        combinedGraph->created = true;
    }
    CNtgraphctrl1& g = *combinedGraph->graph;
    // The curves are set up from scratch on each call, so the element numbers used below start at
    // 0 again.
    g.resetCurves();
    combinedGraph->setGeometry(viewport()->rect());
    updateScrollSizes();
    if (averagePanel) averagePanel->hide();

    SpectrumSet& set = doc_.set;
    const DocSettings& s = doc_.settings;
    const int count = spectrumCount();
    const std::size_t n = set.xAxis.size();
    // Print and Copy reach here in line or bar mode too; they get the overlapping layout.
    const bool stacked = s.stackedGraph;
    // Doubles as the element number of the first spectrum: with the average shown it is curve 0
    // and spectrum i is curve a + i, otherwise spectrum i is curve i.
    const int a = set.hasAverage() && s.showAverage ? 1 : 0;
    // Taken over the spectra alone; the average takes no part.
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
        // The first spectrum uses the curve that is already current, either the one left by the
        // reset or the one appended after the average. An append here for i = 0 would shift the
        // element numbers by one.
        if (i > 0) g.appendCurve();
        g.setCurveColor(0x000000);
        g.setCurveStyle(sp.lineType != 0 && !stacked ? kCurveDots : kCurveLine);
        g.setCurveWidth(1);
        g.setCurveLabel(QString::fromStdString(sp.name));
        g.setCurveStacked(stacked);
        const std::size_t m = std::min(n, sp.intensities.size());
        for (std::size_t j = 0; j < m; ++j) {
            max = std::max(max, sp.intensities[j]);
            min = std::min(min, sp.intensities[j]);
        }
        if (i < createdPanels) panels[static_cast<std::size_t>(i)]->hide();
    }
    // A single spectrum gets an extra curve for its baseline, numbered a + 1. It has no points
    // unless the overlapping branch below fills it.
    if (count == 1) {
        g.appendCurve();
        g.setCurveColor(0x0000FF);
        g.setCurveStyle(kCurveLine);
        g.setCurveWidth(1);
        g.setCurveStacked(false);
    }
    // Overlapping curves get 5 per cent of headroom, so a maximum of 200 is kept as 210. A
    // negative minimum is divided by the number of spectra: -30 over 3 spectra becomes -10.
    combinedGraph->dataMax = stacked ? max : max * 1.05;
    if (min < 0.0) min /= count;
    combinedGraph->dataMin = min;

    {
        ProgressScope bar(set.progress(), "Drawing spectra", count);
        // Curves are collected and handed over whole; the graph holds the same points as one
        // appendPoint per point would give it.
        std::vector<double> xs;
        std::vector<double> ys;
        const std::vector<double>& x = set.xAxis;
        if (a == 1) {
            const std::vector<double>& avg = set.average.intensities;
            if (!stacked) {
                g.setCurvePoints(x, avg, 0);
            } else {
                // Stacking divides the height into equal slots and the average takes the top one.
                // With 2 spectra, max = 90 and an average value of 30 the point lies at (2 * 90 +
                // 30) / 3 = 70, inside the slot from 60 to 90. Thinning for fast drawing applies
                // to this curve only.
                const std::size_t step = fastDraw_ ? fastDrawStep(n) : 1;
                const std::size_t m = std::min(n, avg.size());
                for (std::size_t j = 0; j < m; j += step) {
                    xs.push_back(x[j]);
                    ys.push_back((count * max + avg[j]) / (count + 1));
                }
                g.setCurvePoints(xs, ys, 0);
            }
        }
        for (int i = 0; i < count; ++i) {
            bar.step();
            const Spectrum& sp = set.spectra[static_cast<std::size_t>(i)];
            const std::size_t m = std::min(n, sp.intensities.size());
            const auto element = static_cast<short>(a + i);
            if (stacked) {
                xs.assign(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(m));
                ys.resize(m);
                // The first spectrum gets the highest slot left and the last one the slot at the
                // bottom. With 2 spectra, the average and max = 90, a value of 30 lies at (90 +
                // 30) / 3 = 40 for spectrum 0 and at 30 / 3 = 10 for spectrum 1.
                for (std::size_t j = 0; j < m; ++j)
                    ys[j] = ((count - i - 1) * max + sp.intensities[j]) / (count + a);
                g.setCurvePoints(xs, ys, element);
            } else {
                g.setCurvePoints(x, sp.intensities, element);
                // The baseline has to cover the whole axis; a shorter or empty one is left out.
                if (count == 1 && sp.baseline.size() >= n)
                    g.setCurvePoints(x, sp.baseline, static_cast<short>(a + 1));
            }
        }
    }
    // The graph opens on the x range of the first panel, so switching from the panels keeps the
    // zoom. Callers that change the axis therefore have to redraw the panels first, as cropTo
    // does.
    XRange shown = panelXRange(0);
    combinedGraph->setRange(shown.min, shown.max, min, max);
    combinedGraph->show();
    // The graph and the scrolled content are siblings in the viewport, so it has to be put on top
    // to cover the panels.
    combinedGraph->raise();
    if (averagePanel) averagePanel->hide();
    flags_.combinedMode = true;
}

void CVeltraneView::resetZoomHistory() {
    if (combinedGraph) combinedGraph->clearZoomHistory();
    if (averagePanel) averagePanel->clearZoomHistory();
    // There can be fewer panels than spectra, when a set was loaded in combined mode, or more,
    // when spectra were removed; the smaller number is valid for both lists.
    const int n = std::min(spectrumCount(), createdPanels);
    for (int i = 0; i < n; ++i) panels[static_cast<std::size_t>(i)]->clearZoomHistory();
}

void CVeltraneView::labelPeaks() {
    if (flags_.combinedMode || spectrumCount() == 0) return;
    if (averagePanel && doc_.set.hasAverage()) averagePanel->labelPeaks();
    const int n = std::min(spectrumCount(), createdPanels);
    for (int i = 0; i < n; ++i) panels[static_cast<std::size_t>(i)]->labelPeaks();
}

void CVeltraneView::plotPeakBars() {
    if (flags_.combinedMode) return;
    if (combinedGraph) combinedGraph->hide();
    updateScrollSizes();
    if (spectrumCount() == 0) return;
    if (averagePanel && doc_.set.hasAverage()) averagePanel->plotPeakBars();
    const int n = std::min(spectrumCount(), createdPanels);
    for (int i = 0; i < n; ++i) panels[static_cast<std::size_t>(i)]->plotPeakBars();
}

void CVeltraneView::drawBaselines() {
    if (averagePanel && doc_.settings.showAverage) averagePanel->drawBaseline();
    for (ntspec* p : panels) p->drawBaseline();
}

void CVeltraneView::removeBaselines() {
    // Reads the setting as it was when the baselines were drawn, so a caller has to call this
    // before switching showBaseline off.
    if (!doc_.settings.showBaseline) return;
    if (averagePanel && doc_.settings.showAverage) averagePanel->removeBaseline();
    for (ntspec* p : panels) p->removeBaseline();
}

void CVeltraneView::removeAllModelCurves() {
    if (averagePanel && doc_.settings.showAverage) averagePanel->removeModelCurves();
    for (ntspec* p : panels) p->removeModelCurves();
}

bool CVeltraneView::drawAllModels() {
    const bool withAverage = averagePanel && doc_.settings.showAverage;
    ProgressScope bar(doc_.set.progress(), "Drawing models",
                      spectrumCount() + (doc_.settings.showAverage ? 1 : 0));
    bool any = false;
    if (withAverage) {
        bar.step();
        // The call stands left of the || on purpose: the other way round, the first panel that
        // drew a model would keep the later ones from being drawn.
        any = averagePanel->drawModels() || any;
    }
    const int n = std::min(spectrumCount(), createdPanels);
    for (int i = 0; i < n; ++i) {
        bar.step();
        any = panels[static_cast<std::size_t>(i)]->drawModels() || any;
    }
    return any;
}

// Brings the column back without redrawing it. combinedMode is read here but not cleared, so the
// caller has to clear it first; otherwise updateScrollSizes still gives the content the height for
// the combined graph.
void CVeltraneView::restorePanels() {
    if (averagePanel && doc_.settings.showAverage) averagePanel->show();
    const int n = std::min(spectrumCount(), createdPanels);
    for (int i = 0; i < n; ++i) panels[static_cast<std::size_t>(i)]->show();
    updateScrollSizes();
    if (combinedGraph) combinedGraph->hide();
}

// Closes the gap in the panels after a spectrum has been taken out of the set, so n is already the
// new count. With 5 panels and position 1 removed, n is 4: panel 4 is hidden, and panels 1 to 3
// take the state of 2 to 4. The loop must go upwards, so that each state is read before it is
// overwritten.
void CVeltraneView::removePanelState(int position) {
    const int n = spectrumCount();
    if (n < createdPanels) panels[static_cast<std::size_t>(n)]->hide();
    for (int k = std::max(position, 0); k < n && k + 1 < createdPanels; ++k)
        panels[static_cast<std::size_t>(k)]->copyStateFrom(*panels[static_cast<std::size_t>(k + 1)]);
}

void CVeltraneView::hideWindow() {
    // Remembers that the view was hidden here, so that showAgainIfFilled brings it back at the
    // next drawing with spectra and leaves a view hidden for other reasons alone.
    hiddenWhileEmpty_ = true;
    hide();
}

void CVeltraneView::showAgainIfFilled() {
    if (!hiddenWhileEmpty_ || spectrumCount() == 0) return;
    hiddenWhileEmpty_ = false;
    show();
}

void CVeltraneView::update() {
    viewport()->update();
    // The average panel comes and goes with showAverage; the panels below it follow.
    layoutPanels(width() - kScrollMargin);
    updateScrollSizes();
}

// ---- One panel ------------------------------------------------------------------------

void CVeltraneView::drawPanel(int position, bool fitRange, bool fastDraw_, bool barMode) {
    // Makes the panels up to this position, since they can only be added in order. Positions
    // without a spectrum create nothing.
    if (position >= 0 && position < spectrumCount())
        while (createdPanels <= position) createNextPanel();
    if (ntspec* p = panel(position)) p->drawSpectrum(fitRange, fastDraw_, barMode);
}

void CVeltraneView::setPanelRange(int position, double xMin, double xMax, double yMin,
                                  double yMax) {
    // The combined graph has a position value of its own that panel() does not resolve, so this
    // and the similar methods below test for it first. A graph or panel that does not exist yet is
    // passed over silently.
    if (position == kCombinedGraph) {
        if (combinedGraph) combinedGraph->setRange(xMin, xMax, yMin, yMax);
    } else if (ntspec* p = panel(position)) {
        p->setRange(xMin, xMax, yMin, yMax);
    }
}

void CVeltraneView::clearZoomHistory(int position) {
    if (position == kCombinedGraph) {
        if (combinedGraph) combinedGraph->clearZoomHistory();
    } else if (ntspec* p = panel(position)) {
        p->clearZoomHistory();
    }
}

void CVeltraneView::labelPanelPeaks(int position) {
    if (ntspec* p = panel(position)) p->labelPeaks();
}

void CVeltraneView::plotPanelPeakBars(int position) {
    if (ntspec* p = panel(position)) p->plotPeakBars();
}

bool CVeltraneView::drawPanelModels(int position) {
    ntspec* p = panel(position);
    return p && p->drawModels();
}

void CVeltraneView::setLineStyle(int position, int style) {
    CNtgraphctrl1* g = nullptr;
    if (position == kCombinedGraph) g = combinedGraph ? combinedGraph->graph : nullptr;
    else if (ntspec* p = panel(position)) g = p->graph;
    if (!g) return;
    // Only curve 0 changes. In the combined graph that is the average when it is shown, otherwise
    // the first spectrum.
    g->setActiveCurve(0);
    g->setCurveStyle(style);
}

XRange CVeltraneView::panelXRange(int position) const {
    if (position == kCombinedGraph && combinedGraph) return {combinedGraph->xMin, combinedGraph->xMax};
    if (const ntspec* p = panel(position)) return {p->xMin, p->xMax};
    // No panel yet (the set was loaded while the combined graph was shown): the whole axis.
    const auto& x = doc_.set.xAxis;
    return x.empty() ? XRange{} : XRange{x.front(), x.back()};
}

XRange CVeltraneView::panelFullXRange(int position) const {
    // Panels and the combined graph both keep their zoom in a ZoomState, so one pointer serves for
    // either; a null panel stays null in the conversion.
    const ZoomState* z = nullptr;
    if (position == kCombinedGraph) z = combinedGraph;
    else z = panel(position);
    if (z && z->hasFullRange()) return {z->fullXMin, z->fullXMax};
    // No full range since the last reset: the whole axis rather than the -1 marker.
    const auto& x = doc_.set.xAxis;
    return x.empty() ? XRange{} : XRange{x.front(), x.back()};
}

void CVeltraneView::undoZoom(int position) {
    if (position == kCombinedGraph) {
        if (combinedGraph) combinedGraph->undoZoom();
    } else if (ntspec* p = panel(position)) {
        p->undoZoom();
    }
}

void CVeltraneView::undoAllZoom(int position, bool relative) {
    if (position == kCombinedGraph) {
        if (combinedGraph) combinedGraph->undoAllZoom();
    } else if (ntspec* p = panel(position)) {
        p->undoAllZoom(relative);
    }
}

void CVeltraneView::autoRange(int position) {
    if (position == kCombinedGraph) {
        // Goes straight to the graph and not through setRange, so no range is pushed on the zoom
        // history here.
        if (combinedGraph) combinedGraph->graph->fitToData();
    } else if (ntspec* p = panel(position)) {
        p->graph->fitToData();
    }
}

void CVeltraneView::setTracking(int position, bool on) {
    CNtgraphctrl1* g = nullptr;
    if (position == kCombinedGraph) g = combinedGraph ? combinedGraph->graph : nullptr;
    else if (ntspec* p = panel(position)) g = p->graph;
    if (!g) return;
    if (on) {
        g->cursorOn();
        g->setCursorTracking(1);
    } else {
        g->cursorOff(0);
        g->setCursorTracking(0);
    }
}

bool CVeltraneView::combinedGraphCreated() const { return combinedGraph != nullptr; }

void CVeltraneView::printCombinedGraph() {
    if (combinedGraph) combinedGraph->graph->printPicture();
}

void CVeltraneView::copyCombinedGraph() {
    if (combinedGraph) combinedGraph->graph->copyPicture();
}

// ---- Window events --------------------------------------------------------------------

void CVeltraneView::showEvent(QShowEvent* event) {
    // The layout waits for the first show. Until then resizeEvent skips it as well, so the panels
    // are not arranged for sizes the window has only while it is being built.
    if (!initialised) {
        content_->resize(std::max(width() - kScrollMargin, kMinScrollWidth), kEmptyScrollHeight);
        initialised = true;
        update();
    }
    QScrollArea::showEvent(event);
}

void CVeltraneView::resizeEvent(QResizeEvent* event) {
    // The viewport's resizes arrive here too, with the viewport's size: the window's own width
    // is the one the panels follow.
    QScrollArea::resizeEvent(event);
    if (initialised) {
        layoutPanels(width() - kScrollMargin);
        updateScrollSizes();
    }
}

// ---- Mouse tools ----------------------------------------------------------------------

CNtgraphctrl1* CVeltraneView::edgeGraph() const {
    // Picks the graph whose plot edges define the pixel columns used by the mouse tools. Columns
    // handed to columnToX and rubberBandDone count from the left side of this graph.
    if (flags_.combinedMode && combinedGraph) return combinedGraph->graph;
    if (createdPanels > 0) return panels.front()->graph;
    return combinedGraph ? combinedGraph->graph : nullptr;
}

// Maps a pixel column linearly onto the x axis. With the plot from pixel 50 to 650 and a range of
// 1000 to 4000, column 170 gives 1000 + 120 * 3000 / 600 = 1600. The range comes from the first
// panel whenever there is one, even in combined mode, which relies on zoomAllTo giving panels and
// combined graph the same x range.
double CVeltraneView::columnToX(int column) const {
    const CNtgraphctrl1* edges = edgeGraph();
    if (!edges) return 0.0;
    const CNtgraphctrl1* range = createdPanels > 0 ? panels.front()->graph : edges;
    const int left = edges->plotLeftPixel();
    const int right = edges->plotRightPixel();
    const double xmin = range->shownXMin();
    const double xmax = range->shownXMax();
    // A plot without width would make the division below fail.
    if (right == left) return xmin;
    return xmin + (column - left) * (xmax - xmin) / (right - left);
}

void CVeltraneView::graphPressed(CNtgraphctrl1* graph, Qt::MouseButton button, QPoint pos) {
    if (button == Qt::MiddleButton) return;
    if (button == Qt::RightButton) {
        // During a drag the right button cancels the band; only without one does it step the zoom
        // back.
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
        const CNtgraphctrl1* edges = edgeGraph();
        // The press may come from any panel, so its position goes through global coordinates to a
        // column of the edge graph.
        const int column = edges ? graph->mapToGlobal(pos).x() - edges->mapToGlobal(QPoint()).x()
                                 : pos.x();
        manualPickAt(column);
        QApplication::restoreOverrideCursor();
    } else if (flags_.manualRemoveMode) {
        // When several tools are on, removal wins over cropping and cropping over zooming;
        // rubberBandDone decides in the same order.
        startRubberBand(graph, pos, Qt::SizeHorCursor);
    } else if (flags_.zoomMode && !flags_.cropMode) {
        startRubberBand(graph, pos, Qt::CrossCursor);
    } else if (flags_.cropMode) {
        startRubberBand(graph, pos, Qt::SplitHCursor);
    }
}

void CVeltraneView::manualPickAt(int column) {
    if (spectrumCount() == 0 || doc_.set.xAxis.empty()) return;
    addPeakAtX(doc_.set, true, columnToX(column));
    doc_.setModified(true);
    if (doc_.settings.plotPeaks) plotPeakBars();
    labelPeaks();
    // The tool works once and has to be switched on again for the next peak. A press on an empty
    // set returns above and leaves it on.
    flags_.manualPickMode = false;
}

void CVeltraneView::startRubberBand(CNtgraphctrl1* graph, QPoint pos, Qt::CursorShape cursor) {
    // Kept in viewport coordinates, because the band is a child of the viewport and may reach
    // across several panels.
    bandOrigin_ = viewport()->mapFromGlobal(graph->mapToGlobal(pos));
    band_ = new QRubberBand(QRubberBand::Rectangle, viewport());
    band_->setGeometry(QRect(bandOrigin_, QSize()));
    band_->show();
    QApplication::setOverrideCursor(cursor);
    // The press belongs to the graph, which receives the drag; the view watches it pass.
    qApp->installEventFilter(this);
}

bool CVeltraneView::eventFilter(QObject* watched, QEvent* event) {
    // The filter is installed on the application and sees the events of all its objects, so it
    // acts only while a band exists.
    if (!band_) return QScrollArea::eventFilter(watched, event);
    const auto stretchTo = [this](const QMouseEvent* e) {
        const QPoint at = viewport()->mapFromGlobal(e->globalPosition().toPoint());
        // A drag to the left or upwards gives a rectangle with negative size; normalizing swaps
        // its corners.
        band_->setGeometry(QRect(bandOrigin_, at).normalized());
    };
    switch (event->type()) {
        case QEvent::MouseMove:
            stretchTo(static_cast<QMouseEvent*>(event));
            // Passed on, so that the graph that got the press also gets its moves and the release.
            // Only Escape is swallowed below.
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

void CVeltraneView::finishRubberBand(bool cancelled) {
    if (!band_) return;
    // Read before the band goes. band_ is cleared at once, while the widget itself is deleted
    // later from the event loop, so a further event finds no band and a second call returns at the
    // top.
    const QRect rect = band_->geometry();
    band_->hide();
    band_->deleteLater();
    band_ = nullptr;
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    if (cancelled || rect.width() < kMinBandWidth) return;
    const CNtgraphctrl1* edges = edgeGraph();
    if (!edges) return;
    // Turns viewport columns into columns of the edge graph. If that graph starts 30 pixels left
    // of the viewport because the content is scrolled, column 100 becomes 130.
    const int offset = viewport()->mapToGlobal(QPoint()).x() - edges->mapToGlobal(QPoint()).x();
    rubberBandDone(rect.left() + offset, rect.right() + offset);
}

void CVeltraneView::rubberBandDone(int left, int right) {
    if (!flags_.manualRemoveMode && !flags_.zoomMode && !flags_.cropMode) return;
    const CNtgraphctrl1* edges = edgeGraph();
    if (!edges || createdPanels == 0) return;
    if (left > right) std::swap(left, right);
    const int l = edges->plotLeftPixel();
    const int r = edges->plotRightPixel();
    const CNtgraphctrl1* range = panels.front()->graph;
    const double xmin = range->shownXMin();
    const double xmax = range->shownXMax();
    const double s = r == l ? 0.0 : (xmax - xmin) / (r - l);
    // Parts of the band outside the plot are cut off. With the plot from 50 to 650 and a range of
    // 1000 to 4000, s is 5, and a band from 20 to 250 gives x1 = 1000 and x2 = 1000 + 5 * 200 =
    // 2000.
    const double x1 = xmin + s * (std::max(l, left) - l);
    const double x2 = xmin + s * (std::min(right, r) - l);
    if (spectrumCount() == 0 || doc_.set.xAxis.empty()) return;
    const int h = doc_.set.indexOfX(x1);
    const int m = doc_.set.indexOfX(x2);
    // A crop needs more than two steps between the indices: 10 to 13 crops, while 10 to 12 only
    // zooms and leaves crop mode on. Removal and crop switch their mode off when done; zoom mode
    // stays on for the next drag.
    if (flags_.manualRemoveMode)
        removePeaksBetween(x1, x2);
    else if (flags_.cropMode && m - h > 2)
        cropTo(h, m);
    else
        zoomAllTo(x1, x2, h, m);
}

void CVeltraneView::undoZoomAll() {
    if (averagePanel && doc_.set.hasAverage() && doc_.settings.showAverage) averagePanel->undoZoom();
    const int n = std::min(spectrumCount(), createdPanels);
    for (int i = 0; i < n; ++i) panels[static_cast<std::size_t>(i)]->undoZoom();
    if (combinedGraph) combinedGraph->undoZoom();
}

void CVeltraneView::zoomAllTo(double x1, double x2, int h, int m) {
    const SpectrumSet& set = doc_.set;
    // h and m are indices into the axis, so the average is used only when it has a value for each
    // axis point.
    if (averagePanel && set.average.intensities.size() == set.xAxis.size())
        averagePanel->setRange(x1, x2, ntspec::kLimitFactor * rangeMinClipped(set.average, h, m),
                               ntspec::kLimitFactor * rangeMax(set.average, h, m));
    const int n = std::min(spectrumCount(), createdPanels);
    for (int i = 0; i < n; ++i) {
        // Each panel shares the x range but gets y limits from its own data between h and m, so a
        // weak spectrum still fills its panel.
        const Spectrum& sp = set.spectra[static_cast<std::size_t>(i)];
        panels[static_cast<std::size_t>(i)]->setRange(
            x1, x2, ntspec::kLimitFactor * rangeMinClipped(sp, h, m),
            ntspec::kLimitFactor * rangeMax(sp, h, m));
    }
    if (combinedGraph) {
        // The overlapping graph's y follows the data in the band, as the panels' does.
        const auto [lo, hi] = combinedYRange(*this, h, m);
        combinedGraph->setRange(x1, x2, lo, hi);
    }
}

void CVeltraneView::cropTo(int h, int m) {
    SpectrumSet& set = doc_.set;
    cropToRange(set, static_cast<std::size_t>(h), static_cast<std::size_t>(m));
    doc_.setModified(true);
    if (set.hasAverage()) {
        if (averagePanel) averagePanel->clearZoomHistory();
        doc_.settings.showAverage = true;
    }
    // The stored ranges belong to the axis before the crop, so they are dropped for leftover
    // panels too.
    for (ntspec* p : panels) p->clearZoomHistory();
    const bool wasCombined = flags_.combinedMode;
    // redrawPanels does nothing in combined mode, so the flag is lowered for the call. The panels
    // come first because drawCombinedGraph takes its x range from panel 0; with the flag back up
    // it hides them again and shows the combined graph.
    flags_.combinedMode = false;
    redrawPanels(true, fastDraw);
    flags_.combinedMode = wasCombined;
    if (combinedGraph) combinedGraph->clearZoomHistory();
    drawCombinedGraph(fastDraw);
    flags_.cropMode = false;
    update();
}

void CVeltraneView::removePeaksBetween(double x1, double x2) {
    removePeaksInRange(doc_.set, x1, x2);
    doc_.setModified(true);
    DocSettings& s = doc_.settings;
    bool any = false;
    {
        ProgressScope bar(doc_.set.progress(), "Drawing models",
                          spectrumCount() + (s.showAverage ? 1 : 0));
        if (averagePanel && s.showAverage) {
            bar.step();
            // The old curves go first, since the models are drawn anew from the peaks that remain.
            averagePanel->removeModelCurves();
            any = averagePanel->drawModels() || any;
        }
        const int n = std::min(spectrumCount(), createdPanels);
        for (int i = 0; i < n; ++i) {
            ntspec* p = panels[static_cast<std::size_t>(i)];
            bar.step();
            p->removeModelCurves();
            any = p->drawModels() || any;
        }
    }
    // Once no panel draws a model any more, the document no longer counts as modelled.
    if (!any) s.peaksModelled = false;
    if (s.plotPeaks) plotPeakBars();
    labelPeaks();
    flags_.manualRemoveMode = false;
}

}  // namespace veltrane
