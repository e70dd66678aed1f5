// Steps of smoothing, denoising, peaks and baselines. Each runs its desktop command; the
// mouse tools' add-peak and remove-peaks-range act on the set directly until the view's tools
// become commands of their own.

#include <string>
#include <utility>

#include "CommandSteps.h"
#include "StepGroups.h"
#include "document/dialogs/denoiseDlg.h"
#include "document/dialogs/peakDlg.h"
#include "document/dialogs/smoothDlg.h"
#include "document/dialogs/subDlg.h"
#include "peaks/PeakDetection.h"

namespace veltrane::cli {

namespace {

// View > Baseline is a switch: shown baselines are hidden first, so the step always ends with
// baselines of the window asked for, as a user would get them by switching twice.
class BaselineStep final : public Step {
public:
    void define(StepOptions& app) override { options_.define(app); }
    void run(CliSession& session) override {
        if (session.doc.settings.showBaseline) session.runCommand(kCmdViewBaseline);
        options_.answer(session.ui);
        session.runCommand(kCmdViewBaseline);
    }

private:
    DialogOptions options_ = DialogOptions::of<subDlg>();
};

class AddPeakStep final : public Step {
public:
    void define(StepOptions& app) override {
        app.add_option("--x", x_, "x position of the new peak")->required();
    }
    void run(CliSession& session) override {
        addPeakAtX(session.set, true, x_);
        session.doc.setModified(true);
    }

private:
    double x_ = 0.0;
};

class RemovePeaksRangeStep final : public Step {
public:
    void define(StepOptions& app) override {
        app.add_option("--from", from_, "Lowest x of the range (included)")->required();
        app.add_option("--to", to_, "Highest x of the range (excluded)")->required();
    }
    void run(CliSession& session) override {
        // A range typed backwards means the same span, as a drag to the left does.
        if (from_ > to_) std::swap(from_, to_);
        removePeaksInRange(session.set, from_, to_);
        session.doc.setModified(true);
    }

private:
    double from_ = 0.0;
    double to_ = 0.0;
};

}  // namespace

void addPeakSteps(StepRegistry& r) {
    r.add("smooth", "Savitzky-Golay smoothing of every spectrum and the average",
          dialogStep<smoothDlg>(kCmdSmooth));
    r.add("denoise", "Wavelet denoising of every spectrum and the average",
          dialogStep<denoiseDlg>(kCmdDenoise));
    r.add("pick-peaks", "Pick peaks on the average and carry them to every spectrum",
          dialogStep<peakDlg>(kCmdPickPeaks));
    r.add("remove-peaks", "Remove all peaks, hand-placed ones included",
          commandStep(kCmdRemovePeaks));
    r.add("add-peak", "Add a peak near x to every spectrum and the average", stepOf<AddPeakStep>());
    r.add("remove-peaks-range", "Remove the peaks from x = --from up to --to",
          stepOf<RemovePeaksRangeStep>());
    r.add("baseline", "Compute the baselines of every spectrum and the average",
          stepOf<BaselineStep>());
    r.add("subtract-baseline", "Subtract the computed baselines",
          commandStep(kCmdSubtractBaseline));
}

}  // namespace veltrane::cli
