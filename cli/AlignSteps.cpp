// Alignment steps: align-peaks, align-pafft, align-rafft, align-combined and align --method.
// Each takes its dialog's fields with the dialog's defaults; the range defaults to the whole
// x axis. Peaks are re-picked with --window/--cutoff/--ratio as the document would with its
// settings.

#include <optional>
#include <ostream>

#include "StepGroups.h"
#include "align/AlignRequests.h"
#include "align/AlignStatus.h"

namespace veltrane::cli {

namespace {

enum class Method : int { PeakMatching = 0, Pafft = 1, Rafft = 2, Combined = 3 };

class AlignStep final : public Step {
public:
    // `chosen` empty: the method comes from --method.
    explicit AlignStep(std::optional<Method> chosen) : chosen_(chosen) {}

    void define(StepOptions& app) override {
        const bool any = !chosen_;
        const auto uses = [&](std::initializer_list<Method> methods) {
            if (any) return true;
            for (Method m : methods)
                if (m == *chosen_) return true;
            return false;
        };
        if (any)
            app.add_option("--method", method_,
                           "0 peak matching, 1 PAFFT, 2 RAFFT, 3 combined (correlation + peak matching)")
                ->range(0, 3)
                ->capture_default_str();
        app.add_option("--from", from_, "Start of the x range (default: the first x value)");
        app.add_option("--to", to_, "End of the x range (default: the last x value)");
        app.add_option("--shift", shift_, "Max shift in points")->capture_default_str();
        if (uses({Method::Pafft}))
            app.add_option("--segment", segment_,
                           "Min segment size in points (default: points / 20; 0 means 100)");
        if (uses({Method::Pafft, Method::Rafft, Method::Combined})) {
            app.add_option("--scale", scale_, "Scale: correlate n-th roots (sqrt = 2, cube root = 3)")
                ->capture_default_str();
            app.add_option("--reference", reference_, "Reference spectrum number (0 to use average)")
                ->capture_default_str();
        }
        if (uses({Method::Rafft, Method::Combined}))
            app.add_option("--lookahead", lookAhead_, "Look-ahead")->capture_default_str();
        app.add_option("--window", pick_.window, "Peak-picking window for the re-pick")->capture_default_str();
        app.add_option("--cutoff", pick_.cutoff, "Peak-picking cutoff for the re-pick")->capture_default_str();
        app.add_option("--ratio", pick_.heightRatio, "Peak-picking height ratio for the re-pick")
            ->capture_default_str();
    }

    void run(CliSession& session) override {
        SpectrumSet& set = session.set;
        if (set.spectra.empty() || set.xAxis.empty()) throw StepFailed("No spectra to align");
        const Method method = chosen_ ? *chosen_ : static_cast<Method>(method_);
        if (!chosen_ && !set.hasAverage()) throw StepFailed(kNoAverageMessage);
        const double from = from_.value_or(set.xAxis.front());
        const double to = to_.value_or(set.xAxis.back());
        AlignOutcome outcome;
        switch (method) {
        case Method::PeakMatching:
            outcome = runPeakMatching(set, {from, to, shift_}, pick_);
            break;
        case Method::Pafft:
            outcome = runPafft(set, {from, to, segment_.value_or(defaultMinSegmentSize(set)), shift_,
                                     scale_, reference_},
                               pick_);
            break;
        case Method::Rafft:
            outcome = runRafft(set, {from, to, scale_, shift_, lookAhead_, reference_}, pick_);
            break;
        case Method::Combined: {
            // Without a document the spectra's own peaks say whether peaks were picked.
            const bool picked = !set.spectra.front().peaks.empty();
            outcome = runCombined(set, {from, to, scale_, shift_, lookAhead_, reference_}, pick_, picked);
            break;
        }
        }
        if (!outcome.message.empty()) throw StepFailed(outcome.message);
    }

private:
    std::optional<Method> chosen_;
    int method_ = static_cast<int>(Method::Combined);
    std::optional<double> from_;
    std::optional<double> to_;
    int shift_ = 20;
    std::optional<int> segment_;
    float scale_ = 1.0f;
    int reference_ = 0;
    int lookAhead_ = 1;
    PickOptions pick_;
};

}  // namespace

void addAlignSteps(StepRegistry& registry) {
    registry.add("align-peaks", "Align by peak matching to the average's peaks",
                 [] { return std::make_unique<AlignStep>(Method::PeakMatching); });
    registry.add("align-pafft", "Align segments cut at minima by FFT cross-correlation (PAFFT)",
                 [] { return std::make_unique<AlignStep>(Method::Pafft); });
    registry.add("align-rafft", "Align by recursive FFT cross-correlation (RAFFT)",
                 [] { return std::make_unique<AlignStep>(Method::Rafft); });
    registry.add("align-combined", "RAFFT, then peak matching on low-threshold peaks",
                 [] { return std::make_unique<AlignStep>(Method::Combined); });
    registry.add("align", "Align with the method chosen by --method (default: combined)",
                 [] { return std::make_unique<AlignStep>(std::nullopt); });
}

}  // namespace veltrane::cli
