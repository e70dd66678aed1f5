#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "peaks/PeakDetection.h"
#include "peaks/SnrPeakDetection.h"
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

namespace {

// Every peak list of the set (average first), by index and extents: what a pick produces.
std::vector<std::vector<int>> pickedLists(const SpectrumSet& set) {
    std::vector<std::vector<int>> out;
    auto add = [&out](const Spectrum& s) {
        out.emplace_back();
        for (const Peak& p : s.peaks)
            out.back().insert(out.back().end(), {p.index, p.leftExtent, p.rightExtent});
        out.back().push_back(-1);
        out.back().insert(out.back().end(), s.manualPeaks.begin(), s.manualPeaks.end());
    };
    add(set.average);
    for (const Spectrum& s : set.spectra) add(s);
    return out;
}

}  // namespace

// A pick of unchanged data with unchanged parameters is not computed again (the bar opens only
// for a computed one) and gives the same lists; each kind of change to what a pick reads makes
// the next pick compute afresh, with the result a pick from scratch gives.
TEST_F(PickSet, RepeatedPickOfUnchangedDataIsComputedOnceAndEveryChangeComputesAgain) {
    const SnrPeakOptions snr{.halfWindow = 30, .snr = 4.0};
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"nothing", [] {}},
        {"one intensity of the last spectrum", [&] { set.spectra.back().intensities[1700] += 1e-9; }},
        {"one baseline value", [&] { set.spectra[1].baseline[2000] = 21.0; }},
        {"a baseline added", [&] { set.spectra[2].baseline.assign(set.xAxis.size(), 5.0); }},
        {"the average", [&] { set.average.intensities[2600] *= 1.5; }},
        {"the average's baseline", [&] { set.average.baseline.assign(set.xAxis.size(), 1.0); }},
        {"an axis value", [&] { set.xAxis[10] += 1e-6; }},
        {"a manual entry", [&] { set.spectra[0].manualPeaks.push_back(1200); }},
        {"a spectrum removed", [&] { set.removeSpectrum(2); }},
        {"two spectra swapped", [&] { std::swap(set.spectra[0], set.spectra[1]); }},
    };
    for (const bool bySnr : {false, true}) {
        SCOPED_TRACE(bySnr ? "S/N" : "standard");
        SetUp();
        set.computeMeanSpectrum();
        set.spectra[1].baseline.assign(set.xAxis.size(), 20.0);
        auto pick = [&](int window) {
            if (bySnr)
                pickPeaksBySnr(set, {.halfWindow = window, .snr = snr.snr});
            else
                pickPeaks(set, window, true, 0.5, 1.5);
        };
        for (const Change& change : changes) {
            SCOPED_TRACE(change.what);
            pick(21);
            const std::size_t computed = bar.ranges.size();
            pick(21);
            EXPECT_EQ(bar.ranges.size(), computed) << "unchanged data picked again";
            const auto kept = pickedLists(set);
            change.apply();
            pick(21);
            const bool changed = std::string(change.what) != "nothing";
            EXPECT_EQ(bar.ranges.size(), computed + (changed ? 1 : 0));
            const auto result = pickedLists(set);
            if (!changed) {
                EXPECT_EQ(result, kept);
            }
            // A pick with other parameters in between makes the next one compute.
            pick(23);
            pick(21);
            EXPECT_EQ(pickedLists(set), result) << "a kept pick differs from a computed one";
        }
        // Other parameters, and the other method with the same numbers, are another pick.
        pick(21);
        const std::size_t computed = bar.ranges.size();
        pick(25);
        EXPECT_EQ(bar.ranges.size(), computed + 1);
        if (bySnr)
            pickPeaks(set, 25, true, 0.5, 1.5);
        else
            pickPeaksBySnr(set, {.halfWindow = 25, .snr = snr.snr});
        EXPECT_EQ(bar.ranges.size(), computed + 2);
    }
    EXPECT_EQ(bar.open, 0);
}
