// import-file, import-folder and import-average: the three readers with the messages of the
// desktop's import commands. A file on another x axis is reconciled as --reconcile says (the
// choices of the "Warning" dialog; by default what its defaults do: interpolate).

#include <iostream>
#include <optional>
#include <ostream>

#include "StepGroups.h"
#include "TerminalProgressBar.h"
#include "io/TextImport.h"

namespace veltrane::cli {

namespace {

constexpr const char* kErrorReading = "Error reading file";
constexpr const char* kNotRecognised = "File format not recognised - refer to helpfile for file format";

// Answers the reconciliation dialog from the command line.
class CliRescaleAsker final : public IRescaleAsker {
public:
    std::string choice = "interpolate";
    std::optional<double> from, to;
    double step = 1.0;
    rescaleDlg lastAnswer;

    void define(StepOptions& app) {
        app.add_option("--reconcile", choice, "How to bring a file on another x axis onto the set's")
            ->oneOf({"interpolate", "merge", "grid"})
            ->capture_default_str();
        app.add_option("--grid-from", from, "Grid: start of the range (default: the lower of both axes)");
        app.add_option("--grid-to", to, "Grid: end of the range (default: the higher of both axes)");
        app.add_option("--grid-step", step, "Grid: distance between points, at least 1 (grid points are whole numbers)")
            ->check([](const std::string& text) {
                double v = 0;
                return readNumber(text, v) ? gridError(0, 1, v) : std::string("not a number");
            })
            ->capture_default_str();
    }

    bool ask(rescaleDlg& dialog) override {
        dialog.choice = choice == "grid" ? kRescaleGrid : choice == "merge" ? kRescaleMerge : kRescaleInterpolate;
        if (from) dialog.from = *from;
        if (to) dialog.to = *to;
        dialog.step = step;
        lastAnswer = dialog;
        return true;
    }

    [[nodiscard]] std::string gridMessage() const {
        return "The scale cannot be readjusted: " + lastAnswer.validate();
    }
};

class ImportFileStep final : public Step {
public:
    void define(StepOptions& app) override {
        app.add_option("path", path_, "Spectrum table to read")->required();
        asker_.define(app);
    }
    void run(CliSession& session) override {
        SpectrumSet& set = session.set;
        TerminalProgressBar bar(std::cerr, TerminalProgressBar::stderrIsTerminal());
        ProgressBarInstall install(set, bar);
        const bool firstLoad = set.xAxis.empty();
        const std::size_t before = firstLoad ? 0 : set.spectra.size();
        switch (loadTextFile(set, path_, firstLoad, false, &asker_)) {
        case kImportCannotOpen: throw StepFailed(kErrorReading);
        case kImportNotSpectra: throw StepFailed(kNotRecognised);
        case kImportGridRefused: throw StepFailed(asker_.gridMessage());
        default: break;
        }
        nameImportedSpectra(set, before, path_);
    }

private:
    std::string path_;
    CliRescaleAsker asker_;
};

class ImportFolderStep final : public Step {
public:
    void define(StepOptions& app) override {
        app.add_option("dir", folder_, "Folder whose two-column .csv and .txt files are read, subfolders first")
            ->required();
        asker_.define(app);
    }
    void run(CliSession& session) override {
        TerminalProgressBar bar(std::cerr, TerminalProgressBar::stderrIsTerminal());
        ProgressBarInstall install(session.set, bar);
        switch (loadFolder(session.set, folder_, &asker_)) {
        case kImportCannotOpen: throw StepFailed(kErrorReading);
        case kImportDoesNotFit: throw StepFailed("Folder does not contain spectrum files");
        // The spectra read before the offending file stay in the set, but the folder was not
        // read completely: the run stops rather than going on as if it had been.
        case kImportNotSpectra: throw StepFailed(kNotRecognised);
        case kImportGridRefused: throw StepFailed(asker_.gridMessage());
        default: break;
        }
    }

private:
    std::string folder_;
    CliRescaleAsker asker_;
};

class ImportAverageStep final : public Step {
public:
    void define(StepOptions& app) override {
        app.add_option("path", path_, "Two-column average spectrum, optionally headed Avg,<count>")->required();
    }
    void run(CliSession& session) override {
        SpectrumSet& set = session.set;
        if (set.empty()) throw StepFailed("Please load data spectrum first.");
        if (set.hasAverage()) session.err << "Existing average spectrum may be replaced.\n";
        switch (loadAverage(set, path_)) {
        case kImportCannotOpen: throw StepFailed(kErrorReading);
        case kImportDoesNotFit: throw StepFailed("Range of new spectrum does not match existing spectra");
        default: break;
        }
    }

private:
    std::string path_;
};

}  // namespace

void addImportSteps(StepRegistry& registry) {
    registry.add("import-file", "Read a table of spectra (x column, one column per spectrum)",
                 [] { return std::make_unique<ImportFileStep>(); });
    registry.add("import-folder", "Read every two-column spectrum file of a folder tree",
                 [] { return std::make_unique<ImportFolderStep>(); });
    registry.add("import-average", "Read the average (reference) spectrum",
                 [] { return std::make_unique<ImportAverageStep>(); });
}

}  // namespace veltrane::cli
