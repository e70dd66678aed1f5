// Steps that write tables and project files, and the one that opens a project: the desktop's
// export, Save As and Open commands with the file or folder given on the line.

#include <string>

#include "CommandSteps.h"
#include "StepGroups.h"
#include "document/dialogs/PeakAreaParams.h"

namespace veltrane::cli {

namespace {

StepMaker pathStep(int command, const char* what,
                   std::optional<DialogOptions> (*options)() = nullptr) {
    return [=] {
        return std::make_unique<PathDialogStep>(
            command, what, options ? options() : std::optional<DialogOptions>());
    };
}

}  // namespace

void addExportSteps(StepRegistry& registry) {
    registry.add("export-single", "Write the x axis and all spectra as one table",
                 pathStep(kCmdExportSingle, "Table file to write"));
    registry.add(
        "export-separate", "Write one two-column file per spectrum into a folder",
        pathStep(kCmdExportSeparate, "Existing folder to write one file per spectrum into"));
    registry.add("export-average", "Write the average spectrum with its count line",
                 pathStep(kCmdExportAverage, "Average file to write"));
    registry.add("export-peaks",
                 "Write the peak heights of every spectrum (picking peaks with "
                 "the last pick-peaks settings when there are none)",
                 pathStep(kCmdExportPeakIntensity, "Peak table file to write"));
    registry.add("export-areas", "Write a percentage of every peak's model area",
                 pathStep(kCmdExportPeakArea, "Peak area file to write",
                          [] { return std::optional(DialogOptions::of<PeakAreaParams>()); }));
    registry.add("export-model", "Write the model curve of every spectrum",
                 pathStep(kCmdExportModel, "Model table file to write"));
    registry.add("save", "Save the set as a project file",
                 pathStep(kCmdFileSaveAs, "Project file (.vtn) to write"));
    registry.add("open", "Open a project file into the empty set",
                 pathStep(kCmdFileOpen, "Project file (.vtn) to open"));
}

}  // namespace veltrane::cli
