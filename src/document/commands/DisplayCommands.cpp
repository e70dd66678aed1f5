// Commands that change only what the first view shows: the view modes, the average panel,
// peak bars, zoom history, auto scale, the tools, Fastdraw, print and copy.

#include "document/CVeltraneDoc.h"
#include "document/CommandRegistry.h"
#include "document/commands/CheckRules.h"

namespace veltrane {

namespace {

constexpr int kCmdRelativeDisplay = 32930;

// Maps a view command to its setting, so showPanelsAs and showCombinedAs can test and set a mode
// by command id. An id other than line, bar or stacked falls through to the overlapping graph, so
// a new mode needs its own case here. The pointer leads into s and lives only as long as s does.
bool* modeFlag(DocSettings& s, int id) {
    switch (id) {
        case kCmdViewLine:
            return &s.lineGraph;
        case kCmdViewBar:
            return &s.barGraph;
        case kCmdViewStacked:
            return &s.stackedGraph;
        default:
            return &s.overlappingGraph;
    }
}

// Clears all four flags before setting one, so exactly one mode is on afterwards.
void selectMode(DocSettings& s, int id) {
    s.lineGraph = s.barGraph = s.stackedGraph = s.overlappingGraph = false;
    *modeFlag(s, id) = true;
}

// Line graph and Bar graph: back to the panels, each drawn with the mode's line style.
void showPanelsAs(CVeltraneDoc& doc, int id) {
    DocSettings& s = doc.settings;
    if (*modeFlag(s, id)) return;
    IDocView& v = doc.view();
    // Must be read before selectMode below clears the old mode; it tells a return from the
    // combined graph from a plain switch between line and bar.
    const bool wasCombined = s.stackedGraph || s.overlappingGraph;
    v.flags().combinedMode = false;
    // Only a return from the combined graph redraws the panels and turns the peak bars off; going
    // from line to bar leaves plotPeaks as it was.
    if (wasCombined) {
        v.redrawPanels(false, s.fastDraw);
        s.plotPeaks = false;
        v.labelPeaks();
    }
    const int style = id == kCmdViewBar ? kLineStyleBar : kLineStyleLine;
    // The average has its own panel id, outside the range 0 to panelCount() - 1, so the loop does
    // not reach it.
    if (doc.set.hasAverage()) v.setLineStyle(kAveragePanel, style);
    for (int i = 0; i < doc.panelCount(); ++i) v.setLineStyle(i, style);
    selectMode(s, id);
}

// Stacked graph and Overlapping graph: all spectra in the combined graph.
void showCombinedAs(CVeltraneDoc& doc, int id) {
    DocSettings& s = doc.settings;
    if (*modeFlag(s, id)) return;
    // The settings and the view's combinedMode are both switched before the drawing, so it runs
    // with the new mode in place.
    selectMode(s, id);
    doc.view().flags().combinedMode = true;
    doc.view().drawCombinedGraph(s.fastDraw);
}

void onViewAverage(CVeltraneDoc& doc) {
    if (!doc.set.hasAverage()) return;
    doc.settings.showAverage = !doc.settings.showAverage;
    IDocView& v = doc.view();
    v.layoutPanels(v.windowWidth() - 20);
    doc.updateAllViews();
    v.drawCombinedGraph(doc.settings.fastDraw);
}

// The first spectrum stands for the whole set: if it has no peaks, the switch does not move.
// Turning the bars off takes a redraw of the panels, turning them on just adds the bars.
void onPlotPeaks(CVeltraneDoc& doc) {
    if (doc.set.spectra.front().peaks.empty()) return;
    IDocView& v = doc.view();
    DocSettings& s = doc.settings;
    if (s.plotPeaks) {
        s.plotPeaks = false;
        v.redrawPanels(false, s.fastDraw);
    } else {
        s.plotPeaks = true;
        v.plotPeakBars();
    }
    v.drawCombinedGraph(s.fastDraw);
}

void onUndoZoom(CVeltraneDoc& doc) {
    IDocView& v = doc.view();
    if (doc.set.hasAverage() && doc.settings.showAverage) v.undoZoom(kAveragePanel);
    for (int i = 0; i < doc.panelCount(); ++i) v.undoZoom(i);
    v.undoZoom(kCombinedGraph);
}

void onUndoAllZoom(CVeltraneDoc& doc) {
    IDocView& v = doc.view();
    const bool relative = doc.settings.relativeIntensities;
    if (doc.set.hasAverage()) v.undoAllZoom(kAveragePanel, relative);
    for (int i = 0; i < doc.panelCount(); ++i) v.undoAllZoom(i, relative);
    if (v.combinedGraphCreated()) v.undoAllZoom(kCombinedGraph, relative);
}

void onAutoScale(CVeltraneDoc& doc) {
    IDocView& v = doc.view();
    if (doc.set.hasAverage()) v.autoRange(kAveragePanel);
    for (int i = 0; i < doc.panelCount(); ++i) v.autoRange(i);
}

void onTrack(CVeltraneDoc& doc) {
    IDocView& v = doc.view();
    // The new state is worked out once and handed to each graph, so the average, the panels and
    // the combined graph cannot drift apart as they could if each were toggled.
    const bool on = !v.flags().trackMode;
    v.flags().trackMode = on;
    if (doc.set.hasAverage()) v.setTracking(kAveragePanel, on);
    for (int i = 0; i < doc.panelCount(); ++i) v.setTracking(i, on);
    if (v.combinedGraphCreated()) v.setTracking(kCombinedGraph, on);
}

// Each instantiation flips the one flag named by its member pointer and leaves the other tools'
// flags alone.
template <bool ViewFlags::*Flag>
void toggleTool(CVeltraneDoc& doc) {
    bool& flag = doc.viewFlags().*Flag;
    flag = !flag;
}

// Print and Copy put out the combined graph; in line or bar mode it is built for the moment
// and the panels come back afterwards.
template <void (IDocView::*Output)()>
void outputCombinedGraph(CVeltraneDoc& doc) {
    IDocView& v = doc.view();
    if (v.flags().combinedMode) {
        (v.*Output)();
        return;
    }
    // Only the view's flag changes for the output. The mode in the settings stays line or bar, so
    // the panels still have it when they return.
    v.flags().combinedMode = true;
    v.drawCombinedGraph(doc.settings.fastDraw);
    (v.*Output)();
    v.flags().combinedMode = false;
    v.restorePanels();
}


// Relative intensity: every graph of the first view draws again, each spectrum as a percentage
// of its own largest intensity; zoom and data stay as they are.
void onRelativeDisplay(CVeltraneDoc& doc) {
    DocSettings& s = doc.settings;
    s.relativeDisplay = !s.relativeDisplay;
    IDocView& v = doc.view();
    if (v.flags().combinedMode) {
        v.drawCombinedGraph(s.fastDraw);
    } else {
        v.redrawPanels(false, s.fastDraw);
        doc.reapplyBarMode();
        v.labelPeaks();
    }
    doc.updateAllViews();
}

template <int Mode>
void showPanelsAs(CVeltraneDoc& doc) {
    showPanelsAs(doc, Mode);
}

template <int Mode>
void showCombinedAs(CVeltraneDoc& doc) {
    showCombinedAs(doc, Mode);
}

}  // namespace

// The view modes, the mouse tools, Plot peaks, Print, Copy, the average panel, auto scale and
// Fastdraw, registered whole; they change no data and write no file (the mouse actions the
// tools arm are recorded, see MouseCommands.cpp), so they have no step.
void registerDisplayCommands(CommandRegistry& r) {
    // Beside the intensity scales of the desktop's View menu and toolbar.
    r.add({.id = kCmdRelativeDisplay,
           .text = "&Relative intensity",
           .menu = {.popup = "&Intensity scale", .separatorBefore = true},
           .prompt = "Show every spectrum as a percentage of its largest intensity (display "
                     "only: the data are unchanged)",
           .tooltip = "Relative intensity (% of each spectrum's maximum)",
           .toolbar = {.before = kCmdViewBaseline},
           .icon = "rel",
           .handler = onRelativeDisplay,
           .check = settingIsOn<&DocSettings::relativeDisplay>,
           .recorded = false});
    // View As: the four modes form a radio group (exactly one flag is true); the desktop's heat
    // map follows them.
    r.add({.id = kCmdViewLine,
           .text = "Line graph",
           .menu = {.popup = "View As", .first = true},
           .prompt = "View as line graph",
           .tooltip = "View as line graph",
           .toolbar = {.after = kCmdExportAverage, .separatorBefore = true},
           .handler = showPanelsAs<kCmdViewLine>,
           .check = settingIsOn<&DocSettings::lineGraph>,
           .recorded = false});
    r.add({.id = kCmdViewBar,
           .text = "Bar graph",
           .menu = {.after = kCmdViewLine},
           .prompt = "View as bar graph",
           .tooltip = "View as bar graph",
           .toolbar = {.after = kCmdViewLine},
           .handler = showPanelsAs<kCmdViewBar>,
           .check = settingIsOn<&DocSettings::barGraph>,
           .recorded = false});
    r.add({.id = kCmdViewStacked,
           .text = "Stacked graph",
           .menu = {.after = kCmdViewBar},
           .prompt = "View as stacked graph",
           .tooltip = "View all spectra stacked",
           .toolbar = {.after = kCmdViewBar},
           .handler = showCombinedAs<kCmdViewStacked>,
           .check = settingIsOn<&DocSettings::stackedGraph>,
           .recorded = false});
    r.add({.id = kCmdViewOverlapping,
           .text = "&Overlapping graph",
           .menu = {.after = kCmdViewStacked},
           .prompt = "View as overlapping graph",
           .tooltip = "View all spectra overlapping",
           .toolbar = {.after = kCmdViewStacked},
           .handler = showCombinedAs<kCmdViewOverlapping>,
           .check = settingIsOn<&DocSettings::overlappingGraph>,
           .recorded = false});
    // The tools of the Spectrum menu, a group of their own after the peak commands; on the
    // toolbar around the zoom history.
    r.add({.id = kCmdTrack,
           .text = "&Track",
           .menu = {.after = kCmdModelPeaks, .separatorBefore = true},
           .prompt = "Activate track mode",
           .tooltip = "Activate tracking mode",
           .toolbar = {.after = kCmdViewBaseline, .separatorBefore = true},
           .handler = onTrack,
           .check = viewFlagIsOn<&ViewFlags::trackMode>,
           .worksOnEmpty = true,
           .recorded = false});
    r.add({.id = kCmdZoomIn,
           .text = "&Zoom In",
           .menu = {.after = kCmdTrack},
           .prompt = "Activate zoom in tool",
           .tooltip = "Activate zoom in tool",
           .toolbar = {.after = kCmdTrack},
           .handler = toggleTool<&ViewFlags::zoomMode>,
           .check = viewFlagIsOn<&ViewFlags::zoomMode>,
           .worksOnEmpty = true,
           .recorded = false});
    // The zoom history: in the Edit menu beside the undo of processes.
    r.add({.id = kCmdUndoZoom,
           .text = "Undo &Zoom ",
           .menu = {.after = kCmdUndoProcess},
           .prompt = "Undo zoom",
           .tooltip = "Undo zoom",
           .toolbar = {.after = kCmdZoomIn},
           .keys = {"Alt+Z"},
           .handler = onUndoZoom,
           .recorded = false});
    r.add({.id = kCmdUndoAllZoom,
           .text = "Undo &all zoom",
           .menu = {.after = kCmdUndoAllProcesses},
           .prompt = "Revert to full range",
           .tooltip = "Revert to full range",
           .toolbar = {.after = kCmdUndoZoom},
           .handler = onUndoAllZoom,
           .recorded = false});
    r.add({.id = kCmdCrop,
           .text = "&Crop",
           .menu = {.after = kCmdZoomIn},
           .prompt = "Activate crop function",
           .tooltip = "Activate crop function",
           .toolbar = {.after = kCmdUndoAllZoom},
           .handler = toggleTool<&ViewFlags::cropMode>,
           .check = viewFlagIsOn<&ViewFlags::cropMode>,
           .worksOnEmpty = true,
           .recorded = false});
    r.add({.id = kCmdManualPickPeak,
           .text = "M&anual pick peak",
           .menu = {.after = kCmdDetectPeaksSnr},
           .prompt = "Pick a peak manually with mouse",
           .tooltip = "Manual pick peak",
           .toolbar = {.after = kCmdPickPeaks},
           .handler = toggleTool<&ViewFlags::manualPickMode>,
           .check = viewFlagIsOn<&ViewFlags::manualPickMode>,
           .recorded = false});
    r.add({.id = kCmdManualRemovePeaks,
           .text = "Manual remove peaks",
           .menu = {.after = kCmdRemovePeaks},
           .prompt = "Manually remove peaks in a selected region",
           .tooltip = "Manually remove peaks",
           .toolbar = {.after = kCmdRemovePeaks},
           .handler = toggleTool<&ViewFlags::manualRemoveMode>,
           .check = viewFlagIsOn<&ViewFlags::manualRemoveMode>,
           .recorded = false});
    r.add({.id = kCmdPlotPeaks,
           .text = "P&lot peaks",
           .menu = {.after = kCmdManualRemovePeaks},
           .prompt = "View peaks as bars",
           .tooltip = "View peaks as bars",
           .toolbar = {.after = kCmdManualRemovePeaks},
           .handler = onPlotPeaks,
           .check = settingIsOn<&DocSettings::plotPeaks>,
           .recorded = false});
    r.add({.id = kCmdFilePrint,
           .text = "&Print...",
           .menu = {.after = kCmdApplyRecipe, .separatorBefore = true},
           .prompt = "Print the active document",
           .tooltip = "Print",
           .keys = {"Ctrl+P"},
           .handler = outputCombinedGraph<&IDocView::printCombinedGraph>,
           .recorded = false});
    r.add({.id = kCmdEditCopy,
           .text = "&Copy",
           .menu = {.popup = "&Edit", .separatorBefore = true},
           .prompt = "Copy the selection and put it on the Clipboard",
           .tooltip = "Copy",
           .keys = {"Ctrl+C", "Ctrl+Ins"},
           .handler = outputCombinedGraph<&IDocView::copyCombinedGraph>,
           .recorded = false});
    // The View menu's own items, around the sub-menus the desktop fills: the average panel and
    // the baselines (PeakCommands.cpp) before the baseline methods, the noise (MethodCommands.cpp)
    // after them, auto scale and Fastdraw after the intensity scales.
    r.add({.id = kCmdViewAverage,
           .text = "&Average Spectrum",
           .menu = {.beforePopup = "Baseline method"},
           .prompt = "Show or hide the average spectrum in a panel of its own",
           .tooltip = "Average Spectrum",
           .handler = onViewAverage,
           .check = settingIsOn<&DocSettings::showAverage>,
           .recorded = false});
    r.add({.id = kCmdAutoScale,
           .text = "A&uto scale",
           .menu = {.afterPopup = "&Intensity scale"},
           .prompt = "Automatically scales all spectra to fit in its window",
           .tooltip = "Auto scale",
           .handler = onAutoScale,
           .recorded = false});
    r.add({.id = kCmdFastDraw,
           .text = "Fastdraw",
           .menu = {.after = kCmdAutoScale},
           .prompt = "Draw long spectra with fewer points",
           .tooltip = "Fastdraw",
           .handler = [](CVeltraneDoc& doc) { doc.settings.fastDraw = !doc.settings.fastDraw; },
           .check = settingIsOn<&DocSettings::fastDraw>,
           .worksOnEmpty = true,
           .recorded = false});
}

}  // namespace veltrane
