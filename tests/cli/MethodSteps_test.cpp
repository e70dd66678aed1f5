/*
 * Runs the baseline and peak detection commands on three synthetic spectra held in a shared
 * session. Baselines are checked against a direct call of the library function with the options
 * the command should have passed on; detection is checked by the number of peaks found. Steps
 * build on each other within a test, since the session keeps its spectra and the option values
 * last used.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "ThreePeakSession.h"
#include "preprocess/BaselineMethods.h"

namespace veltrane::cli {
namespace {

// Three spectra of 800 points with peaks near 1200, 1400 and 1600 on a falling background.
class MethodStepsTest : public ThreePeakSession {
protected:
    MethodStepsTest()
        : ThreePeakSession([](double x, int k) {
              // Falls from 60 at x = 1000 to 30 at 1600, with a ripple of 0.3 whose phase differs
              // between the spectra.
              return 60.0 - 0.05 * (x - 1000.0) + 0.3 * std::sin(x * 0.7 + k);
          }) {}
};

TEST_F(MethodStepsTest, BaselineStepsPassTheirOptionsAndFeedSubtractBaseline) {
    struct Case {
        std::vector<std::string> args;
        BaselineMethodOptions options;
    };
    // The order matters: the second case relies on the 30 iterations left by the first.
    const Case cases[] = {
        {{"baseline-snip", "--iterations", "30", "--increasing"},
         {.method = BaselineMethod::kSnip, .snip = {.iterations = 30, .increasing = true}}},
        // A missing option keeps the dialog's value, the last one used; a missing flag is off.
        {{"baseline-snip"}, {.method = BaselineMethod::kSnip, .snip = {.iterations = 30}}},
        {{"baseline-tophat", "--half-window", "40"},
         {.method = BaselineMethod::kTopHat, .halfWindow = 40}},
        {{"baseline-median", "--half-window", "35"},
         {.method = BaselineMethod::kMedian, .halfWindow = 35}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run(c.args), 0) << err.str();
        std::vector<double> expected;
        // The baseline steps leave the intensities alone, so every case starts from the same data
        // and exact equality can be asked for.
        methodBaseline(spectrum(2).intensities, c.options, expected);
        EXPECT_EQ(spectrum(2).baseline, expected) << c.args.front();
    }
    // Copies, because the next step changes the intensities in place. The baseline is the one from
    // the last case, the median.
    const std::vector<double> before = spectrum(0).intensities;
    const std::vector<double> baseline = spectrum(0).baseline;
    ASSERT_EQ(run({"subtract-baseline"}), 0) << err.str();
    EXPECT_EQ(spectrum(0).intensities[100], before[100] - baseline[100]);
    EXPECT_EQ(run({"baseline-median", "--half-window", "0"}), kExitUsage);  // the field refuses 0
}

TEST_F(MethodStepsTest, DetectPeaksFindsTheThreePeaksWithEitherNoise) {
    // The intensities themselves are set against the noise: the background goes first.
    ASSERT_EQ(run({"baseline-snip", "subtract-baseline"}), 0) << err.str();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"detect-peaks"},
          std::vector<std::string>{"detect-peaks", "--half-window", "15", "--snr", "5", "--noise",
                                   "running-mad", "--noise-window", "60"}}) {
        ASSERT_EQ(run(args), 0) << err.str();
        for (int k = 0; k < 3; ++k) EXPECT_EQ(spectrum(k).peaks.size(), 3u) << args.size();
    }
    EXPECT_EQ(run({"detect-peaks", "--noise", "loud"}), kExitUsage);
    // Drops the usage message of the run before, so that only the next failure is searched.
    err.str("");
    // The value passes the option check and fails only against the data: 2 * 400 + 1 = 801 points
    // exceed the 800 of a spectrum.
    EXPECT_EQ(run({"detect-peaks", "--half-window", "400"}), kExitStepFailed);
    EXPECT_NE(err.str().find("Window too large"), std::string::npos);
}

}  // namespace
}  // namespace veltrane::cli
