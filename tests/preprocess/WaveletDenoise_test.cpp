/*
 * Checks waveletDenoise, which shrinks a vector in place, and denoiseSpectra, which applies it to
 * the spectra and the average of a set. referenceDenoise works out the expected result in a slow,
 * direct way, and noisyPeaks supplies repeatable input. Small hand-worked vectors pin the
 * threshold rule and the inputs that must stay unchanged. The last two tests move up to the set:
 * what a run may change, how progress is counted, and that the thread count does not alter the
 * values.
 */
#include "preprocess/WaveletDenoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "data/Parallel.h"
#include "peaks/SyntheticSpectra.h"

using namespace veltrane;

namespace {

// Straight transcription of the shrinkage: index arithmetic modulo L, scatter-add synthesis
// and a full sort for the threshold. The routine under test gathers, splits even/odd samples
// and selects one order statistic; both must agree to rounding.
std::vector<double> referenceDenoise(std::vector<double> v, double q) {
    const double c[8] = {0.03222310170531273,  0.01260396745055914, 0.09921954572200775,
                         0.29785779118537903,  0.8037387728691101,  0.4976186752319336,
                         0.029635528102517128, 0.0757657140493393};
    const double h[8] = {c[0], -c[1], -c[2], c[3], c[4], c[5], -c[6], -c[7]};
    // g is h reversed with alternating signs, g[k] = (-1)^(k+1) h[7-k]; for example g[0] = c[7] =
    // -h[7]. This pairing lets the synthesis below undo the analysis with the same two filters.
    const double g[8] = {c[7], -c[6], -c[5], c[4], -c[3], -c[2], c[1], c[0]};
    const std::size_t n = v.size();
    std::size_t P = 1;
    while (P < n) P *= 2;
    const std::size_t pad = P - n;
    v.resize(P, 0.0);
    // Each pass turns the first L values into L/2 smooth ones followed by L/2 details, and the
    // next pass works on the smooth half alone. A length of 8 or less gets no pass, while 16 gets
    // one.
    for (std::size_t L = P; L > 8; L /= 2) {
        std::vector<double> w(L);
        for (std::size_t i = 0; i < L / 2; ++i)
            for (std::size_t k = 0; k < 8; ++k) {
                w[i] += h[k] * v[(2 * i + k) % L];
                w[L / 2 + i] += g[k] * v[(2 * i + k) % L];
            }
        std::copy(w.begin(), w.end(), v.begin());
    }
    std::vector<double> mags;
    // Half of the padding is left out of the ranking at the tail: for n = 9, P = 16 and pad = 7,
    // so the first 13 coefficients count. The shrinkage further down still runs over all P.
    for (std::size_t i = 0; i < P - pad / 2; ++i) mags.push_back(std::abs(v[i]));
    std::sort(mags.begin(), mags.end(), std::greater<>());
    while (!mags.empty() && mags.back() == 0.0) mags.pop_back();
    // Truncation can give 0, which leaves the coefficients alone; q = 1 gives the count itself and
    // so picks the smallest magnitude. The zeros had to go first, or they would enlarge the count
    // and could become the threshold.
    const auto kth = static_cast<std::size_t>(q * static_cast<double>(mags.size()));
    if (mags.size() >= 2 && kth >= 1) {
        const double T = mags[kth - 1] * std::sqrt(2.0 * std::log(static_cast<double>(P)));
        for (double& x : v) x = x > 0 ? std::max(x - T, 0.0) : -std::max(-x - T, 0.0);
    }
    // Runs the levels in the opposite order, from 16 up to P, because each pass needs the smooth
    // half that the shorter pass has just rebuilt.
    for (std::size_t L = 16; L <= P; L *= 2) {
        std::vector<double> y(L, 0.0);
        for (std::size_t i = 0; i < L / 2; ++i)
            for (std::size_t k = 0; k < 8; ++k)
                y[(2 * i + k) % L] += h[k] * v[i] + g[k] * v[L / 2 + i];
        std::copy(y.begin(), y.end(), v.begin());
    }
    v.resize(n);
    return v;
}

std::vector<double> noisyPeaks(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 3.0);
    auto x = veltrane::testing::uniformAxis(n, 0.0);
    auto y = veltrane::testing::bumps(x, {{n * 0.3, 100, 4}, {n * 0.7, 60, 9}}, 20.0);
    for (double& v : y) v += noise(rng);
    return y;
}

TEST(WaveletDenoise, AgreesWithTheTextbookTransformForAnyLengthAndQuantile) {
    // 1, 5 and 8 pad to at most 8 and skip the transform, 9 is the shortest length to get a pass,
    // 16 and 1024 need no padding, and 1500 grows to 2048.
    for (int n : {1, 5, 8, 9, 16, 100, 1000, 1024, 1500}) {
        for (double q : {0.25, 0.5, 0.8, 1.0}) {
            auto v = noisyPeaks(n, static_cast<unsigned>(n));
            const auto expected = referenceDenoise(v, q);
            waveletDenoise(v, q);
            ASSERT_EQ(v.size(), static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR(v[i], expected[i], 1e-9) << "n " << n << " q " << q << " i " << i;
        }
    }
}

TEST(WaveletDenoise, WithoutShrinkageReconstructsToSinglePrecision) {
    // q small enough that trunc(q x count) is 0: no coefficient changes.
    for (int n : {9, 1000, 4096}) {
        const auto original = noisyPeaks(n, 7);
        auto v = original;
        waveletDenoise(v, 1e-9);
        ASSERT_EQ(v.size(), original.size());
        for (int i = 0; i < n; ++i) EXPECT_NEAR(v[i], original[i], 2e-6 * 150) << i;
    }
}

TEST(WaveletDenoise, ShortVectorsAreShrunkDirectlyAtTheSmallestMagnitude) {
    // 5 values padded to 8, no transform; q = 1 puts s at the smallest non-zero magnitude.
    std::vector<double> v = {1, -2, 3, 4, 5};
    waveletDenoise(v, 1.0);
    // T is about 2.04, so 1 and -2 lie within it and become 0, while 3 comes down to about 0.96.
    const double T = 1.0 * std::sqrt(2.0 * std::log(8.0));
    const std::vector<double> expected = {0, 0, 3 - T, 4 - T, 5 - T};
    ASSERT_EQ(v.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(v[i], expected[i], 1e-15) << i;

    // Fewer than two non-zero magnitudes, or an all-zero vector: nothing changes.
    for (std::vector<double> w :
         {std::vector<double>{0, 0, 7, 0}, std::vector<double>(6, 0.0), std::vector<double>{}}) {
        const auto before = w;
        // For the lone 7, q = 1 gives k = 1, so only the need for two non-zero magnitudes keeps it
        // from being shrunk.
        waveletDenoise(w, 1.0);
        EXPECT_EQ(w, before);
    }
}

TEST(WaveletDenoise, QuantileSelectsTheKthLargestMagnitude) {
    // Eight values, no transform, 8 non-zero magnitudes 1..8; q = 0.5 gives k = 4, s = 5.
    std::vector<double> v = {8, 1, 7, 2, 6, 3, 5, 4};
    waveletDenoise(v, 0.5);
    const double T = 5.0 * std::sqrt(2.0 * std::log(8.0));
    for (int i = 0; i < 8; ++i) {
        const double original = std::vector<double>{8, 1, 7, 2, 6, 3, 5, 4}[i];
        EXPECT_NEAR(v[i], std::max(original - T, 0.0), 1e-14) << i;
    }
}

TEST(WaveletDenoise, BringsANoisySignalCloserToTheTruth) {
    const int n = 2000;
    auto x = veltrane::testing::uniformAxis(n, 0.0);
    const auto truth = veltrane::testing::bumps(x, {{600, 100, 12}, {1400, 60, 20}}, 20.0);
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 3.0);
    auto v = truth;
    for (double& y : v) y += noise(rng);
    auto rms = [&](const std::vector<double>& a) {
        double s = 0;
        for (int i = 0; i < n; ++i) s += (a[i] - truth[i]) * (a[i] - truth[i]);
        return std::sqrt(s / n);
    };
    const double before = rms(v);
    waveletDenoise(v, 0.5);
    // The noise has a standard deviation of 3, so before is close to 3 and the result has to come
    // below roughly 1.8.
    EXPECT_LT(rms(v), 0.6 * before);
}

TEST(WaveletDenoise, DenoiseSpectraTakesOneSnapshotAndLeavesPeaksAndBaselines) {
    SpectrumSet set;
    veltrane::testing::RecordingProgress bar;
    set.setProgressBar(&bar);
    const auto a = noisyPeaks(300, 1), b = noisyPeaks(300, 2);
    veltrane::testing::fillSet(set, veltrane::testing::uniformAxis(300), {a, b});
    set.average.intensities = a;
    set.spectra[1].baseline.assign(300, 1.0);
    set.spectra[1].peaks.push_back(Peak{});

    denoiseSpectra(set, 0.5);

    auto expectedA = a;
    waveletDenoise(expectedA, 0.5);
    EXPECT_EQ(set.spectra[0].intensities, expectedA);
    EXPECT_EQ(set.average.intensities, expectedA);
    EXPECT_EQ(set.previousSpectra[1].intensities, b);
    EXPECT_EQ(set.lastProcess, kProcessDenoise);
    EXPECT_EQ(set.spectra[1].baseline, std::vector<double>(300, 1.0));
    EXPECT_EQ(set.spectra[1].peaks.size(), 1u);
    EXPECT_EQ(bar.captions, std::vector<std::string>{"Denosing peaks"});
    EXPECT_EQ(bar.ranges, std::vector<int>{3});
    EXPECT_EQ(bar.steps, 3);
    EXPECT_EQ(bar.open, 0);

    SpectrumSet empty;
    denoiseSpectra(empty, 0.5);
    EXPECT_EQ(empty.lastProcess, 0);
}

TEST(WaveletDenoise, DenoiseSpectraGivesTheSameBitsOnOneAndOnFourThreads) {
    // Lengths that pad differently, so the work areas of a thread change size between items.
    const int lengths[] = {3000, 700, 4100, 3000, 1024, 2500, 4100, 900, 3333};
    std::vector<std::vector<double>> data;
    // The seed is the index plus one, so the two vectors of length 3000 differ. Padded lengths run
    // 4096, 1024, 8192, 4096 and so on.
    for (int n : lengths) data.push_back(noisyPeaks(n, static_cast<unsigned>(data.size() + 1)));
    auto run = [&data](unsigned threads) {
        int steps = 0;
        // The spectra are of unequal length here; only the per-spectrum work is compared.
        auto out = veltrane::testing::intensitiesAfter(
            threads, veltrane::testing::uniformAxis(4100), data,
            [](SpectrumSet& set) { denoiseSpectra(set, 0.5); }, steps);
        EXPECT_EQ(steps, 10) << threads << " threads";
        return out;
    };
    const auto one = run(1);
    // A few times over: threads that share something show it only now and then.
    for (int repeat = 0; repeat < 3; ++repeat) EXPECT_EQ(one, run(4));
    // Seed 5 belongs to index 4, so this rebuilds the input of one[4] and ties the set's result to
    // a direct call.
    auto expected = noisyPeaks(lengths[4], 5);
    waveletDenoise(expected, 0.5);
    EXPECT_EQ(one[4], expected);
}

}  // namespace
