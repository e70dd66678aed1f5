// The four methods of Processing > Spectra alignment and the alignment-method choice (a toolbar
// button).

#include <memory>
#include <string>
#include <utility>

#include "align/AlignRequests.h"
#include "align/AlignStatus.h"
#include "document/CVeltraneDoc.h"
#include "document/CommandRegistry.h"
#include "document/dialogs/AlignMethodParams.h"
#include "document/dialogs/CombinedAlignParams.h"
#include "document/dialogs/PafftParams.h"
#include "document/dialogs/PeakMatchParams.h"
#include "document/dialogs/RafftParams.h"

namespace veltrane {

namespace {

// Alignment moves data but keeps the axis: the user's zoom stays.
constexpr ViewRefresh kAligned{.fitRange = false};

PeakPicking documentPick(const CVeltraneDoc& doc) { return doc.settings.picking(); }

// The range the first panel shows, and the axis ends behind "Full Range".
void openRange(CVeltraneDoc& doc, AlignRangeFields& dlg) {
    // Fills the range fields of any of the alignment dialogs, so it has to come before runDialog.
    // With an empty axis the two ends keep the dialog's own defaults, because front() and back()
    // need at least one element.
    const XRange shown = doc.firstPanelXRange();
    dlg.from = shown.min;
    dlg.to = shown.max;
    if (!doc.set.xAxis.empty()) {
        dlg.axisFirst = doc.set.xAxis.front();
        dlg.axisLast = doc.set.xAxis.back();
    }
}

// Runs the request under the wait cursor; a refusal shows its message after the cursor ends.
template <typename Run>
void finish(CVeltraneDoc& doc, Run&& run) {
    AlignOutcome outcome;
    {
        auto wait = doc.waitCursor();
        outcome = run();
        // An empty message means the run succeeded. The flag is set before the refresh, so the
        // redraw already finds it, and it is only ever turned on here: a run that picked no peaks
        // leaves an earlier true alone. A refusal changes neither the flag nor the view.
        if (outcome.message.empty()) {
            if (outcome.peaksPicked) doc.settings.peaksPicked = true;
            doc.refreshView(kAligned);
        }
    }
    if (!outcome.message.empty()) doc.message(outcome.message);
}

// Both checks come before the dialog, so nobody fills in fields for a run that cannot start. An
// empty axis ends the command without a message, a lacking average with one.
void onPeakMatching(CVeltraneDoc& doc) {
    if (doc.set.xAxis.empty()) return;
    if (!doc.set.hasAverage()) {
        doc.message(kNoAverageMessage);
        return;
    }
    PeakMatchParams dlg;
    openRange(doc, dlg);
    if (!doc.runDialog(dlg)) return;
    const PeakMatchRequest request{dlg.from, dlg.to, dlg.maxShift};
    finish(doc, [&] { return runPeakMatching(doc.set, request, documentPick(doc)); });
}

void onPafft(CVeltraneDoc& doc) {
    PafftParams dlg;
    openRange(doc, dlg);
    // The default is computed from the loaded spectra, so it is set here, before runDialog, where
    // it can still be changed.
    dlg.minSegmentSize = defaultMinSegmentSize(doc.set);
    if (!doc.runDialog(dlg)) return;
    // Values are matched by position: the minimum segment size stands third here, while the RAFFT
    // and combined requests have the scale in that place.
    const PafftRequest request{dlg.from,     dlg.to,    dlg.minSegmentSize,
                               dlg.maxShift, dlg.scale, dlg.reference};
    finish(doc, [&] { return runPafft(doc.set, request, documentPick(doc)); });
}

void onRafft(CVeltraneDoc& doc) {
    RafftParams dlg;
    openRange(doc, dlg);
    if (!doc.runDialog(dlg)) return;
    const RafftRequest request{dlg.from,     dlg.to,        dlg.scale,
                               dlg.maxShift, dlg.lookAhead, dlg.reference};
    finish(doc, [&] { return runRafft(doc.set, request, documentPick(doc)); });
}

void onCombined(CVeltraneDoc& doc) {
    CombinedAlignParams dlg;
    openRange(doc, dlg);
    if (!doc.runDialog(dlg)) return;
    const CombinedRequest request{dlg.from,     dlg.to,        dlg.scale,
                                  dlg.maxShift, dlg.lookAhead, dlg.reference};
    // The combined method reads the peak settings but never changes them.
    const bool picked = doc.settings.peaksPicked;
    finish(doc, [&] { return runCombined(doc.set, request, documentPick(doc), picked); });
}

void onAlignChoice(CVeltraneDoc& doc) {
    if (!doc.set.hasAverage()) {
        doc.message(kNoAverageMessage);
        return;
    }
    AlignMethodParams dlg;
    if (!doc.runDialog(dlg)) return;
    // The choice is sent back through onCommand, so the chosen method runs under its own id and
    // opens its own dialog with its own checks. The default branch takes the combined method and
    // also any value without a case.
    switch (dlg.choice) {
        case AlignMethodParams::kPeakMatching:
            doc.onCommand(kCmdAlignPeakMatching);
            break;
        case AlignMethodParams::kPafft:
            doc.onCommand(kCmdAlignPafft);
            break;
        case AlignMethodParams::kRafft:
            doc.onCommand(kCmdAlignRafft);
            break;
        default:
            doc.onCommand(kCmdAlignCombined);
            break;
    }
}

// The step of the method choice: the method's own dialog follows, answered from the options
// that method has; an option of another method is refused.
void runAlignChoiceStep(CVeltraneDoc& doc, const StepSpec& spec, const StepValues& values,
                        ScriptedAnswers& answers) {
    AlignMethodParams chosen;
    applyStepValues(spec, values, chosen);
    answers.answerDialog(AlignMethodParams::kId, [&spec, values](ParamDialog& d) {
        return applyStepValues(spec, values, d);
    });
    const DialogFactory methods[] = {dialogFactory<PeakMatchParams>(), dialogFactory<PafftParams>(),
                                     dialogFactory<RafftParams>(),
                                     dialogFactory<CombinedAlignParams>()};
    const auto method = static_cast<std::size_t>(chosen.choice);
    StepValues methodValues = values;
    std::erase_if(methodValues.fields,
                  [&](const auto& f) { return chosen.fieldText(f.first).has_value(); });
    const std::unique_ptr<ParamDialog> probe = methods[method]();
    if (std::string refused = applyStepValues(spec, methodValues, *probe, true); !refused.empty()) {
        answers.fail(refused);
        return;
    }
    answers.answerDialog(probe->id(), [&spec, methodValues](ParamDialog& d) {
        return applyStepValues(spec, methodValues, d);
    });
    doc.onCommand(kCmdAlignChoice);
}

}  // namespace

// The four methods of Processing > Spectra alignment and the method choice of the toolbar,
// registered whole. Each range opens on the whole x axis (the view of a recipe shows all of it);
// a re-pick picks as the last pick-peaks or detect-peaks did.
void registerAlignCommands(CommandRegistry& r) {
    const Place alignmentMenu{.popup = "Spectra alignment"};
    const auto method = [&](int id, const char* text, const char* prompt, const char* tooltip,
                            DialogFactory dialog, CommandHandler handler, const char* step,
                            const char* help) {
        r.add({.id = id,
               .text = text,
               .menu = alignmentMenu,
               .prompt = prompt,
               .tooltip = tooltip,
               .dialog = dialog,
               .handler = std::move(handler),
               .undo = UndoKind::Snapshot,
               .step = {.name = step, .help = help},
               // Each spectrum against the average as the fixed reference.
               .stream = StreamClass::PerSpectrum,
               .helpHeading = "Spectra alignment",
               .processingTerm = mzml::kMzCalibration});
    };
    method(kCmdAlignPeakMatching, "Peak matching method...", "Align spectra", "Align spectra",
           dialogFactory<PeakMatchParams>(), onPeakMatching, "align-peaks",
           "Align by peak matching to the average's peaks");
    method(kCmdAlignPafft, "PAFFT correlation method...",
           "Align segments cut at minima by FFT cross-correlation", "PAFFT alignment",
           dialogFactory<PafftParams>(), onPafft, "align-pafft",
           "Align segments cut at minima by FFT cross-correlation (PAFFT)");
    method(kCmdAlignRafft, "RAFFT correlation method...",
           "Align by recursive FFT cross-correlation", "RAFFT alignment",
           dialogFactory<RafftParams>(), onRafft, "align-rafft",
           "Align by recursive FFT cross-correlation (RAFFT)");
    method(kCmdAlignCombined, "FFT/Peak matching combined method...",
           "Align by RAFFT, then by peak matching on low-threshold peaks", "Combined alignment",
           dialogFactory<CombinedAlignParams>(), onCombined, "align-combined",
           "RAFFT, then peak matching on low-threshold peaks");
    // A button without a menu item, after the processing commands. The history keeps the
    // method's own step (align-rafft ...), which the choice hands over to.
    r.add({.id = kCmdAlignChoice,
           .prompt = "Align spectra by a method chosen from the four",
           .tooltip = "Choose an alignment method",
           .toolbar = {.after = kCmdBinSpectra},
           .dialog = dialogFactory<AlignMethodParams>(),
           .handler = onAlignChoice,
           .step = {.name = "align",
                    .help = "Align with the method chosen by --method (default: combined)",
                    // Every field of the four methods, once each.
                    .dialogs = {dialogFactory<AlignMethodParams>(), dialogFactory<PafftParams>(),
                                dialogFactory<CombinedAlignParams>()},
                    .run = runAlignChoiceStep},
           .recorded = false,
           .stream = StreamClass::PerSpectrum,
           .helpHeading = "Spectra alignment",
           .processingTerm = mzml::kMzCalibration});
}

}  // namespace veltrane
