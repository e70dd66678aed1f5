// Steps of the literature's baselines and peak detection: baseline-snip, baseline-tophat,
// baseline-median and detect-peaks. Each answers its command's dialog and runs the command;
// a missing option keeps the dialog's value.

#include <optional>
#include <string>

#include "StepGroups.h"
#include "document/dialogs/MethodDialogs.h"

namespace veltrane::cli {

namespace {

class SnipStep final : public Step {
public:
    void define(StepOptions& app) override {
        app.add_option("--iterations", iterations_,
                       "Clipping iterations, the widest window in points (default 100)");
        app.add_flag("--increasing", increasing_, "Let the clipping window grow from 1 point");
    }
    void run(CliSession& session) override {
        session.ui.answerDialog<SnipBaselineDlg>([this](SnipBaselineDlg& d) {
            if (iterations_) d.iterations = *iterations_;
            d.increasing = increasing_;
        });
        session.runCommand(kCmdBaselineSnip);
    }

private:
    std::optional<int> iterations_;
    bool increasing_ = false;
};

template <class Dlg, int Command>
class HalfWindowStep final : public Step {
public:
    void define(StepOptions& app) override {
        app.add_option("--half-window", halfWindow_,
                       "Points on each side of the window (default 100)");
    }
    void run(CliSession& session) override {
        session.ui.answerDialog<Dlg>([this](Dlg& d) {
            if (halfWindow_) d.halfWindow = *halfWindow_;
        });
        session.runCommand(Command);
    }

private:
    std::optional<int> halfWindow_;
};

class DetectPeaksStep final : public Step {
public:
    void define(StepOptions& app) override {
        app.add_option("--half-window", halfWindow_,
                       "Points on each side a maximum must dominate (default 20)");
        app.add_option("--snr", snr_, "Signal to noise a peak must exceed (default 3)");
        app.add_option("--noise", noise_, "Noise estimate: mad (whole average) or running-mad")
            ->oneOf({"mad", "running-mad"});
        app.add_option("--noise-window", noiseWindow_,
                       "Half window of the running MAD in points (default 100)");
    }
    void run(CliSession& session) override {
        session.ui.answerDialog<SnrPeakDlg>([this](SnrPeakDlg& d) {
            if (halfWindow_) d.halfWindow = *halfWindow_;
            if (snr_) d.snr = *snr_;
            if (noise_) d.noiseMethod = *noise_ == "running-mad" ? 1 : 0;
            if (noiseWindow_) d.noiseHalfWindow = *noiseWindow_;
        });
        session.runCommand(kCmdDetectPeaksSnr);
    }

private:
    std::optional<int> halfWindow_;
    std::optional<double> snr_;
    std::optional<std::string> noise_;
    std::optional<int> noiseWindow_;
};

template <typename T>
std::function<std::unique_ptr<Step>()> make() {
    return [] { return std::make_unique<T>(); };
}

}  // namespace

void addMethodSteps(StepRegistry& r) {
    r.add("baseline-snip", "SNIP baselines of every spectrum and the average", make<SnipStep>());
    r.add("baseline-tophat", "TopHat (morphological opening) baselines",
          make<HalfWindowStep<TopHatBaselineDlg, kCmdBaselineTopHat>>());
    r.add("baseline-median", "Running-median baselines",
          make<HalfWindowStep<MedianBaselineDlg, kCmdBaselineMedian>>());
    r.add("detect-peaks", "Peaks above a signal-to-noise ratio on the average, carried to all",
          make<DetectPeaksStep>());
}

}  // namespace veltrane::cli
