// The cohort analysis against R (MALDIquant 1.22 and the stats package) on MALDIquant's 16 real
// spectra. R preprocesses the spectra (square root, Savitzky-Golay half window 10, SNIP 100,
// TIC) and writes them at 17 digits; both sides start from that table. Skipped when Rscript or
// MALDIquant is not installed.
//
// One convention differs: filterPeaks(labels = ...) by default filters each spectrum with the
// bins that pass in its own class, while filterBins keeps a bin for every spectrum once it
// passes in any class (a matrix has the same columns for all rows). That is filterPeaks with
// mergeWhitelists = TRUE, which the matrix is compared with; the default is checked to be our
// bins restricted to those passing in the spectrum's own class.
//
// Relaxed binning follows binPeaks' documented rule: a spectrum's highest peak in a bin moves
// to the mean m/z of those highest peaks, its lower peaks keep their own m/z (columns of their
// own in the matrix).

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/cohort/ClassStatistics.h"
#include "analysis/cohort/Pca.h"
#include "analysis/cohort/PeakMatrix.h"
#include "support/ScratchFolder.h"

using namespace veltrane;
using namespace veltrane::cohort;

namespace {

namespace fs = std::filesystem;
using Table = std::vector<std::vector<double>>;  // rows of numbers, the header dropped

Table readTable(const fs::path& path) {
    std::ifstream in(path);
    Table rows;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<double> row;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, ','))
            row.push_back(cell == "NA" ? std::nan("") : std::strtod(cell.c_str(), nullptr));
        rows.push_back(std::move(row));
    }
    return rows;
}

bool closeRel(double a, double b, double tolerance) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::abs(a - b) <= tolerance * std::max(std::abs(a), std::abs(b));
}

// Per spectrum (1-based in the file), its m/z values in file order.
std::vector<std::vector<double>> massesBySpectrum(const Table& t, std::size_t n) {
    std::vector<std::vector<double>> out(n);
    for (const auto& row : t) out[static_cast<std::size_t>(row[0]) - 1].push_back(row[1]);
    return out;
}

std::vector<std::vector<double>> massesOf(const BinnedPeaks& b) {
    std::vector<std::vector<double>> out(b.spectra.size());
    for (std::size_t s = 0; s < b.spectra.size(); ++s)
        for (const BinnedPeak& p : b.spectra[s])
            out[s].push_back(b.mz[static_cast<std::size_t>(p.bin)]);
    return out;
}

void expectSameMasses(const std::vector<std::vector<double>>& ours,
                      const std::vector<std::vector<double>>& reference, const char* what) {
    ASSERT_EQ(ours.size(), reference.size()) << what;
    for (std::size_t s = 0; s < ours.size(); ++s) {
        ASSERT_EQ(ours[s].size(), reference[s].size()) << what << ", spectrum " << s + 1;
        for (std::size_t i = 0; i < ours[s].size(); ++i)
            EXPECT_TRUE(closeRel(ours[s][i], reference[s][i], 1e-9))
                << what << ", spectrum " << s + 1 << ": " << ours[s][i] << " vs "
                << reference[s][i];
    }
}

class CohortPeer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (std::system("command -v Rscript > /dev/null 2>&1") != 0) return;
        scratch_ = std::make_unique<veltrane::testing::ScratchFolder>();
        dir_ = scratch_->path();
        const std::string cmd = std::string("Rscript ") + VELTRANE_SOURCE_DIR +
                                "/tests/peers/cohort_reference.R " + dir_.string() +
                                " > /dev/null 2>&1";
        const int status = std::system(cmd.c_str());
        ran_ = status == 0;
        // Status 3: MALDIquant is not installed (a skip); any other failure is one of ours.
        broken_ = !ran_ && !(WIFEXITED(status) && WEXITSTATUS(status) == 3);
    }
    static void TearDownTestSuite() { scratch_.reset(); }
    void SetUp() override {
        if (broken_) FAIL() << "the reference script failed";
        if (!ran_) GTEST_SKIP() << "R with MALDIquant is not installed";
    }

    static std::unique_ptr<veltrane::testing::ScratchFolder> scratch_;
    static fs::path dir_;
    static bool ran_;
    static bool broken_;
};

std::unique_ptr<veltrane::testing::ScratchFolder> CohortPeer::scratch_;
fs::path CohortPeer::dir_;
bool CohortPeer::ran_ = false;
bool CohortPeer::broken_ = false;

const std::vector<std::string> kClasses = {
    "control", "control", "control", "control", "cancer", "cancer", "cancer", "cancer",
    "control", "control", "control", "control", "cancer", "cancer", "cancer", "cancer"};

TEST_F(CohortPeer, PeaksBinsFilterAndMatrixEqualMaldiquant) {
    const Table spectra = readTable(dir_ / "spectra.csv");
    ASSERT_EQ(spectra.size(), 42388u);
    const std::size_t n = spectra.front().size() - 1;
    ASSERT_EQ(n, 16u);
    std::vector<double> x;
    std::vector<std::vector<double>> y(n);
    for (const auto& row : spectra) {
        x.push_back(row[0]);
        for (std::size_t s = 0; s < n; ++s) y[s].push_back(row[s + 1]);
    }

    // detectPeaks(method = "MAD", halfWindowSize = 20, SNR = 3)
    SnrPeakOptions options;
    options.halfWindow = 20;
    options.snr = 3;
    options.noise = NoiseMethod::kMad;
    std::vector<PeakList> lists;
    for (std::size_t s = 0; s < n; ++s) lists.push_back(detectSnrPeaks(x, y[s], options));
    const Table peaks = readTable(dir_ / "peaks.csv");
    std::size_t at = 0;
    for (std::size_t s = 0; s < n; ++s) {
        std::size_t count = 0;
        for (const auto& row : peaks) count += static_cast<std::size_t>(row[0]) == s + 1;
        ASSERT_EQ(lists[s].mz.size(), count) << "spectrum " << s + 1;
        for (std::size_t i = 0; i < count; ++i, ++at) {
            EXPECT_EQ(lists[s].mz[i], peaks[at][1]);
            EXPECT_EQ(lists[s].intensity[i], peaks[at][2]);
            EXPECT_TRUE(closeRel(lists[s].snr[i], peaks[at][3], 1e-9));
        }
    }

    // binPeaks(method = "strict", tolerance = 0.002)
    const BinnedPeaks bins = binPeaks(lists, 0.002, BinMethod::kStrict);
    expectSameMasses(massesOf(bins), massesBySpectrum(readTable(dir_ / "bins.csv"), n), "bins");

    // binPeaks(method = "relaxed", tolerance = 0.002): every peak of every spectrum at the same
    // m/z with the same intensity (R keeps them in its own order: compared sorted by m/z),
    // and the columns of intensityMatrix those of the bins. A group where a spectrum has two
    // peaks is where relaxed differs from strict: at least one such group must be there.
    const BinnedPeaks relaxed = binPeaks(lists, 0.002, BinMethod::kRelaxed);
    std::vector<std::vector<std::pair<double, double>>> fromR(n);
    for (const auto& row : readTable(dir_ / "bins_relaxed.csv"))
        fromR[static_cast<std::size_t>(row[0]) - 1].emplace_back(row[1], row[2]);
    for (std::size_t s = 0; s < n; ++s) {
        std::sort(fromR[s].begin(), fromR[s].end());
        ASSERT_EQ(relaxed.spectra[s].size(), fromR[s].size()) << "relaxed, spectrum " << s + 1;
        for (std::size_t i = 0; i < fromR[s].size(); ++i) {
            const BinnedPeak& p = relaxed.spectra[s][i];
            EXPECT_TRUE(
                closeRel(relaxed.mz[static_cast<std::size_t>(p.bin)], fromR[s][i].first, 1e-9))
                << "relaxed, spectrum " << s + 1 << ": "
                << relaxed.mz[static_cast<std::size_t>(p.bin)] << " vs " << fromR[s][i].first;
            EXPECT_EQ(p.intensity, fromR[s][i].second) << "relaxed, spectrum " << s + 1;
        }
    }
    const Table relaxedMz = readTable(dir_ / "relaxed_mz.csv");
    ASSERT_EQ(relaxed.mz.size(), relaxedMz.size());
    for (std::size_t c = 0; c < relaxed.mz.size(); ++c)
        EXPECT_TRUE(closeRel(relaxed.mz[c], relaxedMz[c][0], 1e-9)) << c;
    EXPECT_GT(relaxed.mz.size(), bins.mz.size());  // the lower peaks' own columns

    // filterPeaks(minFrequency = 0.25, labels = classes, mergeWhitelists = TRUE)
    const BinnedPeaks filtered = filterBins(bins, 0.25, kClasses);
    expectSameMasses(massesOf(filtered),
                     massesBySpectrum(readTable(dir_ / "filtered_merged.csv"), n), "merged");
    // ... and the default, each spectrum by its own class's bins.
    std::map<std::string, std::vector<std::size_t>> perClass;
    for (std::size_t s = 0; s < n; ++s) {
        auto& counts = perClass[kClasses[s]];
        counts.resize(bins.mz.size(), 0);
        for (const BinnedPeak& p : bins.spectra[s]) ++counts[static_cast<std::size_t>(p.bin)];
    }
    std::vector<std::vector<double>> own(n);
    for (std::size_t s = 0; s < n; ++s)
        for (const BinnedPeak& p : bins.spectra[s])
            if (static_cast<double>(perClass[kClasses[s]][static_cast<std::size_t>(p.bin)]) >=
                0.25 * 8)
                own[s].push_back(bins.mz[static_cast<std::size_t>(p.bin)]);
    expectSameMasses(own, massesBySpectrum(readTable(dir_ / "filtered_own.csv"), n), "own");

    // intensityMatrix(peaks, spectra)
    PeakMatrix m = intensityMatrix(filtered);
    for (std::size_t s = 0; s < n; ++s) fillRowFromSpectrum(m, s, x, y[s]);
    const Table ref = readTable(dir_ / "matrix.csv");
    const Table refMz = readTable(dir_ / "matrix_mz.csv");
    ASSERT_EQ(m.cols(), refMz.size());
    for (std::size_t c = 0; c < m.cols(); ++c) EXPECT_TRUE(closeRel(m.mz[c], refMz[c][0], 1e-9));
    ASSERT_EQ(ref.size(), n);
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t c = 0; c < m.cols(); ++c)
            EXPECT_TRUE(closeRel(m.at(r, c), ref[r][c + 1], 1e-9))
                << r << "," << c << ": " << m.at(r, c) << " vs " << ref[r][c + 1];
}

PeakMatrix matrixFrom(const Table& t, const Table& mz) {
    PeakMatrix m;
    for (const auto& row : mz) m.mz.push_back(row[0]);
    m.rows = t.size();
    for (const auto& row : t) m.values.insert(m.values.end(), row.begin() + 1, row.end());
    return m;
}

void expectTestsEqual(const PeakMatrix& m, const Table& ref, const char* what) {
    ASSERT_EQ(ref.size(), m.cols());
    std::vector<std::string> classes3;
    for (std::size_t i = 0; i < m.rows; ++i) classes3.push_back(std::string(1, char('a' + i % 3)));
    const PeakStatistics welch =
        peakStatistics(m, kClasses, ClassTest::kWelch, PAdjust::kBenjaminiHochberg);
    const PeakStatistics welchBonferroni =
        peakStatistics(m, kClasses, ClassTest::kWelch, PAdjust::kBonferroni);
    const PeakStatistics wilcoxon =
        peakStatistics(m, kClasses, ClassTest::kWilcoxon, PAdjust::kNone);
    const PeakStatistics kruskal2 =
        peakStatistics(m, kClasses, ClassTest::kKruskal, PAdjust::kNone);
    const PeakStatistics kruskal3 =
        peakStatistics(m, classes3, ClassTest::kKruskal, PAdjust::kNone);
    const PeakStatistics anova3 = peakStatistics(m, classes3, ClassTest::kAnova, PAdjust::kNone);
    ASSERT_EQ(welch.classes, (std::vector<std::string>{"control", "cancer"}));
    constexpr double tol = 1e-9;
    for (std::size_t b = 0; b < m.cols(); ++b) {
        const auto& r = ref[b];
        EXPECT_TRUE(closeRel(welch.bins[b].test.statistic, r[0], tol))
            << what << " t " << b << ": " << welch.bins[b].test.statistic << " vs " << r[0] << " p "
            << welch.bins[b].test.p << " vs " << r[2];
        EXPECT_TRUE(closeRel(welch.bins[b].test.df, r[1], tol)) << what << " df " << b;
        EXPECT_TRUE(closeRel(welch.bins[b].test.p, r[2], tol))
            << what << " t p " << b << ": " << welch.bins[b].test.p << " vs " << r[2] << " t "
            << welch.bins[b].test.statistic << " df " << welch.bins[b].test.df << " vs " << r[1];
        EXPECT_EQ(wilcoxon.bins[b].test.statistic, r[3]) << what << " W " << b;
        EXPECT_TRUE(closeRel(wilcoxon.bins[b].test.p, r[4], tol))
            << what << " W p " << b << ": " << wilcoxon.bins[b].test.p << " vs " << r[4];
        EXPECT_TRUE(closeRel(kruskal2.bins[b].test.statistic, r[5], tol)) << what << " H2 " << b;
        EXPECT_TRUE(closeRel(kruskal2.bins[b].test.p, r[6], tol)) << what << " H2 p " << b;
        EXPECT_TRUE(closeRel(kruskal3.bins[b].test.statistic, r[7], tol)) << what << " H3 " << b;
        EXPECT_TRUE(closeRel(kruskal3.bins[b].test.p, r[8], tol)) << what << " H3 p " << b;
        EXPECT_TRUE(closeRel(anova3.bins[b].test.statistic, r[9], tol))
            << what << " F " << b << ": " << anova3.bins[b].test.statistic << " vs " << r[9];
        EXPECT_TRUE(closeRel(anova3.bins[b].test.p, r[10], tol)) << what << " F p " << b;
        EXPECT_TRUE(closeRel(anova3.bins[b].test.p, r[11], tol)) << what << " aov p " << b;
        EXPECT_TRUE(closeRel(welch.bins[b].adjustedP, r[12], tol)) << what << " BH " << b;
        EXPECT_TRUE(closeRel(welchBonferroni.bins[b].adjustedP, r[13], tol))
            << what << " bonf " << b;
        // The AUC is the Mann-Whitney U of the second class over the pairs.
        EXPECT_NEAR(wilcoxon.bins[b].auc, 1.0 - r[3] / 64.0, 1e-15);
    }
}

TEST_F(CohortPeer, ClassTestsEqualRStats) {
    const Table mz = readTable(dir_ / "matrix_mz.csv");
    expectTestsEqual(matrixFrom(readTable(dir_ / "matrix.csv"), mz), readTable(dir_ / "tests.csv"),
                     "exact");
    expectTestsEqual(matrixFrom(readTable(dir_ / "matrix_tied.csv"), mz),
                     readTable(dir_ / "tests_tied.csv"), "tied");
}

TEST_F(CohortPeer, PcaEqualsPrcomp) {
    const PeakMatrix m =
        matrixFrom(readTable(dir_ / "matrix.csv"), readTable(dir_ / "matrix_mz.csv"));
    PcaOptions options;
    options.components = 16;
    const PcaResult pca = principalComponents(m, options);
    const Table sdev = readTable(dir_ / "pca_sdev.csv");
    const Table scores = readTable(dir_ / "pca_scores.csv");
    ASSERT_EQ(pca.sdev.size(), sdev.size());
    double total = 0;
    for (const auto& s : sdev) total += s[0] * s[0];
    // The last component of 16 centred rows is zero: both sides give rounding noise there.
    for (std::size_t c = 0; c + 1 < sdev.size(); ++c) {
        EXPECT_TRUE(closeRel(pca.sdev[c], sdev[c][0], 1e-9)) << c;
        EXPECT_TRUE(closeRel(pca.explained[c], sdev[c][0] * sdev[c][0] / total, 1e-9)) << c;
    }
    EXPECT_LT(pca.sdev.back(), 1e-12 * pca.sdev.front());
    ASSERT_EQ(pca.components, 16u);
    for (std::size_t c = 0; c + 1 < 16; ++c) {
        const double sign = pca.score(0, c) * scores[0][c] < 0 ? -1.0 : 1.0;
        double largest = 0;
        for (std::size_t r = 0; r < 16; ++r) largest = std::max(largest, std::abs(scores[r][c]));
        for (std::size_t r = 0; r < 16; ++r)
            EXPECT_NEAR(sign * pca.score(r, c), scores[r][c], 1e-9 * largest) << r << "," << c;
    }
}

}  // namespace
