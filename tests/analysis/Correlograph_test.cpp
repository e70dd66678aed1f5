/*
 * Checks a correlogram, the correlation of a spectrum with the average in a window that slides
 * along the points. The fast version with running sums is held against a slow one that recomputes
 * each window from its definition, on signals chosen to upset running sums. The tests on a whole
 * set then use accumulateCorrelogram itself to predict the averaged curve that
 * generateCorrelograph puts in front of the spectra. That call needs an average, so the fixture
 * computes the mean first.
 */
#include "analysis/Correlograph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "AnalysisFixtures.h"

using namespace veltrane;
using namespace veltrane::testing;

namespace {

using V = std::vector<double>;

// The definition, point by point: O(n * window).
V directCorrelogram(const V& d, const V& avg, int window) {
    const std::size_t n = d.size();
    // An odd window rounds up: 7 gives 4 points each side. The window is the half-open range i -
    // half to i + half, cut at both ends of the signal. Testing i > half before subtracting keeps
    // the unsigned difference from wrapping round.
    const std::size_t half = static_cast<std::size_t>(std::ceil(window / 2.0));
    V acc(n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        acc[i] = segmentCorrelation(d, avg, i > half ? i - half : 0, std::min(i + half, n));
    return acc;
}

// A signal with the stretches that trouble running sums: a large burst followed by exact
// zeros, a constant plateau, and a tiny ripple on a large offset.
V awkwardSignal(int k, int n) {
    V v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        double x = wiggle(k, i);
        // The burst reaches 2e6, so its squares come near 4e12, where neighbouring doubles lie
        // about 5e-4 apart. A sum that adds and later subtracts them can keep a remainder of that
        // order, which would pass for variance in the zeros that follow.
        if (i >= 200 && i < 260) x = 1e6 * (1 + std::sin(i * 0.7 + k));
        if (i >= 260 && i < 400) x = 0.0;
        if (i >= 500 && i < 600) x = 42.0;
        if (i >= 700 && i < 900) x = 1e5 + 1e-3 * std::sin(i * 1.3 + k);
        v[static_cast<std::size_t>(i)] = x;
    }
    return v;
}

TEST(Correlogram, RunningSumsMatchTheDirectFormula) {
    const int n = 1500;
    const V d = awkwardSignal(0, n);
    V avg = awkwardSignal(2, n);
    std::fill(avg.begin() + 300, avg.begin() + 320, 7.0);  // flat in the average only
    // The list mixes odd and even windows and ends with one larger than the signal: 4000 gives
    // 2000 points each side, so each of the 1500 points sees the whole signal.
    for (int window : {1, 2, 3, 7, 40, 101, 4000}) {
        const V direct = directCorrelogram(d, avg, window);
        // Must start at zero, because accumulateCorrelogram adds to what is already there.
        V running(n, 0.0);
        accumulateCorrelogram(d, avg, window, running);
        for (int i = 0; i < n; ++i) {
            const auto k = static_cast<std::size_t>(i);
            // Flat and zero stretches must come out as exactly 0 in both.
            if (direct[k] == 0.0)
                EXPECT_EQ(running[k], 0.0) << "window " << window << " point " << i;
            else
                EXPECT_NEAR(running[k], direct[k], 1e-6) << "window " << window << " point " << i;
        }
    }
}

TEST(Correlogram, WindowOfFortyUsesTwentyPointsEachSide) {
    V d, avg;
    for (int i = 0; i < 100; ++i) {
        d.push_back(wiggle(0, i));
        avg.push_back(wiggle(1, i));
    }
    V acc(100, 0.0);
    accumulateCorrelogram(d, avg, 40, acc);
    // At the ends the window is cut, not moved inwards: point 0 has 20 points, point 50 the full
    // 40, and point 99 has 21.
    EXPECT_NEAR(acc[0], segmentCorrelation(d, avg, 0, 20), 1e-12);
    EXPECT_NEAR(acc[50], segmentCorrelation(d, avg, 30, 70), 1e-12);
    EXPECT_NEAR(acc[99], segmentCorrelation(d, avg, 79, 100), 1e-12);
    // Accumulates rather than overwrites.
    accumulateCorrelogram(d, avg, 40, acc);
    EXPECT_NEAR(acc[50], 2 * segmentCorrelation(d, avg, 30, 70), 1e-12);
}

class CorrelographSet : public ::testing::Test {
protected:
    void SetUp() override {
        fillSet(set, 3, 200);
        set.computeMeanSpectrum();
        set.setProgressBar(&bar);
    }
    SpectrumSet set;
    RecordingBar bar;
};

TEST_F(CorrelographSet, AddsTheMeanCorrelogramInFrontAndUndoRemovesIt) {
    ASSERT_EQ(generateCorrelograph(set, 40), CorrelographStatus::Done);
    ASSERT_EQ(set.spectra.size(), 4u);
    const Spectrum& c = set.spectra[0];
    EXPECT_EQ(c.name, "Corr Avg");
    EXPECT_EQ(c.axis, &set.xAxis);
    EXPECT_EQ(set.spectra[1].name, "S1");
    // Positions are renumbered after the insertion, so the old first spectrum now stands at 1.
    EXPECT_EQ(set.spectra[1].position, 1);
    // The originals now sit at 1 to 3. Starting at 0 would mix the new curve into its own expected
    // value.
    V expected(200, 0.0);
    for (int k = 1; k <= 3; ++k)
        accumulateCorrelogram(set.spectra[static_cast<std::size_t>(k)].intensities,
                              set.average.intensities, 40, expected);
    ASSERT_EQ(c.intensities.size(), 200u);
    for (std::size_t i = 0; i < 200; ++i) EXPECT_NEAR(c.intensities[i], expected[i] / 3, 1e-12);
    EXPECT_EQ(bar.captions, (std::vector<std::string>{"Generating Correlograph"}));
    EXPECT_EQ(bar.ranges, (std::vector<int>{3}));
    EXPECT_EQ(bar.steps, 3);
    EXPECT_FALSE(bar.open);

    EXPECT_EQ(set.undoProcess(), kProcessRafft);
    ASSERT_EQ(set.spectra.size(), 3u);
    EXPECT_EQ(set.spectra[0].name, "S1");
}

TEST_F(CorrelographSet, NeedsAnAverageAndAWindow) {
    // The average is still present here, so only the window can be refused. The next call has a
    // good window and no average.
    EXPECT_EQ(generateCorrelograph(set, 0), CorrelographStatus::WindowTooSmall);
    set.average.intensities.clear();
    EXPECT_EQ(generateCorrelograph(set, 40), CorrelographStatus::NoAverage);
    EXPECT_EQ(set.spectra.size(), 3u);
    // A refusal comes before any change: no undo copy is kept and no progress bar is opened.
    EXPECT_TRUE(set.previousSpectra.empty());
    EXPECT_TRUE(bar.captions.empty());
}

}  // namespace
