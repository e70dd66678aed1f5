// Bin spectra..., Crop from..., Remove spectrum..., Combine spectra... and Subtract spectra...

#include "document/commands/TransformCommands.h"

#include <utility>
#include <vector>

#include "align/AlignStatus.h"
#include "data/SpectrumList.h"
#include "document/CVeltraneDoc.h"
#include "document/CommandRegistry.h"
#include "document/PeakBaselineModelSteps.h"
#include "document/dialogs/BinParams.h"
#include "document/dialogs/CombineParams.h"
#include "document/dialogs/RemoveSpectraParams.h"
#include "document/dialogs/SubtractSpectraParams.h"
#include "document/dialogs/XRangeParams.h"
#include "peaks/PeakDetection.h"
#include "preprocess/Baseline.h"
#include "preprocess/Binning.h"
#include "preprocess/CropCombine.h"

namespace veltrane {

namespace {

// After a crop: every panel forgets its zoom (the average's too, which is shown from now on),
// the hidden panels are rebuilt as well, and the combined graph starts afresh.
void refreshAfterCrop(CVeltraneDoc& doc) {
    // The order below matters: zoom histories go first, then the panels are redrawn, then the
    // combined graph, and the views are updated once at the very end.
    IDocView& v = doc.view();
    // showAverage is set before the refresh so that the redraw already takes the average panel
    // into account.
    if (doc.set.hasAverage()) {
        v.clearZoomHistory(kAveragePanel);
        doc.settings.showAverage = true;
    }
    for (int i = 0; i < doc.panelCount(); ++i) v.clearZoomHistory(i);
    // The combined graph and the view update are switched off here because both follow by hand:
    // the graph may only be drawn once its own zoom history is cleared.
    doc.refreshView({.redraw = true,
                     .fitRange = true,
                     .redrawHiddenPanels = true,
                     .drawCombined = false,
                     .labelPeaks = false,
                     .updateViews = false});
    v.clearZoomHistory(kCombinedGraph);
    v.drawCombinedGraph(doc.settings.fastDraw);
    doc.updateAllViews();
}

// A spectrum was added in front: the panels are placed again for one more.
void refreshAfterNewSpectrum(CVeltraneDoc& doc) {
    // The view update is held back until the panels have their new places, so the views are not
    // told of the extra spectrum while the old layout still stands.
    doc.refreshView({.updateViews = false});
    doc.view().layoutPanels(doc.view().windowWidth() - 20);
    doc.updateAllViews();
}

// Checks the width against the axis before anything is touched, then bins, puts the peaks back and
// redraws. Both refusals leave the set as it was.
void onBin(CVeltraneDoc& doc) {
    BinParams dlg;
    if (!doc.runDialog(dlg)) return;
    switch (checkBinWidth(doc.set, dlg.width)) {
        case BinWidthCheck::TooSmall:
            doc.message(std::string(kBinTooSmallMessage));
            return;
        case BinWidthCheck::TooLarge:
            doc.message(std::string(kBinTooLargeMessage));
            return;
        case BinWidthCheck::Ok:
            break;
    }
    auto wait = doc.waitCursor();
    // The peaks' x values must be read before binning, because binning replaces the points the
    // peaks sit on. reseatPeaks then finds their places again on the binned axis from these
    // values.
    const std::vector<double> peakXs = peakPositions(doc.set);
    binSpectra(doc.set, dlg.width);
    reseatPeaks(doc.set, peakXs);
    // A shown baseline belongs to the points before binning, so it is estimated anew for the
    // binned ones.
    if (doc.settings.showBaseline) {
        doc.view().redrawPanels(true, doc.settings.fastDraw);
        estimateShownBaselines(doc);
    }
    doc.refreshView({.resetZoom = true});
    doc.reapplyBarMode();
}

// Opens with the whole axis as the range, so the user narrows it from both ends. It needs a
// non-empty x axis, since front() and back() are undefined on an empty one.
void onCropFrom(CVeltraneDoc& doc) {
    XRangeParams dlg;
    dlg.lower = doc.set.xAxis.front();
    dlg.upper = doc.set.xAxis.back();
    if (!doc.runDialog(dlg)) return;
    {
        // The inner block ends the life of the wait cursor before the message below is shown.
        auto wait = doc.waitCursor();
        if (cropToXRange(doc.set, dlg.lower, dlg.upper)) {
            refreshAfterCrop(doc);
            return;
        }
    }
    // Nothing was cropped: saying nothing would pass the refusal off as done.
    doc.message(rangeExceedsMessage(doc.set.xAxis));
}

// Removes the listed spectra from the set first and from the view second, then redraws what is
// left. The later steps read the set as it stands after the removal.
void onRemoveSpectrum(CVeltraneDoc& doc) {
    RemoveSpectraParams dlg;
    if (!doc.runDialog(dlg)) return;
    // The spectrum count is passed along so that the list is judged against the set as it is now;
    // one bad list refuses the whole command before any spectrum goes.
    const auto numbers = parseSpectrumList(dlg.list, static_cast<int>(doc.set.spectra.size()));
    if (!numbers) {
        doc.message(std::string(kSpectrumMissingMessage));
        return;
    }
    auto wait = doc.waitCursor();
    IDocView& v = doc.view();
    // One snapshot for the whole list: the removal is one command, undone as one.
    const std::vector<int> order = removalOrder(*numbers);
    // If the set refuses, the handler leaves before the view drops any panel state, so panels and
    // spectra stay paired. On success both use the same positions in the same order, for the same
    // reason.
    if (!doc.set.removeSpectra(order)) return;
    for (const int position : order) v.removePanelState(position);
    // An emptied set has no panels to draw, and the other branch calls front() on the spectra,
    // which needs at least one.
    if (doc.set.empty()) {
        v.hideWindow();
    } else {
        // The zoom is undone through the command itself, before the drawing below.
        doc.onCommand(kCmdUndoAllZoom);
        if (doc.settings.plotPeaks)
            v.plotPeakBars();
        else
            v.redrawPanels(false, doc.settings.fastDraw);
        // The first remaining spectrum decides whether peaks are picked again; labels follow the
        // picking because they show its result.
        if (!doc.set.spectra.front().peaks.empty()) {
            repickPeaks(doc);
            v.labelPeaks();
        }
        v.drawCombinedGraph(doc.settings.fastDraw);
    }
    doc.updateAllViews();
}

// Adds the mean of the listed spectra in front of the set. Later numbers move up by one: the
// former spectrum 1 is spectrum 2 afterwards, which matters to any following step that names
// spectra by number.
void onCombine(CVeltraneDoc& doc) {
    CombineParams dlg;
    if (!doc.runDialog(dlg)) return;
    const auto numbers = parseSpectrumList(dlg.list, static_cast<int>(doc.set.spectra.size()));
    if (!numbers) {
        doc.message(std::string(kSpectrumMissingMessage));
        return;
    }
    auto wait = doc.waitCursor();
    // Only a spectrum that was really added calls for a new panel layout; otherwise a plain
    // refresh is enough.
    if (combineSpectra(doc.set, *numbers))
        refreshAfterNewSpectrum(doc);
    else
        doc.refreshView({});
}

// Unlike the list commands, this one hands both numbers over unparsed and learns from the result
// of subtractSpectra whether they lie in the set.
void onSubtract(CVeltraneDoc& doc) {
    SubtractSpectraParams dlg;
    if (!doc.runDialog(dlg)) return;
    auto wait = doc.waitCursor();
    if (subtractSpectra(doc.set, dlg.first, dlg.second)) {
        refreshAfterNewSpectrum(doc);
        return;
    }
    // Numbers outside the set change nothing; the views redraw all the same, and the user is
    // told rather than left to find no new spectrum.
    doc.refreshView({});
    doc.message(std::string(kSpectrumMissingMessage));
}

}  // namespace

bool cropToSelection(CVeltraneDoc& doc, int first, int end) {
    // A band from 10 to 12 covers 2 points and is refused, one from 10 to 13 covers 3 and is
    // cropped. A band with its ends reversed gives a negative width and is refused too. The test
    // for a negative start must precede the casts below, which would turn it into a huge index.
    if (doc.set.empty() || end - first <= 2 || first < 0) return false;
    auto wait = doc.waitCursor();
    cropToRange(doc.set, static_cast<std::size_t>(first), static_cast<std::size_t>(end));
    refreshAfterCrop(doc);
    return true;
}

// Each entry ties a command's menu place, dialog and handler to the step name used in recipes.
// Subtract and Remove take their menu places from Combine and Crop from, which are added earlier
// here.
void registerTransformCommands(CommandRegistry& r) {
    // The x range applies to each spectrum by itself, hence the per-spectrum stream class. The
    // commands that pick spectra by number set none, as they depend on the whole set.
    r.add({.id = kCmdCropFrom,
           .text = "Crop f&rom...",
           .menu = {.after = kCmdCrop},
           .prompt = "Keep only an x range of every spectrum",
           .tooltip = "Crop from",
           .dialog = dialogFactory<XRangeParams>(),
           .handler = onCropFrom,
           .undo = UndoKind::Snapshot,
           .step = {.name = "crop", .help = "Keep only an x range of every spectrum"},
           .stream = StreamClass::PerSpectrum,
           .helpHeading = "Crop from",
           .processingTerm = mzml::kDataFiltering});
    r.add({.id = kCmdBinSpectra,
           .text = "&Bin spectra...",
           .menu = {.after = kCmdDenoise},
           .prompt = "Bin spectra",
           .tooltip = "Bin spectra",
           .toolbar = {.after = kCmdDenoise},
           .dialog = dialogFactory<BinParams>(),
           .handler = onBin,
           .undo = UndoKind::Snapshot,
           .step = {.name = "bin", .help = "Merge neighbouring points into bins of an x width"},
           .stream = StreamClass::PerSpectrum,
           .helpHeading = "Bin spectra"});
    r.add({.id = kCmdCombineSpectra,
           .text = "&Combine spectra...",
           .menu = {.popup = "&Tools", .first = true},
           .prompt = "Add the mean of listed spectra as spectrum 1",
           .tooltip = "Combine spectra",
           .dialog = dialogFactory<CombineParams>(),
           .handler = onCombine,
           .step = {.name = "combine",
                    .help = "Add the mean of listed spectra as spectrum 1",
                    .positionals = {"list"}},
           .helpHeading = "Combine spectra"});
    // The order of the positionals counts: first 3 and second 1 give spectrum 3 minus spectrum 1.
    r.add({.id = kCmdSubtractSpectra,
           .text = "&Subtract spectra...",
           .menu = {.after = kCmdCombineSpectra},
           .prompt = "Add one spectrum minus another as spectrum 1",
           .tooltip = "Subtract spectra",
           .dialog = dialogFactory<SubtractSpectraParams>(),
           .handler = onSubtract,
           .step = {.name = "subtract",
                    .help = "Add spectrum FIRST - spectrum SECOND as spectrum 1",
                    .positionals = {"first", "second"}},
           .helpHeading = "Subtract spectra"});
    r.add({.id = kCmdRemoveSpectrum,
           .text = "Remove &spectrum...",
           .menu = {.after = kCmdCropFrom, .separatorBefore = true, .separatorAfter = true},
           .prompt = "Remove spectra",
           .tooltip = "Remove spectra",
           .toolbar = {.after = kCmdCrop},
           .dialog = dialogFactory<RemoveSpectraParams>(),
           .handler = onRemoveSpectrum,
           .undo = UndoKind::Snapshot,
           .step = {.name = "remove-spectrum",
                    .help = "Remove spectra by number (1,3,5-12)",
                    .positionals = {"list"}},
           .helpHeading = "Remove spectrum",
           .processingTerm = mzml::kDataFiltering});
}

}  // namespace veltrane
