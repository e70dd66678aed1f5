/*
 * Gathers the step groups into the one registry that planning searches by name.
 */
#include "StepGroups.h"

namespace veltrane::cli {

StepRegistry& allSteps() {
    // Filled once, on the first call, even with several threads.
    static StepRegistry registry = [] {
        StepRegistry r;
        addTableSteps(r);
        addInfoSteps(r);
        addTransformSteps(r);
        addAnalysisSteps(r);
        addPeakSteps(r);
#ifdef VELTRANE_WITH_PLOT
        addPlotSteps(r);
#endif
        return r;
    }();
    return registry;
}

}  // namespace veltrane::cli
