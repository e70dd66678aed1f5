// Steps of the literature's baselines and peak detection: baseline-snip, baseline-tophat,
// baseline-median and detect-peaks. Their options come from the commands' dialogs.

#include "CommandSteps.h"
#include "StepGroups.h"
#include "document/dialogs/MethodDialogs.h"

namespace veltrane::cli {

void addMethodSteps(StepRegistry& r) {
    // SNIP's direction is a bare flag on the command line (--increasing), not a field value.
    r.add("baseline-snip", "SNIP baselines of every spectrum and the average",
          [] {
              return std::make_unique<DialogStep>(
                  kCmdBaselineSnip, DialogOptions::of<SnipBaselineParams>({}, {}, {"increasing"}));
          });
    r.add("baseline-tophat", "TopHat (morphological opening) baselines",
          dialogStep<TopHatBaselineParams>(kCmdBaselineTopHat));
    r.add("baseline-median", "Running-median baselines",
          dialogStep<MedianBaselineParams>(kCmdBaselineMedian));
    r.add("detect-peaks", "Peaks above a signal-to-noise ratio on the average, carried to all",
          dialogStep<SnrPeakParams>(kCmdDetectPeaksSnr));
}

}  // namespace veltrane::cli
