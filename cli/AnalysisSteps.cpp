// Steps that measure the set: compare, compare-all, correlograph and evaluate.

#include <iostream>
#include <string>
#include <vector>

#include "StepGroups.h"
#include "TerminalProgressBar.h"
#include "analysis/Comparison.h"
#include "analysis/Correlograph.h"
#include "analysis/DatasetEvaluation.h"

namespace veltrane::cli {

namespace {

constexpr const char* kWriteError = "Error writing to file";

// --window and --measures, the fields of the comparison dialog. Measures are named after the
// stems of their matrix files.
class CompareOptionsCli {
public:
    void define(StepOptions& app) {
        app.add_option("--window", window_, "Window size of the windowed contrast angle")
            ->capture_default_str();
        app.add_option("--measures", measures_,
                       "Measures to compute, comma-separated: eu (Euclidean distance), "
                       "si (similarity index), cc (correlation coefficient), "
                       "sca (spectral contrast angle), scaw (SCA with window)")
            ->delimiter(',')
            ->oneOf({"eu", "si", "cc", "sca", "scaw"});
    }
    [[nodiscard]] CompareOptions options() const {
        CompareOptions o;
        o.window = window_;
        if (measures_.empty()) return o;
        const auto has = [&](const char* m) {
            for (const auto& s : measures_)
                if (s == m) return true;
            return false;
        };
        o.euclidean = has("eu");
        o.similarity = has("si");
        o.correlation = has("cc");
        o.contrastAngle = has("sca");
        o.windowedAngle = has("scaw");
        return o;
    }

private:
    int window_ = 500;
    std::vector<std::string> measures_;
};

class CompareStep final : public Step {
public:
    void define(StepOptions& app) override {
        app.add_option("a", a_, "First spectrum number")->required();
        app.add_option("b", b_,
                       "Second spectrum number; 0 for the average (correlation coefficient only)")
            ->required();
        options_.define(app);
    }
    void run(CliSession& session) override {
        if (session.set.empty()) return;
        const ComparisonOutcome out = compareSpectra(session.set, a_, b_, options_.options());
        if (!out.error.empty()) throw StepFailed(out.error);
        for (const auto& r : out.results)
            session.out << r.name << '\t' << formatSevenDecimals(r.value) << '\n';
    }

private:
    int a_ = 1, b_ = 2;
    CompareOptionsCli options_;
};

class CompareAllStep final : public Step {
public:
    void define(StepOptions& app) override {
        app.add_option("--dir", dir_,
                       "Folder for the comp_*.csv files (default: the current folder)")
            ->existingDirectory();
        options_.define(app);
    }
    void run(CliSession& session) override {
        SpectrumSet& set = session.set;
        if (set.empty()) return;
        TerminalProgressBar bar(std::cerr, TerminalProgressBar::stderrIsTerminal());
        ProgressBarInstall install(set, bar);
        const BatchOutcome out = writeComparisonMatrices(set, options_.options(), dir_);
        if (out.windowTooSmall) throw StepFailed(std::string(kWindowTooSmallMessage));
        if (!out.failed.empty())
            throw StepFailed(std::string(kWriteError) + ": " + out.failed.front());
    }

private:
    std::string dir_ = ".";
    CompareOptionsCli options_;
};

class CorrelographStep final : public Step {
public:
    void define(StepOptions& app) override {
        app.add_option("--window", window_, "Moving window size in points")->capture_default_str();
    }
    void run(CliSession& session) override {
        SpectrumSet& set = session.set;
        if (set.empty()) return;
        TerminalProgressBar bar(std::cerr, TerminalProgressBar::stderrIsTerminal());
        ProgressBarInstall install(set, bar);
        switch (generateCorrelograph(set, window_)) {
            case CorrelographStatus::NoAverage:
                throw StepFailed(std::string(kNoAverageMessage));
            case CorrelographStatus::WindowTooSmall:
                throw StepFailed(std::string(kWindowTooSmallMessage));
            case CorrelographStatus::Done:
                break;
        }
    }

private:
    int window_ = 40;
};

class EvaluateStep final : public Step {
public:
    void define(StepOptions& app) override {
        app.add_option("path", path_, "Evaluation table to write")->required();
    }
    void run(CliSession& session) override {
        SpectrumSet& set = session.set;
        if (set.empty()) return;
        TerminalProgressBar bar(std::cerr, TerminalProgressBar::stderrIsTerminal());
        ProgressBarInstall install(set, bar);
        switch (evaluateDataset(set, path_)) {
            case EvaluationStatus::TooFewSpectra:
                throw StepFailed(std::string(kTooFewSpectraMessage));
            case EvaluationStatus::WriteFailed:
                throw StepFailed(kWriteError);
            case EvaluationStatus::Done:
                break;
        }
    }

private:
    std::string path_;
};

template <typename T>
void addStep(StepRegistry& registry, const char* name, const char* help) {
    registry.add(name, help, [] { return std::make_unique<T>(); });
}

}  // namespace

void addAnalysisSteps(StepRegistry& registry) {
    addStep<CompareStep>(registry, "compare", "Print the comparison measures of spectra A and B");
    addStep<CompareAllStep>(registry, "compare-all",
                            "Write one comp_*.csv matrix per measure for all pairs");
    addStep<CorrelographStep>(registry, "correlograph",
                              "Add the windowed correlation with the average as spectrum 1");
    addStep<EvaluateStep>(registry, "evaluate",
                          "Write each spectrum's mean correlation with the others");
}

}  // namespace veltrane::cli
