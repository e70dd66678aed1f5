// The spectrum panels of the view: per-spectrum state as plain data, and the pool of panel
// widgets bound to the spectra in sight.

#include <QScrollBar>
#include <algorithm>

#include "document/CVeltraneDoc.h"
#include "ui/CombinedGraph.h"
#include "ui/PanelsView.h"
#include "ui/PlotWidget.h"
#include "ui/SpectrumPanel.h"

namespace veltrane {

namespace {

// Shows a long list of spectra through a few reusable panel widgets. boundIndex_ runs parallel to
// pool_ and holds the spectrum position each widget shows, or -1 when it is free; states_ runs
// parallel to the document's spectra. Binding loads a stored state into a widget and redraws it,
// and unbinding writes zoom and peak bars back, so while a spectrum is bound the widget's copy is
// the current one. Methods that take a position therefore look for a widget first and fall back to
// the stored state. The average panel and the combined graph live outside the pool and are reached
// by special positions.
bool anyModelled(const Spectrum& s) {
    return std::any_of(s.peaks.begin(), s.peaks.end(), [](const Peak& p) { return p.modelled; });
}

}  // namespace

int PanelsView::spectrumCount() const { return static_cast<int>(doc_.set.spectra.size()); }

// Row of the first spectrum: with the average in row 0, spectrum i stands in row i + 1.
int PanelsView::firstRow() const { return doc_.settings.showAverage ? 1 : 0; }

int PanelsView::slotOf(int position) const {
    for (std::size_t slot = 0; slot < pool_.size(); ++slot)
        if (boundIndex_[slot] == position) return static_cast<int>(slot);
    return -1;
}

SpectrumPanel* PanelsView::panel(int position) const {
    if (position == kAveragePanel) return averagePanel;
    // Negative positions are stopped here because slotOf(-1) would match a free slot, whose
    // boundIndex_ is -1.
    const int slot = position >= 0 ? slotOf(position) : -1;
    return slot < 0 ? nullptr : pool_[static_cast<std::size_t>(slot)];
}

// The result may be null, also for the average before its panel is made. A pointer into states_
// holds only until that vector is resized, so use it at once.
ZoomState* PanelsView::zoomOf(int position) {
    if (position == kAveragePanel) return averagePanel;
    if (SpectrumPanel* p = panel(position)) return p;
    if (position < 0 || position >= static_cast<int>(states_.size())) return nullptr;
    return &states_[static_cast<std::size_t>(position)].zoom;
}

const ZoomState* PanelsView::panelZoom(int position) const {
    // The cast shares one lookup between both versions; zoomOf changes nothing itself, and the
    // result goes out as const.
    return const_cast<PanelsView*>(this)->zoomOf(position);
}

SpectrumPanel* PanelsView::makePanel(int index) {
    auto* p = new SpectrumPanel(doc_, index, content_);
    // Stays hidden until it has been placed and drawn, so no blank panel flashes up.
    p->hide();
    p->graph->setXTickFormat(QStringLiteral("%.1f"));
    connectGraph(p->graph);
    p->created = true;
    return p;
}

void PanelsView::connectGraph(PlotWidget* graph) {
    connect(
        graph, &PlotWidget::mousePressed, this,
        [this, graph](Qt::MouseButton button, QPoint pos) { graphPressed(graph, button, pos); });
}

void PanelsView::createAveragePanel() {
    if (averagePanel) return;
    averagePanel = makePanel(kAveragePanel);
    // Must follow the assignment: setTracking finds the widget through panel(), which returns
    // averagePanel.
    setTracking(kAveragePanel, flags_.trackMode);
}

// All rows share one height, since placeSlot gives the pool's panels this value too. Once the
// average panel exists, its height decides.
int PanelsView::panelHeight() const {
    if (averagePanel) return averagePanel->height();
    return SpectrumPanel::kHeight;
}

// ---- Binding --------------------------------------------------------------------------

void PanelsView::unbind(std::size_t slot) {
    const int i = boundIndex_[slot];
    if (i < 0) return;
    // Freed before the range check, so a slot whose spectrum no longer has a state is released as
    // well; there is then nothing to save.
    boundIndex_[slot] = -1;
    if (i >= static_cast<int>(states_.size())) return;
    const SpectrumPanel& p = *pool_[slot];
    PanelState& state = states_[static_cast<std::size_t>(i)];
    // Copies only the ZoomState part of the panel. The labelled flag needs no saving, as
    // labelPanelPeaks writes it straight to states_.
    state.zoom = static_cast<const ZoomState&>(p);
    state.peakBarsShown = p.peakBarsShown;
}

void PanelsView::unbindAll() {
    for (std::size_t slot = 0; slot < pool_.size(); ++slot) unbind(slot);
}

void PanelsView::placeSlot(std::size_t slot) {
    const int h = panelHeight();
    const int w = panelWidth_ > 0 ? panelWidth_ : SpectrumPanel::kWidth;
    // With h = 200 and the average shown, position 3 is placed at y = 200 * (3 + 1) = 800.
    pool_[slot]->setGeometry(0, h * (boundIndex_[slot] + firstRow()), w, h);
}

void PanelsView::bind(std::size_t slot, int position) {
    // Saves the former occupant's zoom and bars before the widget is overwritten. The new position
    // must already have an entry in states_.
    unbind(slot);
    boundIndex_[slot] = position;
    SpectrumPanel& p = *pool_[slot];
    const PanelState& state = states_[static_cast<std::size_t>(position)];
    // Index and zoom are set before drawing so that the panel draws the new spectrum; fitRange is
    // false to keep the stored zoom.
    p.index = position;
    static_cast<ZoomState&>(p) = state.zoom;
    p.drawSpectrum(false, fastDraw, doc_.settings.barGraph);
    if (state.peakBarsShown) p.plotPeakBars();
    // The widget may still carry the labels of its previous spectrum, so an unlabelled one has to
    // clear them.
    if (state.labelled)
        p.labelPeaks();
    else
        p.graph->removeNotes(0);
    // A spectrum without a full range or history has no stored zoom worth showing, so the axes
    // stay as drawSpectrum left them.
    if (state.zoom.hasFullRange() || !state.zoom.rangeHistory.empty())
        p.graph->showRange(p.xMin, p.xMax, p.yMin, p.yMax);
    // Works only because boundIndex_ was set above: setTracking looks the widget up by position.
    setTracking(position, flags_.trackMode);
    placeSlot(slot);
    p.show();
}

void PanelsView::bindVisiblePanels() {
    const int n = spectrumCount();
    states_.resize(static_cast<std::size_t>(n));
    // Nothing in the pool may show in these cases; unbinding first keeps the zooms for the next
    // time panels are bound.
    if (n == 0 || flags_.combinedMode || hiddenWhileEmpty_) {
        unbindAll();
        for (SpectrumPanel* p : pool_) p->hide();
        return;
    }
    const int h = std::max(panelHeight(), 1);
    const int top = verticalScrollBar()->value();
    // With h = 200, top = 500, a viewport 400 high and the average shown, first is 500 / 200 - 1 =
    // 1 and last is 899 / 200 - 1 = 3. The clamp turns the -1 of the average's row into 0.
    const int first = std::clamp(top / h - firstRow(), 0, n - 1);
    const int last =
        std::clamp((top + std::max(viewport()->height(), 1) - 1) / h - firstRow(), 0, n - 1);
    // The screen and one more, so that a scroll by a line finds its next panel ready.
    const int wanted = std::min(n, last - first + 2);
    // Both vectors grow together to stay parallel. The index 0 is provisional; bind() sets the
    // real one.
    while (static_cast<int>(pool_.size()) < wanted) {
        pool_.push_back(makePanel(0));
        boundIndex_.push_back(-1);
    }
    // Uses the whole pool rather than wanted, so widgets made for a taller window go on holding
    // spectra ready.
    const int end = std::min(n, first + static_cast<int>(pool_.size()));
    std::vector<std::size_t> free;
    for (std::size_t slot = 0; slot < pool_.size(); ++slot) {
        const int i = boundIndex_[slot];
        // Also catches free slots, since -1 is below first. Slots already in range keep their
        // spectrum and are only moved, which spares a redraw.
        if (i < first || i >= end) {
            unbind(slot);
            free.push_back(slot);
        } else {
            placeSlot(slot);
            pool_[slot]->show();
        }
    }
    for (int i = first; i < end; ++i) {
        if (slotOf(i) >= 0) continue;
        // Cannot run empty: the range is no longer than the pool, and no position is bound twice,
        // so there is a free slot for each missing one.
        const std::size_t slot = free.back();
        free.pop_back();
        bind(slot, i);
    }
    for (std::size_t slot : free) pool_[slot]->hide();
}

// ---- Whole view -----------------------------------------------------------------------

void PanelsView::redrawPanels(bool fitRange, bool fastDraw_) {
    if (flags_.combinedMode) return;
    if (combinedGraph) combinedGraph->hide();
    // Remembered for bind(), which draws panels scrolled into sight later in the same way.
    fastDraw = fastDraw_;
    const int n = spectrumCount();
    states_.resize(static_cast<std::size_t>(n));
    updateScrollSizes();
    if (n == 0) {
        bindVisiblePanels();
        return;
    }
    // Has to come before binding, because bindVisiblePanels binds nothing while hiddenWhileEmpty_
    // is set.
    showAgainIfFilled();
    const DocSettings& s = doc_.settings;
    const SpectrumSet& set = doc_.set;
    ProgressScope bar(set.progress(), "Drawing spectra", n + (s.showAverage ? 1 : 0));
    if (set.hasAverage()) {
        createAveragePanel();
        bar.step();
        averagePanel->drawSpectrum(fitRange, fastDraw_, s.barGraph);
        if (s.showAverage) averagePanel->show();
    }
    // Bound spectra are redrawn at once; the others only get their fitted range stored, which the
    // binding after the loop then shows.
    for (int i = 0; i < n; ++i) {
        bar.step();
        drawPanel(i, fitRange, fastDraw_, s.barGraph);
    }
    bindVisiblePanels();
}

void PanelsView::layoutPanels(int width) {
    if (spectrumCount() == 0) return;
    const bool showAverage = doc_.settings.showAverage;
    if (averagePanel && !flags_.combinedMode) averagePanel->setVisible(showAverage);
    const int h = panelHeight();
    if (averagePanel) averagePanel->setGeometry(0, 0, std::max(width, kMinScrollWidth), h);
    // Stored before the slots are placed, since placeSlot takes its width from here.
    panelWidth_ = width;
    for (std::size_t slot = 0; slot < pool_.size(); ++slot)
        if (boundIndex_[slot] >= 0) placeSlot(slot);
    if (combinedGraph) combinedGraph->setGeometry(viewport()->rect());
    bindVisiblePanels();
}

void PanelsView::updateScrollSizes() {
    const int w = width() < kMinScrollWidth ? kMinScrollWidth : width() - kScrollMargin;
    const int n = spectrumCount();
    int h = kEmptyScrollHeight;
    if (n > 0) {
        // The combined graph covers the viewport, so the content is kept within the window.
        // Otherwise ten spectra and the average at 200 each give 200 * 11 = 2200.
        if (flags_.combinedMode)
            h = std::max(height() - kScrollMargin, 1);
        else
            h = panelHeight() * (n + firstRow());
    }
    content_->resize(w, h);
    verticalScrollBar()->setSingleStep(std::max(panelHeight() / 8, 1));
}

void PanelsView::resetZoomHistory() {
    if (combinedGraph) combinedGraph->clearZoomHistory();
    if (averagePanel) averagePanel->clearZoomHistory();
    for (int i = 0; i < spectrumCount(); ++i) clearZoomHistory(i);
}

void PanelsView::labelPeaks() {
    if (flags_.combinedMode || spectrumCount() == 0) return;
    if (averagePanel && doc_.set.hasAverage()) averagePanel->labelPeaks();
    // Spectra out of sight are flagged as labelled and get their labels when bound.
    for (int i = 0; i < spectrumCount(); ++i) labelPanelPeaks(i);
}

void PanelsView::plotPeakBars() {
    if (flags_.combinedMode) return;
    if (combinedGraph) combinedGraph->hide();
    updateScrollSizes();
    if (spectrumCount() == 0) return;
    if (averagePanel && doc_.set.hasAverage()) averagePanel->plotPeakBars();
    for (int i = 0; i < spectrumCount(); ++i) plotPanelPeakBars(i);
}

// Baselines and model curves of a panel out of sight come from the data when it is bound.
void PanelsView::drawBaselines() {
    if (averagePanel && doc_.settings.showAverage) averagePanel->drawBaseline();
    for (std::size_t slot = 0; slot < pool_.size(); ++slot)
        if (boundIndex_[slot] >= 0) pool_[slot]->drawBaseline();
}

void PanelsView::removeBaselines() {
    // Does nothing once showBaseline is off, so call it before clearing that setting.
    if (!doc_.settings.showBaseline) return;
    if (averagePanel && doc_.settings.showAverage) averagePanel->removeBaseline();
    for (std::size_t slot = 0; slot < pool_.size(); ++slot)
        if (boundIndex_[slot] >= 0) pool_[slot]->removeBaseline();
}

// Panels out of sight draw the noise when they are bound; the combined graph holds it as one of
// its curves and is drawn again.
void PanelsView::drawNoise() {
    if (averagePanel && doc_.settings.showAverage) averagePanel->drawNoise();
    for (std::size_t slot = 0; slot < pool_.size(); ++slot)
        if (boundIndex_[slot] >= 0) pool_[slot]->drawNoise();
    if (flags_.combinedMode) drawCombinedGraph(doc_.settings.fastDraw);
}

// Free widgets and a hidden average panel lose their noise too, whereas baselines and model curves
// are removed from bound panels only.
void PanelsView::removeNoise() {
    if (averagePanel) averagePanel->removeNoise();
    for (SpectrumPanel* p : pool_) p->removeNoise();
    if (flags_.combinedMode) drawCombinedGraph(doc_.settings.fastDraw);
}

void PanelsView::removeAllModelCurves() {
    if (averagePanel && doc_.settings.showAverage) averagePanel->removeModelCurves();
    for (std::size_t slot = 0; slot < pool_.size(); ++slot)
        if (boundIndex_[slot] >= 0) pool_[slot]->removeModelCurves();
}

bool PanelsView::drawAllModels() {
    const bool withAverage = averagePanel && doc_.settings.showAverage;
    ProgressScope bar(doc_.set.progress(), "Drawing models",
                      spectrumCount() + (doc_.settings.showAverage ? 1 : 0));
    bool any = false;
    if (withAverage) {
        bar.step();
        any = averagePanel->drawModels() || any;
    }
    for (int i = 0; i < spectrumCount(); ++i) {
        bar.step();
        // The call stands left of || on purpose: the other way round, the first true result would
        // stop all later models from being drawn.
        any = drawPanelModels(i) || any;
    }
    return any;
}

void PanelsView::restorePanels() {
    if (averagePanel && doc_.settings.showAverage) averagePanel->show();
    updateScrollSizes();
    if (combinedGraph) combinedGraph->hide();
    // combinedMode must be off by now, or this unbinds and hides the panels instead of bringing
    // them back.
    bindVisiblePanels();
}

// Call it after the document has dropped the spectrum and before states_ is resized to the new
// count. An earlier resize would cut off the last spectrum's state, and the erase would then take
// a second one.
void PanelsView::removePanelState(int position) {
    // The states below move up with their spectra; the widgets then show the new occupants.
    unbindAll();
    if (position >= 0 && position < static_cast<int>(states_.size()))
        states_.erase(states_.begin() + position);
    bindVisiblePanels();
}

void PanelsView::hideWindow() {
    // Tells this hiding from any other: it blocks binding, and only a window hidden this way is
    // shown again by showAgainIfFilled.
    hiddenWhileEmpty_ = true;
    hide();
}

void PanelsView::showAgainIfFilled() {
    if (!hiddenWhileEmpty_ || spectrumCount() == 0) return;
    hiddenWhileEmpty_ = false;
    show();
}

// Hides QWidget::update for callers of PanelsView, hence the explicit repaint of the viewport.
void PanelsView::update() {
    viewport()->update();
    // The average panel comes and goes with showAverage; the panels below it follow.
    layoutPanels(width() - kScrollMargin);
    updateScrollSizes();
}

// ---- One panel ------------------------------------------------------------------------

void PanelsView::drawPanel(int position, bool fitRange, bool fastDraw_, bool barMode) {
    if (position == kAveragePanel) {
        if (averagePanel) averagePanel->drawSpectrum(fitRange, fastDraw_, barMode);
        return;
    }
    if (position < 0 || position >= spectrumCount()) return;
    states_.resize(static_cast<std::size_t>(spectrumCount()));
    if (SpectrumPanel* p = panel(position)) {
        p->drawSpectrum(fitRange, fastDraw_, barMode);
        return;
    }
    PanelState& state = states_[static_cast<std::size_t>(position)];
    GraphRange fitted;
    // If no range can be fitted, the stored zoom stays as it was.
    if (fitRange &&
        SpectrumPanel::fittedRange(doc_.set.xAxis,
                                   doc_.set.spectra[static_cast<std::size_t>(position)], fitted))
        state.zoom.pushRange(fitted);
    // The next binding draws no bars unless plotPanelPeakBars sets this again after the redraw.
    state.peakBarsShown = false;
}

void PanelsView::setPanelRange(int position, double xMin, double xMax, double yMin, double yMax) {
    if (position == kCombinedGraph) {
        if (combinedGraph) combinedGraph->setRange(xMin, xMax, yMin, yMax);
    } else if (SpectrumPanel* p = panel(position)) {
        p->setRange(xMin, xMax, yMin, yMax);
    } else if (ZoomState* z = zoomOf(position)) {
        z->pushRange({xMin, xMax, yMin, yMax});
    }
}

void PanelsView::clearZoomHistory(int position) {
    if (position == kCombinedGraph) {
        if (combinedGraph) combinedGraph->clearZoomHistory();
    } else if (ZoomState* z = zoomOf(position)) {
        z->clearZoom();
    }
}

void PanelsView::labelPanelPeaks(int position) {
    if (position >= 0 && position < static_cast<int>(states_.size()))
        states_[static_cast<std::size_t>(position)].labelled = true;
    if (SpectrumPanel* p = panel(position)) p->labelPeaks();
}

void PanelsView::plotPanelPeakBars(int position) {
    if (SpectrumPanel* p = panel(position)) {
        p->plotPeakBars();
    } else if (position >= 0 && position < static_cast<int>(states_.size())) {
        // states_ and the spectra are parallel, so a position checked against one indexes the
        // other. Without peaks there are no bars to bring back.
        states_[static_cast<std::size_t>(position)].peakBarsShown =
            !doc_.set.spectra[static_cast<std::size_t>(position)].peaks.empty();
    }
}

bool PanelsView::drawPanelModels(int position) {
    if (SpectrumPanel* p = panel(position)) return p->drawModels();
    if (position < 0 || position >= spectrumCount()) return false;
    // Nothing is drawn out of sight; the answer tells whether the spectrum has a model to show
    // once bound.
    return anyModelled(doc_.set.spectra[static_cast<std::size_t>(position)]);
}

void PanelsView::setLineStyle(int position, int style) {
    // A panel out of sight takes the view mode's style when it is bound.
    PlotWidget* g = nullptr;
    if (position == kCombinedGraph)
        g = combinedGraph ? combinedGraph->graph : nullptr;
    else if (SpectrumPanel* p = panel(position))
        g = p->graph;
    if (!g) return;
    g->setActiveCurve(0);
    g->setCurveStyle(style);
}

XRange PanelsView::panelXRange(int position) const {
    if (position == kCombinedGraph && combinedGraph)
        return {combinedGraph->xMin, combinedGraph->xMax};
    if (const ZoomState* z = position == kCombinedGraph ? nullptr : panelZoom(position))
        return {z->xMin, z->xMax};
    // No panel yet (the set was loaded while the combined graph was shown): the whole axis.
    const auto& x = doc_.set.xAxis;
    return x.empty() ? XRange{} : XRange{x.front(), x.back()};
}

XRange PanelsView::panelFullXRange(int position) const {
    const ZoomState* z = position == kCombinedGraph ? combinedGraph : panelZoom(position);
    // Without a full range, an axis running from 500 to 3500 gives {500, 3500}, and an empty axis
    // a default XRange.
    if (z && z->hasFullRange()) return {z->fullXMin, z->fullXMax};
    // No full range since the last reset: the whole axis rather than the -1 marker.
    const auto& x = doc_.set.xAxis;
    return x.empty() ? XRange{} : XRange{x.front(), x.back()};
}

void PanelsView::undoZoom(int position) {
    if (position == kCombinedGraph) {
        if (combinedGraph) combinedGraph->undoZoom();
        // Envelope curves are computed only for the x range shown, so a changed range needs them
        // filled again; without envelopes or a graph this returns at once.
        refillEnvelope();
    } else if (SpectrumPanel* p = panel(position)) {
        p->undoZoom();
    } else if (ZoomState* z = zoomOf(position)) {
        z->popRange();
    }
}

void PanelsView::undoAllZoom(int position, bool relative) {
    if (position == kCombinedGraph) {
        if (combinedGraph) combinedGraph->undoAllZoom();
        refillEnvelope();
    } else if (SpectrumPanel* p = panel(position)) {
        p->undoAllZoom(relative);
    } else if (ZoomState* z = zoomOf(position)) {
        // Out of sight, relative has no effect, and a zoom without a full range is left alone.
        if (z->hasFullRange()) z->resetToFull();
    }
}

void PanelsView::autoRange(int position) {
    // Only a graph in sight has axes to fit; one out of sight shows its zoom when bound.
    if (position == kCombinedGraph) {
        if (combinedGraph) combinedGraph->graph->fitToData();
    } else if (SpectrumPanel* p = panel(position)) {
        p->graph->fitToData();
    }
}

// A spectrum out of sight is skipped without being recorded; bind() applies trackMode when it
// comes into view.
void PanelsView::setTracking(int position, bool on) {
    PlotWidget* g = nullptr;
    if (position == kCombinedGraph)
        g = combinedGraph ? combinedGraph->graph : nullptr;
    else if (SpectrumPanel* p = panel(position))
        g = p->graph;
    if (!g) return;
    if (on) {
        g->cursorOn();
        g->setCursorTracking(1);
    } else {
        g->cursorOff(0);
        g->setCursorTracking(0);
    }
}

}  // namespace veltrane
