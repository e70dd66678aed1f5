#include "preprocess/WaveletDenoise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>

namespace veltrane {
namespace {

// sym4 filter coefficients, rounded to single precision (the transform therefore reproduces
// data only to about 1e-7 relative).
constexpr double c0 = 0.03222310170531273;
constexpr double c1 = 0.01260396745055914;
constexpr double c2 = 0.09921954572200775;
constexpr double c3 = 0.29785779118537903;
constexpr double c4 = 0.8037387728691101;
constexpr double c5 = 0.4976186752319336;
constexpr double c6 = 0.029635528102517128;
constexpr double c7 = 0.0757657140493393;

constexpr std::array<double, 8> kLow = {c0, -c1, -c2, c3, c4, c5, -c6, -c7};
constexpr std::array<double, 8> kHigh = {c7, -c6, -c5, c4, -c3, -c2, c1, c0};

// The filters span 8 points = 4 even/odd pairs; a step reaches 3 pairs past its own.
constexpr std::size_t kPairs = 4;
constexpr std::size_t kWrap = kPairs - 1;

// Work areas of one transform, sized once per call.
struct Work {
    std::vector<double> even, odd;  // a level split into even and odd samples (+ wrap)
};

// One analysis step on x[0 .. L): a[i] = sum_k h[k] x[(2i + k) mod L], d likewise with g;
// then x = (a, d). The samples are split into even and odd runs, each extended periodically
// by kWrap values, so that every sum reads contiguous memory and the loops vectorise.
void analyse(double* x, std::size_t len, Work& w) {
    const std::size_t half = len / 2;
    double* e = w.even.data();
    double* o = w.odd.data();
    for (std::size_t j = 0; j < half; ++j) {
        e[j] = x[2 * j];
        o[j] = x[2 * j + 1];
    }
    for (std::size_t t = 0; t < kWrap; ++t) {
        e[half + t] = e[t];
        o[half + t] = o[t];
    }
    double* a = x;
    double* d = x + half;
    for (std::size_t i = 0; i < half; ++i) {
        double sa = 0.0;
        double sd = 0.0;
        for (std::size_t t = 0; t < kPairs; ++t) {
            sa += kLow[2 * t] * e[i + t] + kLow[2 * t + 1] * o[i + t];
            sd += kHigh[2 * t] * e[i + t] + kHigh[2 * t + 1] * o[i + t];
        }
        a[i] = sa;
        d[i] = sd;
    }
}

// One synthesis step on x[0 .. L), the transpose of `analyse`:
// y[(2i + k) mod L] += h[k] a[i] + g[k] d[i]. Gathered per output point: y[2j + r] takes
// tap k = 2t + r from coefficient j - t (mod L/2).
void synthesise(double* x, std::size_t len, Work& w) {
    const std::size_t half = len / 2;
    // Coefficients shifted by kWrap with the last kWrap of each run copied in front.
    double* a = w.even.data();
    double* d = w.odd.data();
    for (std::size_t t = 0; t < kWrap; ++t) {
        a[t] = x[half - kWrap + t];
        d[t] = x[len - kWrap + t];
    }
    std::copy(x, x + half, a + kWrap);
    std::copy(x + half, x + len, d + kWrap);
    for (std::size_t j = 0; j < half; ++j) {
        double se = 0.0;
        double so = 0.0;
        for (std::size_t t = 0; t < kPairs; ++t) {
            const double av = a[j + kWrap - t];
            const double dv = d[j + kWrap - t];
            se += kLow[2 * t] * av + kHigh[2 * t] * dv;
            so += kLow[2 * t + 1] * av + kHigh[2 * t + 1] * dv;
        }
        x[2 * j] = se;
        x[2 * j + 1] = so;
    }
}

// Soft-thresholds the coefficients; `counted` leading coefficients take part in the magnitude
// statistic. Returns without change when the quantile designates no magnitude.
void shrink(std::vector<double>& coeffs, std::size_t counted, double q,
            std::vector<double>& magnitudes) {
    magnitudes.clear();
    for (std::size_t i = 0; i < counted; ++i)
        if (coeffs[i] != 0.0) magnitudes.push_back(std::abs(coeffs[i]));
    const std::size_t count = magnitudes.size();
    if (count < 2) return;
    const double scaled = std::trunc(q * static_cast<double>(count));
    // k = 0 names no magnitude: shrinking by the largest one, or by nothing, would both be
    // guesses, so the coefficients stay as they are.
    if (!(scaled >= 1.0)) return;
    const std::size_t k = std::min(count, static_cast<std::size_t>(scaled));
    // The k-th largest magnitude is one order statistic; no full sort is needed.
    auto kth = magnitudes.begin() + static_cast<std::ptrdiff_t>(k - 1);
    std::nth_element(magnitudes.begin(), kth, magnitudes.end(), std::greater<>());
    const double threshold =
        *kth * std::sqrt(2.0 * std::log(static_cast<double>(coeffs.size())));
    for (double& c : coeffs) {
        const double m = std::abs(c) - threshold;
        c = m > 0.0 ? std::copysign(m, c) : 0.0;
    }
}

}  // namespace

void waveletDenoise(std::vector<double>& values, double q) {
    const std::size_t n = values.size();
    if (n == 0) return;
    std::size_t padded = 1;
    while (padded < n) padded *= 2;
    const std::size_t pad = padded - n;
    values.resize(padded, 0.0);

    Work w;
    w.even.resize(padded / 2 + kWrap);
    w.odd.resize(padded / 2 + kWrap);
    for (std::size_t len = padded; len > 8; len /= 2) analyse(values.data(), len, w);

    // The last pad/2 finest details describe only the appended zeros.
    std::vector<double> magnitudes;
    magnitudes.reserve(padded);
    shrink(values, padded - pad / 2, q, magnitudes);

    for (std::size_t len = 16; len <= padded; len *= 2) synthesise(values.data(), len, w);
    values.resize(n);
}

void denoiseSpectra(SpectrumSet& set, double q) {
    if (set.empty()) return;
    set.recordSnapshot(kProcessDenoise);
    const bool withAverage = set.hasAverage();
    ProgressScope progress(set.progress(), "Denosing peaks",
                           static_cast<int>(set.spectra.size()) + (withAverage ? 1 : 0));
    if (withAverage) {
        waveletDenoise(set.average.intensities, q);
        progress.step();
    }
    for (auto& s : set.spectra) {
        waveletDenoise(s.intensities, q);
        progress.step();
    }
}

}  // namespace veltrane
