/*
 * Checks the operations that cut a set down to a range of points and those that put a computed
 * spectrum at its front. All tests start from ten points and three spectra that are multiples of
 * one ramp, so expected values follow from simple arithmetic. Cropping takes a half-open range and
 * records a snapshot for undo. Combining and subtracting address spectra by numbers counted from
 * 1, and each success shifts those numbers by one for the next call.
 */
#include "preprocess/CropCombine.h"

#include <gtest/gtest.h>

#include "support/SetBuilder.h"

using namespace veltrane;

namespace {

// The x value fits the axis of the ten-point set, where point i lies at 100 + i.
Peak peakAt(int index, int left, int right) {
    Peak p;
    p.index = index;
    p.x = 100.0 + index;
    p.leftExtent = left;
    p.rightExtent = right;
    return p;
}

std::vector<int> peakIndices(const Spectrum& s) {
    std::vector<int> out;
    for (const auto& p : s.peaks) out.push_back(p.index);
    return out;
}

// Ten points at x = 100..109; spectrum k holds k * (i + 1) at point i.
void fillTenPoints(SpectrumSet& set) {
    veltrane::testing::SetContents contents{.axis = veltrane::testing::evenAxis(10, 100.0),
                                            .spectra = {},
                                            .names = veltrane::testing::numberedNames(3, "S"),
                                            .average = std::vector<double>(10, 2.0)};
    // k counts from 1 as the names do, so the spectrum with factor k sits at index k - 1.
    for (int k = 1; k <= 3; ++k) {
        contents.spectra.emplace_back();
        for (int i = 0; i < 10; ++i) contents.spectra.back().push_back(k * (i + 1.0));
    }
    veltrane::testing::fillSet(set, std::move(contents));
}

class TenPoints : public ::testing::Test {
protected:
    void SetUp() override { fillTenPoints(set); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& s : set.spectra) out.push_back(s.name);
        return out;
    }
    // An insertion at the front moves every other spectrum, so positions must be renumbered and
    // each axis pointer must still lead to the axis of this set.
    void expectPositionsMatchIndices() const {
        for (std::size_t k = 0; k < set.spectra.size(); ++k) {
            EXPECT_EQ(set.spectra[k].position, static_cast<int>(k));
            EXPECT_EQ(set.spectra[k].axis, &set.xAxis);
        }
    }
    SpectrumSet set;
};

TEST_F(TenPoints, CropKeepsBoundaryPeaksAndRebasesThem) {
    Spectrum& s = set.spectra[0];
    s.baseline.assign(10, 0.5);
    // Kept range 3..6: peaks at 2 and 7 fall outside, 3 and 6 are the first and last kept.
    s.peaks = {peakAt(2, 0, 4), peakAt(3, 1, 5), peakAt(5, 4, 6), peakAt(6, 5, 9), peakAt(7, 6, 8)};
    s.manualPeaks = {8, 2, 5, 3, 9};  // unsorted, with entries outside between inside ones
    // The upper bound 7 is exclusive, so old index 3 becomes 0 and old index 6 becomes 3. The peak
    // at 3 with extents 1..5 is limited to 3..5 and rebased to 0..2. The peak at 6 with right
    // extent 9 is limited to 6, which becomes 3.
    cropToRange(set, 3, 7);

    EXPECT_EQ(set.xAxis, (std::vector<double>{103, 104, 105, 106}));
    EXPECT_EQ(s.intensities, (std::vector<double>{4, 5, 6, 7}));
    EXPECT_EQ(s.baseline.size(), 4u);
    EXPECT_EQ(peakIndices(s), (std::vector<int>{0, 2, 3}));
    // x values are not touched; extents reaching outside are limited to the kept points.
    EXPECT_DOUBLE_EQ(s.peaks[0].x, 103.0);
    EXPECT_EQ(s.peaks[0].leftExtent, 0);
    EXPECT_EQ(s.peaks[0].rightExtent, 2);
    EXPECT_EQ(s.peaks[1].leftExtent, 1);
    EXPECT_EQ(s.peaks[2].rightExtent, 3);
    // Of the manual peaks only 5 and 3 lie inside. They become 2 and 0 and are expected in
    // ascending order.
    EXPECT_EQ(s.manualPeaks, (std::vector<int>{0, 2}));
    EXPECT_EQ(set.average.intensities.size(), 4u);
    // A spectrum without a baseline must not gain one by the crop.
    EXPECT_TRUE(set.spectra[1].baseline.empty());

    EXPECT_EQ(set.undoProcess(), kProcessCrop);
    EXPECT_EQ(set.xAxis.size(), 10u);
    // Read through the set again, because undo may replace the elements that s refers to.
    EXPECT_EQ(set.spectra[0].peaks.size(), 5u);
    EXPECT_EQ(set.spectra[0].intensities.size(), 10u);
}

// For 104.5 and 102 the bounds are first ordered, then 104.5 maps to the point at 105, which is
// excluded, so 102..104 remain. With 104 twice both bounds map to the same point and the range is
// empty.
TEST_F(TenPoints, CropFromTypedRangeExcludesTheUpperPoint) {
    const struct {
        double lower, upper;
        bool done;
        std::vector<double> axis;
    } cases[] = {
        {100, 109, true, {100, 101, 102, 103, 104, 105, 106, 107, 108}},
        {104.5, 102, true, {102, 103, 104}},  // swapped; 104.5 maps to the point above
        {99, 105, false, {}},                 // outside the axis: no change
        {102, 110, false, {}},
        {104, 104, false, {}},  // keeping nothing is refused
    };
    for (const auto& c : cases) {
        SpectrumSet fresh;
        fillTenPoints(fresh);
        const auto before = fresh.xAxis;
        EXPECT_EQ(cropToXRange(fresh, c.lower, c.upper), c.done) << c.lower << " " << c.upper;
        EXPECT_EQ(fresh.xAxis, c.done ? c.axis : before);
        for (const auto& s : fresh.spectra) EXPECT_EQ(s.intensities.size(), fresh.xAxis.size());
        // A snapshot exists exactly when the crop was done, so a refused range leaves nothing to
        // undo.
        EXPECT_EQ(fresh.previousSpectra.empty(), !c.done);
    }
}

TEST_F(TenPoints, CombineAveragesTheListedSpectraCountingDuplicates) {
    ASSERT_TRUE(combineSpectra(set, {1, 3, 3}));
    ASSERT_EQ(set.spectra.size(), 4u);
    EXPECT_EQ(names(), (std::vector<std::string>{"Combine", "S1", "S2", "S3"}));
    // (1 + 3 + 3) / 3 times (i + 1)
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(set.spectra[0].intensities[i], 7.0 / 3 * (i + 1), 1e-12);
    expectPositionsMatchIndices();
    EXPECT_TRUE(set.previousSpectra.empty());  // no snapshot

    ASSERT_TRUE(combineSpectra(set, {3, 3}));  // a copy of what is now spectrum 3 (S2)
    EXPECT_EQ(set.spectra[0].intensities, set.spectra[3].intensities);
}

// In a subtraction -1 as the first number means the average, so {-1, 0} and {-1, 4} fail on their
// second number alone. A combine list accepts no -1.
TEST_F(TenPoints, CombineAndSubtractRefuseNumbersOutsideTheSet) {
    const std::vector<std::vector<int>> badLists = {{}, {0}, {4}, {1, -1}};
    for (const auto& list : badLists) EXPECT_FALSE(combineSpectra(set, list));
    const std::pair<int, int> badPairs[] = {{0, 1}, {1, 4}, {4, 1}, {-2, 1}, {-1, 0}, {-1, 4}};
    for (auto [a, b] : badPairs) EXPECT_FALSE(subtractSpectra(set, a, b)) << a << " " << b;
    set.average.intensities.clear();
    EXPECT_FALSE(subtractSpectra(set, -1, 1));  // no average to subtract from
    EXPECT_EQ(set.spectra.size(), 3u);
}

TEST_F(TenPoints, SubtractTakesTheFirstAsMinuend) {
    ASSERT_TRUE(subtractSpectra(set, 3, 1));
    // 3 * (i + 1) - 1 * (i + 1) = 2 * (i + 1).
    for (int i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(set.spectra[0].intensities[i], 2.0 * (i + 1));
    // The first result took number 1, so S1 is now number 2. The average is 2 everywhere, and the
    // difference falls to 2 - 10 = -8 at the last point, so negative results are kept.
    ASSERT_TRUE(subtractSpectra(set, -1, 2));  // the average minus what is now S1
    for (int i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(set.spectra[0].intensities[i], 2.0 - (i + 1));
    ASSERT_TRUE(subtractSpectra(set, 2, 2));
    EXPECT_EQ(set.spectra[0].intensities, std::vector<double>(10, 0.0));
    EXPECT_EQ(names(),
              (std::vector<std::string>{"Subtract", "Subtract", "Subtract", "S1", "S2", "S3"}));
    expectPositionsMatchIndices();
}

}  // namespace
