// Model peaks... and Export > Peak Area.

#include "document/commands/ModelCommands.h"

#include <optional>
#include <string>

#include "document/CVeltraneDoc.h"
#include "document/CommandRegistry.h"
#include "document/FileMessages.h"
#include "document/dialogs/PeakAreaParams.h"
#include "document/dialogs/PeakModelParams.h"
#include "io/Export.h"
#include "io/ProjectFile.h"
#include "peaks/PeakDetection.h"
#include "peaks/PeakModel.h"
#include "preprocess/Baseline.h"

namespace veltrane {

namespace {

// Makes sure that the inputs of a model exist, offering to compute what is absent, and then asks
// for the model type. The first spectrum stands for all of them when baselines and peaks are
// looked for. runModelPeaksStep repeats these conditions to predict the questions, so a change to
// a condition or to the order here must be made there too.
void onModelPeaks(CVeltraneDoc& doc) {
    if (doc.set.empty()) return;
    if (!doc.set.hasAverage()) {
        doc.message(kModelNeedsAverageMessage);
        return;
    }
    DocSettings& s = doc.settings;
    if (doc.set.spectra.front().baseline.empty()) {
        // Three outcomes: Cancel ends the command, Yes computes baselines, and No goes on to model
        // without them.
        const Answer answer = doc.user().ask(kModelAskBaselineQuestion);
        if (answer == Answer::Cancel) return;
        if (answer == Answer::Yes) {
            auto wait = doc.waitCursor();
            calculateBaselines(doc.set, kModelBaselineWindow);
            s.baselineWindow = kModelBaselineWindow;
            // shownBaseline describes a baseline from the SNIP, TopHat or median commands. The
            // curves now come from calculateBaselines, so a leftover description would name the
            // wrong method.
            s.methods.shownBaseline.reset();
            s.showBaseline = true;
            doc.view().drawBaselines();
        }
    }
    if (doc.set.spectra.front().peaks.empty()) {
        // Stricter than the baseline question: anything but Yes ends the command, because there
        // would be no peaks to fit.
        if (doc.user().ask(kModelAskPeaksQuestion) != Answer::Yes) return;
        auto wait = doc.waitCursor();
        pickPeaks(doc.set, s.picking());
        s.peaksPicked = true;
        doc.refreshView({});
        if (s.plotPeaks) doc.view().plotPeakBars();
    }

    PeakModelParams dlg;
    dlg.modelType = s.modelType;
    if (!doc.runDialog(dlg)) return;
    // The earlier wait cursors live in inner blocks that have closed by now, so none is held while
    // the dialog is open.
    auto wait = doc.waitCursor();
    modelPeaks(doc.set, dlg.modelType);
    s.modelType = dlg.modelType;
    // onExportPeakArea reads this flag to decide whether areas are available.
    s.peaksModelled = true;
    doc.view().drawAllModels();
    doc.updateAllViews();
}

// Needs modelled peaks and runs Model peaks first if there are none. The percentage and the file
// name are asked for afterwards, so leaving either dialog writes no file.
void onExportPeakArea(CVeltraneDoc& doc) {
    if (doc.set.empty()) return;
    if (!doc.settings.peaksModelled) {
        doc.onCommand(kCmdModelPeaks);
        // The flag is tested again because the user may have cancelled the modelling or declined
        // one of its questions; it is the one sign of success looked at here.
        if (!doc.settings.peaksModelled) return;
    }
    PeakAreaParams dlg;
    if (!doc.runDialog(dlg)) return;
    // Stated as the accepted range and then negated, so a NaN is refused as well. Both 0 and 100
    // are allowed.
    if (!(dlg.percent >= 0.0f && dlg.percent <= 100.0f)) {
        doc.message(kPercentRangeMessage);
        return;
    }
    FileDialogSpec spec;
    spec.title = "Select export peaks filename";
    spec.filter = "CSV Files (*.csv)|*.csv||";
    spec.defaultExtension = "csv";
    spec.initialName = "*.csv";
    spec.overwritePrompt = true;
    const std::optional<std::string> path = doc.user().saveFile(spec);
    if (!path || path->empty()) return;
    FileResult result = kExportNothing;
    {
        auto wait = doc.waitCursor();
        // Built in any case but passed on only when the table is to show signal-to-noise; a null
        // pointer stands for a table without it. The object outlives the call that receives its
        // address.
        const PeakNoise noise = doc.settings.peakNoise();
        result = exportPeakAreas(doc.set, *path, dlg.percent, NumberStyle{doc.settings.tableDigits},
                                 doc.settings.tableSnr ? &noise : nullptr);
    }
    // The table must not vanish silently when its file cannot be written.
    if (result == kExportWriteFailed)
        doc.message(fileMessage(kErrorWritingToFile, *path, FileAccess::Write, result.osError));
}

// The questions of Model peaks come in a fixed order and only when their condition holds, so
// the answers are queued for exactly the questions that will be asked; a question left without
// an answer ends the command there.
void runModelPeaksStep(CVeltraneDoc& doc, const StepSpec& spec, const StepValues& values,
                       ScriptedAnswers& answers) {
    const SpectrumSet& set = doc.set;
    const bool autoBaseline = values.extra("--auto-baseline").has_value();
    const bool autoPeaks = values.extra("--auto-peaks").has_value();
    // Mirrors the first two exits of onModelPeaks: without spectra or an average it asks nothing,
    // so no answer may be queued.
    if (!set.empty() && set.hasAverage()) {
        const Spectrum& first = set.spectra.front();
        const bool asksBaseline = first.baseline.empty();
        // Without a baseline and with --auto-peaks alone, nothing is queued: the baseline question
        // comes first, and a Yes meant for the peaks would answer it instead. With both options
        // and neither curve nor peaks, two answers are queued, baseline first.
        if (!asksBaseline || autoBaseline) {
            if (asksBaseline) answers.answerQuestion(Answer::Yes);
            if (first.peaks.empty() && autoPeaks) answers.answerQuestion(Answer::Yes);
        }
    }
    runStepPlainly(doc, spec, values, answers);
}

}  // namespace

// Model peaks... and Export > Peak Area, registered whole.
void registerModelCommands(CommandRegistry& r) {
    r.add({.id = kCmdExportPeakArea,
           .text = "Peak A&rea",
           .menu = {.after = kCmdExportPeakIntensity},
           .prompt = "Export the peak area table",
           .tooltip = "Export peak areas",
           .dialog = dialogFactory<PeakAreaParams>(),
           .handler = onExportPeakArea,
           // It models the peaks first (Model peaks): the curves it replaces are kept for a
           // cancel.
           .undo = UndoKind::Curves,
           .step = withSnrOption(
               withDigitsOption({.name = "export-areas",
                                 .help = "Write a percentage of every peak's model area",
                                 .path = "path",
                                 .pathHelp = "Peak area file to write"})),
           .path = StepPath::WritesFile,
           .stream = StreamClass::ColumnTable,
           .helpHeading = "Export"});
    // Each extra carries the very question constant that onModelPeaks asks, which ties the option
    // to that question. The "window 10" in the help is plain text and has to be kept equal to
    // kModelBaselineWindow by hand.
    r.add({.id = kCmdModelPeaks,
           .text = "M&odel peaks...",
           .menu = {.after = kCmdPlotPeaks},
           .prompt = "Model peaks for area",
           .tooltip = "Model peaks",
           .toolbar = {.after = kCmdPlotPeaks},
           .dialog = dialogFactory<PeakModelParams>(),
           .handler = onModelPeaks,
           .undo = UndoKind::Curves,
           .step = {.name = "model-peaks",
                    .help = "Fit peak models to every spectrum (areas for export-areas)",
                    .extras = {{"--auto-baseline",
                                "Compute baselines (window 10) when the first spectrum has none",
                                true,
                                {},
                                {},
                                kModelAskBaselineQuestion},
                               {"--auto-peaks",
                                "Pick peaks with the current picking settings when the first "
                                "spectrum has none",
                                true,
                                {},
                                {},
                                kModelAskPeaksQuestion}},
                    .run = runModelPeaksStep},
           .stream = StreamClass::PerSpectrum,
           .helpHeading = "Model peaks",
           .processingTerm = mzml::kPeakPicking});
}

}  // namespace veltrane
