#include "signal/NoiseEstimate.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VELTRANE_GATHER_AVX512 1
#endif

namespace veltrane {

namespace {

// The value of rank `k` (counted from 0) among n values, and, when `wantBelow`, that of rank
// k - 1: the two middle values of an even count. Both are unique values whatever way they are
// found, so the result is the one a full selection gives.
struct Ranked {
    double at = 0.0;
    double below = 0.0;
};

// Selection over all the values: the plain way, kept for small counts and for data with NaN,
// whose order a selection does not define.
template <typename Value>
Ranked selectAll(std::size_t n, std::size_t k, bool wantBelow, Value value,
                 std::vector<double>& scratch) {
    scratch.resize(n);
    for (std::size_t i = 0; i < n; ++i) scratch[i] = value(i);
    const auto at = scratch.begin() + static_cast<std::ptrdiff_t>(k);
    std::nth_element(scratch.begin(), at, scratch.end());
    Ranked r{.at = *at};
    if (wantBelow) r.below = *std::max_element(scratch.begin(), at);
    return r;
}

// The counts below the bracket and of NaN, and the values inside it gathered to `inside`: the
// values themselves, or with `deviations` their distances from `centre`. Branch-free, because
// near the middle whether a value lies below the bracket is a coin toss.
struct Gathered {
    std::size_t less = 0;
    std::size_t kept = 0;
    std::size_t nans = 0;
};

template <bool deviations>
Gathered gatherPlain(const double* p, std::size_t from, std::size_t n, double centre, double lo,
                     double hi, double* inside, Gathered g) {
    for (std::size_t i = from; i < n; ++i) {
        const double x = deviations ? std::abs(p[i] - centre) : p[i];
        g.nans += static_cast<std::size_t>(x != x);
        g.less += static_cast<std::size_t>(x < lo);
        inside[g.kept] = x;
        g.kept += static_cast<std::size_t>(x >= lo) & static_cast<std::size_t>(x <= hi);
    }
    return g;
}

#ifdef VELTRANE_GATHER_AVX512
// Eight values at a time where the processor has AVX-512: the values inside are packed in a
// register and stored whole (`inside` has room for 8 more than n), the counts are those of the
// comparison masks. The same comparisons as the plain loop, so the same result.
template <bool deviations>
__attribute__((target("avx512f"))) Gathered gatherWide(const double* p, std::size_t n,
                                                       double centre, double lo, double hi,
                                                       double* inside) {
    Gathered g;
    const __m512d vc = _mm512_set1_pd(centre);
    const __m512d vlo = _mm512_set1_pd(lo);
    const __m512d vhi = _mm512_set1_pd(hi);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m512d x = _mm512_loadu_pd(p + i);
        if (deviations) x = _mm512_abs_pd(_mm512_sub_pd(x, vc));
        const __mmask8 below = _mm512_cmp_pd_mask(x, vlo, _CMP_LT_OQ);
        const __mmask8 in =
            _mm512_cmp_pd_mask(x, vlo, _CMP_GE_OQ) & _mm512_cmp_pd_mask(x, vhi, _CMP_LE_OQ);
        const __mmask8 nan = _mm512_cmp_pd_mask(x, x, _CMP_UNORD_Q);
        _mm512_storeu_pd(inside + g.kept, _mm512_maskz_compress_pd(in, x));
        g.less += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(below)));
        g.nans += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(nan)));
        g.kept += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(in)));
    }
    return gatherPlain<deviations>(p, i, n, centre, lo, hi, inside, g);
}

bool hasAvx512() {
    static const bool has = __builtin_cpu_supports("avx512f");
    return has;
}
#endif

template <bool deviations>
Gathered gather(const double* p, std::size_t n, double centre, double lo, double hi,
                double* inside) {
#ifdef VELTRANE_GATHER_AVX512
    if (hasAvx512()) return gatherWide<deviations>(p, n, centre, lo, hi, inside);
#endif
    return gatherPlain<deviations>(p, 0, n, centre, lo, hi, inside, {});
}

// The value of rank k among the m values of `inside` (all within [lo, hi]), and with
// `wantBelow` that of rank k - 1. The bracket still holds an eighth of the data or so; a
// histogram of it in equal bins (a bin's values all lie below the next bin's) finds the bin of
// the rank, and only that bin's values are put in order.
Ranked rankedInBracket(double* inside, std::size_t m, std::size_t k, bool wantBelow, double lo,
                       double hi) {
    constexpr std::size_t kBins = 512;
    const double width = hi - lo;
    if (m < 4 * kBins || !(width > 0.0) || !std::isfinite(kBins / width)) {
        double* at = inside + k;
        std::nth_element(inside, at, inside + m);
        Ranked r{.at = *at};
        if (wantBelow) r.below = *std::max_element(inside, at);
        return r;
    }
    const double perBin = static_cast<double>(kBins) / width;
    const auto bin = [lo, perBin](double x) {
        return std::min(static_cast<std::size_t>((x - lo) * perBin), kBins - 1);
    };
    std::uint32_t counts[kBins] = {};
    for (std::size_t i = 0; i < m; ++i) ++counts[bin(inside[i])];
    // The bins holding ranks k and k - 1, and the count below the first.
    std::size_t binAt = 0, before = 0;
    while (before + counts[binAt] <= k) before += counts[binAt++];
    Ranked r;
    std::size_t binBelow = binAt;
    if (wantBelow && before == k) {
        // Rank k - 1 tops the last non-empty bin before: its largest value.
        binBelow = binAt - 1;
        while (counts[binBelow] == 0) --binBelow;
        double largest = -std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < m; ++i)
            if (bin(inside[i]) == binBelow) largest = std::max(largest, inside[i]);
        r.below = largest;
    }
    std::size_t held = 0;
    for (std::size_t i = 0; i < m; ++i)
        if (bin(inside[i]) == binAt) inside[held++] = inside[i];
    double* at = inside + (k - before);
    std::nth_element(inside, at, inside + held);
    r.at = *at;
    if (wantBelow && binBelow == binAt) r.below = *std::max_element(inside, at);
    return r;
}

// A spaced sample of the values brackets the wanted ranks; one pass then counts the values
// below the bracket and gathers those inside it, and only those are put in order. A selection
// over all of them visits each value several times with unpredictable branches, which made the
// MAD noise the slowest of the noise and baseline methods. If the bracket misses (values in a
// pattern the sample does not see), the plain selection answers.
template <bool deviations>
Ranked selectRanked(const double* p, std::size_t n, double from, std::size_t k, bool wantBelow,
                    std::vector<double>& scratch) {
    const auto value = [p, from](std::size_t i) {
        return deviations ? std::abs(p[i] - from) : p[i];
    };
    constexpr std::size_t kSample = 1024;
    if (n < 8 * kSample) return selectAll(n, k, wantBelow, value, scratch);
    // Room for the values gathered (8 more for the wide stores), then the sample.
    scratch.resize(n + 8 + kSample);
    double* sample = scratch.data() + n + 8;
    for (std::size_t j = 0; j < kSample; ++j) {
        const double x = value(j * n / kSample);
        if (std::isnan(x)) return selectAll(n, k, wantBelow, value, scratch);
        sample[j] = x;
    }
    // Four standard deviations of a sample rank on either side: a miss is rare (about 1 in
    // 30 000 for values in no particular order) and costs only time when it happens.
    const std::size_t centre = k * kSample / n;
    const std::size_t margin = 4 * 16;  // 4 * sqrt(kSample) / 2
    const std::size_t loRank = centre > margin ? centre - margin : 0;
    const std::size_t hiRank = std::min(kSample - 1, centre + margin);
    std::nth_element(sample, sample + loRank, sample + kSample);
    const double lo = sample[loRank];
    std::nth_element(sample + loRank, sample + hiRank, sample + kSample);
    const double hi = sample[hiRank];

    const Gathered g = gather<deviations>(p, n, from, lo, hi, scratch.data());
    const std::size_t lowest = wantBelow ? k - 1 : k;
    if (g.nans != 0 || k == 0 || g.less > lowest || g.less + g.kept <= k)
        return selectAll(n, k, wantBelow, value, scratch);
    return rankedInBracket(scratch.data(), g.kept, k - g.less, wantBelow, lo, hi);
}

// Median of the n values (or of their distances from `from`); an even count gives the mean of
// the middle two.
template <bool deviations>
double median(const double* p, std::size_t n, double from, std::vector<double>& scratch) {
    const bool even = n % 2 == 0;
    const Ranked r = selectRanked<deviations>(p, n, from, n / 2, even, scratch);
    return even ? (r.below + r.at) / 2.0 : r.at;
}

}  // namespace

double madNoise(std::span<const double> v, std::vector<double>& scratch) {
    if (v.empty()) return 0.0;
    const double centre = median<false>(v.data(), v.size(), 0.0, scratch);
    return kMadScale * median<true>(v.data(), v.size(), centre, scratch);
}

void runningMadNoise(std::span<const double> v, int halfWindow, std::vector<double>& noise,
                     MedianWork& work, std::vector<double>& scratch) {
    runningMedian(v, halfWindow, scratch, work);
    for (std::size_t i = 0; i < v.size(); ++i) scratch[i] = std::abs(v[i] - scratch[i]);
    runningMedian(scratch, halfWindow, noise, work);
    for (double& level : noise) level *= kMadScale;
}

void estimateNoise(std::span<const double> v, NoiseMethod method, int halfWindow,
                   std::vector<double>& noise, MedianWork& work, std::vector<double>& scratch) {
    if (method == NoiseMethod::kRunningMad) {
        runningMadNoise(v, halfWindow, noise, work, scratch);
        return;
    }
    noise.assign(v.size(), madNoise(v, scratch));
}

}  // namespace veltrane
