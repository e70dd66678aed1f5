// Steps that write tables and project files, and the one that opens a project: the desktop's
// export, Save As and Open commands with the file or folder given on the line, as the
// document's step table describes them.

#include "CommandSteps.h"
#include "StepGroups.h"

namespace veltrane::cli {

void addExportSteps(StepRegistry& registry) {
    for (const char* name : {"export-single", "export-separate", "export-average", "export-peaks",
                             "export-areas", "export-model", "save", "open"})
        addTableStep(registry, name);
}

}  // namespace veltrane::cli
