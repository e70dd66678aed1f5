#include "StepGroups.h"

namespace veltrane::cli {

StepRegistry& allSteps() {
    static StepRegistry registry = [] {
        StepRegistry r;
        addImportSteps(r);
        addInfoSteps(r);
        addExportSteps(r);
        addModelSteps(r);
        addAlignSteps(r);
        addTransformSteps(r);
        addAnalysisSteps(r);
        addPeakSteps(r);
        addDocumentSteps(r);
        addMzmlSteps(r);
        addMethodSteps(r);
        addCohortSteps(r);
#ifdef VELTRANE_WITH_PLOT
        addPlotSteps(r);
#endif
        return r;
    }();
    return registry;
}

}  // namespace veltrane::cli
