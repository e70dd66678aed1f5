// Steps that run document commands: the average spectrum, the intensity transforms and undo.
// Each option answers the field of the command's dialog with the same name; a missing option
// keeps the dialog's default (for tic: the whole x range).

#include <utility>

#include "CommandSteps.h"
#include "StepGroups.h"
#include "document/dialogs/XRangeParams.h"
#include "document/dialogs/ScaleParams.h"

namespace veltrane::cli {

void addDocumentSteps(StepRegistry& r) {
    r.add("average", "Generate the average spectrum of all spectra",
          commandStep(kCmdGenerateAverage));
    r.add("merge-average", "Merge the spectra into the average, weighted by its count",
          commandStep(kCmdMergeAverage));
    // The range dialog opens on the whole x axis.
    r.add("tic", "Normalise every spectrum to the mean total ion count over a range",
          dialogStep<XRangeParams>(kCmdNormalizeTic));
    r.add("relative", "Scale every spectrum (and the average) onto 0..1",
          commandStep(kCmdRelativeIntensities));
    r.add("rescale-positive", "Shift spectra with negative values up to a minimum of 0",
          commandStep(kCmdRescalePositive));
    r.add("remove-negative", "Replace negative intensities by 1e-11",
          commandStep(kCmdRemoveNegative));
    r.add("scale", "Raise every positive intensity to a power", dialogStep<ScaleParams>(kCmdScale));
    r.add("undo", "Undo the last process", commandStep(kCmdUndoProcess));
    r.add("undo-all", "Return to the state after the last import",
          commandStep(kCmdUndoAllProcesses));
}

}  // namespace veltrane::cli
