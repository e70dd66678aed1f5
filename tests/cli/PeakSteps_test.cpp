/*
 * Drives the picking, smoothing, denoising, baseline and peak-editing steps on synthetic spectra
 * and checks both refusals and results. The base fixture supplies the session, the error stream,
 * run() and access to the spectra. Steps build on what earlier runs in the same test left: removal
 * needs the picked peaks, and subtraction needs the estimated baseline. The tests therefore depend
 * on the order of their calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "ThreePeakSession.h"

namespace veltrane::cli {
namespace {

// Three spectra of 800 points with peaks near 1200, 1400 and 1600 on a background of 10.
class PeakStepsTest : public ThreePeakSession {
protected:
    // The callback ignores its arguments, so the background is flat and a good baseline estimate
    // should come out near 10.
    PeakStepsTest() : ThreePeakSession([](double, int) { return 10.0; }) {}
};

TEST_F(PeakStepsTest, RefusalsAndUsageErrors) {
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string message;
    };
    // A window of 801 is one more than the 800 points, which shows only against the data, so the
    // step itself fails. Limits that do not depend on the data are usage errors instead.
    const std::vector<Case> cases = {
        {{"pick-peaks", "--window", "801"}, kExitStepFailed, "Window too large"},
        {{"subtract-baseline"}, kExitStepFailed, "Baseline not yet calculated."},
        // Out-of-range options are refused before anything runs, with the field's own message.
        {{"smooth", "--width", "101"}, kExitUsage, "Enter an integer between 2 and 100."},
        {{"denoise", "--threshold", "1.5"}, kExitUsage, "Enter a number between 0 and 1."},
        {{"pick-peaks", "--ratio", "0.5"}, kExitUsage, "Enter a number between 1 and 100."},
        {{"pick-peaks", "--window", "2.5"}, kExitUsage, "Enter an integer."},
        {{"add-peak"}, kExitUsage, "--x"},
    };
    for (const auto& c : cases) {
        err.str("");
        EXPECT_EQ(run(c.args), c.exit) << c.args.front();
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        // A refused case must leave no picked peaks behind for the next one.
        EXPECT_TRUE(spectrum(0).peaks.empty());
    }
}

TEST_F(PeakStepsTest, PickSmoothAndManualToolsKeepTheListsParallel) {
    ASSERT_EQ(run({"pick-peaks", "--window", "15", "--cutoff", "0.5", "--ratio", "2"}), kExitOk)
        << err.str();
    const std::size_t count = spectrum(0).peaks.size();
    // A lower bound, as picking may find more than the three built-in peaks; the later checks
    // count from the number found.
    EXPECT_GE(count, 3u);
    // 1300 lies between the peaks at 1200 and 1400. Smoothing and denoising run after the
    // addition, so they must carry the manual peak along.
    ASSERT_EQ(run({"add-peak", "--x", "1300", "smooth", "--width", "13", "denoise", "--threshold",
                   "0.1"}),
              kExitOk)
        << err.str();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(spectrum(i).peaks.size(), count + 1) << i;
        EXPECT_EQ(spectrum(i).manualPeaks.size(), 1u) << i;
    }
    EXPECT_EQ(session.set.lastProcess, kProcessDenoise);
    // The bounds are given in reverse order and still mean the range from 1250 to 1450. It holds
    // the manual peak at 1300, so the manual list has to empty as well.
    ASSERT_EQ(run({"remove-peaks-range", "--from", "1450", "--to", "1250"}), kExitOk);
    for (int i = 0; i < 3; ++i) {
        for (const auto& p : spectrum(i).peaks) EXPECT_FALSE(p.x >= 1250 && p.x < 1450) << p.x;
        EXPECT_TRUE(spectrum(i).manualPeaks.empty());
    }
    ASSERT_EQ(run({"remove-peaks"}), kExitOk);
    EXPECT_TRUE(spectrum(1).peaks.empty());
}

TEST_F(PeakStepsTest, BaselineThenSubtractLowersDataAndPeaks) {
    ASSERT_EQ(run({"pick-peaks", "baseline", "--window", "10"}), kExitOk) << err.str();
    // A copy, because the subtraction clears the baseline and changes the heights that are
    // compared below.
    const Spectrum before = spectrum(0);
    ASSERT_EQ(before.baseline.size(), 800u);
    EXPECT_NEAR(before.baseline[100], 10.0, 0.5);
    ASSERT_EQ(run({"subtract-baseline"}), kExitOk) << err.str();
    EXPECT_TRUE(spectrum(0).baseline.empty());
    EXPECT_NEAR(spectrum(0).intensities[100], 0.0, 0.5);
    ASSERT_EQ(spectrum(0).peaks.size(), before.peaks.size());
    // Each height drops by the baseline at the peak's own index, so a peak over a baseline of 10
    // ends 10 lower.
    for (std::size_t j = 0; j < before.peaks.size(); ++j)
        EXPECT_DOUBLE_EQ(spectrum(0).peaks[j].height,
                         before.peaks[j].height - before.baseline[before.peaks[j].index]);
}

}  // namespace
}  // namespace veltrane::cli
