// Steps that run document commands: the average spectrum, the intensity transforms and undo.
// Each option answers the field of the command's dialog with the same name; a missing option
// keeps the dialog's default (for tic: the whole x range).

#include <functional>
#include <optional>

#include "StepGroups.h"
#include "document/dialogs/dlgCrop.h"
#include "document/dialogs/scaleDlg.h"

namespace veltrane::cli {

namespace {

// A step that runs one command with no parameters.
class CommandStep final : public Step {
public:
    explicit CommandStep(int command) : command_(command) {}
    void define(StepOptions&) override {}
    void run(CliSession& session) override { session.runCommand(command_); }

private:
    int command_;
};

class TicStep final : public Step {
public:
    void define(StepOptions& app) override {
        app.add_option("--lower", lower_, "Lower x bound of the sums (default: first x)");
        app.add_option("--upper", upper_,
                       "Upper x bound; the point at it is not summed (default: last x)");
    }
    void run(CliSession& session) override {
        session.ui.answerDialog<dlgCrop>([this](dlgCrop& d) {
            if (lower_) d.lower = *lower_;
            if (upper_) d.upper = *upper_;
        });
        session.runCommand(kCmdNormalizeTic);
    }

private:
    std::optional<double> lower_;
    std::optional<double> upper_;
};

class ScaleStep final : public Step {
public:
    void define(StepOptions& app) override {
        app.add_option("--factor", factor_,
                       "Exponent, 1e-11 to 100 ('2' = square, '0.5' = sqrt; default 0.5)");
    }
    void run(CliSession& session) override {
        session.ui.answerDialog<scaleDlg>([this](scaleDlg& d) {
            if (factor_) d.factor = *factor_;
        });
        session.runCommand(kCmdScale);
    }

private:
    std::optional<double> factor_;
};

void addCommand(StepRegistry& r, const char* name, const char* help, int command) {
    r.add(name, help, [command] { return std::make_unique<CommandStep>(command); });
}

}  // namespace

void addDocumentSteps(StepRegistry& r) {
    addCommand(r, "average", "Generate the average spectrum of all spectra", kCmdGenerateAverage);
    addCommand(r, "merge-average", "Merge the spectra into the average, weighted by its count",
               kCmdMergeAverage);
    r.add("tic", "Normalise every spectrum to the mean total ion count over a range",
          [] { return std::make_unique<TicStep>(); });
    addCommand(r, "relative", "Scale every spectrum (and the average) onto 0..1",
               kCmdRelativeIntensities);
    addCommand(r, "rescale-positive", "Shift spectra with negative values up to a minimum of 0",
               kCmdRescalePositive);
    addCommand(r, "remove-negative", "Replace negative intensities by 1e-11", kCmdRemoveNegative);
    r.add("scale", "Raise every positive intensity to a power",
          [] { return std::make_unique<ScaleStep>(); });
    addCommand(r, "undo", "Undo the last process", kCmdUndoProcess);
    addCommand(r, "undo-all", "Return to the state after the last import", kCmdUndoAllProcesses);
}

}  // namespace veltrane::cli
