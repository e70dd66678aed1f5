/*
 * Exercises the two segment-wise methods, alignPafft and alignRafft, together with the helpers
 * that choose where a spectrum is cut. segmentBoundaries and splitPoint are checked on hand-made
 * data; the full runs then align copies of one peak pattern, each moved by a known number of
 * points, and measure how far the peaks still lie from the reference. Runs change the set in
 * place, so values needed for comparison are copied beforehand. Later tests cover the choice of
 * reference, refused arguments, the scaling of intensities and the look-ahead of RAFFT.
 */
#include "align/SegmentAlignment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "AlignFixtures.h"

namespace veltrane {
namespace {

using testing::Bump;
using testing::fillSet;
using testing::peaksSignal;

Spectrum spectrumOf(std::vector<double> v) {
    Spectrum s;
    s.intensities = std::move(v);
    return s;
}

// Half-open range; the result is an index into the whole vector, and the first of equal maxima
// wins.
int argmaxIn(const std::vector<double>& v, int from, int to) {
    return static_cast<int>(std::max_element(v.begin() + from, v.begin() + to) - v.begin());
}

TEST(SegmentBoundaries, CutsAtTheFirstLowestPointOfEachWindow) {
    std::vector<double> v(1000, 5.0);
    v[620] = 1.0;
    v[700] = 1.0;  // equal minimum later: the first one wins
    v[499] = 0.0;  // before the window
    const Spectrum s = spectrumOf(v);
    // The first window opens at 0 + 500, so the deeper point at 499 is not seen. After the cut at
    // 620 the next one could come no earlier than 1120, past the end, and the list closes with
    // 1000.
    EXPECT_EQ(segmentBoundaries(s, 500, 0, 1000), (std::vector<int>{0, 620, 1000}));
    // Flat data: every window cuts at its first point, min segment size after the last cut.
    EXPECT_EQ(segmentBoundaries(spectrumOf(std::vector<double>(100, 1.0)), 10, 0, 99),
              (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 99}));
    EXPECT_EQ(segmentBoundaries(s, 500, 100, 850), (std::vector<int>{100, 850}));  // e - s <= w
    // A minimum size of 1 yields no inner cuts here; alignPafft refuses that size outright.
    EXPECT_EQ(segmentBoundaries(s, 1, 0, 1000), (std::vector<int>{0, 1000}));
    // Both ends are listed even when they coincide.
    EXPECT_EQ(segmentBoundaries(s, 500, 300, 300), (std::vector<int>{300, 300}));
}

TEST(SplitPoint, TakesTheLowestPointOfTheCentralQuarterNearestTheMiddle) {
    struct Case {
        std::vector<std::pair<int, double>> dips;  // on 80 points of 10.0, stretch [0, 80)
        int expected;
    };
    // half = 40, q = 10: offsets 31..49 are examined.
    const Case cases[] = {
        {{}, 40},
        {{{45, 1.0}}, 45},
        {{{38, 1.0}, {45, 1.0}}, 38},             // equally deep: the one nearer the middle
        {{{35, 1.0}, {45, 1.0}}, 35},             // equally deep and equally far: the left one
        {{{30, 0.0}, {50, 0.0}, {47, 2.0}}, 47},  // outside the quarter
        {{{31, 1.0}, {42, 2.0}}, 31},
    };
    for (const Case& c : cases) {
        std::vector<double> v(80, 10.0);
        for (auto [i, y] : c.dips) v[static_cast<std::size_t>(i)] = y;
        EXPECT_EQ(splitPoint(spectrumOf(v), 0, 80), c.expected);
    }
    // The stretch has 7 points, so half = 3 and the quarter shrinks to nothing: only the middle, 3
    // + 3 = 6, is left to choose.
    EXPECT_EQ(splitPoint(spectrumOf(std::vector<double>(20, 1.0)), 3, 10), 6);  // q = 0
}

// Reference with peaks; each spectrum a copy moved by a few points (to the right when shift > 0).
void shiftedSet(SpectrumSet& set, const std::vector<int>& shifts, int n = 2000) {
    std::vector<Bump> bumps;
    // Peaks lie 137 points apart, far more than the 20-point shift limit used below, so a peak
    // cannot be matched to its neighbour by mistake. Heights vary with c % 7: 12 at 100, 16 at
    // 237.
    for (int c = 100; c < n - 100; c += 137)
        bumps.push_back({10.0 + (c % 7), static_cast<double>(c), 3.0});
    std::vector<std::vector<double>> spectra;
    for (int s : shifts) spectra.push_back(peaksSignal(n, bumps, 0.1, s));
    fillSet(set, spectra, peaksSignal(n, bumps, 0.1));
}

// Averages the distance in points between each inner peak of spectrum i and the same peak of the
// average; 0.0 means that all the examined peaks coincide.
double meanPeakOffset(const SpectrumSet& set, int i) {
    const auto& v = set.spectra[static_cast<std::size_t>(i)].intensities;
    const auto& a = set.average.intensities;
    double sum = 0.0;
    int count = 0;
    // Skips the first two peaks and the last 300 points, where the ends of the data could disturb
    // the result. With 2000 points this leaves ten peaks, from 374 to 1607. Each window of 40
    // points either side holds a single peak for the small shifts used here.
    for (int c = 100 + 2 * 137; c < static_cast<int>(a.size()) - 300; c += 137) {  // peak centres
        sum += std::abs(argmaxIn(v, c - 40, c + 40) - argmaxIn(a, c - 40, c + 40));
        ++count;
    }
    return sum / count;
}

TEST(SegmentAlignment, BothMethodsMoveShiftedSpectraOntoTheReference) {
    for (const bool pafft : {true, false}) {
        SCOPED_TRACE(pafft ? "PAFFT" : "RAFFT");
        SpectrumSet set;
        shiftedSet(set, {4, -5, 0, 7});
        const AlignStatus status = pafft ? alignPafft(set, 200, 1.0f, 20, -1, 0, 1999)
                                         : alignRafft(set, 1.0f, 20, 1, -1, 0, 1999);
        ASSERT_EQ(status, AlignStatus::Done);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(set.spectra[static_cast<std::size_t>(i)].intensities.size(), 2000u);
            // Exactly zero is attainable because segments move by whole points.
            EXPECT_EQ(meanPeakOffset(set, i), 0.0) << i;
        }
        EXPECT_EQ(set.lastProcess, pafft ? kProcessPafft : kProcessRafft);
        EXPECT_EQ(set.undoProcess(), pafft ? kProcessPafft : kProcessRafft);
        // After the undo spectrum 0 is back at its shift of 4 points, so its mean offset must be
        // above 3 again.
        EXPECT_GT(meanPeakOffset(set, 0), 3.0);
    }
}

TEST(SegmentAlignment, AChosenReferenceStandsInForTheAverageOnlyDuringTheRun) {
    SpectrumSet set;
    shiftedSet(set, {4, -5, 7});
    // The average points elsewhere; spectrum 2 (shift -5) is the reference.
    const std::vector<double> decoy(2000, 1.0);
    set.average.intensities = decoy;
    set.average.name = "avg";
    // The reference index counts from 0, so 1 picks the second spectrum; -1 would pick the
    // average.
    ASSERT_EQ(alignRafft(set, 1.0f, 20, 1, 1, 0, 1999), AlignStatus::Done);
    EXPECT_EQ(set.average.intensities, decoy);
    EXPECT_EQ(set.average.name, "avg");
    const auto& ref = set.spectra[1].intensities;
    // The window 480 to 560 holds the peak at 511. It starts out at 515 in spectra[0], 506 in the
    // reference and 518 in spectra[2], so agreement means that both moved onto the reference.
    EXPECT_EQ(argmaxIn(set.spectra[0].intensities, 480, 560), argmaxIn(ref, 480, 560));
    EXPECT_EQ(argmaxIn(set.spectra[2].intensities, 480, 560), argmaxIn(ref, 480, 560));

    // Also without any average: it stays without intensities.
    set.average = Spectrum();
    ASSERT_EQ(alignPafft(set, 200, 1.0f, 20, 0, 0, 1999), AlignStatus::Done);
    EXPECT_FALSE(set.hasAverage());
}

TEST(SegmentAlignment, RefusesBadInputWithoutChangingAnything) {
    struct Case {
        const char* what;
        int minSegment;
        float scale;
        int reference;
        bool dropAverage;
        AlignStatus expected;
    };
    // Each row spoils one argument and keeps the others valid. With two spectra the usable
    // references are -1, 0 and 1, which makes 2 and -2 the nearest bad values.
    const Case cases[] = {
        {"reference past the last spectrum", 100, 1.0f, 2, false, AlignStatus::BadReference},
        {"reference below -1", 100, 1.0f, -2, false, AlignStatus::BadReference},
        {"min segment 1", 1, 1.0f, -1, false, AlignStatus::BadSegmentSize},
        {"min segment 0", 0, 1.0f, -1, false, AlignStatus::BadSegmentSize},
        {"negative scale", 100, -2.0f, -1, false, AlignStatus::BadScale},
        {"no average", 100, 1.0f, -1, true, AlignStatus::NoAverage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool pafft : {true, false}) {
            // alignRafft takes no minimum segment size, so these rows cannot apply to it.
            if (!pafft && c.expected == AlignStatus::BadSegmentSize) continue;
            SpectrumSet set;
            shiftedSet(set, {4, -5});
            if (c.dropAverage) set.average.intensities.clear();
            set.lastProcess = kProcessBin;
            // This spectrum is 4 points off, so a run that went ahead despite the bad argument
            // would be likely to show up as changed values.
            const auto before = set.spectra[0].intensities;
            const AlignStatus status =
                pafft ? alignPafft(set, c.minSegment, c.scale, 20, c.reference, 0, 1999)
                      : alignRafft(set, c.scale, 20, 1, c.reference, 0, 1999);
            EXPECT_EQ(status, c.expected);
            EXPECT_EQ(set.lastProcess, kProcessBin);
            EXPECT_EQ(set.spectra[0].intensities, before);
            EXPECT_FALSE(alignStatusMessage(status, 2).empty());
        }
    }
}

TEST(SegmentAlignment, ScaleCompressesForTheCorrelationAndRestoresTheValues) {
    struct Case {
        float scale;
        bool negativesKept;
    };
    // Scales 0 and 1 leave the values alone, so negatives survive. The larger scales take roots,
    // and negative points come back as 0.
    for (const Case c : {Case{0.0f, true}, Case{1.0f, true}, Case{2.0f, false}, Case{3.0f, false},
                         Case{2.5f, false}}) {
        SCOPED_TRACE(c.scale);
        SpectrumSet set;
        // With a shift of 0 there is nothing to align, so any difference after the run comes from
        // the scaling.
        shiftedSet(set, {0});
        set.spectra[0].intensities[5] = -3.0;
        set.average.intensities[7] = -2.0;
        const auto before = set.spectra[0].intensities;
        ASSERT_EQ(alignPafft(set, 200, c.scale, 20, -1, 0, 1999), AlignStatus::Done);
        const auto& after = set.spectra[0].intensities;
        EXPECT_EQ(after[5], c.negativesKept ? -3.0 : 0.0);
        // The average is scaled as well and loses its negative point in the same way.
        EXPECT_EQ(set.average.intensities[7], c.negativesKept ? -2.0 : 0.0);
        for (std::size_t i = 0; i < after.size(); ++i)
            if (i != 5) {
                // Taking a root and raising it back rounds, so the match is relative for large
                // values and absolute for small ones: 1.6e-11 at 16, 1e-12 at 0.1.
                EXPECT_NEAR(after[i], before[i], 1e-12 * std::max(1.0, std::abs(before[i]))) << i;
            }
    }
}

TEST(Rafft, LookAheadDecidesWhetherAStretchWithZeroLagIsSplit) {
    // Two peaks, one of them moved by 6 points the other way than a larger one: the whole
    // stretch correlates best at lag 0, its right half at -6.
    const int n = 400;
    const auto avg = peaksSignal(n, {Bump{100, 100, 4}, Bump{10, 300, 4}}, 0.0);
    const auto spec = peaksSignal(n, {Bump{100, 100, 4}, Bump{10, 306, 4}}, 0.0);
    struct Case {
        int lookAhead;
        int expectedPeak;
    };
    // With no look-ahead the zero lag of the whole stretch ends the search and the small peak
    // stays at 306. One level of look-ahead still splits the stretch, finds -6 in the right half
    // and brings the peak to 300.
    for (const Case c : {Case{0, 306}, Case{1, 300}}) {
        SpectrumSet set;
        fillSet(set, {spec}, avg);
        ASSERT_EQ(alignRafft(set, 1.0f, 20, c.lookAhead, -1, 0, n - 1), AlignStatus::Done);
        // Searching 250 to 350 leaves out the peak at 100, which is ten times higher.
        EXPECT_EQ(argmaxIn(set.spectra[0].intensities, 250, 350), c.expectedPeak) << c.lookAhead;
    }
    // A stretch of fewer than 10 points is never correlated.
    SpectrumSet small;
    // The peaks are 2 points apart, within the limit of 20, so only the length of the stretch
    // keeps this spectrum unchanged.
    fillSet(small, {{0, 0, 0, 9, 0, 0, 0, 0, 0, 0}}, {0, 0, 0, 0, 0, 9, 0, 0, 0, 0});
    ASSERT_EQ(alignRafft(small, 1.0f, 20, 1, -1, 0, 9), AlignStatus::Done);  // [0, 9): 9 points
    EXPECT_EQ(small.spectra[0].intensities, (std::vector<double>{0, 0, 0, 9, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace veltrane
