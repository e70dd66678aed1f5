/*
 * Checks the Savitzky-Golay smoothing of single vectors and of whole sets. The parameterised tests
 * run for each of three filters and compare impulse response, polynomial reproduction, long data
 * and very short data with what the published weights imply. The other tests cover how a requested
 * width selects a filter, and how a set is smoothed with its average, progress and snapshot. The
 * last one demands identical results on one thread and on four.
 */
#include "preprocess/Smoothing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>

#include "data/Parallel.h"
#include "peaks/SyntheticSpectra.h"

using namespace veltrane;
using veltrane::testing::RecordingProgress;

namespace {

struct Filter {
    // The filter spans 2m + 1 points, so the half-widths 3, 8 and 12 mean windows of 7, 17 and 25
    // points.
    int width;         // any width selecting the filter
    int halfWidth;     // m
    double centre;     // published centre weight / normaliser
    double outermost;  // published weight at +-m / normaliser
};

// Weights from the published Savitzky-Golay quadratic smoothing tables.
const Filter kFilters[] = {
    {2, 3, 7.0 / 21, -2.0 / 21},
    {8, 8, 43.0 / 323, -21.0 / 323},
    {13, 12, 467.0 / 5175, -253.0 / 5175},
};

class SavitzkyGolayFilter : public ::testing::TestWithParam<Filter> {};

TEST_P(SavitzkyGolayFilter, ImpulseResponseIsThePublishedSymmetricFilter) {
    const Filter f = GetParam();
    // With the impulse at 30 of 61 points, even the widest filter (m = 12) responds only at
    // 18..42, well away from the copied ends.
    std::vector<double> v(61, 0.0);
    v[30] = 1.0;
    smoothSavitzkyGolay(v, f.width);
    EXPECT_NEAR(v[30], f.centre, 1e-15);
    EXPECT_NEAR(v[30 - f.halfWidth], f.outermost, 1e-15);
    EXPECT_NEAR(v[30 + f.halfWidth], f.outermost, 1e-15);
    EXPECT_EQ(v[30 - f.halfWidth - 1], 0.0);
    EXPECT_EQ(v[30 + f.halfWidth + 1], 0.0);
    // Exact equality holds only if both sides of the centre use the very same weight.
    for (int k = 1; k <= f.halfWidth; ++k) EXPECT_EQ(v[30 - k], v[30 + k]) << k;
    // Weights that sum to 1 leave a constant signal at its level.
    EXPECT_NEAR(std::accumulate(v.begin(), v.end(), 0.0), 1.0, 1e-14);
}

TEST_P(SavitzkyGolayFilter, ReproducesACubicAndCopiesTheEnds) {
    const Filter f = GetParam();
    const int n = 80;
    std::vector<double> v(n);
    for (int i = 0; i < n; ++i) {
        const double t = i - 37.5;
        // A symmetric quadratic filter also reproduces cubics, because the odd terms cancel across
        // the window.
        v[i] = 2.0 - 0.5 * t + 0.25 * t * t - 0.003 * t * t * t;
    }
    const std::vector<double> original = v;
    smoothSavitzkyGolay(v, f.width);
    ASSERT_EQ(v.size(), original.size());
    for (int i = 0; i < n; ++i) {
        // The first and last m points have no full window, so they must be copied bit for bit.
        if (i < f.halfWidth || i >= n - f.halfWidth)
            EXPECT_EQ(v[i], original[i]) << "end point " << i;
        else
            EXPECT_NEAR(v[i], original[i], 1e-10 * std::abs(original[i]) + 1e-12) << i;
    }
}

TEST_P(SavitzkyGolayFilter, LongNoisyDataGetTheDirectSumOfOldValuesEverywhere) {
    const Filter f = GetParam();
    const int m = f.halfWidth;
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> noise(-100.0, 100.0);
    // Lengths around the multiples of the filter's internal block of points.
    for (int n : {2049 + 2 * m, 4096 + 2 * m, 4097 + 2 * m, 9000}) {
        std::vector<double> v(static_cast<std::size_t>(n));
        for (double& y : v) y = noise(rng);
        const auto old = v;
        // Only the points m..3m of the 4m + 1 have a full window, and that is exactly where the
        // response to the centre impulse lies. The filter thus yields its own 2m + 1 weights.
        std::vector<double> impulse(4 * m + 1, 0.0);
        impulse[2 * m] = 1.0;
        smoothSavitzkyGolay(impulse, f.width);
        const std::vector<double> weights(impulse.begin() + m, impulse.begin() + 3 * m + 1);
        smoothSavitzkyGolay(v, f.width);
        for (int i = 0; i < n; ++i) {
            double expected = old[i];
            if (i >= m && i < n - m) {
                expected = 0.0;
                // The sum reads the saved old values. A filter that works in place and picks up
                // points it has already smoothed would miss it.
                for (int k = -m; k <= m; ++k) expected += weights[m + k] * old[i + k];
            }
            ASSERT_NEAR(v[i], expected, 1e-11) << "n " << n << " i " << i;
        }
    }
}

TEST_P(SavitzkyGolayFilter, LeavesVectorsWithoutAnInteriorPointUnchanged) {
    const Filter f = GetParam();
    // A window needs 2m + 1 points, so 2m is the longest vector that must come back unchanged.
    for (int n : {0, 1, 2 * f.halfWidth - 1, 2 * f.halfWidth}) {
        std::vector<double> v(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) v[i] = (i * 7919) % 13;
        const auto original = v;
        smoothSavitzkyGolay(v, f.width);
        EXPECT_EQ(v, original) << "n = " << n;
    }
    // One point more, and exactly the middle point is filtered.
    std::vector<double> v(2 * f.halfWidth + 1, 0.0);
    v[f.halfWidth] = 1.0;
    smoothSavitzkyGolay(v, f.width);
    EXPECT_NEAR(v[f.halfWidth], f.centre, 1e-15);
}

INSTANTIATE_TEST_SUITE_P(PublishedTables, SavitzkyGolayFilter, ::testing::ValuesIn(kFilters));

TEST(SavitzkyGolay, WidthsInOneBandSelectTheSameFilter) {
    std::vector<double> noisy(200);
    for (int i = 0; i < 200; ++i) noisy[i] = std::sin(i * 0.3) + ((i * 7919) % 17) * 0.1;
    struct Band {
        int from, to;
    };
    // The lowest band starts below zero, so zero and negative widths select the narrowest filter
    // instead of failing.
    for (Band band : {Band{-3, 5}, Band{6, 10}, Band{11, 100}}) {
        auto expected = noisy;
        smoothSavitzkyGolay(expected, band.from);
        for (int w = band.from + 1; w <= band.to; ++w) {
            auto v = noisy;
            smoothSavitzkyGolay(v, w);
            EXPECT_EQ(v, expected) << "width " << w;
        }
    }
    auto seven = noisy, seventeen = noisy;
    // Widths 5 and 6 lie on either side of a band limit and select the windows of 7 and 17 points.
    smoothSavitzkyGolay(seven, 5);
    smoothSavitzkyGolay(seventeen, 6);
    EXPECT_NE(seven, seventeen);
}

TEST(SavitzkyGolay, SmoothSpectraFiltersEverySpectrumAndTheAverageUnderOneSnapshot) {
    SpectrumSet set;
    RecordingProgress bar;
    set.setProgressBar(&bar);
    std::vector<double> spike(40, 1.0);
    spike[20] = 22.0;
    veltrane::testing::fillSet(set, veltrane::testing::uniformAxis(40), {spike, spike});
    set.average.intensities = spike;
    set.spectra[0].baseline.assign(40, 0.5);
    set.spectra[0].peaks.push_back(Peak{});

    smoothSpectra(set, 4);

    EXPECT_EQ(set.lastProcess, kProcessSmooth);
    EXPECT_EQ(set.previousSpectra[0].intensities, spike);
    // Width 4 selects m = 3 with the centre weight 7 / 21. The level of 1 is kept and the spike of
    // 21 above it shrinks to 7, which gives 8.
    for (const auto* s : {&set.spectra[0], &set.spectra[1], &set.average})
        EXPECT_NEAR(s->intensities[20], 1.0 + 21.0 * 7.0 / 21.0, 1e-12);
    // Smoothing changes the intensities only; baseline and peaks stay.
    EXPECT_EQ(set.spectra[0].baseline, std::vector<double>(40, 0.5));
    EXPECT_EQ(set.spectra[0].peaks.size(), 1u);
    EXPECT_EQ(bar.captions, std::vector<std::string>{"Smoothing spectra"});
    EXPECT_EQ(bar.ranges, std::vector<int>{3});
    EXPECT_EQ(bar.steps, 3);
    EXPECT_EQ(bar.open, 0);
}

TEST(SavitzkyGolay, SmoothSpectraGivesTheSameBitsOnOneAndOnFourThreads) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(0.0, 50.0);
    std::vector<std::vector<double>> data(9, std::vector<double>(5000));
    for (auto& v : data)
        for (double& y : v) y = noise(rng);
    auto run = [&data](unsigned threads) {
        int steps = 0;
        auto out = veltrane::testing::intensitiesAfter(
            threads, veltrane::testing::uniformAxis(5000), data,
            [](SpectrumSet& set) { smoothSpectra(set, 13); }, steps);
        // Nine spectra give ten steps on any number of threads, so no step may get lost when
        // threads report together.
        EXPECT_EQ(steps, 10) << threads << " threads";
        return out;
    };
    // The results are compared exactly, so no value may depend on how the work is divided.
    const auto one = run(1);
    // A few times over: threads that share something show it only now and then.
    for (int repeat = 0; repeat < 3; ++repeat) EXPECT_EQ(one, run(4));
    // Rules out that the runs agree only because nothing was smoothed.
    EXPECT_NE(one[3], data[3]);
}

}  // namespace
