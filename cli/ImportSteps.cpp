// import-file, import-folder and import-average: the desktop's import commands with the file
// or folder given on the line. A file on another x axis is reconciled as --reconcile says (the
// choices of the "Warning" dialog; by default what its defaults do: interpolate).

#include "CommandSteps.h"
#include "StepGroups.h"

namespace veltrane::cli {

void addImportSteps(StepRegistry& registry) {
    for (const char* name : {"import-file", "import-folder", "import-average"})
        addTableStep(registry, name);
}

}  // namespace veltrane::cli
