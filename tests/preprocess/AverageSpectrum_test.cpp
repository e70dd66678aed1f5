/*
 * Checks the statistics over index ranges, the scaled panel limits and the merging of loaded
 * spectra into a set's average. The first two groups call plain functions on vectors; the others
 * share a fixture whose `load` swaps the spectra but carries the average over. The merge tests
 * depend on that order: an average must exist, computed or set by hand, before the merge weighs
 * the new spectra against it.
 */
#include "preprocess/AverageSpectrum.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/SetBuilder.h"

namespace veltrane {
namespace {

// One row drives all three range functions. `minClipped` is the minimum but at most 0, so {5, 1,
// 1, 4} expects 0 there while `minIndex` still points at the first 1. An empty range expects 0, 0
// and -1.
struct RangeCase {
    const char* label;
    std::vector<double> values;
    int first;
    int end;
    double max;
    double minClipped;
    int minIndex;
};

class RangeStatistics : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeStatistics, AnswerOverTheHalfOpenRange) {
    const RangeCase& c = GetParam();
    EXPECT_DOUBLE_EQ(rangeMax(c.values, c.first, c.end), c.max);
    EXPECT_DOUBLE_EQ(rangeMinClipped(c.values, c.first, c.end), c.minClipped);
    EXPECT_EQ(indexOfMinimum(c.values, c.first, c.end), c.minIndex);
}

// The label becomes part of the test's name, so each must be unique and hold only letters, digits
// and underscores, or GoogleTest refuses the suite.
INSTANTIATE_TEST_SUITE_P(
    Cases, RangeStatistics,
    ::testing::Values(
        RangeCase{"FirstOfTiedMinimaAndPositiveClipsToZero", {5, 1, 1, 4}, 0, 4, 5, 0, 1},
        RangeCase{"NegativeMinimumIsKept", {3, -2, 7, 1}, 0, 4, 7, -2, 1},
        RangeCase{"EndPointIsExcluded", {1, 2, 9}, 0, 2, 2, 0, 0},
        RangeCase{"InnerRangeOnly", {-8, 4, 3, 6, -9}, 1, 4, 6, 0, 2},
        RangeCase{"EmptyRange", {1, 2, 3}, 2, 2, 0, 0, -1},
        RangeCase{"ReversedRange", {1, 2, 3}, 3, 1, 0, 0, -1},
        RangeCase{"RangeBeyondTheDataIsClamped", {4, -1, 2}, -5, 99, 4, -1, 1},
        RangeCase{"NoData", {}, 0, 3, 0, 0, -1}),
    [](const auto& p) { return std::string(p.param.label); });

// k is cut to the number of values: k = 10 over four values gives 20 / 4 = 5. With k = 0 or no
// data the result is 0, not a division by zero.
TEST(LeadingMean, AveragesTheFirstKValuesAndClampsK) {
    const std::vector<double> v{2, 4, 6, 8};
    EXPECT_DOUBLE_EQ(leadingMean(v, 2), 3.0);
    EXPECT_DOUBLE_EQ(leadingMean(v, 4), 5.0);
    EXPECT_DOUBLE_EQ(leadingMean(v, 10), 5.0);
    EXPECT_DOUBLE_EQ(leadingMean(v, 0), 0.0);
    EXPECT_DOUBLE_EQ(leadingMean(std::vector<double>{}, 3), 0.0);
}

class AverageFixture : public ::testing::Test {
protected:
    void load(const std::vector<std::vector<double>>& rows) {
        // A later load keeps the average the set had, as an import does.
        Spectrum average = std::move(set.average);
        testing::fillSet(set, {.axis = {}, .spectra = rows, .names = {}, .average = {}});
        set.average = std::move(average);
        // The average moved back in brings its earlier axis pointer along, so the bindings to the
        // set's own axis are renewed last.
        set.rebindAxes();
    }
    SpectrumSet set;
};

TEST_F(AverageFixture, PanelLimitsScaleTheRangeExtremes) {
    load({{0, 4, 10, 2, 99}});
    // x 0..4 -> points [0, 4): the last point is outside the half-open range.
    const PanelLimits p = panelLimits(set, set.spectra[0], 0.0, 4.0);
    EXPECT_DOUBLE_EQ(p.yMin, 0.0);
    EXPECT_NEAR(p.yMax, 11.5, 1e-12);
    load({{-2, 1, 3}});
    // The range [0, 2) leaves out the 3. The extremes -2 and 1 are each multiplied by 1.15, so a
    // negative minimum moves further down: -2.3 and 1.15.
    const PanelLimits q = panelLimits(set, set.spectra[0], 0.0, 2.0);
    EXPECT_NEAR(q.yMin, -2.3, 1e-12);
    EXPECT_NEAR(q.yMax, 1.15, 1e-12);
}

TEST_F(AverageFixture, MergeWeightsTheAverageByItsSourceCount) {
    load({{1, 2, 3}, {3, 4, 5}});
    set.computeMeanSpectrum();
    EXPECT_EQ(set.average.intensities, (std::vector<double>{2, 3, 4}));
    EXPECT_EQ(set.average.sourceCount, 2);

    load({{5, 6, 7}});
    // The old average counts twice and the new spectrum once: (2 * 2 + 5) / 3 = 3 for the first
    // point, and the count becomes 2 + 1 = 3.
    mergeWithAverage(set);
    ASSERT_EQ(set.average.intensities.size(), 3u);
    EXPECT_NEAR(set.average.intensities[0], 3.0, 1e-12);
    EXPECT_NEAR(set.average.intensities[1], 4.0, 1e-12);
    EXPECT_NEAR(set.average.intensities[2], 5.0, 1e-12);
    EXPECT_EQ(set.average.sourceCount, 3);
    // The old average with its own count is what an undo brings back.
    EXPECT_EQ(set.previousAverage.intensities, (std::vector<double>{2, 3, 4}));
    EXPECT_EQ(set.previousAverage.sourceCount, 2);
    EXPECT_EQ(set.average.axis, &set.xAxis);
}

TEST_F(AverageFixture, MergeWithoutAnAverageGenerates) {
    load({{1, 2, 3}, {3, 4, 5}});
    // With no average to weigh against, the merge gives the plain mean of the loaded spectra and
    // also records it as the loaded average.
    mergeWithAverage(set);
    EXPECT_EQ(set.average.intensities, (std::vector<double>{2, 3, 4}));
    EXPECT_EQ(set.average.sourceCount, 2);
    EXPECT_EQ(set.loadedAverage.intensities, (std::vector<double>{2, 3, 4}));
}

TEST_F(AverageFixture, MergeSourceCountEdgeCases) {
    load({{4, 8}});
    set.average.intensities = {2, 2};
    set.average.sourceCount = 0;
    // A count of 0 blocks the merge: neither the values nor the count change.
    mergeWithAverage(set);
    EXPECT_EQ(set.average.intensities, (std::vector<double>{2, 2}));
    EXPECT_EQ(set.average.sourceCount, 0);

    // An average that never was one counts as one spectrum.
    set.average.sourceCount = -1;
    // With -1 taken as 1, the points become (2 + 4) / 2 = 3 and (2 + 8) / 2 = 5, and the count 1 +
    // 1 = 2.
    mergeWithAverage(set);
    EXPECT_NEAR(set.average.intensities[0], 3.0, 1e-12);
    EXPECT_NEAR(set.average.intensities[1], 5.0, 1e-12);
    EXPECT_EQ(set.average.sourceCount, 2);
}

TEST_F(AverageFixture, MergeOnAnEmptySetDoesNothing) {
    set.average.intensities = {1, 2};
    set.average.sourceCount = 3;
    mergeWithAverage(set);
    EXPECT_EQ(set.average.intensities, (std::vector<double>{1, 2}));
    EXPECT_EQ(set.average.sourceCount, 3);
}

}  // namespace
}  // namespace veltrane
