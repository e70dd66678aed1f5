#include "StepGroups.h"

namespace veltrane::cli {

StepRegistry& allSteps() {
    static StepRegistry registry = [] {
        StepRegistry r;
        addInfoSteps(r);
        return r;
    }();
    return registry;
}

}  // namespace veltrane::cli
