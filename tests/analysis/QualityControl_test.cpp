#include "analysis/cohort/QualityControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "analysis/AnalysisFixtures.h"
#include "data/Parallel.h"

using namespace veltrane;
using namespace veltrane::cohort;

namespace {

double pearson(std::span<const double> a, std::span<const double> b) {
    const double n = static_cast<double>(a.size());
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) ma += a[i] / n, mb += b[i] / n;
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0.0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

// Window sums of w points, the last window shorter.
std::vector<double> windowSums(const std::vector<double>& y, std::size_t w) {
    std::vector<double> out;
    for (std::size_t at = 0; at < y.size(); at += w) {
        double sum = 0;
        for (std::size_t i = at; i < std::min(y.size(), at + w); ++i) sum += y[i];
        out.push_back(sum);
    }
    return out;
}

TEST(QualityControl, CorrelationIsTheMedianOverEveryOtherSpectrumsProfile) {
    // Within the profile budget (n x points values) the spectra are correlated point by point.
    // Beyond it (a budget of 1000) they are summed over windows of ceil(points / 1024) points
    // when longer than 1024: 3000 points give windows of 3, 1000 sums. Odd and even
    // numbers of others, a constant spectrum (correlation 0 with every other), and the result
    // the same bit for bit on one thread and on several.
    const struct {
        int points, spectra;
        std::size_t budget, window;
    } cases[] = {{3000, 7, kQcProfileBudget, 1},
                 {3000, 70, kQcProfileBudget, 1},
                 {300, 2, 1000, 1},
                 {1024, 131, 1000, 1},
                 {3000, 7, 1000, 3},
                 {3000, 70, 1000, 3},
                 {2049, 12, 1000, 3}};
    for (const auto& c : cases) {
        const int points = c.points, spectra = c.spectra;
        SCOPED_TRACE(std::to_string(points) + " points, " + std::to_string(spectra) + ", budget " +
                     std::to_string(c.budget));
        SpectrumSet set;
        veltrane::testing::fillSet(set, spectra, points);
        std::mt19937 rng(static_cast<unsigned>(points + spectra));
        std::normal_distribution<double> noise(0.0, 8.0);
        for (Spectrum& s : set.spectra)
            for (double& v : s.intensities) v += noise(rng);
        std::fill(set.spectra[1].intensities.begin(), set.spectra[1].intensities.end(), 4.0);
        const std::size_t w = c.window;
        QcOptions options;
        options.profileBudget = c.budget;
        std::vector<std::vector<double>> profile;
        for (const Spectrum& s : set.spectra) profile.push_back(windowSums(s.intensities, w));
        setParallelThreads(1);
        const std::vector<QcRow> one = qualityControl(set, options);
        setParallelThreads(5);
        const std::vector<QcRow> five = qualityControl(set, options);
        setParallelThreads(0);
        ASSERT_EQ(one.size(), static_cast<std::size_t>(spectra));
        for (std::size_t i = 0; i < one.size(); ++i) {
            std::vector<double> r;
            for (std::size_t j = 0; j < profile.size(); ++j)
                if (j != i) r.push_back(pearson(profile[i], profile[j]));
            EXPECT_NEAR(one[i].correlation, median(r), 1e-12) << i;
            EXPECT_EQ(one[i].correlation, five[i].correlation) << i;
        }
        if (spectra > 2) {
            EXPECT_EQ(one[1].correlation, 0.0);
        }
    }
}

TEST(QualityControl, BeyondTheSampleEachSpectrumIsComparedWithAnEvenSpreadOfOthers) {
    // n = 1000 profiles of 40 values: a shared shape, noise of a spread that varies along the
    // set (so the sample's choice shows in the medians). With a sample of 100, each median is
    // over spectra 0, 10, 20, ... (floor(k n / 100)) without itself; with a sample of n, over
    // every other. The estimate stays close to the exact median.
    const std::size_t n = 1000, length = 40;
    std::mt19937 rng(7);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> profiles;
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<double> p(length);
        double mean = 0, squares = 0;
        for (std::size_t k = 0; k < length; ++k) {
            p[k] = std::sin(0.3 * static_cast<double>(k)) +
                   (0.2 + static_cast<double>(i % 17) / 10) * normal(rng);
            mean += p[k] / static_cast<double>(length);
        }
        for (double& v : p) squares += (v - mean) * (v - mean);
        for (double& v : p) profiles.push_back((v - mean) / std::sqrt(squares));
    }
    const auto dot = [&](std::size_t a, std::size_t b) {
        double s = 0;
        for (std::size_t k = 0; k < length; ++k)
            s += profiles[a * length + k] * profiles[b * length + k];
        return s;
    };
    for (const unsigned threads : {1u, 4u}) {
        setParallelThreads(threads);
        const std::vector<double> sampled = medianCorrelations(profiles, n, length, 100);
        const std::vector<double> exact = medianCorrelations(profiles, n, length, n);
        setParallelThreads(0);
        std::vector<double> errors;
        for (std::size_t i : {std::size_t{0}, std::size_t{5}, std::size_t{10}, std::size_t{999}}) {
            std::vector<double> ref, all;
            for (std::size_t k = 0; k < 100; ++k)
                if (k * n / 100 != i) ref.push_back(dot(i, k * n / 100));
            for (std::size_t j = 0; j < n; ++j)
                if (j != i) all.push_back(dot(i, j));
            EXPECT_NEAR(sampled[i], median(ref), 1e-12) << i;
            EXPECT_NEAR(exact[i], median(all), 1e-12) << i;
        }
        for (std::size_t i = 0; i < n; ++i) errors.push_back(std::abs(sampled[i] - exact[i]));
        // Close to the exact medians, yet not the same.
        EXPECT_LT(median(errors), 0.02);
        EXPECT_LT(*std::max_element(errors.begin(), errors.end()), 0.1);
        EXPECT_GT(*std::max_element(errors.begin(), errors.end()), 0.0);  // not every spectrum
    }
    EXPECT_EQ(medianCorrelations(std::vector<double>(length, 0.0), 1, length, 100),
              std::vector<double>{1.0});
}

TEST(QualityControl, RobustZFollowsMedianAndMad) {
    // median 3, |deviations| 2 1 0 1 7 -> MAD 1, scaled 1.4826.
    const std::vector<double> z = robustZ({1, 2, 3, 4, 10});
    EXPECT_NEAR(z[0], -2 / 1.4826, 1e-12);
    EXPECT_NEAR(z[4], 7 / 1.4826, 1e-12);
    EXPECT_EQ(z[2], 0.0);
    const std::vector<double> flat = robustZ({5, 5, 5, 6});
    EXPECT_EQ(flat[0], 0.0);
    EXPECT_TRUE(std::isinf(flat[3]) && flat[3] > 0);
    // TICs after a TIC normalisation: equal but for rounding, so no spectrum stands out.
    const double t = 214434.37769919;
    for (double zi : robustZ({t, t * (1 + 3e-15), t * (1 - 2e-15), t * (1 + 1e-15), t}))
        EXPECT_EQ(zi, 0.0);
}

TEST(QualityControl, FlagsTheSpectrumThatDiffers) {
    // Seven spectra of one shape with small variations, one scaled tenfold (TIC), one of another
    // shape (correlation).
    SpectrumSet set;
    const std::size_t m = 400;
    for (std::size_t i = 0; i < m; ++i) set.xAxis.push_back(1000 + static_cast<double>(i));
    for (int s = 0; s < 9; ++s) {
        Spectrum sp;
        for (std::size_t i = 0; i < m; ++i) {
            const double x = static_cast<double>(i);
            double v = 100 * std::exp(-0.5 * std::pow((x - 100) / 4, 2)) +
                       60 * std::exp(-0.5 * std::pow((x - 250) / 5, 2)) +
                       0.3 * std::sin(x * 1.3 + s) * (1 + 0.05 * s);
            if (s == 8)
                v = 100 * std::exp(-0.5 * std::pow((x - 320) / 4, 2)) + 0.3 * std::sin(x * 1.3 + s);
            sp.intensities.push_back(v * (1 + 0.01 * s));
        }
        if (s == 7)
            for (double& v : sp.intensities) v *= 10;
        set.spectra.push_back(sp);
    }
    set.rebindAxes();
    const std::vector<QcRow> rows = qualityControl(set, {});
    ASSERT_EQ(rows.size(), 9u);
    for (int s = 0; s < 7; ++s) EXPECT_FALSE(rows[static_cast<std::size_t>(s)].outlier) << s;
    EXPECT_TRUE(rows[7].outlier);
    EXPECT_NE(rows[7].reason.find("TIC"), std::string::npos);
    EXPECT_GT(rows[7].zTic, 3.5);
    EXPECT_TRUE(rows[8].outlier);
    EXPECT_NE(rows[8].reason.find("correlation"), std::string::npos);
    EXPECT_LT(rows[8].zCorrelation, -3.5);
    EXPECT_GT(rows[0].correlation, 0.99);
    EXPECT_EQ(rows[0].peaks, 2u);
}

}  // namespace
