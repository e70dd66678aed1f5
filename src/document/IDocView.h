#pragma once

// What a document asks of its view. The desktop view implements it on the graph panels; the
// command-line tool and the tests implement it without drawing. The document's logic uses no
// result of these calls except the x ranges, the window width and whether the combined graph
// exists, so a view that draws nothing is a valid view.

#include "document/DocSettings.h"

namespace veltrane {

// Panels are addressed by the position of the spectrum they show (0 .. n-1) or by these ids.
inline constexpr int kAveragePanel = -1;
inline constexpr int kCombinedGraph = -2;

// Line styles of a graph element used by the view modes.
inline constexpr int kLineStyleLine = 0;
inline constexpr int kLineStyleBar = 9;

struct XRange {
    double min = 0.0;
    double max = 0.0;
};

class IDocView {
public:
    virtual ~IDocView() = default;

    // Tool and display flags of this view.
    virtual ViewFlags& flags() = 0;
    // False for a view that keeps no panel ranges (the command line): the document then spends
    // no pass over the data on the heights its panels would fit to.
    [[nodiscard]] virtual bool keepsPanelRanges() const { return true; }

    // ---- Whole view -------------------------------------------------------------------
    // Forgets every panel's zoom history and full range.
    virtual void resetZoomHistory() = 0;
    // Rebuilds every panel from the data (nothing while in combinedMode).
    virtual void redrawPanels(bool fitRange, bool fastDraw) = 0;
    // Redraws the combined graph when combinedMode is on, otherwise hides it.
    virtual void drawCombinedGraph(bool fastDraw) = 0;
    // Refreshes the peak labels of every panel (nothing while in combinedMode).
    virtual void labelPeaks() = 0;
    // Shows each panel's peaks as bars.
    virtual void plotPeakBars() = 0;
    // Sizes and places the panels for a view of the given width in pixels.
    virtual void layoutPanels(int width) = 0;
    // Width of the view's window in pixels.
    [[nodiscard]] virtual int windowWidth() const = 0;
    // Shows the panels again after a transient combined graph and hides the combined graph.
    virtual void restorePanels() = 0;
    virtual void drawBaselines() = 0;
    virtual void removeBaselines() = 0;
    // Draws the document's noise curves (CVeltraneDoc::noiseCurve) in place of any drawn before;
    // removeNoise takes them away.
    virtual void drawNoise() = 0;
    virtual void removeNoise() = 0;
    // Returns whether any model curve was drawn.
    virtual bool drawAllModels() = 0;
    virtual void removeAllModelCurves() = 0;
    // The spectrum at `position` was removed: the panels below move up.
    virtual void removePanelState(int position) = 0;
    // Creates the average panel when it does not exist yet.
    virtual void createAveragePanel() = 0;
    // Hides the view's window (no spectrum is left to show).
    virtual void hideWindow() = 0;
    // The framework's update of this view after the document changed.
    virtual void update() = 0;

    // ---- One panel (a spectrum position or kAveragePanel) ------------------------------
    virtual void drawPanel(int panel, bool fitRange, bool fastDraw, bool barMode) = 0;
    virtual void setPanelRange(int panel, double xMin, double xMax, double yMin, double yMax) = 0;
    virtual void clearZoomHistory(int panel) = 0;
    virtual void labelPanelPeaks(int panel) = 0;
    virtual void plotPanelPeakBars(int panel) = 0;
    // Returns whether any peak of the panel's spectrum is modelled.
    virtual bool drawPanelModels(int panel) = 0;
    // Selects graph element 0 and sets its line style.
    virtual void setLineStyle(int panel, int style) = 0;
    // The x range the panel shows now, and its full range.
    [[nodiscard]] virtual XRange panelXRange(int panel) const = 0;
    [[nodiscard]] virtual XRange panelFullXRange(int panel) const = 0;

    // ---- A panel or kCombinedGraph ---------------------------------------------------
    // One step back in the zoom history; a graph with fewer than two entries keeps its range.
    virtual void undoZoom(int panel) = 0;
    // Back to the full range; with `relative` the y range of a spectrum panel ends at 1.15.
    virtual void undoAllZoom(int panel, bool relative) = 0;
    // Fits the axes to the data the graph holds; zoom history untouched.
    virtual void autoRange(int panel) = 0;
    virtual void setTracking(int panel, bool on) = 0;
    // Whether the combined graph has ever been created in this view.
    [[nodiscard]] virtual bool combinedGraphCreated() const = 0;
    virtual void printCombinedGraph() = 0;
    virtual void copyCombinedGraph() = 0;
    // The combined graph shows x1..x2 with the y range of its last drawing.
    virtual void zoomCombinedGraph(double /*x1*/, double /*x2*/) {}

    // ---- Mouse tools ---------------------------------------------------------------------
    // The x values of the last click (min == max) or dragged band (min <= max, clipped to the
    // plot area) the person made with a tool, for the mouse commands to act on.
    [[nodiscard]] virtual XRange toolSelection() const { return {}; }
};

// The view of a document that has none: remembers its flags and draws nothing. Front ends that
// draw nothing (the command line) derive from it and override only what they answer.
class NullDocView : public IDocView {
public:
    ViewFlags& flags() override { return flags_; }
    void resetZoomHistory() override {}
    void redrawPanels(bool, bool) override {}
    void drawCombinedGraph(bool) override {}
    void labelPeaks() override {}
    void plotPeakBars() override {}
    void layoutPanels(int) override {}
    [[nodiscard]] int windowWidth() const override { return 0; }
    void restorePanels() override {}
    void drawBaselines() override {}
    void removeBaselines() override {}
    void drawNoise() override {}
    void removeNoise() override {}
    bool drawAllModels() override { return false; }
    void removeAllModelCurves() override {}
    void removePanelState(int) override {}
    void createAveragePanel() override {}
    void hideWindow() override {}
    void update() override {}
    void drawPanel(int, bool, bool, bool) override {}
    void setPanelRange(int, double, double, double, double) override {}
    void clearZoomHistory(int) override {}
    void labelPanelPeaks(int) override {}
    void plotPanelPeakBars(int) override {}
    bool drawPanelModels(int) override { return false; }
    void setLineStyle(int, int) override {}
    [[nodiscard]] XRange panelXRange(int) const override { return {}; }
    [[nodiscard]] XRange panelFullXRange(int) const override { return {}; }
    void undoZoom(int) override {}
    void undoAllZoom(int, bool) override {}
    void autoRange(int) override {}
    void setTracking(int, bool) override {}
    [[nodiscard]] bool combinedGraphCreated() const override { return false; }
    void printCombinedGraph() override {}
    void copyCombinedGraph() override {}

private:
    ViewFlags flags_;
};

}  // namespace veltrane
