#pragma once

// The document window's client area: every spectrum of the set in a panel of its own, one
// under another (the average's panel on top when shown), or all spectra in one combined graph
// that fills the window; plus the mouse tools (zoom, crop, manual peak pick and removal).

#include <QPoint>
#include <QScrollArea>
#include <vector>

#include "document/IDocView.h"
#include "ui/ZoomState.h"

class QRubberBand;

namespace veltrane {

// The object name of the overlapping graph's colour scale of its density picture.
inline constexpr const char* kDensityScaleName = "densityScale";
class ProgressScope;
}

namespace veltrane {

class CVeltraneDoc;
class PlotWidget;
class CombinedGraph;
class SpectrumPanel;

class PanelsView : public QScrollArea, public IDocView {
    Q_OBJECT

public:
    // The density picture of the combined graph again, when the spectra hidden from it have
    // changed since it was made.
    void refreshDensity();
    // Whether a band dragged over the spectra runs a tool (zoom, crop, remove peaks).
    [[nodiscard]] bool bandToolArmed() const {
        return flags_.manualRemoveMode || flags_.zoomMode || flags_.cropMode;
    }
    // Runs the armed tool over [x1, x2], as a band dragged over the panels does; for a picture
    // of the same x axis drawn elsewhere (the heat map).
    void applyBand(double x1, double x2);
    explicit PanelsView(CVeltraneDoc& doc, QWidget* parent = nullptr);
    ~PanelsView() override;

    // Spectrum panels are virtual: each spectrum has its zoom state as plain data, and a pool of
    // panel widgets, as many as the window shows plus one, is bound to the spectra in sight and
    // rebound when the view scrolls or resizes. Memory and the cost of a screen follow the
    // window, not the number of spectra. The average has a panel widget of its own.
    CombinedGraph* combinedGraph = nullptr;
    SpectrumPanel* averagePanel = nullptr;
    bool fastDraw = true;  // as given to the last redrawPanels
    bool initialised = false;

    [[nodiscard]] CVeltraneDoc& document() { return doc_; }
    // The widget showing a position now (kAveragePanel: the average's); null when the spectrum
    // is out of sight or there is no such panel.
    [[nodiscard]] SpectrumPanel* panel(int position) const;
    // The zoom state of a spectrum panel (or kAveragePanel), in sight or not; null when none.
    [[nodiscard]] const ZoomState* panelZoom(int position) const;
    // Binds the pool's widgets to the spectra in sight (after a scroll, resize or redraw).
    void bindVisiblePanels();
    [[nodiscard]] int panelHeight() const;
    [[nodiscard]] int poolSize() const { return static_cast<int>(pool_.size()); }
    // The widget the panels are laid out in (its size is the scroll size).
    [[nodiscard]] QWidget* content() const { return content_; }

    // ---- IDocView --------------------------------------------------------------------
    ViewFlags& flags() override { return flags_; }
    void resetZoomHistory() override;
    void redrawPanels(bool fitRange, bool fastDraw) override;
    void drawCombinedGraph(bool fastDraw) override;
    void labelPeaks() override;
    void plotPeakBars() override;
    void layoutPanels(int width) override;
    [[nodiscard]] int windowWidth() const override { return width(); }
    void restorePanels() override;
    void drawBaselines() override;
    void removeBaselines() override;
    void drawNoise() override;
    void removeNoise() override;
    bool drawAllModels() override;
    void removeAllModelCurves() override;
    void removePanelState(int position) override;
    void createAveragePanel() override;
    // Hidden while the set is empty; the next drawing of a set with spectra shows it again.
    void hideWindow() override;
    void update() override;

    void drawPanel(int panel, bool fitRange, bool fastDraw, bool barMode) override;
    void setPanelRange(int panel, double xMin, double xMax, double yMin, double yMax) override;
    void clearZoomHistory(int panel) override;
    void labelPanelPeaks(int panel) override;
    void plotPanelPeakBars(int panel) override;
    bool drawPanelModels(int panel) override;
    void setLineStyle(int panel, int style) override;
    [[nodiscard]] XRange panelXRange(int panel) const override;
    [[nodiscard]] XRange panelFullXRange(int panel) const override;
    void undoZoom(int panel) override;
    void undoAllZoom(int panel, bool relative) override;
    void autoRange(int panel) override;
    void setTracking(int panel, bool on) override;
    [[nodiscard]] bool combinedGraphCreated() const override;
    void printCombinedGraph() override;
    void copyCombinedGraph() override;
    void zoomCombinedGraph(double x1, double x2) override;
    [[nodiscard]] XRange toolSelection() const override { return selection_; }

    void updateScrollSizes();

    // ---- Mouse tools (public so that a test can drive them without a pointer) -----------
    // A press in a graph at `pos` (the graph's own coordinates).
    void graphPressed(PlotWidget* graph, Qt::MouseButton button, QPoint pos);
    // The view only turns pixels into x; the document's mouse commands do the rest.
    // Manual pick at a pixel column of the graph that converts columns.
    void manualPickAt(int column);
    // A finished rubber band from column `left` to `right` of the graph that converts columns.
    void rubberBandDone(int left, int right);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr int kMinScrollWidth = 600;
    static constexpr int kEmptyScrollHeight = 100;
    static constexpr int kScrollMargin = 20;

    // What a spectrum panel keeps while no widget shows it.
    struct PanelState {
        ZoomState zoom;
        bool peakBarsShown = false;
        bool labelled = false;  // its peaks were labelled
    };

    SpectrumPanel* makePanel(int index);
    void connectGraph(PlotWidget* graph);
    [[nodiscard]] int spectrumCount() const;
    [[nodiscard]] int firstRow() const;  // 1 while the average's row is kept free
    // The pool slot showing a position, or -1.
    [[nodiscard]] int slotOf(int position) const;
    void bind(std::size_t slot, int position);
    void unbind(std::size_t slot);
    void unbindAll();
    void placeSlot(std::size_t slot);
    // The zoom state of a position: its widget's while bound, else the stored one.
    ZoomState* zoomOf(int position);
    // The x range the first spectrum panel shows (the tools convert columns with it).
    [[nodiscard]] XRange firstPanelShownX() const;
    // The graph whose plot edges convert mouse columns: the combined graph in combinedMode,
    // else the first spectrum panel's.
    [[nodiscard]] PlotWidget* edgeGraph() const;
    [[nodiscard]] double columnToX(int column) const;
    void startRubberBand(PlotWidget* graph, QPoint pos, Qt::CursorShape cursor);
    void finishRubberBand(bool cancelled);
    void undoZoomAll();
    // Fills the combined graph's curves for the x range shown (envelopes of a large set).
    void fillCombinedCurves(double xFrom, double xTo, ProgressScope* bar);
    // After a zoom of the combined graph: envelopes at the resolution of the new range.
    void refillEnvelope();

    CVeltraneDoc& doc_;
    ViewFlags flags_;
    QWidget* content_ = nullptr;
    std::vector<PanelState> states_;  // one per spectrum
    std::vector<SpectrumPanel*> pool_;
    std::vector<int> boundIndex_;  // per pool slot: the position it shows, or -1
    int panelWidth_ = 0;           // width of the spectrum panels from the last layout
    QRubberBand* band_ = nullptr;
    QPoint bandOrigin_;  // in viewport coordinates
    XRange selection_;   // x of the last click or band of a tool
public:
    // The stacked graph of many spectra draws each in its band scaled to its own maximum: one
    // scale for all would leave most bands flat. Spectrum i's band then starts at
    // stackedBandBase(i) in the graph's y units.
    [[nodiscard]] bool stackedPerRow() const {
        return flags_.combinedMode && combinedLayout_.stacked && combinedLayout_.perRow;
    }
    // Of more stacked spectra than the graph has room for, one in this many is drawn
    // (spectra 1, 1 + k, 1 + 2k, ...), each over the height of k bands; 1 draws them all.
    [[nodiscard]] int stackedEvery() const {
        return stackedPerRow() ? combinedLayout_.every : 1;
    }
    [[nodiscard]] double stackedBandBase(int i) const {
        const int count = spectrumCount();
        return (count - i - 1) * combinedLayout_.max / (count + combinedLayout_.average);
    }

private:
    // How the last combined drawing laid its curves out, for refills after a zoom.
    struct CombinedLayout {
        bool stacked = false;
        int average = 0;   // 1 when the average is the first curve
        double max = 0.0;  // largest intensity of the set
        bool fastDraw = false;
        bool envelope = false;
        bool density = false;   // overlapping, and too many curves to draw one by one
        bool perRow = false;    // stacked, each spectrum scaled to its own band (many spectra)
        // Stacked bands too thin to read: every `every`-th spectrum is drawn, over the room
        // of `every` bands.
        int every = 1;
        int noiseElement = -1;  // the noise curve of noisePanel, when shown
        int noisePanel = kAveragePanel;
        int marksElement = -1;  // the calibrants the last recalibration matched, when any
    };
    std::vector<char> densityHidden_;  // the hidden flags the density picture was made with
    CombinedLayout combinedLayout_;
    bool hiddenWhileEmpty_ = false;
    void showAgainIfFilled();
};

}  // namespace veltrane
