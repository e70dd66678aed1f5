/*
 * Checks the summing of neighbouring points into bins, first on single spectra and then on a whole
 * set. The parameterised cases pin down where a bin starts and ends: binSpectrum changes the
 * spectrum in place and returns the shortened axis. The BinnedSet tests run binSpectra over two
 * spectra and an average that share one axis, and follow the progress bar and the undo. The last
 * test covers the limits that checkBinWidth sets for a width.
 */
#include "preprocess/Binning.h"

#include <gtest/gtest.h>

#include <cmath>
#include "support/RecordingProgressBar.h"

using namespace veltrane;

namespace {

using RecordingBar = veltrane::testing::RecordingProgressBar;

struct BinCase {
    std::vector<double> x;
    std::vector<double> y;
    double width;
    std::vector<double> expectedX;
    std::vector<double> expectedY;
};

class BinSpectrumCases : public ::testing::TestWithParam<BinCase> {};

TEST_P(BinSpectrumCases, SumsEachBinAtItsFirstX) {
    const auto& c = GetParam();
    Spectrum s;
    s.intensities = c.y;
    // Filled only so that the check at the end can see binning empty it.
    s.baseline = c.y;
    const auto newX = binSpectrum(s, c.x, c.width);
    EXPECT_EQ(newX, c.expectedX);
    ASSERT_EQ(s.intensities.size(), c.expectedY.size());
    for (std::size_t i = 0; i < c.expectedY.size(); ++i)
        EXPECT_NEAR(s.intensities[i], c.expectedY[i], 1e-12) << i;
    EXPECT_TRUE(s.baseline.empty());
}

// A bin opens at the first point not yet taken and runs up to that x plus the width. With width
// 1.0 on {0, 0.4, 1.5, 1.6, 3.0}, the bin from 0 ends at 1 and sums 1 + 2 = 3, the next opens at
// 1.5 and sums 3 + 4 = 7, and 3.0 stands alone with 5. An empty axis stays empty, and a single
// point survives even a negative width.
INSTANTIATE_TEST_SUITE_P(
    Cases, BinSpectrumCases,
    ::testing::Values(
        // The point at x[start] + w belongs to the bin.
        BinCase{{1, 2, 3, 4, 5}, {10, 20, 30, 40, 50}, 1.0, {1, 3, 5}, {30, 70, 50}},
        // Narrower than the spacing: every point in its own bin.
        BinCase{{1, 2, 3, 4, 5}, {10, 20, 30, 40, 50}, 0.5, {1, 2, 3, 4, 5}, {10, 20, 30, 40, 50}},
        // The whole axis in x[0] + w: one point with the total.
        BinCase{{1, 2, 3, 4, 5}, {10, 20, 30, 40, 50}, 5.0, {1}, {150}},
        // Bins follow the data, not a fixed grid.
        BinCase{{0, 0.4, 1.5, 1.6, 3.0}, {1, 2, 3, 4, 5}, 1.0, {0, 1.5, 3.0}, {3, 7, 5}},
        BinCase{{}, {}, 1.0, {}, {}}, BinCase{{2}, {7}, -1.0, {2}, {7}}));

class BinnedSet : public ::testing::Test {
protected:
    void SetUp() override {
        set.xAxis = {1, 2, 3, 4, 5};
        Spectrum a;
        a.intensities = {10, 20, 30, 40, 50};
        a.baseline = {1, 1, 1, 1, 1};
        Spectrum b;
        b.intensities = {1, 1, 1, 1, 1};
        b.manualPeaks = {3};
        set.spectra = {a, b};
        set.average.intensities = {5, 5, 5, 5, 5};
        set.rebindAxes();
        set.setProgressBar(&bar);
    }
    SpectrumSet set;
    RecordingBar bar;
};

TEST_F(BinnedSet, BinsAxisAverageAndEverySpectrumAndUndoRestores) {
    binSpectra(set, 1.0);
    EXPECT_EQ(set.xAxis, (std::vector<double>{1, 3, 5}));
    EXPECT_EQ(set.spectra[0].intensities, (std::vector<double>{30, 70, 50}));
    EXPECT_EQ(set.spectra[1].intensities, (std::vector<double>{2, 2, 1}));
    EXPECT_EQ(set.average.intensities, (std::vector<double>{10, 10, 5}));
    EXPECT_TRUE(set.spectra[0].baseline.empty());
    EXPECT_EQ(set.spectra[1].manualPeaks, (std::vector<int>{3}));  // left on the old grid
    // Binning replaces the axis values, so this makes sure the spectrum still refers to the set's
    // axis and not to one of its own.
    EXPECT_EQ(set.spectra[0].axis, &set.xAxis);
    EXPECT_EQ(bar.captions, (std::vector<std::string>{"Binning spectra"}));
    // Two spectra and the average make three steps.
    EXPECT_EQ(bar.ranges, (std::vector<int>{3}));
    EXPECT_EQ(bar.steps, 3);
    EXPECT_FALSE(bar.open);

    // Undo returns the kind of the step it took back. The baseline that binning dropped must
    // return too, with its five points.
    EXPECT_EQ(set.undoProcess(), kProcessBin);
    EXPECT_EQ(set.xAxis, (std::vector<double>{1, 2, 3, 4, 5}));
    EXPECT_EQ(set.spectra[0].intensities, (std::vector<double>{10, 20, 30, 40, 50}));
    EXPECT_EQ(set.spectra[0].baseline.size(), 5u);
}

TEST_F(BinnedSet, WithoutAverageTheBarCountsSpectraOnly) {
    set.average.intensities.clear();
    binSpectra(set, 1.0);
    EXPECT_EQ(bar.ranges, (std::vector<int>{2}));
    EXPECT_TRUE(set.average.intensities.empty());
}

TEST_F(BinnedSet, WidthIsCheckedAgainstTheAxis) {
    const struct {
        double width;
        BinWidthCheck expected;
    } cases[] = {{0.0001, BinWidthCheck::TooSmall}, {0.0, BinWidthCheck::TooSmall},
                 {-3.0, BinWidthCheck::TooSmall},   {std::nan(""), BinWidthCheck::TooSmall},
                 {0.00011, BinWidthCheck::Ok},      {5.0, BinWidthCheck::Ok},
                 {5.0001, BinWidthCheck::TooLarge}};
    for (const auto& c : cases) EXPECT_EQ(checkBinWidth(set, c.width), c.expected) << c.width;
}

}  // namespace
