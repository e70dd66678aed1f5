// Steps of the literature's baselines and peak detection: baseline-snip, baseline-tophat,
// baseline-median and detect-peaks. Their options come from the commands' dialogs.

#include "CliUserInterface.h"
#include "CommandSteps.h"
#include "StepGroups.h"
#include "document/dialogs/MethodDialogs.h"

namespace veltrane::cli {

namespace {

// SNIP's direction is a bare flag on the command line (--increasing), not a field value.
class SnipStep final : public Step {
public:
    void define(StepOptions& app) override {
        options_.define(app);
        app.add_flag("--increasing", increasing_,
                     "Let the clipping window grow from 1 point instead of shrinking to it");
    }
    void run(CliSession& session) override {
        session.ui.answerDialog(SnipBaselineDlg::kId, [this](ParamDialog& d) {
            const std::string refused = options_.apply(d);
            d.setFieldText("increasing", increasing_ ? "1" : "0");
            return refused;
        });
        session.runCommand(kCmdBaselineSnip);
    }

private:
    DialogOptions options_ = DialogOptions::of<SnipBaselineDlg>({}, {"increasing"});
    bool increasing_ = false;
};

}  // namespace

void addMethodSteps(StepRegistry& r) {
    r.add("baseline-snip", "SNIP baselines of every spectrum and the average", stepOf<SnipStep>());
    r.add("baseline-tophat", "TopHat (morphological opening) baselines",
          dialogStep<TopHatBaselineDlg>(kCmdBaselineTopHat));
    r.add("baseline-median", "Running-median baselines",
          dialogStep<MedianBaselineDlg>(kCmdBaselineMedian));
    r.add("detect-peaks", "Peaks above a signal-to-noise ratio on the average, carried to all",
          dialogStep<SnrPeakDlg>(kCmdDetectPeaksSnr));
}

}  // namespace veltrane::cli
