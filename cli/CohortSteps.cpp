// Steps of the cohort analysis: labels and groups, per-spectrum peaks, bins, the matrix and the
// analyses written from it. Their options come from the commands' dialogs.

#include "CommandSteps.h"
#include "StepGroups.h"

namespace veltrane::cli {

void addCohortSteps(StepRegistry& r) {
    for (const char* name :
         {"classes", "groups", "set-class", "average-groups", "detect-peaks-each", "bin-peaks",
          "filter-peaks", "export-matrix", "peak-stats", "pca", "classify", "qc"})
        addTableStep(r, name);
}

}  // namespace veltrane::cli
