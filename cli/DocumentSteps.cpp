// Steps that run document commands: the average spectrum, the intensity transforms and undo.
// Their options, commands and dialogs are the document's step table (document/StepTable.h).

#include "CommandSteps.h"
#include "StepGroups.h"

namespace veltrane::cli {

void addDocumentSteps(StepRegistry& r) {
    for (const char* name : {"average", "merge-average", "tic", "relative", "rescale-positive",
                             "remove-negative", "scale", "undo", "undo-all"})
        addTableStep(r, name);
}

}  // namespace veltrane::cli
