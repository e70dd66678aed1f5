#include "signal/WaveletShrinkage.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "data/Storage.h"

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

// One analysis step on x[0 .. L): a[i] = sum_k h[k] x[(2i + k) mod L], d likewise with g;
// then x = (a, d). The samples are split into even and odd runs, each extended periodically
// by kWrap values, so that every sum reads contiguous memory and the loops vectorise.
[[gnu::always_inline]] inline void analyseBody(double* x, std::size_t len, WaveletWork& w) {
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
[[gnu::always_inline]] inline void synthesiseBody(double* x, std::size_t len, WaveletWork& w) {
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

// Both steps compiled once more for 4-wide vectors, chosen at run time where the processor has
// them. Same operations in the same order, so the results are identical.
[[gnu::target("avx2")]] void analyseWide(double* x, std::size_t len, WaveletWork& w) {
    analyseBody(x, len, w);
}
[[gnu::target("avx2")]] void synthesiseWide(double* x, std::size_t len, WaveletWork& w) {
    synthesiseBody(x, len, w);
}

const bool kWide = __builtin_cpu_supports("avx2");

void analyse(double* x, std::size_t len, WaveletWork& w) {
    if (kWide)
        analyseWide(x, len, w);
    else
        analyseBody(x, len, w);
}

void synthesise(double* x, std::size_t len, WaveletWork& w) {
    if (kWide)
        synthesiseWide(x, len, w);
    else
        synthesiseBody(x, len, w);
}

// Bits of a non-negative double order like the values themselves; the top 16 bits (sign,
// exponent and 4 mantissa bits) split each binade into 16 buckets.
constexpr int kBucketShift = 48;
constexpr std::size_t kBuckets = std::size_t{1} << 16;

std::uint64_t bitsOf(double v) { return std::bit_cast<std::uint64_t>(v); }

// Counts the non-zero magnitudes of `values` per bucket; returns how many there are.
std::size_t countMagnitudes(std::span<const double> values, std::vector<std::uint32_t>& histogram) {
    histogram.assign(kBuckets, 0);
    std::size_t count = 0;
    for (double v : values) {
        const std::uint32_t nonZero = v != 0.0 ? 1 : 0;
        histogram[bitsOf(std::abs(v)) >> kBucketShift] += nonZero;
        count += nonZero;
    }
    return count;
}

// The k-th largest (k >= 1) of the non-zero magnitudes of `values`, counted per bucket in
// `histogram`. The bucket holding the k-th largest is found from the top, and only that
// bucket's members go through nth_element: one order statistic, no sort, and far fewer
// unpredictable comparisons than selecting over all of them.
double kthLargestMagnitude(std::span<const double> values, std::size_t k,
                           const std::vector<std::uint32_t>& histogram,
                           std::vector<double>& candidates) {
    std::size_t above = 0;
    std::size_t bucket = kBuckets - 1;
    while (above + histogram[bucket] < k) above += histogram[bucket--];
    candidates.clear();
    for (double v : values) {
        const double m = std::abs(v);
        if ((bitsOf(m) >> kBucketShift) == bucket && m != 0.0) candidates.push_back(m);
    }
    const auto kth = candidates.begin() + static_cast<std::ptrdiff_t>(k - above - 1);
    std::nth_element(candidates.begin(), kth, candidates.end(), std::greater<>());
    return *kth;
}

// Soft-thresholds the coefficients; the `counted` leading coefficients take part in the
// magnitude statistic. Returns without change when the quantile designates no magnitude.
void shrink(std::vector<double>& coeffs, std::size_t counted, double q,
            std::vector<std::uint32_t>& histogram, std::vector<double>& candidates) {
    const std::span<const double> pool(coeffs.data(), counted);
    // The count and the buckets come from one pass; the buckets go unused in the rare case
    // that nothing is shrunk.
    const std::size_t count = countMagnitudes(pool, histogram);
    if (count < 2) return;
    const double scaled = std::trunc(q * static_cast<double>(count));
    // k = 0 names no magnitude: shrinking by the largest one, or by nothing, would both be
    // guesses, so the coefficients stay as they are.
    if (!(scaled >= 1.0)) return;
    const std::size_t k = std::min(count, static_cast<std::size_t>(scaled));
    const double threshold = kthLargestMagnitude(pool, k, histogram, candidates) *
                             std::sqrt(2.0 * std::log(static_cast<double>(coeffs.size())));
    for (double& c : coeffs) {
        const double m = std::abs(c) - threshold;
        c = m > 0.0 ? std::copysign(m, c) : 0.0;
    }
}

}  // namespace

void waveletDenoise(std::vector<double>& values, double q) {
    // Kept between calls: growing fresh buffers for every spectrum costs more in page faults
    // than the transform.
    thread_local WaveletWork work;
    waveletDenoise(values, q, work);
}

void waveletDenoise(std::vector<double>& values, double q, WaveletWork& work) {
    const std::size_t n = values.size();
    if (n == 0) return;
    std::size_t padded = 1;
    while (padded < n) padded *= 2;
    const std::size_t pad = padded - n;

    auto& coeffs = work.coeffs;
    coeffs.assign(values.begin(), values.end());
    coeffs.resize(padded, 0.0);
    work.even.resize(padded / 2 + kWrap);
    work.odd.resize(padded / 2 + kWrap);

    for (std::size_t len = padded; len > 8; len /= 2) analyse(coeffs.data(), len, work);
    // The last pad/2 finest details describe only the appended zeros.
    shrink(coeffs, padded - pad / 2, q, work.histogram, work.candidates);
    for (std::size_t len = 16; len <= padded; len *= 2) synthesise(coeffs.data(), len, work);

    std::copy(coeffs.begin(), coeffs.begin() + static_cast<std::ptrdiff_t>(n), values.begin());
}

void WaveletWork::prepare(std::size_t n) {
    std::size_t padded = 1;
    while (padded < n) padded *= 2;
    // Populated now, in one call each, rather than page by page during the first transform.
    assignFilled(coeffs, padded, 0.0);
    assignFilled(even, padded / 2 + kWrap, 0.0);
    assignFilled(odd, padded / 2 + kWrap, 0.0);
    histogram.reserve(kBuckets);
    prefaultStorage(histogram.data(), kBuckets * sizeof(std::uint32_t));
}

}  // namespace veltrane
