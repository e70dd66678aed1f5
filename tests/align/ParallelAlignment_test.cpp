// Every alignment method spreads its spectra over threads; the result must not depend on how
// many there are.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "AlignFixtures.h"
#include "align/CombinedAlignment.h"
#include "align/PeakMatching.h"
#include "align/SegmentAlignment.h"
#include "data/Parallel.h"
#include "support/RecordingProgressBar.h"

namespace veltrane {
namespace {

// Counts the steps of every bar the operation opens.
using CountingBar = veltrane::testing::RecordingProgressBar;

// Spectra whose peaks sit a few points off, by a different amount in each half, with noise.
void cohort(SpectrumSet& set, int spectra, int points) {
    // The seed is fixed, so two calls with the same counts build identical sets; the comparison
    // between thread counts rests on that.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> shift(-6, 6);
    std::normal_distribution<double> noise(0.0, 0.3);
    std::vector<std::vector<double>> values;
    for (int s = 0; s < spectra; ++s) {
        std::vector<double> v(static_cast<std::size_t>(points), 2.0);
        const int offsets[2] = {shift(rng), shift(rng)};
        // The gap to the next peak is 170, 210 or 250 points: 120, 290, 540, 710, 960 and so on.
        // The margin of 120 at both ends keeps the 60-point window below inside the vector.
        for (int c = 120; c < points - 120; c += 170 + (c % 3) * 40) {
            const double centre = c + offsets[c < points / 2 ? 0 : 1];
            // The window is centred on the unshifted c. With a shift of at most 6 its edge is
            // still 23 points, over five widths, from the peak's centre, so the cut leaves no
            // visible step.
            for (int i = c - 30; i < c + 30; ++i)
                v[static_cast<std::size_t>(i)] +=
                    (30.0 + (c % 7) * 15.0) * testing::gaussian(i, centre, 4.0);
        }
        for (double& x : v) x += noise(rng);
        values.push_back(std::move(v));
    }
    testing::fillSet(set, values, {});
    // fillSet was given no average, so the mean has to be computed from the spectra here.
    set.computeMeanSpectrum();
}

// Compared as a list, these show a difference in the number or the order of the peaks as well as
// in their places.
std::vector<int> peakIndices(const Spectrum& s) {
    std::vector<int> out;
    for (const Peak& p : s.peaks) out.push_back(p.index);
    return out;
}

// `run` is a plain function pointer, so the lambdas in the table cannot capture; they read what
// they need from the set.
struct MethodCase {
    const char* name;
    int spectra;
    int points;
    AlignStatus (*run)(SpectrumSet&);
};

const MethodCase kMethods[] = {
    {"PAFFT", 9, 6000,
     [](SpectrumSet& set) {
         return alignPafft(set, 300, 1.0f, 20, -1, set.xAxis.front(), set.xAxis.back());
     }},
    {"PAFFT, square roots against spectrum 3", 9, 6000,
     [](SpectrumSet& set) { return alignPafft(set, 250, 2.0f, 15, 2, 100.0, 5800.0); }},
    {"RAFFT", 9, 6000,
     [](SpectrumSet& set) {
         return alignRafft(set, 1.0f, 20, 1, -1, set.xAxis.front(), set.xAxis.back());
     }},
    // Stretches beyond the standard work area make every worker grow its own.
    {"RAFFT, long spectra", 3, 140000,
     [](SpectrumSet& set) {
         return alignRafft(set, 1.0f, 20, 0, -1, set.xAxis.front(), set.xAxis.back());
     }},
    {"peak matching", 9, 6000,
     [](SpectrumSet& set) {
         // Picking inside the case puts it under the thread count being tested, like the matching
         // that uses its peaks.
         pickPeaks(set, PickOptions{}, true);
         return alignByPeakMatching(set, 20, kDefaultPickWindow, kDefaultPickCutoff,
                                    kDefaultPickHeightRatio, set.xAxis.front(), set.xAxis.back());
     }},
    {"combined", 9, 6000,
     [](SpectrumSet& set) {
         CombinedOptions options;
         options.from = set.xAxis.front();
         options.to = set.xAxis.back();
         return alignCombined(set, options, true, PickOptions{});
     }},
};

TEST(ParallelAlignment, OneAndFourThreadsGiveTheSameSpectra) {
    for (const MethodCase& method : kMethods) {
        SCOPED_TRACE(method.name);
        SpectrumSet one, four;
        cohort(one, method.spectra, method.points);
        cohort(four, method.spectra, method.points);
        const std::vector<double> before = one.spectra[0].intensities;
        CountingBar bar;
        // The bar hangs on the four-thread set alone, so the steps counted below come from the
        // threaded run.
        four.setProgressBar(&bar);

        // The thread count is not an argument of the methods, so it must be set before each run.
        setParallelThreads(1);
        ASSERT_EQ(method.run(one), AlignStatus::Done);
        setParallelThreads(4);
        ASSERT_EQ(method.run(four), AlignStatus::Done);
        setParallelThreads(0);

        // A method that left the data alone would pass all the comparisons below.
        EXPECT_NE(one.spectra[0].intensities, before) << "nothing moved";
        for (std::size_t i = 0; i < one.spectra.size(); ++i) {
            // The comparison is exact, without a tolerance: even a sum taken in another order
            // could fail it.
            EXPECT_TRUE(one.spectra[i].intensities == four.spectra[i].intensities)
                << "spectrum " << i;
            EXPECT_EQ(peakIndices(one.spectra[i]), peakIndices(four.spectra[i]))
                << "spectrum " << i;
        }
        EXPECT_TRUE(one.average.intensities == four.average.intensities);
        // The alignment's bar is stepped from the calling thread once per spectrum.
        int aligning = 0;
        // A method may open other bars too, so they are told apart by caption; the count
        // afterwards catches the case where none matched.
        for (const auto& b : bar.bars) {
            if (b.caption != "Aligning peaks") continue;
            ++aligning;
            EXPECT_EQ(b.steps, method.spectra);
            EXPECT_EQ(b.range, method.spectra);
        }
        EXPECT_GE(aligning, 1);
    }
}

}  // namespace
}  // namespace veltrane
