// The peak modelling step: runs Model peaks... with its questions answered by options. A
// question no option answers fails the step with the question's text.

#include "DialogOptions.h"
#include "StepGroups.h"
#include "document/dialogs/PeakModelParams.h"

namespace veltrane::cli {

namespace {

class ModelPeaksStep final : public Step {
public:
    void define(StepOptions& app) override {
        dialog_.define(app);
        app.add_flag("--auto-baseline", autoBaseline_,
                     "Compute baselines (window 10) when the first spectrum has none");
        app.add_flag("--auto-peaks", autoPeaks_,
                     "Pick peaks with the current picking settings when the first spectrum has "
                     "none");
    }

    void run(CliSession& session) override {
        const SpectrumSet& set = session.set;
        // The questions come in a fixed order and only when their condition holds, so the
        // answers are queued for exactly the questions that will be asked; a question left
        // without an answer ends the command there.
        if (!set.empty() && set.hasAverage()) {
            const Spectrum& first = set.spectra.front();
            const bool asksBaseline = first.baseline.empty();
            if (!asksBaseline || autoBaseline_) {
                if (asksBaseline) session.ui.answerQuestion(Answer::Yes);
                if (first.peaks.empty() && autoPeaks_) session.ui.answerQuestion(Answer::Yes);
            }
        }
        dialog_.answer(session.ui);
        session.runCommand(kCmdModelPeaks);
    }

private:
    DialogOptions dialog_ = DialogOptions::of<PeakModelParams>();
    bool autoBaseline_ = false;
    bool autoPeaks_ = false;
};

}  // namespace

void addModelSteps(StepRegistry& registry) {
    registry.add("model-peaks", "Fit peak models to every spectrum (areas for export-areas)",
                 [] { return std::make_unique<ModelPeaksStep>(); });
}

}  // namespace veltrane::cli
