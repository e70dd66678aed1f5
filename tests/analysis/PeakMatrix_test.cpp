#include "analysis/cohort/PeakMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace veltrane;
using namespace veltrane::cohort;

namespace {

using V = std::vector<double>;

PeakList peaksAt(V mz, V intensity = {}) {
    PeakList l;
    if (intensity.empty()) intensity.assign(mz.size(), 1.0);
    l.mz = std::move(mz);
    l.intensity = std::move(intensity);
    l.snr.assign(l.mz.size(), 5.0);
    return l;
}

TEST(PeakBinning, StrictSplitsAtTheLargestGapUntilEachGroupFits) {
    // 1000, 1000.5, 1001 (three spectra) lie within 0.002 of their mean 1000.5: one bin. 1004
    // is 2.625 away from the mean of all four (1001.375): too far, and the largest gap (3) cuts
    // it off. 2000, 2000.25 and 2001 fit their mean, but 2000 and 2001 are both from spectrum
    // 0: the strict rule splits the group at its largest gap, after 2000.25.
    const std::vector<PeakList> lists{peaksAt({1000, 2000, 2001}, {1, 2, 3}),
                                      peaksAt({1000.5, 1004}, {4, 5}), peaksAt({1001}, {6}),
                                      peaksAt({2000.25}, {7})};
    const BinnedPeaks strict = binPeaks(lists, 0.002, BinMethod::kStrict);
    EXPECT_EQ(strict.mz, (V{1000.5, 1004, 2000.125, 2001}));
    ASSERT_EQ(strict.spectra.size(), 4u);
    EXPECT_EQ(strict.spectra[0].size(), 3u);
    EXPECT_EQ(strict.spectra[0][1].bin, 2);
    EXPECT_EQ(strict.spectra[0][2].bin, 3);
    EXPECT_EQ(strict.spectra[1][1].bin, 1);
    EXPECT_EQ(strict.spectra[1][1].intensity, 5);

    // Relaxed keeps the three together. Each spectrum's highest peak there (2001 of spectrum
    // 0, 2000.25) moves to the mean of those, 2000.625; the lower peak of spectrum 0 keeps its
    // own m/z, a bin of its own.
    const BinnedPeaks relaxed = binPeaks(lists, 0.002, BinMethod::kRelaxed);
    EXPECT_EQ(relaxed.mz, (V{1000.5, 1004, 2000, 2000.625}));
    ASSERT_EQ(relaxed.spectra[0].size(), 3u);
    EXPECT_EQ(relaxed.spectra[0][1].bin, 2);
    EXPECT_EQ(relaxed.spectra[0][1].intensity, 2);
    EXPECT_EQ(relaxed.spectra[0][2].bin, 3);
    EXPECT_EQ(relaxed.spectra[0][2].intensity, 3);
    ASSERT_EQ(relaxed.spectra[3].size(), 1u);
    EXPECT_EQ(relaxed.spectra[3][0].bin, 3);
    EXPECT_EQ(relaxed.spectra[3][0].intensity, 7);
    // Of equal heights the first (lowest m/z) is the spectrum's highest.
    const std::vector<PeakList> ties{peaksAt({3000, 3000.5}, {4, 4}), peaksAt({3000}, {1}),
                                     peaksAt({3001}, {9})};
    const BinnedPeaks tied = binPeaks(ties, 0.002, BinMethod::kRelaxed);
    // Highest: 3000 of spectrum 0 (first of the equal), 3000 of spectrum 1, 3001: mean 3000 1/3.
    ASSERT_EQ(tied.mz.size(), 2u);
    EXPECT_DOUBLE_EQ(tied.mz[0], 3000 + 1.0 / 3);
    EXPECT_EQ(tied.mz[1], 3000.5);
    ASSERT_EQ(tied.spectra[0].size(), 2u);
    EXPECT_EQ(tied.spectra[0][0].bin, 0);
    EXPECT_EQ(tied.spectra[0][1].bin, 1);
}

TEST(PeakBinning, StrictNeverPutsTwoPeaksOfASpectrumInOneBin) {
    // A dense run of peaks: every bin must satisfy both rules, and every peak is in one bin.
    std::vector<PeakList> lists(5);
    for (int s = 0; s < 5; ++s)
        for (int i = 0; i < 40; ++i)
            lists[static_cast<std::size_t>(s)].mz.push_back(1000 + i * 0.7 + s * 0.13 +
                                                            0.05 * std::sin(i * s));
    for (auto& l : lists) {
        l.intensity.assign(l.mz.size(), 1.0);
        l.snr.assign(l.mz.size(), 1.0);
    }
    const double tolerance = 0.001;
    const BinnedPeaks b = binPeaks(lists, tolerance, BinMethod::kStrict);
    std::vector<std::vector<double>> members(b.mz.size());
    std::size_t total = 0;
    for (std::size_t s = 0; s < lists.size(); ++s) {
        ASSERT_EQ(b.spectra[s].size(), lists[s].mz.size()) << "a peak lost or two merged";
        for (std::size_t i = 0; i < b.spectra[s].size(); ++i) {
            if (i > 0) {
                EXPECT_LT(b.spectra[s][i - 1].bin, b.spectra[s][i].bin);
            }
            members[static_cast<std::size_t>(b.spectra[s][i].bin)].push_back(lists[s].mz[i]);
            ++total;
        }
    }
    EXPECT_EQ(total, 200u);
    for (std::size_t k = 0; k < members.size(); ++k) {
        double mean = 0;
        for (double m : members[k]) mean += m;
        mean /= static_cast<double>(members[k].size());
        EXPECT_NEAR(b.mz[k], mean, 1e-9);
        for (double m : members[k]) EXPECT_LE(std::abs(m - mean) / mean, tolerance);
        if (k > 0) {
            EXPECT_LT(b.mz[k - 1], b.mz[k]);
        }
    }
}

TEST(PeakBinning, ReferenceKeepsTheGivenColumns) {
    const V reference{1000, 1500, 3000};
    // 1001 is 0.001 from 1000: in; 1499 and 1500.5 both reach 1500, the nearer counts; 2000
    // reaches nothing.
    const std::vector<PeakList> lists{peaksAt({1001, 1499, 1500.5, 2000}, {1, 2, 3, 4}),
                                      peaksAt({}, {})};
    const BinnedPeaks b = binPeaks(lists, 0.001, BinMethod::kReference, reference);
    EXPECT_EQ(b.mz, reference);
    ASSERT_EQ(b.spectra[0].size(), 2u);
    EXPECT_EQ(b.spectra[0][0].bin, 0);
    EXPECT_EQ(b.spectra[0][1].bin, 1);
    EXPECT_EQ(b.spectra[0][1].intensity, 3);
    EXPECT_TRUE(b.spectra[1].empty());
}

TEST(PeakBinning, RefusesBadParameters) {
    const std::vector<PeakList> lists{peaksAt({1000})};
    EXPECT_THROW((void)binPeaks(lists, 0.0, BinMethod::kStrict), std::invalid_argument);
    EXPECT_THROW((void)binPeaks(lists, NAN, BinMethod::kStrict), std::invalid_argument);
    EXPECT_THROW((void)binPeaks(lists, 0.002, BinMethod::kReference), std::invalid_argument);
    EXPECT_THROW((void)binPeaks(lists, 0.002, BinMethod::kReference, V{2, 1}),
                 std::invalid_argument);
    EXPECT_TRUE(binPeaks({}, 0.002, BinMethod::kStrict).mz.empty());
}

TEST(PeakBinning, FrequencyFilterOverallAndByClass) {
    // Bin at 1000 in spectra 0, 1 (class a); 2000 in spectrum 2 only (class b); 3000 in all.
    const std::vector<PeakList> lists{peaksAt({1000, 3000}), peaksAt({1000, 3000}),
                                      peaksAt({2000, 3000}), peaksAt({3000})};
    const BinnedPeaks b = binPeaks(lists, 0.002, BinMethod::kStrict);
    ASSERT_EQ(b.mz, (V{1000, 2000, 3000}));
    EXPECT_EQ(filterBins(b, 0.5, {}).mz, (V{1000, 3000}));  // 2 of 4 is enough, 1 of 4 not
    EXPECT_EQ(filterBins(b, 0.51, {}).mz, (V{3000}));
    const std::vector<std::string> classes{"a", "a", "b", "b"};
    const BinnedPeaks byClass = filterBins(b, 0.5, classes);  // 1 of 2 b's reaches 0.5
    EXPECT_EQ(byClass.mz, (V{1000, 2000, 3000}));
    EXPECT_EQ(filterBins(b, 1.0, classes).mz, (V{1000, 3000}));
    const BinnedPeaks kept = filterBins(b, 1.0, {});
    ASSERT_EQ(kept.mz, (V{3000}));
    EXPECT_EQ(kept.spectra[2].size(), 1u);
    EXPECT_EQ(kept.spectra[2][0].bin, 0);  // renumbered
}

TEST(PeakMatrixFill, InterpolatesTheSpectrumAtTheBin) {
    const std::vector<PeakList> lists{peaksAt({10, 20.5}, {7, 8}), peaksAt({12}, {9})};
    BinnedPeaks b = binPeaks(lists, 0.001, BinMethod::kStrict);
    b.mz.push_back(99);  // outside the axis
    PeakMatrix m = intensityMatrix(b);
    ASSERT_EQ(m.rows, 2u);
    ASSERT_EQ(m.mz, (V{10, 12, 20.5, 99}));
    EXPECT_TRUE(std::isnan(m.at(1, 0)));
    const V x{9, 10, 11, 12, 13, 20, 21};
    const V y{0, 1, 2, 3, 4, 6, 10};
    fillRowFromSpectrum(m, 1, x, y);
    EXPECT_EQ(m.at(1, 0), 1.0);         // an axis point: its value
    EXPECT_EQ(m.at(1, 1), 9.0);         // a peak: left as it is
    EXPECT_DOUBLE_EQ(m.at(1, 2), 8.0);  // halfway from 6 to 10
    EXPECT_TRUE(std::isnan(m.at(1, 3)));
    EXPECT_EQ(m.at(0, 0), 7.0);
    EXPECT_TRUE(std::isnan(m.at(0, 1)));
}

TEST(PerSpectrumPeaks, FindsAPeakOfOneSpectrumOnly) {
    SpectrumSet set;
    set.xAxis.resize(200);
    for (std::size_t i = 0; i < 200; ++i) set.xAxis[i] = 1000 + static_cast<double>(i);
    for (int s = 0; s < 3; ++s) {
        Spectrum sp;
        sp.intensities.resize(200);
        for (std::size_t i = 0; i < 200; ++i)
            sp.intensities[i] = 0.1 * std::sin(static_cast<double>(i) * 1.7 + s);
        sp.intensities[50] = 40;               // shared
        if (s == 2) sp.intensities[150] = 30;  // only here
        set.spectra.push_back(sp);
    }
    set.rebindAxes();
    const std::vector<PeakList> lists = detectSnrPeaksEach(set, SnrPeakOptions{});
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(lists[0].mz, (V{1050}));
    EXPECT_EQ(lists[2].mz, (V{1050, 1150}));
    EXPECT_EQ(lists[2].intensity, (V{40, 30}));
    for (std::size_t s = 0; s < 3; ++s) {
        const PeakList one = detectSnrPeaks(set.xAxis, set.spectra[s].intensities, {});
        EXPECT_EQ(one.mz, lists[s].mz);
        EXPECT_EQ(one.snr, lists[s].snr);
    }
}

}  // namespace
