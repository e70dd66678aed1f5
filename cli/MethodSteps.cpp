// Steps of the literature's baselines and peak detection: baseline-snip, baseline-tophat,
// baseline-median and detect-peaks. Their options come from the commands' dialogs.

#include "CommandSteps.h"
#include "StepGroups.h"

namespace veltrane::cli {

void addMethodSteps(StepRegistry& r) {
    for (const char* name : {"baseline-snip", "baseline-tophat", "baseline-median", "detect-peaks"})
        addTableStep(r, name);
}

}  // namespace veltrane::cli
