/*
 * Checks how peak matching moves data, first through findValley and valleyFill on short spectra,
 * then through alignByPeakMatching on whole sets. The alignment tests build signals, write the
 * peak lists by hand, run the alignment in place and compare the outcome with the input read at
 * shifted indices. Because x equals the index, positions, shift limits and range ends are all in
 * points. Expected valleys and fills are computed with findValley and valleyFill from the
 * untouched input, so the tests of those two helpers underpin the gap tests.
 */
#include "align/PeakMatching.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "AlignFixtures.h"

namespace veltrane {
namespace {

using testing::Bump;
using testing::fillSet;
using testing::peaksSignal;

// Sets index, x and height and leaves the other fields at their defaults. The index must lie
// inside values, as it is read without a check.
Peak peakAt(const std::vector<double>& values, int index) {
    Peak p;
    p.index = index;
    p.x = index;  // the fixtures' axis is x = index
    p.height = values[static_cast<std::size_t>(index)];
    return p;
}

// Searches the half-open range [from, to) and returns an index into the whole vector, not an
// offset from `from`. Of equal maxima the first wins.
int argmaxIn(const std::vector<double>& v, int from, int to) {
    return static_cast<int>(std::max_element(v.begin() + from, v.begin() + to) - v.begin());
}

TEST(FindValley, ReturnsTheLastOfEqualMinimaAndFlagsBadRanges) {
    Spectrum s;
    s.intensities = {5, 2, 7, 2, 9, 1, 1, 4};
    struct Case {
        int start, end, expected;
    };
    // The end is exclusive: 0..5 sees the value 2 at indices 1 and 3 and returns 3, and 0..8 is
    // valid on eight points while 0..9 gives -1. An empty or reversed range inside the data
    // returns its start, as 4..4 and 6..2 show.
    const Case cases[] = {{0, 5, 3}, {0, 8, 6},   {6, 8, 6},  {4, 4, 4},
                          {6, 2, 6}, {-1, 4, -1}, {0, 9, -1}, {7, 8, 7}};
    for (const Case& c : cases)
        EXPECT_EQ(findValley(s, c.start, c.end), c.expected) << c.start << ".." << c.end;
    // With no data even start 0 is out of range, so the result is -1 rather than the start.
    EXPECT_EQ(findValley(Spectrum(), 0, 0), -1);
}

TEST(ValleyFill, CopiesTheValleyAndItsLeftThenItsRightNeighbours) {
    Spectrum s;
    // Each value is its index plus 100, so an expected fill reads directly as the positions it was
    // copied from.
    for (int i = 0; i < 20; ++i) s.intensities.push_back(100 + i);
    struct Case {
        int centre, count;
        std::vector<double> expected;
    };
    // The left part includes the valley itself and takes the extra point of an odd count: 7 points
    // around 10 come from 10, 9, 8, 7 and then 11, 12, 13. When either side lacks room, the valley
    // value is repeated for the whole fill: centre 6 with count 6 gives 6 - 6 - 1 = -1, and centre
    // 17 would need index 20 of 0..19.
    const Case cases[] = {
        {10, 6, {110, 109, 108, 111, 112, 113}}, {10, 7, {110, 109, 108, 107, 111, 112, 113}},
        {7, 6, {107, 106, 105, 108, 109, 110}},   // centre - count - 1 = 0 still fits
        {6, 6, std::vector<double>(6, 106)},      // no point to spare on the left
        {16, 6, {116, 115, 114, 117, 118, 119}},  // reaches the last point exactly
        {17, 6, std::vector<double>(6, 117)},     // would run past the right end
    };
    for (const Case& c : cases)
        EXPECT_EQ(valleyFill(s, c.centre, c.count), c.expected) << c.centre << " " << c.count;
}

// One spectrum with a single peak at `specPeak`, the average with its peak at `avgPeak`.
struct SinglePeakCase {
    const char* name;
    int specPeak;
    int avgPeak;
    int maxShift;
    double from;
    double to;
    bool moves;
};

class PeakMatchingSingle : public ::testing::TestWithParam<SinglePeakCase> {};

TEST_P(PeakMatchingSingle, MovesOnlyMatchesWithinTheLimitAndRange) {
    const SinglePeakCase c = GetParam();
    const int n = 200;
    const auto spec = peaksSignal(n, {Bump{50, static_cast<double>(c.specPeak), 2.0}}, 2.0);
    const auto avg = peaksSignal(n, {Bump{50, static_cast<double>(c.avgPeak), 2.0}}, 2.0);
    SpectrumSet set;
    fillSet(set, {spec}, avg);
    set.spectra[0].peaks = {peakAt(spec, c.specPeak)};
    set.average.peaks = {peakAt(avg, c.avgPeak)};

    ASSERT_EQ(alignByPeakMatching(set, c.maxShift, 21, 0.5, 1.5, c.from, c.to), AlignStatus::Done);
    const auto& out = set.spectra[0].intensities;
    ASSERT_EQ(out.size(), set.xAxis.size());
    if (c.moves) {
        EXPECT_EQ(argmaxIn(out, 0, n), c.avgPeak);
        // The peak's shape travels whole.
        const int d = c.avgPeak - c.specPeak;
        // Points are moved, not interpolated, so the comparison is exact. For right3, out[83 + k]
        // must equal spec[80 + k].
        for (int k = -4; k <= 4; ++k)
            EXPECT_EQ(out[static_cast<std::size_t>(c.avgPeak + k)],
                      spec[static_cast<std::size_t>(c.specPeak + k)]);
        EXPECT_NE(d, 0);
    } else {
        EXPECT_EQ(out, spec);
    }
    // Holds for the cases that move nothing too: a completed run is recorded and keeps the earlier
    // spectra for undo.
    EXPECT_EQ(set.lastProcess, kProcessPeakMatching);
    EXPECT_EQ(set.previousSpectra.at(0).intensities, spec);
}

// The shift limit is exclusive: from 63 to 83 is 20 points and stays put under a limit of 20,
// while 64 to 83 is 19 and moves. Close to the end of the axis even the 2 points from 188 to 190
// are too many. The case names become part of the test names, so they must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PeakMatchingSingle,
    ::testing::Values(SinglePeakCase{"right3", 80, 83, 20, 0, 199, true},
                      SinglePeakCase{"left7", 90, 83, 20, 0, 199, true},
                      SinglePeakCase{"same", 83, 83, 20, 0, 199, false},
                      SinglePeakCase{"at_limit", 63, 83, 20, 0, 199, false},
                      SinglePeakCase{"inside_limit", 64, 83, 20, 0, 199, true},
                      SinglePeakCase{"small_limit", 80, 83, 3, 0, 199, false},
                      SinglePeakCase{"end_of_axis_limit_1", 188, 190, 20, 0, 199, false},
                      SinglePeakCase{"outside_range", 80, 83, 20, 100, 199, false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(PeakMatching, FillsGapsWithTheValleyOrWithNeighbouringData) {
    struct Case {
        double floor;
        int shift;
        bool neighbours;
    };
    // Second peak moves right: small gaps or valleys above 1.0 repeat the valley value, gaps of
    // 6 or more next to a near-zero valley copy the data around the valley.
    for (const Case c :
         {Case{0.2, 8, true}, Case{3.0, 8, false}, Case{0.2, 5, false}, Case{0.2, 6, true}}) {
        SCOPED_TRACE(::testing::Message() << c.floor << " " << c.shift);
        std::mt19937 rng(3);
        const int n = 160;
        auto spec = peaksSignal(n, {Bump{40, 40, 2.0}, Bump{40, 90, 2.0}}, c.floor);
        // The noise makes neighbouring points differ, so a copied neighbourhood can be told from a
        // repeated valley value. At no more than 0.05 it leaves the 0.2 floor well below the 1.0
        // threshold.
        const auto noise = testing::randomValues(rng, n, 0.0, 0.05);
        for (int i = 0; i < n; ++i)
            spec[static_cast<std::size_t>(i)] += noise[static_cast<std::size_t>(i)];
        const auto avg =
            peaksSignal(n, {Bump{40, 40, 2.0}, Bump{40, 90.0 + c.shift, 2.0}}, c.floor);
        SpectrumSet set;
        fillSet(set, {spec}, avg);
        // The first peak sits at 40 in both lists and has no distance to cover, so only the second
        // one moves.
        set.spectra[0].peaks = {peakAt(spec, 40), peakAt(spec, 90)};
        set.average.peaks = {peakAt(avg, 40), peakAt(avg, 90 + c.shift)};
        // Found before the run, because the alignment overwrites the intensities that the valley
        // and the expected fill are read from.
        const int jv = findValley(set.spectra[0], 40, 90);
        const std::vector<double> expectedFill =
            c.neighbours ? valleyFill(set.spectra[0], jv, c.shift)
                         : std::vector<double>(static_cast<std::size_t>(c.shift),
                                               spec[static_cast<std::size_t>(jv)]);
        if (c.neighbours) {
            EXPECT_NE(expectedFill.front(), expectedFill.back());
        }

        ASSERT_EQ(alignByPeakMatching(set, 20, 21, 0.5, 1.5, 0, n - 1), AlignStatus::Done);
        const auto& out = set.spectra[0].intensities;
        // The stretch from the valley on is pushed right by c.shift points, which opens a gap of
        // exactly that length starting at jv.
        EXPECT_EQ(std::vector<double>(out.begin() + jv, out.begin() + jv + c.shift), expectedFill);
        // The search starts at 60 to leave out the first peak, which is just as high.
        EXPECT_EQ(argmaxIn(out, 60, n), 90 + c.shift);
        EXPECT_EQ(out.size(), static_cast<std::size_t>(n));
    }
}

TEST(PeakMatching, DataBetweenAdjacentRightMovesTravelTogether) {
    // Every peak of the spectrum sits 3 points left of the average's: the points pushed out of
    // one stretch open the next, so the whole run between the first and last peak moves as one.
    const int n = 300;
    const std::vector<Bump> bumps{
        {30, 60, 2}, {45, 100, 3}, {20, 140, 2}, {35, 185, 2}, {25, 230, 3}};
    std::mt19937 rng(5);
    auto avg = peaksSignal(n, bumps, 2.0);
    auto spec = peaksSignal(n, bumps, 2.0, -3.0);
    // Noise goes into the spectrum only and makes its points distinguishable, so a point that
    // landed one place off would show up.
    const auto noise = testing::randomValues(rng, n, 0.0, 0.01);
    for (int i = 0; i < n; ++i)
        spec[static_cast<std::size_t>(i)] += noise[static_cast<std::size_t>(i)];
    SpectrumSet set;
    fillSet(set, {spec}, avg);
    for (const Bump& b : bumps) {
        set.average.peaks.push_back(peakAt(avg, static_cast<int>(b.centre)));
        set.spectra[0].peaks.push_back(peakAt(spec, static_cast<int>(b.centre) - 3));
    }
    ASSERT_EQ(alignByPeakMatching(set, 20, 21, 0.5, 1.5, 0, n - 1), AlignStatus::Done);
    const auto& out = set.spectra[0].intensities;
    Spectrum before;
    before.intensities = spec;
    const int firstValley = findValley(before, 0, 57);  // left valley of the first peak
    // The three points from the valley on are filled in, so the pure shift begins at firstValley +
    // 3. It is followed up to 230, the target of the last peak, which must hold spec[227].
    for (int i = firstValley + 3; i <= 230; ++i)
        EXPECT_EQ(out[static_cast<std::size_t>(i)], spec[static_cast<std::size_t>(i - 3)]) << i;
}

TEST(PeakMatching, RefusesASetWithoutAverageAndUndoRestores) {
    const auto spec = peaksSignal(100, {Bump{10, 40, 2}}, 1.0);
    SpectrumSet set;
    fillSet(set, {spec}, {});
    // A marker from another process shows that a refused run leaves the record alone.
    set.lastProcess = kProcessBin;
    EXPECT_EQ(alignByPeakMatching(set, 20, 21, 0.5, 1.5, 0, 99), AlignStatus::NoAverage);
    EXPECT_EQ(set.lastProcess, kProcessBin);

    const auto avg = peaksSignal(100, {Bump{10, 44, 2}}, 1.0);
    fillSet(set, {spec}, avg);
    set.spectra[0].peaks = {peakAt(spec, 40)};
    set.average.peaks = {peakAt(avg, 44)};
    ASSERT_EQ(alignByPeakMatching(set, 20, 21, 0.5, 1.5, 0, 99), AlignStatus::Done);
    EXPECT_NE(set.spectra[0].intensities, spec);
    // undoProcess returns the process it has undone and brings the intensities back.
    EXPECT_EQ(set.undoProcess(), kProcessPeakMatching);
    EXPECT_EQ(set.spectra[0].intensities, spec);
}

}  // namespace
}  // namespace veltrane
