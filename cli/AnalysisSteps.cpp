// The comparison steps compare and compare-all, each running its desktop command and printing
// or writing the comparison's own output. The measures of the comparison dialog are chosen
// with one list option.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "CliUserInterface.h"
#include "CommandSteps.h"
#include "StepGroups.h"
#include "document/dialogs/CompareParams.h"

namespace veltrane::cli {

namespace {

// The measure boxes of the comparison dialog, named after the stems of their matrix files.
const std::vector<std::pair<std::string, std::string>> kMeasures = {{"eu", "euclidean"},
                                                                    {"si", "similarity"},
                                                                    {"cc", "correlation"},
                                                                    {"sca", "contrast-angle"},
                                                                    {"scaw", "windowed-angle"}};

// Runs either comparison command by answering its dialog in advance. pair_ separates the two
// forms: compare takes the two spectra as options, while compare-all leaves them out and offers
// --dir instead.
class CompareStep final : public Step {
public:
    CompareStep(int command, bool pair) : command_(command), pair_(pair) {}

    void define(StepOptions& app) override {
        // pair_ decides which list holds first and second: the first list for compare, the second
        // for compare-all. The five measure fields are in the second list either way, because
        // --measures sets them in run().
        options_ = DialogOptions::of<CompareParams>(
            pair_ ? std::vector<std::string>{"first", "second"} : std::vector<std::string>{},
            pair_ ? std::vector<std::string>{"euclidean", "similarity", "correlation",
                                             "contrast-angle", "windowed-angle"}
                  : std::vector<std::string>{"first", "second", "euclidean", "similarity",
                                             "correlation", "contrast-angle", "windowed-angle"});
        options_.define(app);
        // The accepted values come from kMeasures, the table run() walks as well, so an accepted
        // stem has a dialog field to set.
        std::vector<std::string> stems;
        for (const auto& m : kMeasures) stems.push_back(m.first);
        app.add_option("--measures", measures_,
                       "Measures to compute, comma-separated: eu (Euclidean distance), "
                       "si (similarity index), cc (correlation coefficient), "
                       "sca (spectral contrast angle), scaw (SCA with window); default: all")
            ->delimiter(',')
            ->oneOf(stems);
        if (!pair_)
            app.add_option("--dir", dir_,
                           "Folder for the comp_*.csv files (default: the current folder)")
                ->existingDirectory();
    }
    void run(CliSession& session) override {
        // The answer gets its own copy of the measures but only a pointer to options_, so it may
        // be called only while this step exists. It has to be in place before runCommand() starts
        // the command that asks for it.
        const std::vector<std::string> measures = measures_;
        const DialogOptions* options = &options_;
        session.ui.answerDialog(CompareParams::kId, [options, measures](ParamDialog& d) {
            // Without --measures the boxes stay as the dialog has them. With "eu,cc", euclidean
            // and correlation are set to "1" and the other three to "0", so a list replaces the
            // selection instead of adding to it.
            if (!measures.empty()) {
                for (const auto& [stem, field] : kMeasures) {
                    const bool on =
                        std::find(measures.begin(), measures.end(), stem) != measures.end();
                    d.setFieldText(field, on ? "1" : "0");
                }
            }
            return options->apply(d);
        });
        // Assigned in both forms: compare has no --dir, so its empty dir_ clears a folder left in
        // the settings by an earlier step.
        session.doc.settings.comparisonFolder = dir_;
        session.runCommand(command_);
    }

private:
    int command_;
    bool pair_;
    // Only a starting value; define() replaces it once pair_ can select the fields.
    DialogOptions options_ = DialogOptions::of<CompareParams>();
    std::vector<std::string> measures_;
    std::string dir_;
};

// Captures both arguments by value and builds a new step on each call, so options parsed for one
// use of a step don't carry over to the next.
std::function<std::unique_ptr<Step>()> compareStep(int command, bool pair) {
    return [=] { return std::make_unique<CompareStep>(command, pair); };
}

}  // namespace

void addAnalysisSteps(StepRegistry& registry) {
    registry.add("compare", "Print the comparison measures of spectra FIRST and SECOND",
                 compareStep(kCmdCompareSpectra, true));
    registry.add("compare-all", "Write one comp_*.csv matrix per measure for all pairs",
                 compareStep(kCmdCompareAll, false));
}

}  // namespace veltrane::cli
