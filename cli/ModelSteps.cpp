// The peak modelling step: runs Model peaks... with its questions answered by options. A
// question no option answers fails the step with the question's text.

#include "CommandSteps.h"
#include "StepGroups.h"

namespace veltrane::cli {

void addModelSteps(StepRegistry& registry) { addTableStep(registry, "model-peaks"); }

}  // namespace veltrane::cli
