#include "preprocess/BaselineMethods.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "data/Parallel.h"
#include "peaks/SyntheticSpectra.h"
#include "signal/MedianBaseline.h"
#include "signal/NoiseEstimate.h"
#include "signal/SnipBaseline.h"
#include "signal/TopHatBaseline.h"

using namespace veltrane;
using veltrane::testing::Bump;
using veltrane::testing::bumps;
using veltrane::testing::fillSet;
using veltrane::testing::RecordingProgress;
using veltrane::testing::uniformAxis;

namespace {

using Values = std::vector<double>;

// A small series whose results were worked out by hand (and agree with the reference
// implementation run on the same values).
const Values kMixed{5, 3, 8, 2, 9, 4, 7, 1, 6, 10, 3, 5, 8, 2, 4};

Values randomValues(std::size_t n, unsigned seed, int levels = 0) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 100.0);
    std::uniform_int_distribution<int> small(0, std::max(levels - 1, 0));
    Values v(n);
    for (double& x : v) x = levels > 0 ? small(rng) : u(rng);
    return v;
}

// The window extreme by its definition, cut at the ends.
Values bruteExtreme(const Values& v, int h, bool minimum) {
    const int n = static_cast<int>(v.size());
    Values out(v.size());
    for (int i = 0; i < n; ++i) {
        const auto first = v.begin() + std::max(0, i - h);
        const auto last = v.begin() + std::min(n, i + h + 1);
        out[static_cast<std::size_t>(i)] =
            minimum ? *std::min_element(first, last) : *std::max_element(first, last);
    }
    return out;
}

Values bruteMedianInterior(const Values& v, int h) {
    Values out(v.size(), 0.0);
    for (std::size_t i = static_cast<std::size_t>(h); i + static_cast<std::size_t>(h) < v.size();
         ++i) {
        Values w(v.begin() + static_cast<std::ptrdiff_t>(i) - h,
                 v.begin() + static_cast<std::ptrdiff_t>(i) + h + 1);
        std::sort(w.begin(), w.end());
        out[i] = w[static_cast<std::size_t>(h)];
    }
    return out;
}

TEST(SnipBaseline, ClipsWithShrinkingOrGrowingWindowsKeepingTheEnds) {
    struct Case {
        int iterations;
        bool increasing;
        Values expected;
    };
    const Case cases[] = {
        {0, false, kMixed},
        {1, false, {5, 3, 2.5, 2, 3, 4, 2.5, 1, 5.5, 4.5, 3, 5, 3.5, 2, 4}},
        {2, false, {5, 3, 2.5, 2, 1.75, 1.5, 1.25, 1, 2, 3, 3, 3.25, 3.5, 2, 4}},
        {2, true, {5, 3, 2.5, 2, 2.5, 1.5, 2.5, 1, 2.75, 3, 3, 3.25, 3.5, 2, 4}},
        {3, false, {5, 3, 2.5, 2, 1.75, 1.5, 1.25, 1, 2, 2.625, 1.5, 2.125, 2.75, 2, 4}},
    };
    Values out, scratch;
    for (const Case& c : cases) {
        snipBaseline(kMixed, {.iterations = c.iterations, .increasing = c.increasing}, out,
                     scratch);
        EXPECT_EQ(out, c.expected) << c.iterations << (c.increasing ? " increasing" : "");
    }
    // Windows wider than half the data clip nothing; empty data stay empty.
    snipBaseline(Values{4, 1, 4}, {.iterations = 5}, out, scratch);
    EXPECT_EQ(out, (Values{4, 1, 4}));
    snipBaseline(Values{}, {}, out, scratch);
    EXPECT_TRUE(out.empty());
}

TEST(SnipBaseline, FollowsASlopeUnderAPeak) {
    const auto x = uniformAxis(400, 0.0);
    Values y = bumps(x, {{200.0, 500.0, 6.0}});
    for (std::size_t i = 0; i < y.size(); ++i) y[i] += 10.0 + 0.5 * x[i];
    Values out, scratch;
    snipBaseline(y, {.iterations = 40}, out, scratch);
    for (std::size_t i = 0; i < y.size(); ++i) {
        ASSERT_LE(out[i], y[i]);
        ASSERT_NEAR(out[i], 10.0 + 0.5 * x[i], 1e-6) << i;
    }
}

TEST(TopHatBaseline, RunningExtremesEqualTheirDefinitionForAnyWindow) {
    SlidingWork work;
    Values out;
    for (std::size_t n : {1u, 2u, 7u, 300u}) {
        const Values v = randomValues(n, static_cast<unsigned>(n));
        for (int h : {0, 1, 2, 5, 149, 150, 400}) {
            slidingMinimum(v, h, out, work);
            ASSERT_EQ(out, bruteExtreme(v, h, true)) << n << " " << h;
            slidingMaximum(v, h, out, work);
            ASSERT_EQ(out, bruteExtreme(v, h, false)) << n << " " << h;
        }
    }
}

TEST(TopHatBaseline, IsTheOpeningWithWindowsCutAtTheEnds) {
    SlidingWork work;
    Values out;
    topHatBaseline(kMixed, 1, out, work);
    EXPECT_EQ(out, (Values{3, 3, 3, 2, 4, 4, 4, 1, 3, 3, 3, 3, 3, 2, 2}));
    topHatBaseline(kMixed, 2, out, work);
    EXPECT_EQ(out, (Values{3, 3, 3, 2, 2, 2, 2, 1, 3, 3, 3, 3, 3, 2, 2}));
    // A peak narrower than the window leaves no trace: the opening is the background.
    const auto x = uniformAxis(200, 0.0);
    const Values y = bumps(x, {{100.0, 50.0, 3.0}}, 7.0);
    topHatBaseline(y, 30, out, work);
    for (double b : out) ASSERT_NEAR(b, 7.0, 1e-12);
}

TEST(MedianBaseline, InteriorIsTheWindowMedianAndTheEndsFollowTukeysRule) {
    // Ends worked out by hand from the rule (equal to R's runmed with endrule "median").
    const Values v{1, 9, 2, 8, 3, 7, 4, 6, 5, 10, 12, 11, 20, 2, 30};
    struct Case {
        int h;
        Values expected;
    };
    const Case cases[] = {
        {1, {1, 2, 8, 3, 7, 4, 6, 5, 6, 10, 11, 12, 11, 20, 30}},
        {2, {3, 3, 3, 7, 4, 6, 5, 6, 6, 10, 11, 11, 12, 12, 12}},
        {3, {1, 2, 4, 4, 6, 5, 6, 6, 7, 10, 10, 11, 11, 20, 30}},
    };
    MedianWork work;
    Values out;
    for (const Case& c : cases) {
        runningMedian(v, c.h, out, work);
        EXPECT_EQ(out, c.expected) << c.h;
    }
    // The end point extrapolates as z1 + 2 (z1 - z2): 3 z1 - 2 z2 would give 2318.7300000000005.
    runningMedian(Values{1e9, 2318.73, 2318.73, 5.0, 4.0}, 1, out, work);
    EXPECT_EQ(out[0], 2318.73);
    // h <= 0 and data too short for any window are copied.
    runningMedian(v, 0, out, work);
    EXPECT_EQ(out, v);
    runningMedian(Values{2, 1}, 5, out, work);
    EXPECT_EQ(out, (Values{2, 1}));
}

TEST(MedianBaseline, TracksTheMedianThroughTiesSignsAndBlockBoundaries) {
    MedianWork work;
    Values out;
    // Few distinct levels make many ties; random reals exercise every cursor move. Values of
    // both signs (and -0 beside 0) check the sort keys; windows of up to 63 points (half window 31)
    // are sorted by comparison, longer ones by radix; 2000 points end in a partial block for every
    // window here, and 250 and 400 leave windows that reach over most of it.
    for (int levels : {0, 2, 4, -1}) {
        Values v = randomValues(2000, 7u + static_cast<unsigned>(levels + 1), std::max(levels, 0));
        if (levels < 0)
            for (std::size_t i = 0; i < v.size(); ++i) v[i] = i % 7 == 0 ? -0.0 : v[i] - 50.0;
        for (int h : {1, 2, 3, 10, 31, 32, 100, 250, 400}) {
            runningMedian(v, h, out, work);
            const Values expected = bruteMedianInterior(v, h);
            for (std::size_t i = static_cast<std::size_t>(h);
                 i + static_cast<std::size_t>(h) < v.size(); ++i)
                ASSERT_EQ(out[i], expected[i]) << levels << " " << h << " " << i;
        }
    }
    // A window wider than the data shrinks to the widest that fits: the median of all 5.
    runningMedian(Values{5, 1, 4, 2, 3}, 50, out, work);
    EXPECT_EQ(out[2], 3.0);
}

// The median of a sorted copy, the definition the fast selection must meet exactly.
double sortedMedian(Values v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

TEST(NoiseEstimate, MadEqualsItsDefinitionOnLongAndPatternedData) {
    // Long spectra take the sampled selection; patterns aim at its spaced sample (a period equal
    // to the sample's spacing, sorted runs, ties across the middle) and must still give the
    // exact median, whichever way it is found.
    struct Case {
        const char* name;
        std::size_t n;
        std::function<double(std::size_t)> value;
    };
    const Values noise = randomValues(50000, 11);
    const std::vector<Case> cases = {
        {"random odd", 42001, [&](std::size_t i) { return noise[i]; }},
        {"random even", 42000, [&](std::size_t i) { return noise[i] - 0.5; }},
        {"below the sampled size", 8191, [&](std::size_t i) { return noise[i]; }},
        {"at the sampled size", 8192, [&](std::size_t i) { return noise[i]; }},
        {"ascending", 20000, [](std::size_t i) { return static_cast<double>(i); }},
        {"descending", 20001, [](std::size_t i) { return -static_cast<double>(i); }},
        {"period of the sample's spacing", 40960,
         [](std::size_t i) { return i % 40 == 0 ? 1e6 : static_cast<double>(i % 7); }},
        {"mostly ties", 30000, [&](std::size_t i) { return i % 10 == 0 ? noise[i] : 0.0; }},
        {"all equal", 10000, [](std::size_t) { return 3.0; }},
        // The bracket is put in order by bins: the middle pair in bins far apart, and few
        // distinct values (whole bins of ties).
        {"two clusters, the middle pair apart", 42000,
         [&](std::size_t i) { return i % 2 ? noise[i] : 1000.0 + noise[i]; }},
        {"coarse levels", 42000, [&](std::size_t i) { return std::floor(noise[i] * 50.0); }},
    };
    std::vector<double> scratch;
    for (const Case& c : cases) {
        Values v(c.n);
        for (std::size_t i = 0; i < c.n; ++i) v[i] = c.value(i);
        const double centre = sortedMedian(v);
        Values deviations(c.n);
        for (std::size_t i = 0; i < c.n; ++i) deviations[i] = std::abs(v[i] - centre);
        EXPECT_EQ(madNoise(v, scratch), kMadScale * sortedMedian(deviations)) << c.name;
    }
}

TEST(NoiseEstimate, MadAndRunningMad) {
    std::vector<double> scratch;
    EXPECT_DOUBLE_EQ(madNoise(Values{1, 2, 3, 4, 100}, scratch), kMadScale);
    // Even count: the medians are the means of the middle pairs (2.5, then (0.5 + 1.5) / 2).
    EXPECT_DOUBLE_EQ(madNoise(Values{1, 2, 3, 4}, scratch), kMadScale);
    EXPECT_EQ(madNoise(Values{}, scratch), 0.0);

    // Levels 9, 10, 11 in turn: every full window has the median 10 and deviations 1, 0, 1.
    Values cycle(60);
    for (std::size_t i = 0; i < cycle.size(); ++i) cycle[i] = 9.0 + static_cast<double>(i % 3);
    MedianWork work;
    Values noise;
    estimateNoise(cycle, NoiseMethod::kRunningMad, 5, noise, work, scratch);
    ASSERT_EQ(noise.size(), cycle.size());
    for (std::size_t i = 10; i + 10 < noise.size(); ++i) ASSERT_DOUBLE_EQ(noise[i], kMadScale) << i;
    estimateNoise(cycle, NoiseMethod::kMad, 5, noise, work, scratch);
    EXPECT_EQ(noise, Values(cycle.size(), kMadScale));
}

// Every method on a set: each spectrum and the average get a baseline of their length, the
// intensities stay, progress counts every spectrum, and any thread count gives the same bits.
TEST(BaselineMethods, FillEverySpectrumAndTheAverageIndependentOfThreads) {
    const auto x = uniformAxis(3000);
    std::vector<Values> spectra;
    for (int k = 0; k < 5; ++k) {
        Values y = bumps(x, {{1500.0 + k, 400.0, 8.0}, {2400.0, 100.0, 20.0}}, 50.0 + k);
        const Values noise = randomValues(x.size(), static_cast<unsigned>(k));
        for (std::size_t i = 0; i < y.size(); ++i) y[i] += 0.05 * noise[i];
        spectra.push_back(std::move(y));
    }
    BaselineMethodOptions snip;
    BaselineMethodOptions tophat{.method = BaselineMethod::kTopHat};
    BaselineMethodOptions median{.method = BaselineMethod::kMedian, .halfWindow = 60};
    for (const BaselineMethodOptions& options : {snip, tophat, median}) {
        std::vector<Values> results[2];
        for (unsigned threads : {1u, 3u}) {
            setParallelThreads(threads);
            SpectrumSet set;
            RecordingProgress bar;
            set.setProgressBar(&bar);
            fillSet(set, x, spectra);
            set.average = set.spectra.front();
            calculateMethodBaselines(set, options);
            EXPECT_EQ(bar.captions, std::vector<std::string>{"Calculating baselines"});
            EXPECT_EQ(bar.steps, 6);
            EXPECT_EQ(bar.open, 0);
            auto& got = results[threads == 1 ? 0 : 1];
            for (const Spectrum& s : set.spectra) {
                EXPECT_EQ(s.intensities, spectra[static_cast<std::size_t>(s.position)]);
                got.push_back(s.baseline);
            }
            got.push_back(set.average.baseline);
            Values single;
            methodBaseline(spectra[2], options, single);
            EXPECT_EQ(set.spectra[2].baseline, single);
        }
        setParallelThreads(0);
        EXPECT_EQ(results[0], results[1]);
        for (const Values& b : results[0]) {
            ASSERT_EQ(b.size(), x.size());
            // Far from both peaks every method sits near the background.
            EXPECT_NEAR(b[100], 53.0, 5.0);
        }
    }
}

}  // namespace
