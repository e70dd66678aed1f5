// export-mzml: the desktop's File > Export > mzML... with its file and its question answered
// from the options.

#include "CommandSteps.h"
#include "StepGroups.h"

namespace veltrane::cli {

void addMzmlSteps(StepRegistry& registry) { addTableStep(registry, "export-mzml"); }

}  // namespace veltrane::cli
