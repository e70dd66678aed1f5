// Peak matching method... (158), PAFFT correlation method... (209), RAFFT correlation
// method... (219), FFT/Peak matching combined method... (212) and the alignment-method choice
// (215, a toolbar button).

#include "align/AlignRequests.h"
#include "align/AlignStatus.h"
#include "document/CVeltraneDoc.h"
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
        if (outcome.message.empty()) {
            if (outcome.peaksPicked) doc.settings.peaksPicked = true;
            doc.refreshView(kAligned);
        }
    }
    if (!outcome.message.empty()) doc.message(outcome.message);
}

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
    dlg.minSegmentSize = defaultMinSegmentSize(doc.set);
    if (!doc.runDialog(dlg)) return;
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

}  // namespace

void registerAlignCommands(CommandTable& t) {
    t.setHandler(kCmdAlignPeakMatching, onPeakMatching);
    t.setHandler(kCmdAlignPafft, onPafft);
    t.setHandler(kCmdAlignRafft, onRafft);
    t.setHandler(kCmdAlignCombined, onCombined);
    t.setHandler(kCmdAlignChoice, onAlignChoice);
}

}  // namespace veltrane
