// Alignment steps: align-peaks, align-pafft, align-rafft, align-combined and align --method.
// Each runs its desktop command with the dialog's fields as options (document/StepTable.h).

#include "CommandSteps.h"
#include "StepGroups.h"

namespace veltrane::cli {

void addAlignSteps(StepRegistry& registry) {
    for (const char* name :
         {"align-peaks", "align-pafft", "align-rafft", "align-combined", "align"})
        addTableStep(registry, name);
}

}  // namespace veltrane::cli
