// Steps of smoothing, denoising, peaks and baselines: smooth, denoise, pick-peaks,
// remove-peaks, add-peak, remove-peaks-range, baseline and subtract-baseline, with the checks
// and messages of the matching desktop commands.

#include <iostream>
#include <limits>
#include <string>
#include <utility>

#include "StepGroups.h"
#include "TerminalProgressBar.h"
#include "peaks/PeakDetection.h"
#include "preprocess/Baseline.h"
#include "preprocess/Smoothing.h"
#include "preprocess/WaveletDenoise.h"

namespace veltrane::cli {

namespace {

// Shows long operations on the terminal for the life of a step.
class WithProgress {
public:
    explicit WithProgress(SpectrumSet& set)
        : bar_(std::cerr, TerminalProgressBar::stderrIsTerminal()), install_(set, bar_) {}

private:
    TerminalProgressBar bar_;
    ProgressBarInstall install_;
};

class SmoothStep final : public Step {
public:
    void define(StepOptions& app) override {
        app.add_option("--width", width_, "Filter width: 2-5 the 7-point, 6-10 the 17-point, "
                                          "11-100 the 25-point Savitzky-Golay filter")
            ->range(2, 100)
            ->capture_default_str();
    }
    void run(CliSession& session) override {
        SpectrumSet& set = session.set;
        if (set.empty()) return;
        WithProgress progress(set);
        const auto xs = peakPositions(set);
        smoothSpectra(set, width_);
        reseatPeaks(set, xs);
    }

private:
    int width_ = 8;
};

class DenoiseStep final : public Step {
public:
    void define(StepOptions& app) override {
        app.add_option("--threshold", threshold_, "Threshold, 0-1 (1 is most sensitive)")
            ->range(0.0, 1.0)
            ->capture_default_str();
    }
    void run(CliSession& session) override {
        SpectrumSet& set = session.set;
        if (set.empty()) return;
        WithProgress progress(set);
        const auto xs = peakPositions(set);
        denoiseSpectra(set, 1.0 - threshold_);
        reseatPeaks(set, xs);
    }

private:
    double threshold_ = 0.5;
};

class PickPeaksStep final : public Step {
public:
    void define(StepOptions& app) override {
        app.add_option("--window", window_, "Window in points")
            ->range(0, std::numeric_limits<int>::max())
            ->capture_default_str();
        app.add_option("--cutoff", cutoff_, "Baseline cutoff, 0-100")
            ->range(0.0, 100.0)
            ->capture_default_str();
        app.add_option("--ratio", ratio_, "Height ratio, 1-100")
            ->range(1.0, 100.0)
            ->capture_default_str();
    }
    void run(CliSession& session) override {
        SpectrumSet& set = session.set;
        if (set.empty()) return;
        if (static_cast<std::size_t>(window_) > set.xAxis.size())
            throw StepFailed("Window too large");
        WithProgress progress(set);
        pickPeaks(set, window_, true, cutoff_, ratio_);
    }

private:
    int window_ = 21;
    double cutoff_ = 0.5;
    double ratio_ = 1.5;
};

class RemovePeaksStep final : public Step {
public:
    void define(StepOptions&) override {}
    void run(CliSession& session) override {
        if (session.set.empty()) return;
        removePeaks(session.set, true);
    }
};

class AddPeakStep final : public Step {
public:
    void define(StepOptions& app) override {
        app.add_option("--x", x_, "x position of the new peak")->required();
    }
    void run(CliSession& session) override { addPeakAtX(session.set, true, x_); }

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
    }

private:
    double from_ = 0.0;
    double to_ = 0.0;
};

class BaselineStep final : public Step {
public:
    void define(StepOptions& app) override {
        app.add_option("--window", window_, "Window size, per cent of the spectrum range")
            ->capture_default_str();
    }
    void run(CliSession& session) override {
        SpectrumSet& set = session.set;
        if (set.empty()) return;
        WithProgress progress(set);
        calculateBaselines(set, window_);
    }

private:
    int window_ = 20;
};

class SubtractBaselineStep final : public Step {
public:
    void define(StepOptions&) override {}
    void run(CliSession& session) override {
        SpectrumSet& set = session.set;
        if (set.empty()) return;
        // Without the desktop's flag, baselines count as shown when the first spectrum has one.
        if (set.spectra.front().baseline.empty())
            throw StepFailed("Baseline not yet calculated.\nTo view baseline go to View->Baseline");
        if (!set.spectra.front().peaks.empty()) lowerPeaksByBaseline(set);
        subtractBaselines(set);
    }
};

template <typename T>
std::function<std::unique_ptr<Step>()> make() {
    return [] { return std::make_unique<T>(); };
}

}  // namespace

void addPeakSteps(StepRegistry& r) {
    r.add("smooth", "Savitzky-Golay smoothing of every spectrum and the average", make<SmoothStep>());
    r.add("denoise", "Wavelet denoising of every spectrum and the average", make<DenoiseStep>());
    r.add("pick-peaks", "Pick peaks on the average and carry them to every spectrum",
          make<PickPeaksStep>());
    r.add("remove-peaks", "Remove all peaks, hand-placed ones included", make<RemovePeaksStep>());
    r.add("add-peak", "Add a peak near x to every spectrum and the average", make<AddPeakStep>());
    r.add("remove-peaks-range", "Remove the peaks from x = --from up to --to",
          make<RemovePeaksRangeStep>());
    r.add("baseline", "Compute the baselines of every spectrum and the average",
          make<BaselineStep>());
    r.add("subtract-baseline", "Subtract the computed baselines", make<SubtractBaselineStep>());
}

}  // namespace veltrane::cli
