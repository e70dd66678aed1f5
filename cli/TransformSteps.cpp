// Steps that edit the set: remove-spectrum, bin, crop, combine, subtract and set-properties,
// with the checks and messages of the matching desktop commands.

#include <iostream>
#include <optional>
#include <string>

#include "StepGroups.h"
#include "TerminalProgressBar.h"
#include "data/SpectrumList.h"
#include "peaks/PeakDetection.h"
#include "preprocess/Binning.h"
#include "preprocess/CropCombine.h"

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

std::vector<int> numbersOrFail(const SpectrumSet& set, const std::string& list) {
    auto numbers = parseSpectrumList(list, static_cast<int>(set.spectra.size()));
    if (!numbers) throw StepFailed(std::string(kSpectrumMissingMessage));
    return *numbers;
}

class RemoveSpectrumStep final : public Step {
public:
    void define(StepOptions& app) override {
        app.add_option("list", list_,
                       "Spectrum numbers, e.g. 1,3,5-12; each number as it was before the step")
            ->required();
    }
    void run(CliSession& session) override {
        SpectrumSet& set = session.set;
        if (set.empty()) return;
        for (int position : removalOrder(numbersOrFail(set, list_))) set.removeSpectrum(position);
    }

private:
    std::string list_;
};

class BinStep final : public Step {
public:
    void define(StepOptions& app) override {
        app.add_option("--width", width_, "Bin size in x units (m/z, retention time, ...)")
            ->capture_default_str();
    }
    void run(CliSession& session) override {
        SpectrumSet& set = session.set;
        if (set.empty()) return;
        switch (checkBinWidth(set, width_)) {
            case BinWidthCheck::TooSmall:
                throw StepFailed(std::string(kBinTooSmallMessage));
            case BinWidthCheck::TooLarge:
                throw StepFailed(std::string(kBinTooLargeMessage));
            case BinWidthCheck::Ok:
                break;
        }
        WithProgress progress(set);
        const auto xs = peakPositions(set);
        binSpectra(set, width_);
        reseatPeaks(set, xs);
    }

private:
    double width_ = 20.0;
};

class CropStep final : public Step {
public:
    void define(StepOptions& app) override {
        app.add_option("--lower", lower_, "Lower x limit (default: the first x)");
        app.add_option("--upper", upper_, "Upper x limit, not kept itself (default: the last x)");
    }
    void run(CliSession& session) override {
        SpectrumSet& set = session.set;
        if (set.empty()) return;
        WithProgress progress(set);
        // The desktop leaves a range outside the axis without a word; a script is told.
        if (!cropToXRange(set, lower_.value_or(set.xAxis.front()),
                          upper_.value_or(set.xAxis.back())))
            throw StepFailed("Range specified exceeds limits of dataset");
    }

private:
    std::optional<double> lower_, upper_;
};

class CombineStep final : public Step {
public:
    void define(StepOptions& app) override {
        app.add_option("list", list_,
                       "Spectrum numbers to average, e.g. 1,3,5-12 (repeats count again)")
            ->required();
    }
    void run(CliSession& session) override {
        SpectrumSet& set = session.set;
        if (set.empty()) return;
        combineSpectra(set, numbersOrFail(set, list_));
    }

private:
    std::string list_;
};

class SubtractStep final : public Step {
public:
    void define(StepOptions& app) override {
        app.add_option("a", a_, "Spectrum number to subtract from, or -1 for the average")
            ->required();
        app.add_option("b", b_, "Spectrum number to subtract")->required();
    }
    void run(CliSession& session) override {
        SpectrumSet& set = session.set;
        if (set.empty()) return;
        if (!subtractSpectra(set, a_, b_)) throw StepFailed(std::string(kSpectrumMissingMessage));
    }

private:
    int a_ = 1, b_ = 2;
};

class SetPropertiesStep final : public Step {
public:
    void define(StepOptions& app) override {
        app.add_option("number", number_, "Spectrum number")->required();
        app.add_option("--name", name_, "New name (an empty name keeps the old one)");
        app.add_option("--class", class_, "Sample class number");
        app.add_option("--description", description_, "Free text");
        app.add_option("--position", position_, "New spectrum number: moves the spectrum");
        app.add_option("--line-type", lineType_, "0 smooth line, 1 dots")->range(0, 1);
    }
    void run(CliSession& session) override {
        SpectrumSet& set = session.set;
        if (set.empty()) return;
        if (number_ < 1 || number_ > static_cast<int>(set.spectra.size()))
            throw StepFailed(std::string(kSpectrumMissingMessage));
        Spectrum& s = set.spectra[static_cast<std::size_t>(number_ - 1)];
        if (name_ && !name_->empty()) s.name = *name_;
        if (class_) s.classLabel = *class_;
        if (description_) s.description = *description_;
        if (lineType_) s.lineType = *lineType_;
        if (position_ && *position_ != number_ && !set.moveSpectrum(number_ - 1, *position_ - 1))
            throw StepFailed("New position does not exist");
    }

private:
    int number_ = 0;
    std::optional<std::string> name_, description_;
    std::optional<int> class_, position_, lineType_;
};

template <typename T>
void addStep(StepRegistry& registry, const char* name, const char* help) {
    registry.add(name, help, [] { return std::make_unique<T>(); });
}

}  // namespace

void addTransformSteps(StepRegistry& registry) {
    addStep<RemoveSpectrumStep>(registry, "remove-spectrum", "Remove spectra by number (1,3,5-12)");
    addStep<BinStep>(registry, "bin", "Merge neighbouring points into bins of an x width");
    addStep<CropStep>(registry, "crop", "Keep only an x range of every spectrum");
    addStep<CombineStep>(registry, "combine", "Add the mean of listed spectra as spectrum 1");
    addStep<SubtractStep>(registry, "subtract", "Add spectrum A - spectrum B as spectrum 1");
    addStep<SetPropertiesStep>(registry, "set-properties",
                               "Rename, classify, describe or move a spectrum");
}

}  // namespace veltrane::cli
