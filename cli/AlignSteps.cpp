// Alignment steps: align-peaks, align-pafft, align-rafft, align-combined and align --method.
// Each runs its desktop command with the dialog's fields as options; the range defaults to
// the whole x axis (the command-line view shows all of it) and the re-pick uses the settings
// of the last pick-peaks, as on the desktop.

#include <string>
#include <vector>

#include "CommandSteps.h"
#include "StepGroups.h"
#include "document/dialogs/AlignMethodParams.h"
#include "document/dialogs/CombinedAlignParams.h"
#include "document/dialogs/PafftParams.h"
#include "document/dialogs/RafftParams.h"
#include "document/dialogs/PeakMatchParams.h"

namespace veltrane::cli {

namespace {

// The alignment-method choice: the method's own dialog follows, answered from the options
// that method has; an option of another method is refused.
class AlignChoiceStep final : public Step {
public:
    void define(StepOptions& app) override {
        choice_.define(app);
        methods_.define(app);
    }
    void run(CliSession& session) override {
        AlignMethodParams chosen;
        choice_.apply(chosen);
        choice_.answer(session.ui);
        const DialogOptions::Factory dialogs[] = {
            DialogOptions::factory<PeakMatchParams>(), DialogOptions::factory<PafftParams>(),
            DialogOptions::factory<RafftParams>(), DialogOptions::factory<CombinedAlignParams>()};
        const auto method = static_cast<std::size_t>(chosen.choice);
        if (std::string refused = methods_.answerAs(session.ui, dialogs[method]); !refused.empty())
            throw StepFailed(refused);
        session.runCommand(kCmdAlignChoice);
    }

private:
    DialogOptions choice_ = DialogOptions::of<AlignMethodParams>();
    // Every field of the four methods, once each.
    DialogOptions methods_ = DialogOptions::ofAll(
        {DialogOptions::factory<PafftParams>(), DialogOptions::factory<CombinedAlignParams>()});
};

}  // namespace

void addAlignSteps(StepRegistry& registry) {
    registry.add("align-peaks", "Align by peak matching to the average's peaks",
                 dialogStep<PeakMatchParams>(kCmdAlignPeakMatching));
    registry.add("align-pafft", "Align segments cut at minima by FFT cross-correlation (PAFFT)",
                 dialogStep<PafftParams>(kCmdAlignPafft));
    registry.add("align-rafft", "Align by recursive FFT cross-correlation (RAFFT)",
                 dialogStep<RafftParams>(kCmdAlignRafft));
    registry.add("align-combined", "RAFFT, then peak matching on low-threshold peaks",
                 dialogStep<CombinedAlignParams>(kCmdAlignCombined));
    registry.add("align", "Align with the method chosen by --method (default: combined)",
                 stepOf<AlignChoiceStep>());
}

}  // namespace veltrane::cli
