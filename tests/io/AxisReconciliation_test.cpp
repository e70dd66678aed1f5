// The five reconciliation operations on small hand-checked cases, and the consistency of what
// else the set holds (baselines, the average, peak indices) when the axis changes.

#include "io/AxisReconciliation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "io/TextImport.h"
#include "support/SetBuilder.h"

namespace veltrane {
namespace {

using Values = std::vector<double>;
// The value expected wherever a spectrum has no data to interpolate from, as opposed to the plain
// zero that mergeScales puts in.
constexpr double f = kInterpolationFill;

void fillSet(SpectrumSet& set, const Values& axis, const std::vector<Values>& spectra) {
    testing::fillSet(set, {.axis = axis, .spectra = spectra, .names = {}, .average = {}});
}

// x and existing are the set before the call, n and y the new spectrum's axis and values. axis is
// the set's axis expected afterwards, r the returned values, and padded the existing spectra once
// the axis has grown.
struct InterpolateCase {
    Values x;
    std::vector<Values> existing;
    Values n, y;
    Values axis, r;
    std::vector<Values> padded;
};

TEST(InterpolateSpectrum, PlacesTheNewSpectrumOnTheAxisAndGrowsIt) {
    // In the first case axis point 3 lies halfway between 2.5 and 3.5, giving (10 + 20) / 2 = 15,
    // and the points outside 2.5 to 3.5 get the fill. In the second, 4.5 lies beyond the axis end
    // and is added, so the existing spectrum is padded there. New points inside the old range,
    // such as 2.5, are not added.
    const InterpolateCase cases[] = {
        {{1, 2, 3, 4},
         {{1, 1, 1, 1}},
         {2.5, 3.5},
         {10, 20},
         {1, 2, 3, 4},
         {f, f, 15, f},
         {{1, 1, 1, 1}}},
        {{1, 2, 3, 4},
         {{1, 1, 1, 1}},
         {2.5, 3.5, 4.5},
         {10, 20, 30},
         {1, 2, 3, 4, 4.5},
         {f, f, 15, 25, 30},
         {{1, 1, 1, 1, f}}},
        {{1, 2}, {{8, 9}}, {0, 1, 2}, {5, 6, 7}, {0, 1, 2}, {5, 6, 7}, {{f, 8, 9}}},
        {{1, 2, 3}, {{7, 8, 9}}, {2, 3, 4}, {1, 2, 3}, {1, 2, 3, 4}, {f, 1, 2, 3}, {{7, 8, 9, f}}},
        // Beyond both ends at once, with two existing spectra.
        {{2, 3},
         {{1, 1}, {2, 2}},
         {1, 2.5, 4},
         {0, 3, 6},
         {1, 2, 3, 4},
         {0, 2, 4, 6},
         {{f, 1, 1, f}, {f, 2, 2, f}}},
    };
    for (const auto& c : cases) {
        SpectrumSet set;
        fillSet(set, c.x, c.existing);
        const Values r = interpolateSpectrum(set, c.n, c.y, static_cast<int>(c.existing.size()));
        EXPECT_EQ(set.xAxis, c.axis);
        ASSERT_EQ(r.size(), c.r.size());
        for (std::size_t i = 0; i < r.size(); ++i) EXPECT_NEAR(r[i], c.r[i], 1e-12) << i;
        // The old spectra are only padded, so they must match exactly; the interpolated values
        // above are allowed rounding of 1e-12.
        for (std::size_t k = 0; k < c.padded.size(); ++k)
            EXPECT_EQ(set.spectra[k].intensities, c.padded[k]);
    }
}

// Compared without a tolerance: where a new point falls on an axis point its value has to come
// back unrounded, even between neighbours as far apart as 1e6 / 3 and 1e-300.
TEST(InterpolateSpectrum, ReproducesValuesOnAnIdenticalAxisExactly) {
    SpectrumSet set;
    const Values axis{1000.015047, 1000.1169871, 1000.2190, 1000.321153, 1000.42331};
    const Values y{0.1, 1e6 / 3, -7.25, 1e-300, 3.3};
    fillSet(set, axis, {y});
    EXPECT_EQ(interpolateSpectrum(set, axis, y, 1), y);
}

TEST(InterpolateSpectrum, RefusesASinglePointWithoutTouchingTheSet) {
    SpectrumSet set;
    fillSet(set, {1, 2, 3}, {{4, 5, 6}});
    EXPECT_TRUE(interpolateSpectrum(set, Values{0.5}, Values{9}, 1).empty());
    EXPECT_EQ(set.xAxis, (Values{1, 2, 3}));
    EXPECT_EQ(set.spectra[0].intensities, (Values{4, 5, 6}));
}

// A profile spectrum is re-sampled onto the union by linear interpolation inside its own range
// and 0 outside it; a centroid spectrum (a peak list) keeps 0 between its peaks.
TEST(MergeScales, UnitesTheAxesAndReSamplesProfilesInsideTheirOwnRange) {
    for (bool centroid : {false, true}) {
        SpectrumSet set;
        fillSet(set, {1, 2, 3}, {{4, 5, 6}, {}});  // the new spectrum is appended last
        set.spectra[0].centroid = centroid;
        const Values r = mergeScales(set, Values{2.5, 3, 4}, Values{7, 8, 9});
        EXPECT_EQ(set.xAxis, (Values{1, 2, 2.5, 3, 4}));
        EXPECT_EQ(set.spectra[0].intensities,
                  centroid ? (Values{4, 5, 0, 6, 0}) : (Values{4, 5, 5.5, 6, 0}));
        EXPECT_EQ(r, (Values{0, 0, 7, 8, 9}));
    }
}

TEST(MergeAxes, ManyAxesAtOnceGiveWhatMergingOneByOneGives) {
    // Profile: the neighbours' line at the other spectra's points, from the file:
    // 1000.0047 lies between a spectrum's points 1000.0032 (11000) and 1000.0061 (11586).
    const Values x1{1000.0032, 1000.0061, 1000.0090}, y1{11000, 11586, 12000};
    const Values x2{1000.0047, 1000.0075}, y2{3, 4};
    const Values x3{1000.0010, 1000.0047, 1000.0100}, y3{1, 2, 3};
    SpectrumSet set;
    fillSet(set, x1, {y1});
    const std::vector<Values> r =
        mergeAxes(set, {{x2, y2, false}, {x3, y3, true}, {x2, y2, false}});
    const Values axis{1000.0010, 1000.0032, 1000.0047, 1000.0061, 1000.0075, 1000.0090, 1000.0100};
    EXPECT_EQ(set.xAxis, axis);
    EXPECT_NEAR(set.spectra[0].intensities[2],
                11000 + (11586 - 11000) * (1000.0047 - 1000.0032) / (1000.0061 - 1000.0032), 1e-6);
    EXPECT_EQ(set.spectra[0].intensities[0], 0);  // outside its own range
    EXPECT_EQ(set.spectra[0].intensities[6], 0);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[1], (Values{1, 0, 2, 0, 0, 0, 3}));  // a centroid spectrum keeps 0 between peaks
    EXPECT_EQ(r[0], r[2]);
    EXPECT_EQ(r[0][2], 3);
    EXPECT_NEAR(r[0][3], 3 + (1000.0061 - 1000.0047) / (1000.0075 - 1000.0047), 1e-9);
    EXPECT_EQ(r[0][1], 0);
}

// Spectra on axes of their own make a union of nearly all their points: a merged matrix beyond
// the memory is refused before the set is touched.
TEST(MergeAxes, AMatrixBeyondTheMemoryIsRefusedWithTheSetUnchanged) {
    SpectrumSet set;
    fillSet(set, {1, 2, 3}, {{4, 5, 6}});
    const Values x{1.5, 2.5, 3.5}, y{1, 1, 1};
    // 6 union points for two spectra and the average: 144 bytes.
    EXPECT_THROW(mergeAxes(set, {{x, y, false}}, 100), std::bad_alloc);
    EXPECT_EQ(set.xAxis, (Values{1, 2, 3}));
    EXPECT_EQ(set.spectra[0].intensities, (Values{4, 5, 6}));
    EXPECT_EQ(mergeAxes(set, {{x, y, false}}, 200).size(), 1u);
    EXPECT_EQ(set.xAxis.size(), 6u);
}

TEST(BuildGrid, GivesWholeNumbersBelowTheUpperEnd) {
    struct Case {
        double from, to, step;
        Values grid;
    };
    const Case cases[] = {
        {99.7, 103, 1, {99, 100, 101, 102}},
        {-2.5, 1, 1, {-2, -1, 0}},
        {0, 7, 2.5, {0, 2, 4, 6}},
        {0, 3, 1.5, {0, 1, 2}},
        // Refused rather than endless or empty-handed: step below 1, nothing in range, non-finite.
        {0, 10, 0.5, {}},
        {0, 10, 0, {}},
        {0, 10, -1, {}},
        {5.5, 5, 1, {}},
        {0, std::numeric_limits<double>::quiet_NaN(), 1, {}},
        {0, 10, std::numeric_limits<double>::quiet_NaN(), {}},
        {0, 1e12, 1, {}},
        // Memory follows what the data hold, not what a range claims: beyond 10^7 points (a
        // table of two rows reaching 2e9 asked for 16 GB) the grid is refused.
        {1, 2e9, 1, {}},
        {0, 2e9, 199, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(buildGrid(c.from, c.to, c.step), c.grid)
            << c.from << " " << c.to << " " << c.step;
        EXPECT_EQ(gridError(c.from, c.to, c.step).empty(), !c.grid.empty());
    }
    EXPECT_EQ(buildGrid(0, 2e9, 201).size(), 9950249u);
    EXPECT_EQ(gridError(1, 2e9, 1),
              "The grid would hold more than 10000000 points (the limit): choose a larger scale "
              "or a smaller range.");
}

TEST(RescaleDialog, ValidatesTheGridOnlyWhenItIsChosen) {
    AxisReconcileChoice d;
    EXPECT_EQ(d.choice, kRescaleInterpolate);
    EXPECT_EQ(d.from, 0.0);
    EXPECT_EQ(d.to, 1000.0);
    EXPECT_EQ(d.step, 1.0);
    EXPECT_FALSE(d.confirmed);
    // A step of 0.2 is too small for a grid, but it does not matter while interpolation is chosen.
    d.step = 0.2;
    EXPECT_TRUE(d.validate().empty());
    d.choice = kRescaleGrid;
    EXPECT_FALSE(d.validate().empty());
}

TEST(Rebin, SumsThePointsOfEachHalfUnitBin) {
    SpectrumSet set;
    fillSet(set, {99.6, 100.2, 100.4, 100.6}, {{1, 2, 3, 4}});
    const Values grid{100, 101};
    // rebinSpectrum takes its bins from the axis of the set it is given, so a set with the grid
    // and no spectra is enough.
    const Values single = [&] {
        SpectrumSet g;
        fillSet(g, grid, {});
        return rebinSpectrum(g, Values{99.6, 100.2, 100.4, 100.6, 101.5}, Values{1, 2, 3, 4, 5});
    }();
    EXPECT_EQ(single, (Values{6, 4}));  // 101.5 lies beyond the last bin and is dropped
    // The points within half a unit of 100 are 99.6, 100.2 and 100.4, which sum to 1 + 2 + 3 = 6;
    // 100.6 goes to 101 with its 4.
    rebinSpectra(set, grid, 1);
    EXPECT_EQ(set.xAxis, grid);
    EXPECT_EQ(set.spectra[0].intensities, (Values{6, 4}));
}

TEST(SameAxis, ComparesCountAndBothEndsToATenth) {
    struct Case {
        Values a, b;
        bool same;
    };
    // Ends are cut down to tenths, not compared by distance: 100.04 and 100.09 both give 100.0,
    // while 100.09 and 100.11 differ though they are closer. Cutting goes downwards, so -0.01 and
    // 0.01 fall in different tenths. Inner points are ignored, as 2 against 5 shows.
    const Case cases[] = {
        {{1, 2, 100.04}, {1, 5, 100.09}, true}, {{1, 2, 100.09}, {1, 2, 100.11}, false},
        {{1.01, 2}, {1.09, 2}, true},           {{1.09, 2}, {1.11, 2}, false},
        {{1, 2}, {1, 1.5, 2}, false},           {{-0.01, 2}, {0.01, 2}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sameAxis(c.a, c.b), c.same) << c.a.back() << " " << c.b.back();
}

// When the axis changes, everything else on it follows: baselines, the average and the point
// indices peaks hold.
TEST(AxisChange, KeepsBaselinesTheAverageAndPeakIndicesConsistent) {
    auto prepare = [](SpectrumSet& set) {
        fillSet(set, {1, 2, 3}, {{4, 5, 6}});
        set.spectra[0].baseline = {1, 1, 1};
        set.spectra[0].modelCurve = {0, 0, 0};
        Peak p;
        p.index = 2;
        p.x = 3;
        p.leftExtent = 1;
        p.rightExtent = 2;
        set.spectra[0].peaks = {p};
        set.spectra[0].manualPeaks = {1};
        set.average.intensities = {4, 5, 6};
        set.average.peaks = {p};
    };
    auto expectOn = [](const SpectrumSet& set, const Values& axis, int peakIndex, int manual) {
        EXPECT_EQ(set.xAxis, axis);
        for (const Spectrum* s : {&set.spectra[0], &set.average}) {
            EXPECT_EQ(s->intensities.size(), axis.size());
            EXPECT_EQ(s->peaks[0].index, peakIndex);
            EXPECT_EQ(axis[static_cast<std::size_t>(s->peaks[0].rightExtent)],
                      axis[static_cast<std::size_t>(peakIndex)]);
        }
        EXPECT_EQ(set.spectra[0].baseline.size(), axis.size());
        EXPECT_TRUE(set.spectra[0].modelCurve.empty());
        EXPECT_EQ(set.spectra[0].manualPeaks[0], manual);
    };
    {
        SpectrumSet set;
        prepare(set);
        interpolateSpectrum(set, Values{0, 0.5, 2}, Values{1, 1, 1}, 1);
        expectOn(set, {0, 0.5, 1, 2, 3}, 4, 3);
        EXPECT_EQ(set.average.intensities, (Values{f, f, 4, 5, 6}));
    }
    {
        SpectrumSet set;
        prepare(set);
        set.spectra.emplace_back();
        mergeScales(set, Values{1.5, 2.5}, Values{1, 1});
        expectOn(set, {1, 1.5, 2, 2.5, 3}, 4, 2);
        EXPECT_EQ(set.spectra[0].baseline, (Values{1, 1, 1, 1, 1}));
    }
    {
        SpectrumSet set;
        prepare(set);
        rebinSpectra(set, Values{1, 2},
                     1);  // the peak's point 3 is dropped: it moves to the last bin
        expectOn(set, {1, 2}, 1, 1);
        EXPECT_EQ(set.average.intensities, (Values{4, 5}));
    }
}

}  // namespace
}  // namespace veltrane
