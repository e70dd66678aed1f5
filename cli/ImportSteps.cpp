// import-file, import-folder and import-average: the desktop's import commands with the file
// or folder given on the line. A file on another x axis is reconciled as --reconcile says (the
// choices of the "Warning" dialog; by default what its defaults do: interpolate).

#include <string>

#include "CommandSteps.h"
#include "StepGroups.h"
#include "document/dialogs/AxisReconcileParams.h"

namespace veltrane::cli {

namespace {

// What the readers take; messages about unrecognised files point here.
constexpr const char* kFormats =
    "File formats:\n"
    "  Spectrum table (import-file): plain text, cells separated by commas, tabs or spaces.\n"
    "    Optional header lines first; the last header line names the spectra. Then one row\n"
    "    per point: the x value (m/z), then one intensity per spectrum. Every cell of a data\n"
    "    row must be a number; x rises from row to row.\n"
    "  Other formats (import-file, import-folder): mzML, imzML, mzXML, Bruker flex (fid),\n"
    "    Ciphergen XML, mMass documents, and any of them compressed or in an archive.\n"
    "  Folder (import-folder): every spectrum file of the folder and its subfolders; a .csv\n"
    "    or .txt file holds one spectrum as two columns, x and intensity.\n"
    "  Average (import-average): two columns on the set's x axis, optionally headed\n"
    "    Avg,<count>.";

class ImportStep final : public Step {
public:
    ImportStep(int command, const char* what, const char* help, bool reconciles)
        : command_(command), what_(what), help_(help), reconciles_(reconciles) {}

    void define(StepOptions& app) override {
        app.add_option(what_, path_, help_)->required();
        if (reconciles_) reconcile_.define(app);
        app.footer(kFormats);
    }
    void run(CliSession& session) override {
        session.ui.answerPath(path_);
        if (reconciles_) reconcile_.answer(session.ui);
        session.runCommand(command_);
    }

private:
    int command_;
    std::string what_;
    std::string help_;
    bool reconciles_;
    std::string path_;
    DialogOptions reconcile_ = DialogOptions::of<AxisReconcileParams>();
};

StepMaker importStep(int command, const char* what, const char* help, bool reconciles) {
    return [=] { return std::make_unique<ImportStep>(command, what, help, reconciles); };
}

}  // namespace

void addImportSteps(StepRegistry& registry) {
    registry.add("import-file",
                 "Read a spectrum file: a table (x column, one column per spectrum) or any "
                 "supported format",
                 importStep(kCmdImportFile, "path",
                            "Spectrum file to read: a table, mzML, imzML, mzXML, Bruker fid, "
                            "Ciphergen XML, mMass, or any of them compressed",
                            true));
    registry.add("import-folder", "Read every spectrum file of a folder tree",
                 importStep(kCmdImportFolder, "dir",
                            "Folder whose spectrum files are read (two-column .csv and .txt "
                            "tables, Bruker fid, mzML, ...), subfolders first",
                            true));
    registry.add("import-average", "Read the average (reference) spectrum",
                 importStep(kCmdImportAverage, "path",
                            "Two-column average spectrum, optionally headed Avg,<count>", false));
}

}  // namespace veltrane::cli
