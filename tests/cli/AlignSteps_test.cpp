/*
 * Runs the alignment commands through the pipeline on a set placed in the session beforehand, so
 * no import step is needed. The two spectra hold the same three peaks, shifted by known amounts
 * against their average, and a good alignment puts each peak back on its known point. Refused
 * commands must name their reason and leave the intensities as they were.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "Pipeline.h"
#include "align/AlignStatus.h"
#include "support/SetBuilder.h"

namespace veltrane::cli {
namespace {

// Three bell-shaped peaks of height 40 on a floor of 0.5. A positive offset moves them to higher
// indices: with 4 the peaks stand at 64, 154 and 234.
std::vector<double> signal(int n, double offset) {
    std::vector<double> v(static_cast<std::size_t>(n), 0.5);
    for (int i = 0; i < n; ++i)
        for (const double c : {60.0, 150.0, 230.0}) {
            const double d = (i - c - offset) / 3.0;
            v[static_cast<std::size_t>(i)] += 40.0 * std::exp(-0.5 * d * d);
        }
    return v;
}

// Holds copies, because the session and its set are gone once the run returns.
struct StepRun {
    int status;
    std::string err;
    std::vector<std::vector<double>> spectra;
};

// Two spectra moved by +4 and -3 points against their average, on an m/z-like axis.
StepRun runOnShiftedSet(const std::vector<std::string>& args, bool withAverage = true) {
    std::ostringstream out, err;
    CliSession session(out, err);
    SpectrumSet& set = session.set;
    const int n = 300;
    testing::fillSet(set, {.axis = testing::evenAxis(n, 3000.0, 0.5),
                           .spectra = {signal(n, 4.0), signal(n, -3.0)},
                           .names = {},
                           .average = withAverage ? signal(n, 0.0) : std::vector<double>{}});
    const int status = runPipeline(args, out, err, session);
    // The spectra are copied whatever the status, so a failed step can be checked for changes too.
    StepRun r{status, err.str(), {}};
    for (const auto& s : set.spectra) r.spectra.push_back(s.intensities);
    return r;
}

TEST(AlignSteps, EachMethodAlignsOverTheWholeAxisByDefault) {
    const std::vector<std::vector<std::string>> commands = {
        {"align-peaks"},
        {"align-pafft", "--segment", "40"},
        {"align-rafft", "--lookahead", "2"},
        {"align-combined", "--shift", "15"},
        {"align", "--method", "1", "--segment", "40"},
        {"align"},
    };
    for (const auto& args : commands) {
        // Adds the first option's value to the trace, which tells "align 1" from the bare "align".
        SCOPED_TRACE(args.front() + (args.size() > 2 ? " " + args[2] : ""));
        const StepRun r = runOnShiftedSet(args);
        ASSERT_EQ(r.status, kExitOk) << r.err;
        for (const auto& v : r.spectra)
            for (const int c : {60, 150, 230}) {
                // The range c - 15 to c + 14 also holds the peak before alignment, at c + 4 or c -
                // 3, so a spectrum that was not moved fails here with 64 instead of 60. The next
                // peak is at least 80 points away and cannot interfere.
                const auto top =
                    std::max_element(v.begin() + c - 15, v.begin() + c + 15) - v.begin();
                EXPECT_EQ(top, c);
            }
    }
}

TEST(AlignSteps, RefusalsFailTheStepWithTheMessage) {
    struct Case {
        std::vector<std::string> args;
        bool withAverage;
        std::string message;
        int status;
    };
    // Most rows are refused by the step itself, such as reference 3 in a set of two spectra. An
    // unknown method number is a usage error and has its own exit status. Method 2 without an
    // average is refused although --reference names a spectrum.
    const Case cases[] = {
        {{"align-pafft", "--reference", "3"}, true, "Reference must be 0", kExitStepFailed},
        {{"align-pafft", "--segment", "1"}, true, "Min segment size", kExitStepFailed},
        {{"align-rafft", "--scale", "-2"}, true, "Scale must not be negative", kExitStepFailed},
        {{"align-rafft", "--to", "9000"}, true, kRangeExceedsMessage, kExitStepFailed},
        {{"align-peaks"},
         false,
         "Please generate or import an average spectrum first.",
         kExitStepFailed},
        {{"align", "--method", "2", "--reference", "1"}, false, "Please generate", kExitStepFailed},
        {{"align", "--method", "4"}, true, "", kExitUsage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const StepRun r = runOnShiftedSet(c.args, c.withAverage);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Exact comparison works because the same formula is evaluated again with the same
        // arguments; one moved point would break it.
        EXPECT_EQ(r.spectra[0], signal(300, 4.0));
    }
}

}  // namespace
}  // namespace veltrane::cli
