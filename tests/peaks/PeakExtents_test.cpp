#include <gtest/gtest.h>

#include "peaks/PeakDetection.h"
#include "peaks/SyntheticSpectra.h"

using namespace veltrane;
using veltrane::testing::Bump;
using veltrane::testing::bumps;
using veltrane::testing::uniformAxis;

namespace {

// One spectrum over 1000 + i with a peak placed on each given index.
struct Fixture {
    Fixture(int n, const std::vector<Bump>& shape, double background,
            const std::vector<int>& peakIndices)
        : axis(uniformAxis(n)) {
        s.intensities = bumps(axis, shape, background);
        s.axis = &axis;
        for (int i : peakIndices) addPeakNear(s, i, false);
    }
    std::vector<double> axis;
    Spectrum s;
};

TEST(PeakExtents, EncloseAGaussianAndEstimateItsFullWidth) {
    Fixture f(400, {{1200, 100, 5}}, 0.0, {200});
    const auto before = f.s.intensities;
    computePeakExtents(f.s);
    EXPECT_EQ(f.s.intensities, before);
    EXPECT_TRUE(f.s.baseline.empty());
    const Peak& p = f.s.peaks.at(0);
    EXPECT_EQ(p.index, 200);
    EXPECT_LE(p.leftExtent, 200 - 10);
    EXPECT_GE(p.rightExtent, 200 + 10);
    // Full width at half height of a Gaussian: 2.3548 sigma = 11.8 points; the estimate
    // counts whole points inside the half height.
    EXPECT_NEAR(p.width, 2.3548 * 5, 2.0);
    EXPECT_LT(p.footHeight, 5.0);
}

TEST(PeakExtents, StayInsideTheDataWithFivePointsWhereTheyAllow) {
    struct Case {
        int index;
        int minLeft, maxRight;
    };
    const int n = 120;
    for (Case c :
         {Case{2, 0, 7}, Case{n - 3, n - 8, n - 1}, Case{0, 0, 5}, Case{n - 1, n - 6, n - 1}}) {
        Fixture f(n, {{1000.0 + c.index, 50, 3}}, 1.0, {});
        Peak p;
        p.index = c.index;
        p.x = f.axis[c.index];
        p.height = f.s.intensities[c.index];
        f.s.peaks = {p};
        computePeakExtents(f.s);
        const Peak& q = f.s.peaks[0];
        EXPECT_GE(q.leftExtent, 0) << c.index;
        EXPECT_LE(q.rightExtent, n - 1) << c.index;
        EXPECT_LE(q.leftExtent, std::max(0, c.index - 5)) << c.index;
        EXPECT_GE(q.rightExtent, std::min(n - 1, c.index + 5)) << c.index;
        EXPECT_GE(q.width, 0.0);
    }
}

TEST(PeakExtents, WidthComesFromTheNearerHalfHeightPoint) {
    // A steep left flank and a broad shoulder on the right: only the left flank describes the
    // peak itself.
    Fixture f(400, {{1200, 100, 3}, {1208, 70, 8}}, 0.0, {200});
    computePeakExtents(f.s);
    const Peak& p = f.s.peaks.at(0);
    ASSERT_EQ(p.index, 200);
    EXPECT_NEAR(p.width, 2.3548 * 3, 2.0);
}

TEST(PeakExtents, DescentStopsWhereALongFlatRunBegins) {
    // A peak on a wide positive plateau and no baseline: without a stop the walks would run
    // over the whole plateau.
    Fixture f(700, {{1350, 100, 5}}, 10.0, {350});
    computePeakExtents(f.s);
    const Peak& p = f.s.peaks.at(0);
    EXPECT_GE(p.leftExtent, 350 - 35);
    EXPECT_LE(p.leftExtent, 350 - 12);
    EXPECT_LE(p.rightExtent, 350 + 35);
    EXPECT_GE(p.rightExtent, 350 + 12);
    EXPECT_NEAR(p.footHeight, 10.0, 0.5);
}

TEST(PeakExtents, AnExtentFarWiderThanItsNeighboursTakesTheLeftNeighboursWidth) {
    Fixture f(700, {{1100, 100, 2}, {1200, 100, 2}, {1400, 100, 20}}, 0.0, {100, 200, 400});
    computePeakExtents(f.s);
    const auto& pk = f.s.peaks;
    ASSERT_EQ(pk.size(), 3u);
    const int w1 = pk[1].rightExtent - pk[1].leftExtent;
    ASSERT_GT(w1, 0);
    EXPECT_EQ(pk[2].leftExtent, static_cast<int>(400 - 0.5 * w1));
    EXPECT_EQ(pk[2].rightExtent, static_cast<int>(400 + 0.5 * w1));
    // The first two, alike, keep their own.
    EXPECT_LT(pk[0].leftExtent, 100);
    EXPECT_GT(pk[0].rightExtent, 100);
}

TEST(PeakExtents, IgnoresPeaksOutsideTheData) {
    Fixture f(50, {{1025, 10, 3}}, 0.0, {25});
    Peak stale;
    stale.index = 80;
    stale.leftExtent = 70;
    stale.rightExtent = 90;
    f.s.peaks.push_back(stale);
    computePeakExtents(f.s);
    EXPECT_EQ(f.s.peaks[1].leftExtent, 70);
    EXPECT_GT(f.s.peaks[0].rightExtent, 25);
}

}  // namespace
