#pragma once

#include "Pipeline.h"

namespace veltrane::cli {

// Every step of the document's step table (document/StepTable.h), in its order.
void addTableSteps(StepRegistry& registry);
// The steps that need more than the document, one function per group, each in its own file.
void addInfoSteps(StepRegistry& registry);
void addTransformSteps(StepRegistry& registry);
void addAnalysisSteps(StepRegistry& registry);
void addPeakSteps(StepRegistry& registry);
#ifdef VELTRANE_WITH_PLOT
void addPlotSteps(StepRegistry& registry);  // needs the Qt layer
#endif

}  // namespace veltrane::cli
