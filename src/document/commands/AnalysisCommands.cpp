// Compare spectra, batch comparison, Correlograph and Evaluate dataset....

#include <filesystem>
#include <string>
#include <system_error>

#include "analysis/Comparison.h"
#include "analysis/Correlograph.h"
#include "analysis/DatasetEvaluation.h"
#include "document/CVeltraneDoc.h"
#include "document/CommandRegistry.h"
#include "document/FileMessages.h"
#include "document/dialogs/CompareParams.h"
#include "document/dialogs/ComparisonResults.h"
#include "document/dialogs/CorrelographParams.h"
#include "document/dialogs/EvaluateParams.h"

namespace veltrane {

namespace {

constexpr const char* kWriteError = "Error writing to file";

// Uses two dialogs in turn: the first gives the pair and the options, the second only shows the
// measures, so its result is not looked at.
void onCompare(CVeltraneDoc& doc) {
    CompareParams dlg;
    if (!doc.runDialog(dlg)) return;
    const ComparisonOutcome out = compareSpectra(doc.set, dlg.first, dlg.second, dlg.options);
    if (!out.error.empty()) {
        doc.message(out.error);
        return;
    }
    ComparisonResults results;
    for (const auto& r : out.results)
        results.rows.emplace_back(r.name, formatSevenDecimals(r.value));
    doc.runDialog(results);
}

void onCompareAll(CVeltraneDoc& doc) {
    CompareParams dlg;
    if (!doc.runDialog(dlg)) return;
    std::error_code ec;
    // The error_code form reports a missing or unreadable working folder in ec instead of
    // throwing, and the folder choice below then falls back to ".".
    const std::filesystem::path here = std::filesystem::current_path(ec);
    BatchOutcome out;
    {
        // The block ends the wait cursor before a message is shown. out is declared outside it for
        // that reason.
        auto wait = doc.waitCursor();
        // The folder comes from the settings if one is set there, otherwise it is the working
        // folder. No picker is opened.
        const std::string folder = !doc.settings.comparisonFolder.empty()
                                       ? doc.settings.comparisonFolder
                                       : (ec ? std::string(".") : here.string());
        out = writeComparisonMatrices(doc.set, dlg.options, folder);
    }
    // A window that is too small is told ahead of write failures, and of several failed files only
    // the first is named.
    if (out.windowTooSmall)
        doc.message(std::string(kWindowTooSmallMessage));
    else if (!out.failed.empty())
        doc.message(fileMessage(kWriteError, out.failed.front(), FileAccess::Write));
}

void onCorrelograph(CVeltraneDoc& doc) {
    SpectrumSet& set = doc.set;
    // The average must have one intensity for each point of the x axis. An average of another
    // length is refused with the same message as a missing one.
    if (!set.hasAverage() || set.average.intensities.size() != set.xAxis.size()) {
        doc.message(std::string(kNoAverageMessage));
        return;
    }
    CorrelographParams dlg;
    if (!doc.runDialog(dlg)) return;
    // Checked after the dialog and before any work, so a window of 0 or less leaves the set as it
    // was.
    if (dlg.window < 1) {
        doc.message(std::string(kWindowTooSmallMessage));
        return;
    }
    auto wait = doc.waitCursor();
    // Any status but Done ends the command without a message and without redrawing.
    if (generateCorrelograph(set, dlg.window) != CorrelographStatus::Done) return;
    IDocView& v = doc.view();
    const bool fast = doc.settings.fastDraw;
    if (doc.settings.plotPeaks)
        v.plotPeakBars();
    else
        v.redrawPanels(true, fast);
    // Looks at the first spectrum alone to decide on labels, and relies on a Done run leaving at
    // least one spectrum in the set.
    if (!set.spectra.front().peaks.empty()) v.labelPeaks();
    v.drawCombinedGraph(fast);
    v.layoutPanels(v.windowWidth() - 20);
    doc.updateAllViews();
}

// Asks for the settings first and the file second, so cancelling the dialog never opens the
// picker. In a step, runStepPlainly has queued the answers to both beforehand.
void onEvaluate(CVeltraneDoc& doc) {
    EvaluateParams dlg;
    const XRange shown = doc.firstPanelXRange();
    dlg.lower = shown.min;
    dlg.upper = shown.max;
    dlg.segments = doc.settings.evaluateSegments;
    if (!doc.runDialog(dlg)) return;
    const auto path = doc.user().saveFile({.title = "Select dataset evaluation output filename",
                                           .filter = "CSV Files (*.csv)|*.csv",
                                           .defaultExtension = "csv",
                                           .initialName = "*.csv",
                                           .overwritePrompt = true});
    // A cancelled picker and an empty name both end here, before anything is computed or written.
    if (!path || path->empty()) return;
    EvaluationStatus status;
    {
        auto wait = doc.waitCursor();
        status = evaluateDataset(doc.set, *path);
        doc.settings.evaluateSegments = dlg.segments;
    }
    // Success is silent; the two failures named here are the only ones that show a message.
    if (status == EvaluationStatus::TooFewSpectra)
        doc.message(std::string(kTooFewSpectraMessage));
    else if (status == EvaluationStatus::WriteFailed)
        doc.message(fileMessage(kWriteError, *path, FileAccess::Write));
}

}  // namespace

// A group of their own at the end of the Tools menu (the cohort analysis follows them). The
// comparisons only show or write their measures; their steps are the command line's own, as
// their output is the comparison's, and the history has no line for them: a recipe made from
// it does not write compare-all's matrices again.
void registerAnalysisCommands(CommandRegistry& r) {
    // Sets commandLineStep and no .step, the member that stepTable() collects its entries from.
    // The results dialog is listed apart under shownDialogs, as it takes no input.
    r.add({.id = kCmdCompareSpectra,
           .text = "Com&pare spectra...",
           .menu = {.popup = "&Tools", .separatorBefore = true},
           .prompt = "Compare two spectra by distance, similarity, correlation and contrast angle",
           .tooltip = "Compare spectra",
           .dialog = dialogFactory<CompareParams>(),
           .shownDialogs = {dialogFactory<ComparisonResults>()},
           .handler = onCompare,
           .commandLineStep = "compare",
           .recorded = false,
           .helpHeading = "Compare spectra"});
    // On no menu: the comparison of every pair, one comp_*.csv matrix per measure.
    r.add({.id = kCmdCompareAll,
           .prompt = "Write one matrix per comparison measure over all pairs of spectra",
           .tooltip = "Compare all spectra",
           .dialog = dialogFactory<CompareParams>(),
           .handler = onCompareAll,
           .commandLineStep = "compare-all",
           .path = StepPath::WritesFolder,
           .pathOption = "--dir",
           .recorded = false,
           .helpHeading = "Compare spectra"});
    // The command adds a spectrum to the set, so it takes an undo snapshot, unlike the others in
    // this group. Its menu place and that of the next command are chained by .after, so a change
    // of order has to keep the chain whole.
    r.add({.id = kCmdCorrelograph,
           .text = "Co&rrelograph...",
           .menu = {.after = kCmdCompareSpectra},
           .prompt = "Add the windowed correlation of the spectra with the average as spectrum 1",
           .tooltip = "Correlograph",
           .dialog = dialogFactory<CorrelographParams>(),
           .handler = onCorrelograph,
           .undo = UndoKind::Snapshot,
           .step = {.name = "correlograph",
                    .help = "Add the windowed correlation with the average as spectrum 1"},
           .helpHeading = "Correlograph"});
    // The range fields show the first panel's range and are not options of the step.
    r.add({.id = kCmdEvaluateDataset,
           .text = "&Evaluate dataset...",
           .menu = {.after = kCmdCorrelograph},
           .prompt = "Write each spectrum's mean correlation with the others to a table",
           .tooltip = "Evaluate dataset",
           .dialog = dialogFactory<EvaluateParams>(),
           .handler = onEvaluate,
           .step = {.name = "evaluate",
                    .help = "Write each spectrum's mean correlation with the others",
                    .leaveOut = {"lower", "upper"},
                    .path = "path",
                    .pathHelp = "Evaluation table to write"},
           .path = StepPath::WritesFile,
           .helpHeading = "Evaluate dataset"});
}

}  // namespace veltrane
