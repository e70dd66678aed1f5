// The literature's baselines (SNIP, TopHat, running median) and peak detection by
// signal-to-noise. Their results land where View baseline and Pick peaks... put theirs, so
// "Subtract baseline", the views, alignment and models take them unchanged. View > Noise shows
// the noise the S/N detection compares against.

#include "document/CVeltraneDoc.h"
#include "document/CommandRegistry.h"
#include "document/dialogs/MethodDialogs.h"
#include "peaks/SnrPeakDetection.h"
#include "preprocess/BaselineMethods.h"

namespace veltrane {

namespace {

constexpr const char* kWindowTooLarge = "Window too large";

// Replaces whatever baselines are shown by the method's and shows them.
void showMethodBaselines(CVeltraneDoc& doc, const BaselineMethodOptions& options) {
    auto wait = doc.waitCursor();
    calculateMethodBaselines(doc.set, options);
    doc.settings.methods.shownBaseline = options;
    if (doc.settings.showBaseline) doc.view().removeBaselines();
    doc.settings.showBaseline = true;
    doc.view().drawBaselines();
    doc.refreshView({.fitRange = false, .drawCombined = false, .labelPeaks = false});
}

void onSnipBaseline(CVeltraneDoc& doc) {
    MethodSettings& m = doc.settings.methods;
    SnipBaselineParams dlg;
    dlg.iterations = m.snipIterations;
    dlg.increasing = m.snipIncreasing;
    if (!doc.runDialog(dlg)) return;
    m.snipIterations = dlg.iterations;
    m.snipIncreasing = dlg.increasing;
    BaselineMethodOptions options{.method = BaselineMethod::kSnip};
    options.snip = {.iterations = dlg.iterations, .increasing = dlg.increasing};
    showMethodBaselines(doc, options);
}

template <class Dlg, int MethodSettings::*HalfWindow, BaselineMethod Method>
void onHalfWindowBaseline(CVeltraneDoc& doc) {
    Dlg dlg;
    dlg.halfWindow = doc.settings.methods.*HalfWindow;
    if (!doc.runDialog(dlg)) return;
    doc.settings.methods.*HalfWindow = dlg.halfWindow;
    showMethodBaselines(doc, {.method = Method, .halfWindow = dlg.halfWindow});
}

void onDetectPeaksSnr(CVeltraneDoc& doc) {
    MethodSettings& m = doc.settings.methods;
    SnrPeakParams dlg;
    dlg.halfWindow = m.peakHalfWindow;
    dlg.snr = m.peakSnr;
    dlg.noiseMethod = m.noiseMethod;
    dlg.noiseHalfWindow = m.noiseHalfWindow;
    if (!doc.runDialog(dlg)) return;
    // As with Pick peaks..., a window beyond the data is refused and nothing changes.
    if (static_cast<std::size_t>(2 * static_cast<long long>(dlg.halfWindow) + 1) >
        doc.set.xAxis.size()) {
        doc.message(kWindowTooLarge);
        return;
    }
    auto wait = doc.waitCursor();
    const SnrPeakOptions options{
        .halfWindow = dlg.halfWindow,
        .snr = dlg.snr,
        .noise = dlg.noiseMethod == 1 ? NoiseMethod::kRunningMad : NoiseMethod::kMad,
        .noiseHalfWindow = dlg.noiseHalfWindow};
    pickPeaksBySnr(doc.set, options);
    doc.settings.peaksBySnr = true;
    doc.settings.snrPicking = options;
    m.peakHalfWindow = dlg.halfWindow;
    m.peakSnr = dlg.snr;
    m.noiseMethod = dlg.noiseMethod;
    m.noiseHalfWindow = dlg.noiseHalfWindow;
    if (doc.settings.plotPeaks) doc.view().plotPeakBars();
    doc.refreshView({.redraw = false, .drawCombined = false});
    doc.settings.peaksPicked = true;
}

// View > Noise: a switch, like View > Baseline. On, it asks for the noise method (the S/N
// detection's, which it shares) and shows the curves; the document keeps them up to date.
void onViewNoise(CVeltraneDoc& doc) {
    if (doc.settings.methods.showNoise) {
        doc.showNoise(false);
        doc.refreshView({.redraw = false, .drawCombined = false, .labelPeaks = false});
        return;
    }
    MethodSettings& m = doc.settings.methods;
    NoiseParams dlg;
    dlg.noiseMethod = m.noiseMethod;
    dlg.noiseHalfWindow = m.noiseHalfWindow;
    if (!doc.runDialog(dlg)) return;
    m.noiseMethod = dlg.noiseMethod;
    m.noiseHalfWindow = dlg.noiseHalfWindow;
    auto wait = doc.waitCursor();
    doc.showNoise(true);
    doc.refreshView({.redraw = false, .drawCombined = false, .labelPeaks = false});
}

// detect-peaks --each detects on every spectrum on its own: the cohort analysis's command, with
// the same dialog, recorded as its own step (detect-peaks-each).
void runDetectPeaksStep(CVeltraneDoc& doc, const StepSpec& spec, const StepValues& values,
                        ScriptedAnswers& answers) {
    const CommandRegistration* each = commandRegistry().findStep("detect-peaks-each");
    if (!values.extra("--each") || !each) {
        runStepPlainly(doc, spec, values, answers);
        return;
    }
    StepSpec eachSpec = spec;
    eachSpec.command = each->id;
    runStepPlainly(doc, eachSpec, values, answers);
}

}  // namespace

// The three baselines of the literature, the S/N detection and View > Noise, registered whole.
void registerMethodCommands(CommandRegistry& r) {
    // Recorded: an alignment or an undo later picks again the way these peaks were made, so a
    // replayed history needs the step itself.
    r.add({.id = kCmdDetectPeaksSnr,
           .text = "Detect peaks (S/N)...",
           .menu = {.after = kCmdPickPeaks},
           .prompt = "Detect peaks above a signal-to-noise ratio on the average",
           .tooltip = "Detect peaks by S/N",
           .dialog = dialogFactory<SnrPeakParams>(),
           .handler = onDetectPeaksSnr,
           .step = {.name = "detect-peaks",
                    .help = "Peaks above a signal-to-noise ratio on the average, carried to all",
                    .extras = {{"--each",
                                "Detect on every spectrum on its own instead, for bin-peaks (the "
                                "history records detect-peaks-each)"}},
                    .run = runDetectPeaksStep},
           .stream = StreamClass::PerSpectrum,
           .helpPage = "methods.md",
           .helpHeading = "When to use which",
           .processingTerm = mzml::kPeakPicking});
    const Place inBaselineMenu{.popup = "Baseline method"};
    r.add({.id = kCmdBaselineSnip,
           .text = "SNIP baseline...",
           .menu = inBaselineMenu,
           .prompt = "Compute and view SNIP baselines (iterative peak clipping)",
           .tooltip = "SNIP baseline",
           .dialog = dialogFactory<SnipBaselineParams>(),
           .handler = onSnipBaseline,
           .undo = UndoKind::Curves,
           // SNIP's direction is a bare flag (--increasing), not a field value.
           .step = {.name = "baseline-snip",
                    .help = "SNIP baselines of every spectrum and the average",
                    .bareFlags = {"increasing"}},
           .stream = StreamClass::PerSpectrum,
           .helpPage = "methods.md",
           .helpHeading = "When to use which",
           .processingTerm = mzml::kBaselineReduction});
    r.add({.id = kCmdBaselineTopHat,
           .text = "TopHat baseline...",
           .menu = inBaselineMenu,
           .prompt = "Compute and view TopHat baselines (morphological opening)",
           .tooltip = "TopHat baseline",
           .dialog = dialogFactory<TopHatBaselineParams>(),
           .handler = onHalfWindowBaseline<TopHatBaselineParams, &MethodSettings::topHatHalfWindow,
                                           BaselineMethod::kTopHat>,
           .undo = UndoKind::Curves,
           .step = {.name = "baseline-tophat", .help = "TopHat (morphological opening) baselines"},
           .stream = StreamClass::PerSpectrum,
           .helpPage = "methods.md",
           .helpHeading = "When to use which",
           .processingTerm = mzml::kBaselineReduction});
    r.add({.id = kCmdBaselineMedian,
           .text = "Median baseline...",
           .menu = inBaselineMenu,
           .prompt = "Compute and view running-median baselines",
           .tooltip = "Median baseline",
           .dialog = dialogFactory<MedianBaselineParams>(),
           .handler = onHalfWindowBaseline<MedianBaselineParams, &MethodSettings::medianHalfWindow,
                                           BaselineMethod::kMedian>,
           .undo = UndoKind::Curves,
           .step = {.name = "baseline-median", .help = "Running-median baselines"},
           .stream = StreamClass::PerSpectrum,
           .helpPage = "methods.md",
           .helpHeading = "When to use which",
           .processingTerm = mzml::kBaselineReduction});
    // What the S/N detection measures against, shown as a curve; it changes no data.
    r.add({.id = kCmdViewNoise,
           .text = "&Noise...",
           .menu = {.afterPopup = "Baseline method"},
           .prompt = "Show or hide the noise level of every spectrum as a curve",
           .tooltip = "View noise",
           .dialog = dialogFactory<NoiseParams>(),
           .handler = onViewNoise,
           .check = [](const CVeltraneDoc& doc) { return doc.settings.methods.showNoise; },
           .recorded = false,
           .helpPage = "methods.md",
           .helpHeading = "Seeing the noise"});
}

}  // namespace veltrane
