// Undo Process and Undo all process(es): back one step, or back to the state
// right after the last load.

#include "document/CVeltraneDoc.h"
#include "document/CommandRegistry.h"
#include "document/PeakBaselineModelSteps.h"

namespace veltrane {

namespace {

// Steps that need no panel redraw when undone, and after which the peaks must not be picked again.
bool isManualPeakOrRescale(int kind) {
    return kind == kProcessManualPeak || kind == kProcessManualRemoveOrRescale;
}

void onUndoProcess(CVeltraneDoc& doc) {
    if (doc.set.previousSpectra.empty()) return;
    auto wait = doc.waitCursor();
    const int kind = doc.set.undoProcess();
    if (kind == kProcessRelative) doc.settings.relativeIntensities = false;
    // The baselines came back with the data, or went with them (the redraw below shows what
    // the data hold).
    doc.settleShownBaseline();

    IDocView& v = doc.view();
    const bool fast = doc.settings.fastDraw;
    if (kind == kProcessPeakMatching || kind == kProcessSmooth) {
        v.redrawPanels(false, fast);
    } else if (!isManualPeakOrRescale(kind)) {
        // Only a change of the axis takes the zoom away; otherwise the x range shown stays.
        const bool axisChanged = kind == kProcessCrop || kind == kProcessBin;
        if (axisChanged) v.resetZoomHistory();
        ViewRefresh redrawOnly{.redraw = true,
                               .fitRange = axisChanged,
                               .redrawHiddenPanels = true,
                               .drawCombined = false,
                               .labelPeaks = false,
                               .updateViews = false};
        doc.refreshView(redrawOnly);
        if (!axisChanged) doc.keepZoomFitHeights();
    }
    doc.reapplyBarMode();
    v.drawCombinedGraph(fast);
    if (!doc.set.spectra.empty() && !doc.set.spectra.front().peaks.empty() &&
        !isManualPeakOrRescale(kind)) {
        repickPeaks(doc);
        doc.settings.peaksPicked = true;
    }
    v.labelPeaks();
    doc.updateAllViews();
}

void onUndoAll(CVeltraneDoc& doc) {
    auto wait = doc.waitCursor();
    doc.onCommand(kCmdRemovePeaks);
    SpectrumSet& set = doc.set;
    set.undoAll();
    // View > Baseline follows what the data as loaded hold; the redraw below shows them.
    doc.settleShownBaseline();
    // An average built for another x axis no longer fits the restored data.
    if (set.hasAverage() && set.average.intensities.size() != set.xAxis.size() && !set.empty())
        set.computeMeanSpectrum();
    doc.refreshView({.resetZoom = true,
                     .redraw = true,
                     .fitRange = true,
                     .redrawHiddenPanels = true,
                     .drawCombined = false,
                     .labelPeaks = false,
                     .updateViews = false});
    doc.reapplyBarMode();
    doc.view().drawCombinedGraph(doc.settings.fastDraw);
    doc.view().labelPeaks();
    doc.settings.peaksPicked = false;
    doc.settings.plotPeaks = false;
    doc.settings.relativeIntensities = false;
}

}  // namespace

// The history takes both as a step back of its own (CVeltraneDoc::noteInHistory), not as a
// line: a recipe that undoes says so with the step.
void registerHistoryCommands(CommandRegistry& r) {
    r.add({.id = kCmdUndoProcess,
           .text = "&Undo Process ",
           .menu = {.popup = "&Edit", .first = true},
           .prompt = "Undo the last action",
           .tooltip = "Undo",
           .keys = {"Ctrl+Z", "Alt+Backspace"},
           .handler = onUndoProcess,
           .step = {.name = "undo", .help = "Undo the last process"},
           .recorded = false});
    r.add({.id = kCmdUndoAllProcesses,
           .text = "Undo all &process(es)",
           .menu = {.after = kCmdUndoZoom},
           .noPrompt = true,
           .handler = onUndoAll,
           .step = {.name = "undo-all", .help = "Return to the state after the last import"},
           .recorded = false});
}

}  // namespace veltrane
