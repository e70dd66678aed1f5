#pragma once

#include "Pipeline.h"

namespace veltrane::cli {

// One function per group of steps, each in its own source file.
void addInfoSteps(StepRegistry& registry);
void addImportSteps(StepRegistry& registry);
void addExportSteps(StepRegistry& registry);
void addModelSteps(StepRegistry& registry);
void addAlignSteps(StepRegistry& registry);
void addTransformSteps(StepRegistry& registry);
void addAnalysisSteps(StepRegistry& registry);
void addPeakSteps(StepRegistry& registry);
void addDocumentSteps(StepRegistry& registry);
void addMzmlSteps(StepRegistry& registry);
void addMethodSteps(StepRegistry& registry);
void addCohortSteps(StepRegistry& registry);
#ifdef VELTRANE_WITH_PLOT
void addPlotSteps(StepRegistry& registry);  // needs the Qt layer
#endif

}  // namespace veltrane::cli
