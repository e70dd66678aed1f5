/*
 * Tests baseline estimation and subtraction, first on single spectra and then on whole sets. The
 * single-spectrum tests bind synthetic data to an axis, estimate, and compare the result with the
 * known background. The set tests add temporary peak picking, progress, undo and equal results for
 * different thread counts. Estimating has to come before subtracting, and a baseline has to be
 * read or copied before the subtraction, which empties it.
 */
#include "preprocess/Baseline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "data/Parallel.h"
#include "peaks/SyntheticSpectra.h"

using namespace veltrane;
using veltrane::testing::bumps;
using veltrane::testing::uniformAxis;

namespace {

// The spectrum keeps only a pointer to `axis`, so the caller's vector must outlive it. A temporary
// would compile here and leave the pointer dangling.
Spectrum spectrumOn(const std::vector<double>& axis, std::vector<double> values) {
    Spectrum s;
    s.intensities = std::move(values);
    s.axis = &axis;
    return s;
}

TEST(Baseline, FlatSpectrumGivesItsOwnLevelEverywhere) {
    struct Case {
        int n;
        double level;
    };
    // The 30-point case is shorter than the smallest window of fifty points, and the negative
    // level shows that the estimate is not cut off at 0.
    for (Case c : {Case{30, 0.0}, Case{500, 5.0}, Case{5000, 1234.5}, Case{800, -3.0}}) {
        const auto axis = uniformAxis(c.n);
        Spectrum s = spectrumOn(axis, std::vector<double>(c.n, c.level));
        estimateBaseline(s, 20);
        ASSERT_EQ(s.baseline.size(), static_cast<std::size_t>(c.n));
        // The tolerance grows with the level, as rounding errors do: 1e-9 at level 0, about 1.2e-6
        // at 1234.5.
        for (int i = 0; i < c.n; ++i)
            ASSERT_NEAR(s.baseline[i], c.level, 1e-9 * (1 + std::abs(c.level))) << c.n << " " << i;
        subtractBaseline(s);
        for (double v : s.intensities) ASSERT_NEAR(v, 0.0, 1e-9 * (1 + std::abs(c.level)));
    }
}

TEST(Baseline, FollowsTheBackgroundUnderPeaksAndLeavesTheDataAlone) {
    const auto axis = uniformAxis(4000);
    std::vector<double> background(axis.size());
    // The background decays from 80 at the first point towards 50; at i = 1500 it is 50 + 30 / e,
    // about 61.
    for (std::size_t i = 0; i < axis.size(); ++i)
        background[i] = 50 + 30 * std::exp(-static_cast<double>(i) / 1500.0);
    auto data = bumps(axis, {{1600, 400, 6}, {2400, 300, 8}, {3200, 500, 5}});
    for (std::size_t i = 0; i < data.size(); ++i) data[i] += background[i];
    Spectrum s = spectrumOn(axis, data);
    estimateBaseline(s, 20);
    // Exact equality is meant: estimating may write the baseline but not a single intensity.
    EXPECT_EQ(s.intensities, data);
    // Under each peak top and between the peaks the estimate stays within a few per cent of
    // the background, although the peaks stand 300-500 above it.
    for (int i : {1000, 1600, 2000, 2400, 2800, 3200, 3600})
        EXPECT_NEAR(s.baseline[i], background[i], 2.0) << i;
}

TEST(Baseline, DampingPeaksKeepsTheEstimateLowerUnderThem) {
    const auto axis = uniformAxis(1200);
    const auto data = bumps(axis, {{1600, 1000, 40}}, 10.0);
    Spectrum plain = spectrumOn(axis, data);
    Spectrum damped = spectrumOn(axis, data);
    // Index 600 is x = 1600, the top of the bump, and the extents reach 160 points to each side,
    // four times its sigma of 40. Only `damped` gets this peak, so any difference between the two
    // estimates comes from it.
    Peak p;
    p.index = 600;
    p.leftExtent = 440;
    p.rightExtent = 760;
    damped.peaks = {p};
    estimateBaseline(plain, 10);
    estimateBaseline(damped, 10);
    EXPECT_LT(damped.baseline[600], plain.baseline[600]);
    // Index 100 is x = 1100, 500 away from the top, where the bump has died out. Damping must act
    // locally and leave the estimate there as it was.
    EXPECT_NEAR(damped.baseline[100], plain.baseline[100], 1e-9);
}

TEST(Baseline, PeaksWithoutAChordOrOutsideTheDataAreHarmless) {
    auto axis = uniformAxis(300);
    axis[150] = axis[149];  // two points at one x: a chord over them has no slope
    const auto data = bumps(axis, {{1150, 100, 5}}, 10.0);
    Spectrum s = spectrumOn(axis, data);
    // Three kinds of unusable extents: no width at all, two different points with the same x (a
    // slope would divide by zero), and a range from -20 to 900 on only 300 points.
    Peak samePoint, sameX, outside;
    samePoint.leftExtent = samePoint.rightExtent = 150;
    sameX.leftExtent = 149;
    sameX.rightExtent = 150;
    outside.leftExtent = -20;
    outside.rightExtent = 900;
    s.peaks = {samePoint, sameX, outside};
    estimateBaseline(s, 20);
    ASSERT_EQ(s.baseline.size(), 300u);
    // One NaN or infinity from a bad chord could spread through the estimate, so every point is
    // checked.
    for (double b : s.baseline) ASSERT_TRUE(std::isfinite(b));
}

TEST(Baseline, WindowsBelowFiftyPointsUseFifty) {
    const auto axis = uniformAxis(1000);  // a quarter is 250 points
    const auto data = bumps(axis, {{1300, 80, 5}, {1700, 50, 30}}, 10.0);
    Spectrum ref = spectrumOn(axis, data);
    // The window is a percentage of a quarter of the points, and this one lands exactly on the
    // minimum. 19 % would be 47.5 points and is raised to fifty, as are 0 and negative values, so
    // the loop below can ask for identical results.
    estimateBaseline(ref, 20);  // 20 % of 250 = 50 points
    for (int window : {0, -5, 1, 19}) {
        Spectrum s = spectrumOn(axis, data);
        estimateBaseline(s, window);
        EXPECT_EQ(s.baseline, ref.baseline) << window;
    }
    Spectrum wider = spectrumOn(axis, data);
    // 40 % of 250 is 100 points. A different result shows that the window does take effect above
    // the minimum.
    estimateBaseline(wider, 40);
    EXPECT_NE(wider.baseline, ref.baseline);
    Spectrum huge = spectrumOn(axis, data);
    // 2000000000 still fits a 32-bit int, but its product with 250 does not. The estimate must
    // keep its length and stay finite even so.
    estimateBaseline(huge, 2000000000);
    ASSERT_EQ(huge.baseline.size(), 1000u);
    for (double b : huge.baseline) ASSERT_TRUE(std::isfinite(b));
}

TEST(Baseline, TinySpectraAreTheirOwnBaseline) {
    // The axis has two points while the spectra hold none, one or two values, so the length of the
    // result must follow the intensities and not the axis.
    const auto axis = uniformAxis(2);
    for (std::vector<double> values :
         {std::vector<double>{}, std::vector<double>{7.5}, std::vector<double>{3.0, 5.0}}) {
        Spectrum s = spectrumOn(axis, values);
        estimateBaseline(s, 20);
        ASSERT_EQ(s.baseline.size(), values.size());
        for (double b : s.baseline) EXPECT_TRUE(std::isfinite(b));
    }
    // A single point must come back exactly; the loop above asks only for the right length and
    // finite values.
    Spectrum one = spectrumOn(axis, {7.5});
    estimateBaseline(one, 20);
    EXPECT_EQ(one.baseline, std::vector<double>{7.5});
}

TEST(Baseline, SubtractMatchesTheBaselineToTheData) {
    struct Case {
        std::vector<double> baseline;
        std::vector<double> expected;
    };
    // For the short baseline {1, 2}, the last intensity, 8, stands in for the missing values: 5 -
    // 1, 6 - 2, 7 - 8 and 8 - 8.
    const std::vector<double> data = {5, 6, 7, 8};
    const Case cases[] = {
        {{1, 1, 1, 1}, {4, 5, 6, 7}},
        {{1, 2}, {4, 4, 7 - 8, 0}},          // padded with the last intensity
        {{1, 1, 1, 1, 9, 9}, {4, 5, 6, 7}},  // extra values dropped
        {{}, {5, 6, 7, 8}},                  // nothing to subtract
    };
    for (const auto& c : cases) {
        Spectrum s;
        s.intensities = data;
        s.baseline = c.baseline;
        subtractBaseline(s);
        EXPECT_EQ(s.intensities, c.expected);
        // The baseline is used up by the subtraction, so a second call finds none and, as in the
        // empty case, changes nothing.
        EXPECT_TRUE(s.baseline.empty());
    }
}

// Two similar spectra with backgrounds of 40 and 45 and no average; a test that needs an average
// fills it in itself. The bar is attached after filling, so it records only what the test runs.
class BaselineSet : public ::testing::Test {
protected:
    void SetUp() override {
        auto axis = uniformAxis(3000);
        const auto a = bumps(axis, {{1500, 300, 6}, {2500, 200, 9}, {3500, 250, 7}}, 40.0);
        const auto b = bumps(axis, {{1502, 280, 6}, {2499, 220, 9}, {3501, 240, 7}}, 45.0);
        veltrane::testing::fillSet(set, axis, {a, b});
        set.setProgressBar(&bar);
    }
    SpectrumSet set;
    veltrane::testing::RecordingProgress bar;
};

TEST_F(BaselineSet, TemporaryPeaksLeaveNoPeaksBehind) {
    // A manual peak without any picked peaks does not stop the temporary pick, and it is cleared
    // along with the temporary peaks.
    set.spectra[0].manualPeaks = {1500};
    set.average.intensities = set.spectra[0].intensities;
    calculateBaselines(set, 20);
    for (const auto* s : {&set.spectra[0], &set.spectra[1], &set.average}) {
        EXPECT_EQ(s->baseline.size(), 3000u);
        EXPECT_TRUE(s->peaks.empty());
        EXPECT_TRUE(s->manualPeaks.empty());
        EXPECT_NEAR(s->baseline[1500], s == &set.spectra[1] ? 45.0 : 40.0, 10.0);
    }
    // The temporary pick may report its own captions first, so only the last is compared. Its
    // range of 3 is the two spectra plus the average.
    EXPECT_EQ(bar.captions.back(), "Calculating baselines");
    EXPECT_EQ(bar.ranges.back(), 3);
    EXPECT_EQ(bar.open, 0);
}

TEST_F(BaselineSet, ExistingPeaksAreKept) {
    Peak p;
    p.index = 500;
    p.x = 1500;
    p.leftExtent = 480;
    p.rightExtent = 520;
    set.spectra[0].peaks = {p};
    calculateBaselines(set, 20);
    // A temporary pick would have left this list empty, as in the test above; a peak that was
    // there beforehand has to survive.
    EXPECT_EQ(set.spectra[0].peaks.size(), 1u);
    EXPECT_TRUE(set.average.baseline.empty());  // no average, none estimated
}

TEST_F(BaselineSet, SubtractBaselinesIsOneUndoableStep) {
    calculateBaselines(set, 20);
    // Both are copies, because the subtraction changes the intensities and empties the baseline,
    // and the undo has to bring back the two together.
    const auto before = set.spectra[1].intensities;
    const auto baseline = set.spectra[1].baseline;
    subtractBaselines(set);
    EXPECT_EQ(set.lastProcess, kProcessSubtractBaseline);
    EXPECT_TRUE(set.spectra[1].baseline.empty());
    EXPECT_DOUBLE_EQ(set.spectra[1].intensities[10], before[10] - baseline[10]);
    set.undoProcess();
    EXPECT_EQ(set.spectra[1].intensities, before);
    EXPECT_EQ(set.spectra[1].baseline, baseline);

    SpectrumSet empty;
    subtractBaselines(empty);
    // An empty set records no process, so there is nothing for an undo to act on.
    EXPECT_EQ(empty.lastProcess, 0);
}

// The set's subtraction (which reads the baselines from its snapshot) and one spectrum's agree
// for baselines shorter and longer than the data; the snapshot keeps them as they were.
TEST(SubtractBaselines, ShortAndLongBaselinesAsForOneSpectrum) {
    for (const std::vector<double>& b :
         {std::vector<double>{1, 2}, std::vector<double>{1, 2, 3, 4, 5, 6}}) {
        SpectrumSet set;
        veltrane::testing::fillSet(set, {1, 2, 3, 4}, {{10, 20, 30, 40}});
        set.spectra[0].baseline = b;
        // Copied while the baseline is still there, since both subtractions empty their own. The
        // copy has its own vectors and is not touched by the set's run.
        Spectrum alone = set.spectra[0];
        subtractBaseline(alone);
        subtractBaselines(set);
        EXPECT_EQ(set.spectra[0].intensities, alone.intensities);
        EXPECT_TRUE(set.spectra[0].baseline.empty());
        EXPECT_EQ(set.previousSpectra[0].baseline, b);
    }
    Spectrum s;
    s.intensities = {10, 20, 30, 40};
    s.baseline = {1, 2};
    subtractBaseline(s);
    EXPECT_EQ(s.intensities, (std::vector<double>{9, 18, -10, 0}));
}

// Sixteen spectra with peaks of varying height and place on a sloping, noisy background.
std::vector<std::vector<double>> noisyCohort(const std::vector<double>& axis) {
    // The fixed seed gives the same data on every call within one build. The generator runs on
    // from spectrum to spectrum, so each gets different noise.
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 2.0);
    std::vector<std::vector<double>> out;
    for (int k = 0; k < 16; ++k) {
        auto v = bumps(axis, {{1400.0 + k, 300.0 + 20 * k, 6},
                              {2600, 150, 9},
                              {3700.0 - k, 250, 7},
                              {4500, 120.0 + 10 * k, 5}});
        // The slope follows the index, not x: it falls from 60 at the first point to about 40 at
        // the last of 4000.
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] += 60.0 - 0.005 * static_cast<double>(i) + noise(rng);
        out.push_back(std::move(v));
    }
    return out;
}

TEST(BaselineThreads, CalculateAndSubtractGiveTheSameBitsOnOneAndOnFourThreads) {
    const auto axis = uniformAxis(4000);
    const auto data = noisyCohort(axis);
    struct Result {
        std::vector<std::vector<double>> baselines, subtracted;
        int steps = 0;
    };
    // Each run builds a fresh set from the same data, so nothing carries over between thread
    // counts. The average is a copy of the third spectrum, which makes 17 items to estimate.
    auto run = [&](unsigned threads) {
        SpectrumSet set;
        veltrane::testing::RecordingProgress bar;
        set.setProgressBar(&bar);
        veltrane::testing::fillSet(set, axis, data);
        set.average.intensities = data[2];
        setParallelThreads(threads);
        // The first run picks temporary peaks; the second estimates into the storage of the
        // first and must give the same.
        calculateBaselines(set, 20);
        // The bar keeps adding up, so the count is taken before the second run.
        const int steps = bar.steps;
        calculateBaselines(set, 20);
        Result r;
        r.steps = steps;
        // Baselines are collected before `subtractBaselines`, which empties them.
        for (const auto& s : set.spectra) r.baselines.push_back(s.baseline);
        r.baselines.push_back(set.average.baseline);
        subtractBaselines(set);
        // The thread count is global, so it is set back before the run returns and does not leak
        // into other tests.
        setParallelThreads(0);
        for (const auto& s : set.spectra) r.subtracted.push_back(s.intensities);
        r.subtracted.push_back(set.average.intensities);
        return r;
    };
    const Result one = run(1);
    // A few times over: threads that share something show it only now and then.
    for (int repeat = 0; repeat < 3; ++repeat) {
        const Result four = run(4);
        // Whole vectors are compared without a tolerance, so even a different order of additions
        // that changed the last digit would fail.
        EXPECT_EQ(one.baselines, four.baselines);
        EXPECT_EQ(one.subtracted, four.subtracted);
        EXPECT_EQ(one.steps, four.steps);
    }

    // The temporary pick steps once for each of the 16 spectra and not for the average; the
    // estimates step for the average too.
    EXPECT_EQ(one.steps, 16 + 17);  // the temporary pick's, then the estimates'

    ASSERT_EQ(one.baselines[5].size(), axis.size());
    // Index 2000 is x = 3000, hundreds of points from the nearest peak, so the estimate should sit
    // near the bare slope, 60 - 10 = 50.
    EXPECT_NEAR(one.baselines[5][2000], 60.0 - 0.005 * 2000, 5.0);
}

}  // namespace
