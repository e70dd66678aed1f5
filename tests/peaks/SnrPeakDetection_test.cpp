#include "peaks/SnrPeakDetection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

#include "data/Parallel.h"
#include "peaks/PeakDetection.h"
#include "peaks/SyntheticSpectra.h"

using namespace veltrane;
using veltrane::testing::bumps;
using veltrane::testing::fillSet;
using veltrane::testing::RecordingProgress;
using veltrane::testing::uniformAxis;

namespace {

using Values = std::vector<double>;

TEST(SnrPeakIndices, FirstMaximumOfTheCutWindowAboveTheThreshold) {
    struct Case {
        Values v;
        int h;
        Values::value_type threshold;
        std::vector<int> expected;
    };
    const Case cases[] = {
        // Both ends can be peaks: their windows are cut, not padded.
        {{1, 2, 3, 2, 1, 5, 5, 1, 2, 9, 1, 1, 3}, 1, 0.0, {2, 5, 9, 12}},
        {{9, 8, 1, 2, 3, 1, 2, 7, 8}, 2, 0.0, {0, 4, 8}},
        // A flat top, or equal maxima within one window: only the leftmost counts.
        {{1, 4, 4, 4, 1, 0, 0}, 1, 0.0, {1}},
        {{1, 2, 4, 3, 4, 1, 0, 0, 0}, 2, 0.0, {2}},
        {{3, 3, 3, 3, 3}, 1, 0.0, {0}},
        // The intensity must exceed the threshold: equal is not enough.
        {{0, 5, 0, 0, 6, 0, 0, 7, 0}, 1, 6.0, {7}},
        // h = 0: every point is its own window's maximum.
        {{1, 2, 1}, 0, 0.0, {0, 1, 2}},
        {{}, 3, 0.0, {}},
    };
    for (const Case& c : cases) {
        const Values noise(c.v.size(), 1.0);
        EXPECT_EQ(snrPeakIndices(c.v, noise, c.h, c.threshold), c.expected) << c.v.size();
    }
    // The noise is per point: the same height passes where the noise is low.
    const Values v{0, 4, 0, 0, 4, 0};
    EXPECT_EQ(snrPeakIndices(v, Values{1, 1, 1, 1, 2, 2}, 1, 3.0), (std::vector<int>{1}));
}

// Every point against its whole window, on data with many equal values (ties are where the
// leftmost rule bites) and a noise that varies along the spectrum.
TEST(SnrPeakIndices, EqualsTheWindowByWindowDefinition) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> level(0, 6);
    for (std::size_t n : {1u, 2u, 17u, 300u, 2000u}) {
        Values v(n);
        Values noise(n);
        for (std::size_t i = 0; i < n; ++i) {
            v[i] = level(rng);
            noise[i] = 0.5 + static_cast<double>(i % 7) / 7.0;
        }
        for (int h : {0, 1, 3, 20, 500, 5000}) {
            std::vector<int> expected;
            for (std::size_t i = 0; i < n; ++i) {
                const std::size_t from = i >= static_cast<std::size_t>(h) ? i - h : 0;
                const std::size_t to = std::min(n, i + static_cast<std::size_t>(h) + 1);
                const auto first = std::max_element(v.begin() + from, v.begin() + to);
                if (first - v.begin() == static_cast<std::ptrdiff_t>(i) && v[i] > 2.0 * noise[i])
                    expected.push_back(static_cast<int>(i));
            }
            ASSERT_EQ(snrPeakIndices(v, noise, h, 2.0), expected) << n << " " << h;
        }
    }
}

// One noise level: the same indices as with a noise curve of that level, on ties, plateaus,
// both ends, windows wider than the data, a threshold at a data value, and NaN.
TEST(SnrPeakIndices, AtOneLevelEqualsTheNoiseCurve) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> level(0, 6);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t n : {0u, 1u, 2u, 17u, 300u, 2000u}) {
        for (bool withNan : {false, true}) {
            Values v(n);
            for (double& x : v) x = level(rng);
            if (withNan && n > 2) v[n / 2] = nan;
            for (int h : {0, 1, 3, 20, 500, 5000}) {
                for (double noiseLevel : {0.0, 1.0, 2.5}) {
                    const Values noise(n, noiseLevel);
                    ASSERT_EQ(snrPeakIndicesAtLevel(v, noiseLevel, h, 2.0),
                              snrPeakIndices(v, noise, h, 2.0))
                        << n << " " << h << " " << noiseLevel << " " << withNan;
                }
            }
        }
    }
    // Hand cases with their answers: the cut windows at the ends, a flat top, equal is not
    // above the threshold.
    EXPECT_EQ(snrPeakIndicesAtLevel(Values{1, 2, 3, 2, 1, 5, 5, 1, 2, 9, 1, 1, 3}, 0.0, 1, 3.0),
              (std::vector<int>{2, 5, 9, 12}));
    EXPECT_EQ(snrPeakIndicesAtLevel(Values{0, 5, 0, 0, 6, 0, 0, 7, 0}, 2.0, 1, 3.0),
              (std::vector<int>{7}));
}

struct PickedSet {
    std::vector<std::vector<Peak>> peaks;  // every spectrum's, then the average's
    RecordingProgress bar;
};

// Three spectra with peaks at 300 / 600 / 900 (slightly shifted per spectrum) and noise of
// sd 1 around 0, as after a baseline subtraction: the average's MAD noise is about 0.6.
void fillNoisySet(SpectrumSet& set, bool withAverage) {
    const auto x = uniformAxis(1200);
    std::vector<Values> spectra;
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (int k = 0; k < 3; ++k) {
        Values y =
            bumps(x, {{1300.0 + k, 60.0, 4.0}, {1600.0 - k, 30.0, 5.0}, {1900.0, 15.0, 6.0}});
        for (double& v : y) v += noise(rng);
        spectra.push_back(std::move(y));
    }
    fillSet(set, x, spectra);
    if (withAverage) {
        set.computeMeanSpectrum();
        set.average.axis = &set.xAxis;
    }
}

TEST(PickPeaksBySnr, PeaksOfTheAverageReachEverySpectrumWithExtents) {
    SpectrumSet set;
    RecordingProgress bar;
    set.setProgressBar(&bar);
    fillNoisySet(set, true);
    pickPeaksBySnr(set, {.halfWindow = 20, .snr = 5.0});
    ASSERT_EQ(set.average.peaks.size(), 3u);
    const int expected[] = {301, 600, 900};
    for (std::size_t j = 0; j < 3; ++j)
        EXPECT_NEAR(set.average.peaks[j].index, expected[j], 3) << j;
    for (const Spectrum& s : set.spectra) {
        ASSERT_EQ(s.peaks.size(), 3u);
        for (const Peak& p : s.peaks) {
            EXPECT_LT(p.leftExtent, p.index);
            EXPECT_GT(p.rightExtent, p.index);
            EXPECT_EQ(p.height, s.intensities[static_cast<std::size_t>(p.index)]);
        }
    }
    EXPECT_EQ(bar.captions, (std::vector<std::string>{"Calculating peaks...", "Picking peaks"}));
    EXPECT_EQ(bar.steps, 3);
    EXPECT_EQ(bar.open, 0);

    // A higher threshold keeps only the tallest; the earlier peaks are replaced, not added to.
    pickPeaksBySnr(set, {.halfWindow = 20, .snr = 60.0});
    EXPECT_EQ(set.average.peaks.size(), 1u);
    for (const Spectrum& s : set.spectra) EXPECT_EQ(s.peaks.size(), 1u);
}

TEST(PickPeaksBySnr, WithoutAnAverageATemporaryMeanIsUsedAndDropped) {
    SpectrumSet set;
    fillNoisySet(set, false);
    pickPeaksBySnr(
        set,
        {.halfWindow = 20, .snr = 5.0, .noise = NoiseMethod::kRunningMad, .noiseHalfWindow = 100});
    EXPECT_FALSE(set.hasAverage());
    EXPECT_TRUE(set.average.peaks.empty());
    ASSERT_EQ(set.spectra.front().peaks.size(), 3u);
}

TEST(PickPeaksBySnr, ManualPeaksSurviveAndThreadsDoNotMatter) {
    std::vector<std::vector<Peak>> results[2];
    for (unsigned threads : {1u, 4u}) {
        setParallelThreads(threads);
        SpectrumSet set;
        fillNoisySet(set, true);
        addPeakAtX(set, true, 1100.0);  // a hand-placed peak where the detector finds none
        pickPeaksBySnr(set, {.snr = 5.0});
        auto& got = results[threads == 1 ? 0 : 1];
        for (const Spectrum& s : set.spectra) got.push_back(s.peaks);
        got.push_back(set.average.peaks);
        EXPECT_EQ(set.average.peaks.size(), 4u);
        EXPECT_EQ(set.spectra.front().peaks.size(), 4u);
    }
    setParallelThreads(0);
    ASSERT_EQ(results[0].size(), results[1].size());
    for (std::size_t k = 0; k < results[0].size(); ++k) {
        ASSERT_EQ(results[0][k].size(), results[1][k].size());
        for (std::size_t j = 0; j < results[0][k].size(); ++j) {
            EXPECT_EQ(results[0][k][j].index, results[1][k][j].index);
            EXPECT_EQ(results[0][k][j].leftExtent, results[1][k][j].leftExtent);
            EXPECT_EQ(results[0][k][j].width, results[1][k][j].width);
        }
    }
}

}  // namespace
