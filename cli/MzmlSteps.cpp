// export-mzml: the desktop's File > Export > mzML... with its file and its question answered
// from the options.

#include <string>

#include "StepGroups.h"

namespace veltrane::cli {

namespace {

class ExportMzmlStep final : public Step {
public:
    void define(StepOptions& app) override {
        app.add_option("path", path_, "mzML file to write")->required();
        app.add_option("--intensity-bits", bits_, "Width of the stored intensities")
            ->oneOf({"32", "64"})
            ->capture_default_str();
    }
    void run(CliSession& session) override {
        if (session.set.empty()) return;
        session.ui.answerPath(path_);
        session.ui.answerQuestion(bits_ == "64" ? Answer::Yes : Answer::No);
        session.runCommand(kCmdExportMzml);
    }

private:
    std::string path_;
    std::string bits_ = "32";
};

}  // namespace

void addMzmlSteps(StepRegistry& registry) {
    registry.add("export-mzml", "Write all spectra as one indexed mzML file (zlib, 64-bit m/z)",
                 [] { return std::make_unique<ExportMzmlStep>(); });
}

}  // namespace veltrane::cli
