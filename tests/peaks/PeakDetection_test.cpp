#include "peaks/PeakDetection.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "data/Parallel.h"
#include "peaks/SyntheticSpectra.h"

using namespace veltrane;
using veltrane::testing::uniformAxis;

namespace {

// A spectrum on its own axis (1000, 1001, ...), kept alive with it.
struct Fixture {
    explicit Fixture(std::vector<double> values, double start = 1000.0, double step = 1.0)
        : axis(uniformAxis(static_cast<int>(values.size()), start, step)) {
        s.intensities = std::move(values);
        s.axis = &axis;
    }
    std::vector<double> axis;
    Spectrum s;
};

// A tent on a floor of 1 between flat margins: `rise` steps up to a top of 100, `fall` down.
std::vector<double> tent(int rise, int fall, int leftMargin = 5, int rightMargin = 5) {
    std::vector<double> v(static_cast<std::size_t>(leftMargin), 1.0);
    for (int i = 0; i <= rise; ++i) v.push_back(1.0 + 99.0 * i / rise);
    for (int i = 1; i <= fall; ++i) v.push_back(100.0 - 99.0 * i / fall);
    v.insert(v.end(), static_cast<std::size_t>(rightMargin), 1.0);
    return v;
}

std::vector<int> indices(const Spectrum& s) {
    std::vector<int> out;
    for (const auto& p : s.peaks) out.push_back(p.index);
    return out;
}

TEST(DetectPeaks, NeedsMoreThanHalfTheWindowInFallingStepsOnEachSide) {
    struct Case {
        int rise, fall, window;
        bool picked;
    };
    const Case cases[] = {
        {11, 11, 21, true}, {10, 11, 21, false}, {11, 10, 21, false}, {30, 40, 21, true},
        {12, 12, 23, true}, {11, 12, 22, false}, {3, 3, 5, true},     {2, 3, 5, false},
    };
    for (const auto& c : cases) {
        // Flat steps count as falling; one flat point on the left is never walked (the walk
        // stops before comparing points 0 and 1), none on the right.
        Fixture f(tent(c.rise, c.fall, 1, 0));
        detectPeaks(f.s, c.window, 0.5, 1.5);
        EXPECT_EQ(indices(f.s), c.picked ? std::vector<int>{1 + c.rise} : std::vector<int>{})
            << c.rise << "/" << c.fall << " window " << c.window;
        if (c.picked) {
            const Peak& p = f.s.peaks.front();
            EXPECT_EQ(p.x, f.axis[p.index]);
            EXPECT_EQ(p.height, 100.0);
            EXPECT_EQ(p.leftExtent, 1);
            EXPECT_EQ(p.rightExtent, 1 + c.rise + c.fall);
        }
    }
}

TEST(DetectPeaks, FlatDataAndTheFirstTwoPointsNeverBecomePeaks) {
    Fixture flat(std::vector<double>(200, 5.0));
    detectPeaks(flat.s, 3, 0.5, 1.5);
    EXPECT_TRUE(flat.s.peaks.empty());

    // Point 1 is the top of a fall of 30 steps, but its leftward walk is empty.
    std::vector<double> v = {0.5, 90.0};
    for (int i = 1; i <= 30; ++i) v.push_back(90.0 - 2.9 * i);
    Fixture start(v);
    detectPeaks(start.s, 0, 0.5, 1.5);
    EXPECT_TRUE(start.s.peaks.empty());
}

TEST(DetectPeaks, CutoffAndHeightRatioAreMeasuredAboveTheBaseline) {
    struct Case {
        double baseline, cutoff, ratio;
        bool picked;
    };
    // Top 100 over valleys of 1: without a baseline any positive top passes the cutoff.
    const Case cases[] = {
        {0.0, 0.5, 1.5, true},     {0.0, 0.5, 99.0, true}, {0.0, 0.5, 100.0, false},
        {70.0, 0.5, 1.5, false},   {70.0, 0.4, 1.5, true}, {0.9, 0.5, 990.0, true},
        {0.9, 0.5, 1000.0, false},
    };
    for (const auto& c : cases) {
        Fixture f(tent(20, 20));
        f.s.baseline.assign(f.s.intensities.size(), c.baseline);
        detectPeaks(f.s, 21, c.cutoff, c.ratio);
        EXPECT_EQ(f.s.peaks.size(), c.picked ? 1u : 0u)
            << "baseline " << c.baseline << " cutoff " << c.cutoff << " ratio " << c.ratio;
    }
}

TEST(DetectPeaks, RecordsItsParametersAndReAddsManualPeaks) {
    auto v = tent(20, 20);
    const auto second = tent(15, 15);
    v.insert(v.end(), second.begin(), second.end());
    Fixture f(v);
    f.s.manualPeaks = {60};  // on the rise of the second tent, whose top is at 71
    detectPeaks(f.s, 21, 0.25, 2.0);
    EXPECT_EQ(indices(f.s), (std::vector<int>{25, 61, 71}));
    EXPECT_EQ(f.s.manualPeaks, std::vector<int>{60});
    EXPECT_EQ(f.s.lastPickCutoff, 0.25);
    EXPECT_EQ(f.s.lastPickWindow, 21);
    EXPECT_EQ(f.s.lastPickHeightRatio, 2.0);

    // With peaks in place, detection only refreshes their heights.
    f.s.intensities[25] = 50.0;
    detectPeaks(f.s, 3, 0.9, 9.0);
    EXPECT_EQ(indices(f.s), (std::vector<int>{25, 61, 71}));
    EXPECT_EQ(f.s.peaks[0].height, 50.0);
    EXPECT_EQ(f.s.lastPickWindow, 21);

    Fixture empty({});
    detectPeaks(empty.s, 7, 0.1, 1.1);
    EXPECT_TRUE(empty.s.peaks.empty());
    EXPECT_EQ(empty.s.lastPickWindow, 7);
}

TEST(AddPeakNear, MovesToTheHighestPointWithinTheTolerance) {
    // Axis 1000 + 0.25 i: the 0.1 % tolerance around x[50] = 1012.5 spans 1011.4875 ..
    // 1013.5125, so points 46 to 54 are searched.
    std::vector<double> v(100, 1.0);
    struct Case {
        std::vector<std::pair<int, double>> raised;
        int requested, expected;
    };
    const Case cases[] = {
        {{}, 50, 50},                  // nothing higher: stays
        {{{51, 5}}, 50, 51},           // right neighbour
        {{{49, 5}}, 50, 49},           // left neighbour
        {{{49, 5}, {51, 5}}, 50, 51},  // equal on both sides: the right one
        {{{49, 6}, {51, 5}}, 50, 49},  // strictly higher on the left
        {{{52, 5}, {53, 5}}, 50, 52},  // nearest of equal maxima
        {{{54, 9}}, 50, 54},           // the window's last point still counts
        {{{46, 9}}, 50, 46},
        {{{55, 9}}, 50, 50},  // outside the window
        {{{45, 9}}, 50, 50},
    };
    for (const auto& c : cases) {
        Fixture f(v, 1000.0, 0.25);
        for (auto [i, value] : c.raised) f.s.intensities[i] = value;
        EXPECT_EQ(addPeakNear(f.s, c.requested, false), 1);
        ASSERT_EQ(f.s.peaks.size(), 1u);
        const Peak& p = f.s.peaks.front();
        EXPECT_EQ(p.index, c.expected);
        EXPECT_EQ(p.x, f.axis[c.expected]);
        EXPECT_EQ(p.height, f.s.intensities[c.expected]);
        EXPECT_FALSE(p.modelled);
        // No extents yet: the peak covers its own point.
        EXPECT_EQ(p.leftExtent, c.expected);
        EXPECT_EQ(p.rightExtent, c.expected);
    }
}

TEST(AddPeakNear, EdgesOfTheDataAndTheAxis) {
    Fixture f(std::vector<double>(10, 1.0));
    for (int bad : {-1, 10, 1000}) EXPECT_EQ(addPeakNear(f.s, bad, true), -1) << bad;
    EXPECT_TRUE(f.s.peaks.empty());
    EXPECT_TRUE(f.s.manualPeaks.empty());

    // A window reaching past the data keeps the requested point.
    f.s.intensities[9] = 5.0;
    EXPECT_EQ(addPeakNear(f.s, 8, false), 1);
    EXPECT_EQ(f.s.peaks.back().index, 8);

    // x at or below 0: empty search window.
    Fixture negative({1.0, 9.0, 1.0, 1.0}, -2.0, 1.0);
    EXPECT_EQ(addPeakNear(negative.s, 2, false), 1);
    EXPECT_EQ(negative.s.peaks.back().index, 2);

    // Below x = 100 the tolerance is 1 %: x[20] = 50 reaches 49.5 .. 50.5 exclusive.
    Fixture small(std::vector<double>(24, 1.0), 45.0, 0.25);
    small.s.intensities[18] = 4.0;  // x = 49.5, outside
    small.s.intensities[19] = 3.0;  // x = 49.75, inside
    EXPECT_EQ(addPeakNear(small.s, 20, false), 1);
    EXPECT_EQ(small.s.peaks.back().index, 19);

    Spectrum noAxis;
    noAxis.intensities = {1, 2, 3};
    EXPECT_EQ(addPeakNear(noAxis, 1, false), -1);
}

TEST(AddPeakNear, TwoRequestsReachingOneMaximumGiveTwoSortedPeaks) {
    std::vector<double> v(60, 1.0);
    v[30] = 10.0;
    v[20] = 10.0;
    Fixture f(v);
    EXPECT_EQ(addPeakNear(f.s, 20, true), 1);
    EXPECT_EQ(addPeakNear(f.s, 31, true), 1);
    EXPECT_EQ(addPeakNear(f.s, 29, true), 1);
    EXPECT_EQ(addPeakNear(f.s, 30, false), 1);
    // 31 and 29 both reached 30; the second stays at 29 and sits before the peak at 30.
    // The plain request at 30 reached 30 again and stays there too.
    EXPECT_EQ(indices(f.s), (std::vector<int>{20, 29, 30, 30}));
    EXPECT_EQ(f.s.manualPeaks, (std::vector<int>{20, 30, 29}));
    for (std::size_t i = 1; i < f.s.peaks.size(); ++i)
        EXPECT_LE(f.s.peaks[i - 1].x, f.s.peaks[i].x);
}

TEST(SetPeaksFrom, PlacesOnePeakNearEachGivenPeakAndKeepsManualEntries) {
    std::vector<double> v(60, 1.0);
    v[11] = 7.0;
    v[40] = 7.0;
    Fixture f(v);
    f.s.manualPeaks = {3};
    Peak a, b;
    a.index = 10;
    b.index = 41;
    const std::vector<Peak> from = {a, b};
    setPeaksFrom(f.s, from);
    EXPECT_EQ(indices(f.s), (std::vector<int>{11, 40}));
    EXPECT_EQ(f.s.manualPeaks, std::vector<int>{3});
    // Its own list as the source.
    setPeaksFrom(f.s, f.s.peaks);
    EXPECT_EQ(indices(f.s), (std::vector<int>{11, 40}));
}

// Every field of every peak, in list order.
auto peakFields(const Spectrum& s) {
    std::vector<std::tuple<double, double, int, int, bool, double, double, double, double, double,
                           int, int, int, double>>
        out;
    for (const auto& p : s.peaks)
        out.emplace_back(p.x, p.height, p.index, p.modelType, p.modelled, p.amplitude, p.centre,
                         p.width, p.shape, p.fitError, p.leftExtent, p.rightExtent, p.ordinal,
                         p.footHeight);
    return out;
}

TEST(PickPeaksThreads, OneAndFourThreadsGiveTheSamePeaks) {
    const auto axis = uniformAxis(5000);
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 1.5);
    std::vector<std::vector<double>> data;
    for (int k = 0; k < 9; ++k) {
        std::vector<veltrane::testing::Bump> shape;
        for (int j = 0; j < 12; ++j)
            shape.push_back({1300.0 + 300 * j + (k % 3), 80.0 + 15 * ((j + k) % 5), 4.0 + j % 4});
        auto y = veltrane::testing::bumps(axis, shape, 25.0);
        for (double& v : y) v += noise(rng);
        data.push_back(std::move(y));
    }
    // With and without an average of the set's own.
    for (bool withAverage : {false, true}) {
        auto run = [&](unsigned threads) {
            SpectrumSet set;
            veltrane::testing::RecordingProgress bar;
            set.setProgressBar(&bar);
            veltrane::testing::fillSet(set, axis, data);
            if (withAverage) set.computeMeanSpectrum();
            set.spectra[4].manualPeaks = {2100};
            setParallelThreads(threads);
            pickPeaks(set, 21, true, 0.5, 1.5);
            setParallelThreads(0);
            EXPECT_EQ(bar.steps, 9) << threads << " threads";
            std::vector<decltype(peakFields(set.average))> out;
            for (const auto& sp : set.spectra) out.push_back(peakFields(sp));
            out.push_back(peakFields(set.average));
            return out;
        };
        const auto one = run(1);
        // A few times over: threads that share something show it only now and then.
        for (int repeat = 0; repeat < 3; ++repeat)
            EXPECT_EQ(one, run(4)) << "average " << withAverage;
        EXPECT_GE(one[0].size(), 12u) << "average " << withAverage;
    }
}

}  // namespace
