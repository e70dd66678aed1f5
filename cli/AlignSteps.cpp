// Alignment steps: align-peaks, align-pafft, align-rafft, align-combined, align --method, and
// recalibrate (onto calibrant masses).
// Each runs its desktop command with the dialog's fields as options (document/StepTable.h).

#include "CommandSteps.h"
#include "StepGroups.h"

namespace veltrane::cli {

void addAlignSteps(StepRegistry& registry) {
    for (const char* name :
         {"align-peaks", "align-pafft", "align-rafft", "align-combined", "align", "recalibrate"})
        addTableStep(registry, name);
}

}  // namespace veltrane::cli
