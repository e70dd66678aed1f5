/*
 * Checks how peaks are picked, added by hand, removed and moved back into place across a set of
 * spectra. The fixture builds four similar spectra with known centres for each test, and the tests
 * then compare the peak lists of the spectra and of the average. Detection runs on the average, a
 * temporary one if the set has none, and each spectrum gets those peaks on its own maxima, so the
 * lists stay parallel. Peaks added by hand are also kept as indexes in manualPeaks, which is what
 * lets them survive a new picking.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "peaks/PeakDetection.h"
#include "peaks/SyntheticSpectra.h"
#include "preprocess/Smoothing.h"

using namespace veltrane;
using veltrane::testing::Bump;
using veltrane::testing::bumps;
using veltrane::testing::uniformAxis;

namespace {

// The gap between 2000 and 2600 leaves 2300 free for the manual peaks.
constexpr double kCentres[] = {1500, 2000, 2600, 3300};

// Four spectra of 3000 points with four shared peaks, each spectrum shifted by a point or two
// and carrying a deterministic ripple.
class PickSet : public ::testing::Test {
protected:
    // Runs before each test, so changes to the set do not reach the next one.
    void SetUp() override {
        const auto axis = uniformAxis(3000);
        std::vector<std::vector<double>> data;
        for (int k = 0; k < 4; ++k) {
            // The shifts are -1, 0, 1 and -1 for the four spectra.
            const double shift = (k % 3) - 1.0;
            std::vector<Bump> shape;
            for (int j = 0; j < 4; ++j)
                shape.push_back({kCentres[j] + shift, 200.0 + 50 * j + 10 * k, 6.0 + j});
            auto y = bumps(axis, shape, 20.0);
            for (std::size_t i = 0; i < y.size(); ++i) y[i] += 1.5 * std::sin(i * 1.7 + k);
            data.push_back(y);
        }
        veltrane::testing::fillSet(set, axis, data);
        set.setProgressBar(&bar);
    }

    // Covers the spectra but not the average. The ASSERT leaves only this helper, so the calling
    // test goes on after a failure. With a count of 0 it just checks that the lists are empty.
    void expectParallelSortedLists(std::size_t count) const {
        for (const auto& s : set.spectra) {
            ASSERT_EQ(s.peaks.size(), count);
            for (std::size_t i = 1; i < count; ++i) EXPECT_LT(s.peaks[i - 1].x, s.peaks[i].x);
            for (const auto& p : s.peaks) {
                // Compared exactly: the height is the spectrum's own intensity at the index, not a
                // smoothed or averaged value.
                EXPECT_EQ(p.height, s.intensities[p.index]);
                EXPECT_LT(p.leftExtent, p.index);
                EXPECT_GT(p.rightExtent, p.index);
            }
        }
    }

    SpectrumSet set;
    veltrane::testing::RecordingProgress bar;
};

TEST_F(PickSet, EverySpectrumGetsTheAveragesPeaksOnItsOwnMaxima) {
    // Window 21, clear the old peaks first, and 1.5 as the height ratio a peak has to pass.
    pickPeaks(set, 21, true, 0.5, 1.5);
    expectParallelSortedLists(4);
    for (std::size_t k = 0; k < set.spectra.size(); ++k) {
        const double shift = (static_cast<int>(k) % 3) - 1.0;
        for (std::size_t j = 0; j < 4; ++j)
            EXPECT_NEAR(set.spectra[k].peaks[j].x, kCentres[j] + shift, 1.0) << k << " " << j;
        EXPECT_EQ(set.spectra[k].lastPickWindow,
                  kDefaultPickWindow);  // detection ran on the average only
    }
    // The temporary average is gone again.
    EXPECT_TRUE(set.average.intensities.empty());
    EXPECT_TRUE(set.average.peaks.empty());
    EXPECT_TRUE(set.average.baseline.empty());
    EXPECT_EQ(bar.captions, (std::vector<std::string>{"Calculating peaks...", "Picking peaks"}));
    EXPECT_EQ(bar.ranges, std::vector<int>{4});
    EXPECT_EQ(bar.steps, 4);
    EXPECT_EQ(bar.open, 0);
}

TEST_F(PickSet, AnExistingAverageKeepsItsDataAndGetsItsOwnPeaks) {
    set.computeMeanSpectrum();
    // A copy, so that a change made by the picking would show.
    const auto mean = set.average.intensities;
    pickPeaks(set, 21, true, 0.5, 1.5);
    EXPECT_EQ(set.average.intensities, mean);
    EXPECT_TRUE(set.average.baseline.empty());
    ASSERT_EQ(set.average.peaks.size(), 4u);
    for (const auto& p : set.average.peaks) EXPECT_EQ(p.height, mean[p.index]);
    // The average remembers the window it was searched with, whereas in the test above the spectra
    // keep the default.
    EXPECT_EQ(set.average.lastPickWindow, 21);
    expectParallelSortedLists(4);

    // A height ratio no peak passes leaves every list empty.
    pickPeaks(set, 21, true, 0.5, 1000.0);
    expectParallelSortedLists(0);
}

TEST_F(PickSet, AManualPeakAppearsOnceHoweverOftenPeaksAreRepicked) {
    set.computeMeanSpectrum();
    addPeakAtX(set, true, 2300.0);  // flat stretch: no automatic peak there
    EXPECT_EQ(set.lastProcess, kProcessManualPeak);
    for (const auto* s : {&set.spectra[0], &set.spectra[3], &set.average}) {
        ASSERT_EQ(s->peaks.size(), 1u);
        ASSERT_EQ(s->manualPeaks.size(), 1u);
        EXPECT_EQ(s->manualPeaks[0], s->peaks[0].index);
        // The ripple lets the manual peak settle on a nearby maximum, so it need not sit exactly
        // at 2300.
        EXPECT_NEAR(s->peaks[0].x, 2300.0, 2.31);
    }
    // A manual entry added again on each pass would show as a growing list; the count has to stay
    // at 4 + 1 = 5.
    for (int round = 0; round < 3; ++round) {
        pickPeaks(set, 21, true, 0.5, 1.5);
        ASSERT_EQ(set.average.peaks.size(), 5u) << round;
        EXPECT_EQ(set.average.manualPeaks.size(), 1u) << round;
        EXPECT_EQ(set.spectra[0].manualPeaks.size(), 1u) << round;
        expectParallelSortedLists(5);
    }

    // Without clearing, the existing peaks stay and only their heights are refreshed.
    pickPeaks(set, 21, false, 0.5, 1.5);
    expectParallelSortedLists(5);
}

TEST_F(PickSet, ManualEntriesOfTheFirstSpectrumReachATemporaryAverage) {
    addPeakAtX(set, true, 2300.0);
    pickPeaks(set, 21, true, 0.5, 1.5);
    expectParallelSortedLists(5);
    // The entry was only lent to the temporary average, which ends up empty again.
    EXPECT_TRUE(set.average.manualPeaks.empty());
}

TEST_F(PickSet, RemovePeaksEmptiesAutomaticListsAndOptionallyManualOnes) {
    set.computeMeanSpectrum();
    addPeakAtX(set, true, 2300.0);
    pickPeaks(set, 21, true, 0.5, 1.5);
    // Even the peak added by hand leaves the peak list here; only its index remains.
    removePeaks(set, false);
    for (const auto* s : {&set.spectra[0], &set.spectra[2], &set.average}) {
        EXPECT_TRUE(s->peaks.empty());
        EXPECT_EQ(s->manualPeaks.size(), 1u);
    }
    removePeaks(set, true);
    for (const auto* s : {&set.spectra[0], &set.spectra[2], &set.average})
        EXPECT_TRUE(s->manualPeaks.empty());
}

TEST_F(PickSet, RemovingARangeTakesItsPeaksAndTheirManualEntries) {
    set.computeMeanSpectrum();
    addPeakAtX(set, true, 2300.0);
    pickPeaks(set, 21, true, 0.5, 1.5);
    // In spectrum 2 the peak near 2600 claims an x inside the range while its point and the
    // manual entry for it lie outside: the entry goes with the peak.
    Peak& moved = set.spectra[1].peaks[3];
    moved.x = 2305.0;
    set.spectra[1].manualPeaks.push_back(moved.index);
    set.spectra[1].manualPeaks.push_back(100);  // unrelated and outside: stays
    // The range catches the peaks near 2000 and 2300, so three of five remain.
    removePeaksInRange(set, 1990.0, 2310.0);
    EXPECT_EQ(set.lastProcess, kProcessManualRemoveOrRescale);
    for (const auto* s : {&set.spectra[0], &set.spectra[2], &set.average}) {
        ASSERT_EQ(s->peaks.size(), 3u);
        EXPECT_NEAR(s->peaks[0].x, 1500, 2);
        EXPECT_NEAR(s->peaks[1].x, 2600, 2);
        EXPECT_NEAR(s->peaks[2].x, 3300, 2);
        EXPECT_TRUE(s->manualPeaks.empty());
    }
    // Five less the two in the range and the one whose x was set to 2305.
    ASSERT_EQ(set.spectra[1].peaks.size(), 2u);
    EXPECT_EQ(set.spectra[1].manualPeaks, std::vector<int>{100});

    // The range is half open: a peak at `to` stays.
    const double x = set.spectra[2].peaks[1].x;
    removePeaksInRange(set, 0.0, x);
    ASSERT_EQ(set.spectra[2].peaks.size(), 2u);
    EXPECT_EQ(set.spectra[2].peaks[0].x, x);
    // Undo takes back only the last removal: three peaks return, not the original five.
    set.undoProcess();
    EXPECT_EQ(set.spectra[2].peaks.size(), 3u);

    SpectrumSet empty;
    // On an empty set neither call records a process, so there is nothing to undo.
    removePeaksInRange(empty, 0, 1e9);
    addPeakAtX(empty, true, 1.0);
    EXPECT_EQ(empty.lastProcess, 0);
}

TEST_F(PickSet, ReseatingAfterSmoothingPutsOnePeakNearEachFormerPosition) {
    set.computeMeanSpectrum();
    addPeakAtX(set, true, 2300.0);
    pickPeaks(set, 21, true, 0.5, 1.5);
    // Taken before smoothing, because reseating needs the positions from before the data changed.
    const auto xs = peakPositions(set);
    ASSERT_EQ(xs.size(), 5u);
    const auto manual = set.spectra[2].manualPeaks;
    smoothSpectra(set, 8);
    reseatPeaks(set, xs);
    EXPECT_EQ(set.lastProcess, kProcessSmooth);  // no snapshot of its own
    for (const auto* s : {&set.spectra[0], &set.spectra[2], &set.average}) {
        ASSERT_EQ(s->peaks.size(), xs.size());
        // Smoothing can move a maximum, so each peak may end up to 3 away from its former x.
        for (std::size_t j = 0; j < xs.size(); ++j) EXPECT_NEAR(s->peaks[j].x, xs[j], 3.0);
    }
    EXPECT_EQ(set.spectra[2].manualPeaks, manual);
}

}  // namespace
