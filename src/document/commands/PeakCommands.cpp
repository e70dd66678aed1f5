// Smooth..., Denoise..., Pick peaks..., Remove peaks, View > Baseline and Subtract baseline.

#include <string>
#include <vector>

#include "document/CVeltraneDoc.h"
#include "document/CommandRegistry.h"
#include "document/commands/CheckRules.h"
#include "document/dialogs/BaselineWindowParams.h"
#include "document/dialogs/DenoiseParams.h"
#include "document/dialogs/PeakPickParams.h"
#include "document/dialogs/SmoothParams.h"
#include "peaks/PeakDetection.h"
#include "preprocess/Baseline.h"
#include "preprocess/Smoothing.h"
#include "preprocess/WaveletDenoise.h"

namespace veltrane {

namespace {

constexpr const char* kWindowTooLarge = "Window too large";
constexpr const char* kBaselineNotCalculated =
    "Baseline not yet calculated.\nTo view baseline go to View->Baseline";

// Smoothing and denoising reshape the data but keep the user's zoom.
constexpr ViewRefresh kKeepZoom{.fitRange = false};
// Peak changes refresh the marks only.
constexpr ViewRefresh kPeaksOnly{.redraw = false, .drawCombined = false};

// Smoothing changes the curves under peaks that are already picked, so the peaks are taken through
// it by their x positions: read first, then set again on the smoothed data. A cancelled dialog
// changes nothing.
void onSmooth(CVeltraneDoc& doc) {
    SmoothParams dlg;
    if (!doc.runDialog(dlg)) return;
    auto wait = doc.waitCursor();
    const std::vector<double> xs = peakPositions(doc.set);
    smoothSpectra(doc.set, dlg.width);
    reseatPeaks(doc.set, xs);
    doc.refreshView(kKeepZoom);
}

void onDenoise(CVeltraneDoc& doc) {
    DenoiseParams dlg;
    dlg.threshold = doc.settings.denoiseThreshold;
    if (!doc.runDialog(dlg)) return;
    // Remembered only once the dialog is accepted, so a cancelled one leaves the earlier threshold
    // for next time.
    doc.settings.denoiseThreshold = dlg.threshold;
    auto wait = doc.waitCursor();
    // Read before the data changes, as in onSmooth, for reseatPeaks to use afterwards.
    const std::vector<double> xs = peakPositions(doc.set);
    // The function takes the complement of the dialog's threshold: 0.25 in the dialog is passed as
    // 0.75. The setting keeps the dialog's own value.
    denoiseSpectra(doc.set, 1.0 - dlg.threshold);
    reseatPeaks(doc.set, xs);
    doc.refreshView(kKeepZoom);
}

void onPickPeaks(CVeltraneDoc& doc) {
    PeakPickParams dlg;
    dlg.cutoff = doc.settings.pickCutoff;
    dlg.window = doc.settings.pickWindow;
    dlg.heightRatio = doc.settings.pickHeightRatio;
    if (!doc.runDialog(dlg)) return;
    // The window is counted in points of the x axis and may equal their number: with 1000 points,
    // 1000 passes and 1001 is refused. The cast turns a negative window into a huge number, which
    // is refused too. Returning here leaves the stored pick settings as they were.
    if (static_cast<std::size_t>(dlg.window) > doc.set.xAxis.size()) {
        doc.message(kWindowTooLarge);
        return;
    }
    auto wait = doc.waitCursor();
    pickPeaks(doc.set, dlg.window, true, dlg.cutoff, dlg.heightRatio);
    doc.settings.peaksBySnr = false;
    doc.settings.pickCutoff = dlg.cutoff;
    doc.settings.pickWindow = dlg.window;
    doc.settings.pickHeightRatio = dlg.heightRatio;
    // kPeaksOnly asks for no redraw, so bars that are switched on are drawn by a call of their own
    // first.
    if (doc.settings.plotPeaks) doc.view().plotPeakBars();
    doc.refreshView(kPeaksOnly);
    // onSubtractBaseline reads this flag to decide whether peak heights must be lowered with the
    // data. It is set after the refresh, which therefore still runs with the previous value.
    doc.settings.peaksPicked = true;
}

void onRemovePeaks(CVeltraneDoc& doc) {
    auto wait = doc.waitCursor();
    removePeaks(doc.set, true);
    // Switched off before the refresh so that the refresh already sees it. A later pick draws no
    // bars until the setting is on again, since onPickPeaks only reads it.
    doc.settings.plotPeaks = false;
    doc.refreshView({.fitRange = false, .drawCombined = false});
    doc.settings.peaksPicked = false;
}

// One command both shows and hides, with showBaseline deciding which. Hiding opens no dialog and
// throws the computed curves away, so showing them again means computing them again.
void onViewBaseline(CVeltraneDoc& doc) {
    if (doc.settings.showBaseline) {
        // The average is optional and is cleared only when the set has one; the spectra's own
        // curves are cleared either way.
        if (doc.set.hasAverage()) doc.set.average.baseline.clear();
        for (auto& s : doc.set.spectra) s.baseline.clear();
        doc.view().removeBaselines();
        doc.refreshView({.fitRange = false, .drawCombined = false, .labelPeaks = false});
        doc.settings.showBaseline = false;
        return;
    }
    BaselineWindowParams dlg;
    dlg.window = doc.settings.baselineWindow;
    if (!doc.runDialog(dlg)) return;
    doc.settings.baselineWindow = dlg.window;
    auto wait = doc.waitCursor();
    // The curves must exist before showBaseline is set and the view draws them, because that flag
    // also tells onSubtractBaseline that there is something to subtract.
    calculateBaselines(doc.set, dlg.window);
    doc.settings.methods.shownBaseline.reset();
    doc.settings.showBaseline = true;
    doc.view().drawBaselines();
    doc.refreshView({.fitRange = false, .drawCombined = false, .labelPeaks = false});
}

// The step's View > Baseline is a switch: shown baselines are hidden first, so the step always
// ends with baselines of the window asked for, as a user would get them by switching twice.
void runBaselineStep(CVeltraneDoc& doc, const StepSpec& spec, const StepValues& values,
                     ScriptedAnswers& answers) {
    if (doc.settings.showBaseline) {
        // This call takes the hiding branch of onViewBaseline, which opens no dialog, so the
        // step's answers are still there for the run below, which computes. If hiding failed, the
        // step stops here.
        doc.onCommand(kCmdViewBaseline);
        if (answers.failed()) return;
    }
    runStepPlainly(doc, spec, values, answers);
}

// Needs shown baselines, as showBaseline is the only sign that they were computed. The flag is
// cleared at the end, so a second run in a row gets the message instead of subtracting twice.
void onSubtractBaseline(CVeltraneDoc& doc) {
    if (!doc.settings.showBaseline) {
        doc.message(kBaselineNotCalculated);
        return;
    }
    auto wait = doc.waitCursor();
    // Peak heights follow the data down; the average's peaks are left as they are.
    if (doc.settings.peaksPicked) lowerPeaksByBaseline(doc.set);
    // Comes after the peaks were lowered, since both steps work from the same baselines.
    subtractBaselines(doc.set);
    doc.settings.showBaseline = false;
    doc.view().removeBaselines();
    // The values sink, the axis stays: the x zoom stays too, the heights follow the data.
    doc.refreshView({.fitRange = false, .updateViews = false});
    // The refresh above holds back the view update, so the heights are fitted to the lowered data
    // first and the views are then updated once.
    doc.keepZoomFitHeights();
    doc.updateAllViews();
}

}  // namespace

// Smooth..., Denoise..., Pick peaks..., Remove peaks, View > Baseline and Subtract baseline,
// registered whole.
void registerPeakCommands(CommandRegistry& r) {
    // Undo covers curves only, because onViewBaseline changes no intensities; the commands that
    // rewrite the data ask for a snapshot. The step has its own run function because the plain
    // command would hide baselines that are already shown.
    r.add({.id = kCmdViewBaseline,
           .text = "&Baseline",
           .menu = {.after = kCmdViewAverage},
           .prompt = "Model and view baseline",
           .tooltip = "View baseline",
           // After the desktop's view modes and intensity scales; the tools follow it.
           .toolbar = {.last = true},
           .dialog = dialogFactory<BaselineWindowParams>(),
           .handler = onViewBaseline,
           .check = settingIsOn<&DocSettings::showBaseline>,
           .undo = UndoKind::Curves,
           .step = {.name = "baseline",
                    .help = "Compute the baselines of every spectrum and the average",
                    .run = runBaselineStep},
           .stream = StreamClass::PerSpectrum,
           .helpHeading = "Subtract baseline",
           .processingTerm = mzml::kBaselineReduction});
    // The Processing menu's transforms stand around it (IntensityCommands.cpp), on the toolbar
    // too.
    r.add({.id = kCmdSubtractBaseline,
           .text = "Subtract baseline",
           .menu = {.popup = "&Processing", .first = true},
           .prompt = "Subtracts the baseline from all spectra",
           .tooltip = "Subtract baseline",
           .toolbar = {.after = kCmdRelativeIntensities},
           .handler = onSubtractBaseline,
           .undo = UndoKind::Snapshot,
           .step = {.name = "subtract-baseline", .help = "Subtract the computed baselines"},
           .stream = StreamClass::PerSpectrum,
           .processingTerm = mzml::kBaselineReduction});
    // onSmooth overwrites the intensities, hence the snapshot. No run function is given, as the
    // handler does the same work whatever the display state.
    r.add({.id = kCmdSmooth,
           .text = "&Smooth...",
           .menu = {.after = kCmdScale},
           .prompt = "Smooth spectra",
           .tooltip = "Smooth spectra",
           .toolbar = {.after = kCmdScale},
           .dialog = dialogFactory<SmoothParams>(),
           .handler = onSmooth,
           .undo = UndoKind::Snapshot,
           .step = {.name = "smooth",
                    .help = "Savitzky-Golay smoothing of every spectrum and the average"},
           .stream = StreamClass::PerSpectrum,
           .helpHeading = "Smooth",
           .processingTerm = mzml::kSmoothing});
    // Shares its processing term with smoothing, so in an exported mzML file the two differ by
    // step name and parameters, not by term.
    r.add({.id = kCmdDenoise,
           .text = "Den&oise...",
           .menu = {.after = kCmdSmooth},
           .prompt = "Denoise spectra",
           .tooltip = "Denoise spectra by wavelet soft thresholding",
           .toolbar = {.after = kCmdSmooth},
           .dialog = dialogFactory<DenoiseParams>(),
           .handler = onDenoise,
           .undo = UndoKind::Snapshot,
           .step = {.name = "denoise", .help = "Wavelet denoising of every spectrum and the average"},
           .stream = StreamClass::PerSpectrum,
           .helpHeading = "Denoise",
           .processingTerm = mzml::kSmoothing});
    // The Spectrum menu opens with the peak commands, a group of their own on the toolbar too.
    r.add({.id = kCmdPickPeaks,
           .text = "&Pick peaks...",
           .menu = {.popup = "&Spectrum", .first = true},
           .prompt = "Automatically pick peaks",
           .tooltip = "Auto pick peaks",
           .toolbar = {.after = kCmdRemoveSpectrum, .separatorBefore = true},
           .dialog = dialogFactory<PeakPickParams>(),
           .handler = onPickPeaks,
           .step = {.name = "pick-peaks",
                    .help = "Pick peaks on the average and carry them to every spectrum"},
           .stream = StreamClass::PerSpectrum,
           .helpHeading = "Pick peaks",
           .processingTerm = mzml::kPeakPicking});
    // Names no undo kind, like pick-peaks, so both take the registration's default. The step has
    // no options, and onRemovePeaks opens no dialog to answer.
    r.add({.id = kCmdRemovePeaks,
           .text = "&Remove peaks",
           .menu = {.after = kCmdManualPickPeak},
           .prompt = "Automatically remove all peaks",
           .tooltip = "Auto remove peaks",
           .toolbar = {.after = kCmdManualPickPeak},
           .handler = onRemovePeaks,
           .step = {.name = "remove-peaks", .help = "Remove all peaks, hand-placed ones included"},
           .stream = StreamClass::PerSpectrum,
           .processingTerm = mzml::kDataFiltering});
}

}  // namespace veltrane
