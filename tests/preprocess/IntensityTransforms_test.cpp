/*
 * Exercises the transforms that rewrite a set's intensities in place: normalising to a common sum,
 * mapping onto 0 to 1, shifting or clamping negative values, and raising to a power. The fixture
 * tests load small rows and check what happens to the values that depend on the intensities,
 * namely baselines, peak heights and peak models, and to spectra that can't be scaled. One test
 * compares the results at two thread counts bit for bit. The parameterised suite at the end checks
 * that a transform stores the earlier spectra for undo before it changes them.
 */
#include "preprocess/IntensityTransforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "data/Parallel.h"
#include "support/SetBuilder.h"
#include "support/RecordingProgressBar.h"

namespace veltrane {
namespace {

// The peak starts out with a model and a non-zero amplitude, so a test can tell whether a
// transform dropped the model or left it alone.
Peak peakAt(int index, double height) {
    Peak p;
    p.index = index;
    p.height = height;
    p.modelled = true;
    p.amplitude = 7.0;
    return p;
}

class TransformFixture : public ::testing::Test {
protected:
    // The axis takes its length from the first row, so there must be at least one row and the
    // others must be as long.
    void load(const std::vector<std::vector<double>>& rows) {
        testing::fillSet(set, {.axis = testing::evenAxis(rows.front().size(), 10.0),
                               .spectra = rows,
                               .names = {},
                               .average = {}});
    }
    Spectrum& spectrum(int i) { return set.spectra[static_cast<std::size_t>(i)]; }
    // Sums the half-open range [a, b), the same convention as the bounds of normalizeTic.
    static double sum(const std::vector<double>& v, std::size_t a, std::size_t b) {
        return std::accumulate(v.begin() + static_cast<std::ptrdiff_t>(a),
                               v.begin() + static_cast<std::ptrdiff_t>(b), 0.0);
    }
    SpectrumSet set;
};

// A size mismatch returns from this helper only; the calling test records the failure and goes on.
void expectNear(const std::vector<double>& actual, const std::vector<double>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < actual.size(); ++k) EXPECT_NEAR(actual[k], expected[k], 1e-12) << k;
}

TEST_F(TransformFixture, TicGivesEverySpectrumTheMeanSumOverTheRange) {
    // Sums over points [1, 3): 4 + 6 = 10 and 10 + 20 = 30; the point at index 3 is excluded.
    load({{1, 4, 6, 100}, {2, 10, 20, 100}});
    spectrum(0).baseline = {1, 1, 1, 1};
    spectrum(0).peaks = {peakAt(2, 6)};
    // The target is the mean of the two sums, (10 + 30) / 2 = 20, so the factors are 20 / 10 = 2
    // and 20 / 30 = 2/3. Points outside the range are scaled as well but don't enter the sums.
    const auto unchanged = normalizeTic(set, 1, 3);
    EXPECT_TRUE(unchanged.empty());
    // The stored sum is the one from before scaling; afterwards both spectra sum to 20.
    EXPECT_DOUBLE_EQ(spectrum(0).tic, 10.0);
    EXPECT_DOUBLE_EQ(spectrum(1).tic, 30.0);
    EXPECT_NEAR(spectrum(0).normFactor, 2.0, 1e-12);
    EXPECT_NEAR(spectrum(1).normFactor, 2.0 / 3.0, 1e-12);
    EXPECT_NEAR(sum(spectrum(0).intensities, 1, 3), 20.0, 1e-12);
    EXPECT_NEAR(sum(spectrum(1).intensities, 1, 3), 20.0, 1e-12);
    expectNear(spectrum(0).baseline, {2, 2, 2, 2});
    EXPECT_NEAR(spectrum(0).peaks[0].height, 12.0, 1e-12);
    // Scaling the height makes the fitted model stale, so the model is dropped and its amplitude
    // cleared.
    EXPECT_FALSE(spectrum(0).peaks[0].modelled);
    EXPECT_EQ(spectrum(0).peaks[0].amplitude, 0.0);
}

TEST_F(TransformFixture, TicLeavesSpectraWithoutIntensityInTheRange) {
    load({{5, 0, 0, 5}, {1, 2, 3, 4}, {1, 6, 9, 4}});
    const auto unchanged = normalizeTic(set, 1, 3);
    // A spectrum that sums to 0 over the range has no usable factor: its index is returned, its
    // values stay and its factor is set to 0. The target is (5 + 15) / 2 = 10; counting the zero
    // would have made it 20 / 3.
    EXPECT_EQ(unchanged, std::vector<int>{0});
    expectNear(spectrum(0).intensities, {5, 0, 0, 5});
    EXPECT_EQ(spectrum(0).normFactor, 0.0);
    // The others share the mean of their own sums (5 and 15), not one dragged down by a zero.
    EXPECT_NEAR(sum(spectrum(1).intensities, 1, 3), 10.0, 1e-12);
    EXPECT_NEAR(sum(spectrum(2).intensities, 1, 3), 10.0, 1e-12);
    for (const Spectrum& s : set.spectra)
        for (double v : s.intensities) EXPECT_TRUE(std::isfinite(v));

    // An empty range (both bounds on one point) gives no factor to anyone.
    const auto all = normalizeTic(set, 2, 2);
    // The range [2, 2) holds no points, so each sum is 0 and all indices come back. The second
    // spectrum still has the sum of 10 from the first call.
    EXPECT_EQ(all, (std::vector<int>{0, 1, 2}));
    EXPECT_NEAR(sum(spectrum(1).intensities, 1, 3), 10.0, 1e-12);
}

TEST_F(TransformFixture, TicHandlesMoreSpectraThanAnyFixedTable) {
    const std::size_t n = 6001;
    set.xAxis = {0, 1, 2};
    set.spectra.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The first value cycles through 1 to 7, giving seven different sums from 6 to 12 that
        // must all end up equal.
        set.spectra[i].intensities = {1.0 + i % 7, 2.0, 3.0};
        set.spectra[i].position = static_cast<int>(i);
    }
    EXPECT_TRUE(normalizeTic(set, 0, 3).empty());
    const double target = sum(set.spectra[0].intensities, 0, 3);
    // The stride checks seven spectra, and since 997 leaves 3 when divided by 7, they cover all
    // seven starting sums.
    for (std::size_t i = 0; i < n; i += 997)
        EXPECT_NEAR(sum(set.spectra[i].intensities, 0, 3), target, 1e-9) << i;
}

// TIC and the mean run on every worker: the values are the same bits at any thread count as
// the plain sums in spectrum order, and the spectra without a factor are listed in order.
TEST_F(TransformFixture, TicAndMeanAreTheSameAtAnyThreadCount) {
    constexpr std::size_t kSpectra = 37;
    constexpr std::size_t kPoints = 9001;  // a few stretches of the mean and a partial one
    std::vector<std::vector<double>> rows(kSpectra, std::vector<double>(kPoints));
    // Rows 5 and 30 are all zero and must be listed as unchanged. The others have varied,
    // non-integer values, so a different order of addition could show up in the last bits.
    for (std::size_t i = 0; i < kSpectra; ++i)
        for (std::size_t k = 0; k < kPoints; ++k)
            rows[i][k] = (i == 5 || i == 30) ? 0.0 : std::sin(0.37 * k + i) * 1e3 + 1e3 + 0.1 * i;
    std::vector<std::vector<double>> results;
    std::vector<std::vector<int>> unchanged;
    for (const unsigned threads : {1u, 4u}) {
        // Loaded anew for each thread count, because normalising changes the set in place and both
        // runs must start from the same values.
        load(rows);
        setParallelThreads(threads);
        unchanged.push_back(normalizeTic(set, 100, 8000));
        std::vector<double> mean = set.computeMeanSpectrum();
        setParallelThreads(0);
        // The reference adds the spectra in order and divides once at the end. Floating-point
        // addition depends on order, so the exact comparison holds only if the parallel mean adds
        // each point's values in that same order.
        std::vector<double> plain(kPoints, 0.0);
        for (const Spectrum& s : set.spectra)
            for (std::size_t k = 0; k < kPoints; ++k) plain[k] += s.intensities[k];
        for (double& v : plain) v /= static_cast<double>(kSpectra);
        EXPECT_TRUE(mean == plain) << threads << " threads";
        // The last spectrum's normalised values are appended to the mean, so one comparison of the
        // results covers both calculations.
        mean.insert(mean.end(), set.spectra[36].intensities.begin(),
                    set.spectra[36].intensities.end());
        results.push_back(std::move(mean));
    }
    EXPECT_TRUE(results[0] == results[1]);
    EXPECT_EQ(unchanged[0], (std::vector<int>{5, 30}));
    EXPECT_EQ(unchanged[1], unchanged[0]);
}

using RecordingProgress = veltrane::testing::RecordingProgressBar;

TEST_F(TransformFixture, TicShowsOneProgressStepPerSpectrumAndPass) {
    load({{1, 2}, {3, 4}, {5, 6}});
    RecordingProgress bar;
    set.setProgressBar(&bar);
    normalizeTic(set, 0, 2);
    // Three spectra take two steps each, one to sum and one to scale. The passes can't be joined,
    // since the target needs all sums first.
    EXPECT_EQ(bar.log, (std::vector<std::string>{"Normalizing Spectra/6", "clear"}));
    EXPECT_EQ(bar.steps, 6);
}

TEST_F(TransformFixture, RelativeIntensitiesMapOntoZeroToOne) {
    load({{2, 4, 6}, {3, 3, 3}});
    spectrum(0).peaks = {peakAt(1, 4)};
    spectrum(0).baseline = {2, 2, 4};
    set.average.intensities = {-1, 1, 3};
    set.average.peaks = {peakAt(2, 3)};
    // Each value becomes (v - min) / (max - min), with the limits taken from the spectrum's own
    // intensities. The first has minimum 2 and range 4, so its peak of 4 becomes 0.5 and its
    // baseline value of 4 also 0.5. The average uses its own minimum of -1 and range of 4.
    const RelativeResult r = toRelativeIntensities(set);
    expectNear(spectrum(0).intensities, {0, 0.5, 1});
    EXPECT_NEAR(spectrum(0).peaks[0].height, 0.5, 1e-12);
    EXPECT_FALSE(spectrum(0).peaks[0].modelled);
    EXPECT_EQ(spectrum(0).peaks[0].amplitude, 0.0);
    expectNear(spectrum(0).baseline, {0, 0, 0.5});
    // A constant spectrum has no divisor: it stays and is reported.
    expectNear(spectrum(1).intensities, {3, 3, 3});
    EXPECT_EQ(r.unchanged, std::vector<int>{1});
    expectNear(set.average.intensities, {0, 0.5, 1});
    EXPECT_NEAR(set.average.peaks[0].height, 1.0, 1e-12);
    EXPECT_FALSE(r.averageUnchanged);
}

TEST_F(TransformFixture, RescaleToPositiveShiftsByTheMinimumOnly) {
    load({{-3, 0, 2}, {0, 1, 2}});
    spectrum(0).baseline = {-1, -1, -1};
    spectrum(0).peaks = {peakAt(2, 2)};
    // The minimum of -3 is subtracted from intensities, baseline and peak height alike, so the
    // baseline goes from -1 to 2 and the height from 2 to 5. The second spectrum has minimum 0 and
    // stays as it is.
    rescaleToPositive(set);
    expectNear(spectrum(0).intensities, {0, 3, 5});
    expectNear(spectrum(0).baseline, {2, 2, 2});
    EXPECT_NEAR(spectrum(0).peaks[0].height, 5.0, 1e-12);
    EXPECT_TRUE(spectrum(0).peaks[0].modelled);  // models are left as they are
    expectNear(spectrum(1).intensities, {0, 1, 2});
}

TEST_F(TransformFixture, RemoveNegativeClampsOnlyIntensitiesBelowZero) {
    load({{-0.5, 0, 2}});
    spectrum(0).baseline = {-1, -1, -1};
    set.average.intensities = {-2, 1, 1};
    removeNegative(set);
    // Negative values become 1e-11, not 0, while a value that is exactly 0 stays 0. The comparison
    // is exact because a tolerance of 1e-12 or more could blur that difference.
    EXPECT_EQ(spectrum(0).intensities, (std::vector<double>{1e-11, 0, 2}));
    EXPECT_EQ(spectrum(0).baseline, (std::vector<double>{-1, -1, -1}));
    EXPECT_EQ(set.average.intensities, (std::vector<double>{1e-11, 1, 1}));
}

TEST_F(TransformFixture, PowerScalingRaisesPositiveValuesOnly) {
    load({{4, -4, 0, 9}});
    spectrum(0).baseline = {16, -1, 0, 1};
    spectrum(0).peaks = {peakAt(0, 4), peakAt(1, -4)};
    set.average.intensities = {25, 1, 1, 1};
    // Exponent 0.5 takes square roots. Values at or below zero are left alone, since a negative
    // base with a fractional exponent would give NaN. Both peaks lose their model, even the one
    // whose height of -4 doesn't change.
    scaleByPower(set, 0.5);
    expectNear(spectrum(0).intensities, {2, -4, 0, 3});
    expectNear(spectrum(0).baseline, {4, -1, 0, 1});
    EXPECT_NEAR(spectrum(0).peaks[0].height, 2.0, 1e-12);
    EXPECT_NEAR(spectrum(0).peaks[1].height, -4.0, 1e-12);
    for (const Peak& p : spectrum(0).peaks) EXPECT_FALSE(p.modelled);
    EXPECT_NEAR(set.average.intensities[0], 5.0, 1e-12);
}

// The operations take different arguments, so each is wrapped to take just the set. The name
// becomes part of the test's name and must therefore be unique and free of spaces or punctuation.
struct SnapshotCase {
    const char* name;
    std::function<void(SpectrumSet&)> op;
    int kind;  // -1: records no snapshot
};

class TransformSnapshots : public ::testing::TestWithParam<SnapshotCase> {};

TEST_P(TransformSnapshots, RecordTheirKindBeforeChangingAndNothingOnAnEmptySet) {
    const SnapshotCase& c = GetParam();
    SpectrumSet empty;
    // 99 is a kind that none of the cases record, so finding it afterwards shows that the
    // operation stored nothing.
    empty.lastProcess = 99;
    c.op(empty);
    EXPECT_EQ(empty.lastProcess, 99);
    EXPECT_TRUE(empty.previousSpectra.empty());

    SpectrumSet set;
    set.xAxis = {1, 2, 3};
    Spectrum s;
    s.intensities = {-1, 4, 9};
    set.spectra = {s};
    set.lastProcess = 99;
    c.op(set);
    // Exponent 0 comes through here: the call must leave no undo step behind, so the marker stays
    // and no earlier spectra are kept.
    if (c.kind < 0) {
        EXPECT_EQ(set.lastProcess, 99);
        EXPECT_TRUE(set.previousSpectra.empty());
        return;
    }
    EXPECT_EQ(set.lastProcess, c.kind);
    ASSERT_EQ(set.previousSpectra.size(), 1u);
    // These are the values from before the call. A snapshot taken after the in-place change would
    // hold the transformed ones, and undo would restore nothing.
    EXPECT_EQ(set.previousSpectra[0].intensities, (std::vector<double>{-1, 4, 9}));
}

// The numbers are the kinds expected in lastProcess. Each operation runs on {-1, 4, 9}, whose sum
// over [0, 3) is 12, so normalising has a usable sum here.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TransformSnapshots,
    ::testing::Values(
        SnapshotCase{"Tic", [](SpectrumSet& s) { normalizeTic(s, 0, 3); }, 0},
        SnapshotCase{"Relative", [](SpectrumSet& s) { toRelativeIntensities(s); }, 1},
        SnapshotCase{"Power", [](SpectrumSet& s) { scaleByPower(s, 2.0); }, 8},
        SnapshotCase{"PowerZero", [](SpectrumSet& s) { scaleByPower(s, 0.0); }, -1},
        SnapshotCase{"RescalePositive", [](SpectrumSet& s) { rescaleToPositive(s); }, 11},
        SnapshotCase{"RemoveNegative", [](SpectrumSet& s) { removeNegative(s); }, 12}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace veltrane
