// Steps that write tables and project files, and the one that opens a project.

#include <string>
#include <vector>

#include "StepGroups.h"
#include "io/Export.h"
#include "io/ProjectFile.h"

namespace veltrane::cli {

namespace {

bool hasModels(const SpectrumSet& set) {
    return !set.empty() && !set.spectra.front().peaks.empty() && set.spectra.front().peaks.front().modelled;
}

void requireWritten(int result) {
    if (result == kExportWriteFailed) throw StepFailed(kErrorWritingToFile);
}

// A step whose only argument is the file or folder to write or read.
class PathStep : public Step {
public:
    explicit PathStep(std::string what) : what_(std::move(what)) {}
    void define(StepOptions& app) override { app.add_option("path", path_, what_)->required(); }

protected:
    std::string path_;

private:
    std::string what_;
};

class ExportSingleStep final : public PathStep {
public:
    ExportSingleStep() : PathStep("Table file to write") {}
    void run(CliSession& session) override {
        requireWritten(exportSingleFile(session.set, path_, false));
    }
};

class ExportSeparateStep final : public PathStep {
public:
    ExportSeparateStep() : PathStep("Existing folder to write one file per spectrum into") {}
    void run(CliSession& session) override {
        std::vector<std::string> renamed;
        requireWritten(exportSeparateFiles(session.set, path_, &renamed));
        if (!renamed.empty()) session.err << separateFilesRenamedNotice(renamed) << '\n';
    }
};

class ExportAverageStep final : public PathStep {
public:
    ExportAverageStep() : PathStep("Average file to write") {}
    void run(CliSession& session) override {
        if (session.set.empty()) return;
        if (!session.set.hasAverage()) throw StepFailed("No average spectrum to export");
        if (exportAverage(session.set, path_) != kExportWritten)
            throw StepFailed("Average spectrum exporting failed");
    }
};

class ExportPeaksStep final : public PathStep {
public:
    ExportPeaksStep() : PathStep("Peak table file to write") {}
    void define(StepOptions& app) override {
        PathStep::define(app);
        app.add_option("--cutoff", cutoff_, "Peak-picking cutoff, used when peaks must be picked")
            ->capture_default_str();
        app.add_option("--window", window_, "Peak-picking window, used when peaks must be picked")
            ->capture_default_str();
        app.add_option("--ratio", ratio_, "Peak-picking height ratio, used when peaks must be picked")
            ->capture_default_str();
    }
    void run(CliSession& session) override {
        requireWritten(exportPeakIntensities(session.set, path_, cutoff_, window_, ratio_));
    }

private:
    double cutoff_ = kDefaultPickCutoff;
    int window_ = kDefaultPickWindow;
    double ratio_ = kDefaultPickHeightRatio;
};

class ExportAreasStep final : public PathStep {
public:
    ExportAreasStep() : PathStep("Peak area file to write") {}
    void define(StepOptions& app) override {
        PathStep::define(app);
        app.add_option("--percent", percent_, "% of model area")->capture_default_str();
    }
    void run(CliSession& session) override {
        if (session.set.empty()) return;
        if (!hasModels(session.set)) throw StepFailed("No peak models: run model-peaks first");
        if (percent_ < 0.0f || percent_ > 100.0f)
            throw StepFailed("Percentage cannot be less than 0 or greater than 100");
        requireWritten(exportPeakAreas(session.set, path_, percent_));
    }

private:
    float percent_ = 68.0f;
};

class ExportModelStep final : public PathStep {
public:
    ExportModelStep() : PathStep("Model table file to write") {}
    void run(CliSession& session) override {
        if (session.set.empty()) return;
        if (!hasModels(session.set)) throw StepFailed("No peak models: run model-peaks first");
        requireWritten(exportModel(session.set, path_));
    }
};

class SaveStep final : public PathStep {
public:
    SaveStep() : PathStep("Project file (.vtn) to write") {}
    void run(CliSession& session) override {
        if (session.set.empty()) return;
        if (!saveProject(session.set, path_)) throw StepFailed(kErrorWritingToFile);
    }
};

class OpenStep final : public PathStep {
public:
    OpenStep() : PathStep("Project file (.vtn) to open") {}
    void run(CliSession& session) override {
        if (!session.set.empty()) throw StepFailed("File already opened. Create new document first.");
        if (!openProject(session.set, path_)) throw StepFailed(kErrorReadingFile);
    }
};

template <typename T>
void addStep(StepRegistry& registry, const char* name, const char* help) {
    registry.add(name, help, [] { return std::make_unique<T>(); });
}

}  // namespace

void addExportSteps(StepRegistry& registry) {
    addStep<ExportSingleStep>(registry, "export-single", "Write the x axis and all spectra as one table");
    addStep<ExportSeparateStep>(registry, "export-separate", "Write one two-column file per spectrum into a folder");
    addStep<ExportAverageStep>(registry, "export-average", "Write the average spectrum with its count line");
    addStep<ExportPeaksStep>(registry, "export-peaks", "Write the peak heights of every spectrum");
    addStep<ExportAreasStep>(registry, "export-areas", "Write a percentage of every peak's model area");
    addStep<ExportModelStep>(registry, "export-model", "Write the model curve of every spectrum");
    addStep<SaveStep>(registry, "save", "Save the set as a project file");
    addStep<OpenStep>(registry, "open", "Open a project file into the empty set");
}

}  // namespace veltrane::cli
