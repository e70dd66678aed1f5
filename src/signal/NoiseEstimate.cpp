#include "signal/NoiseEstimate.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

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

// A spaced sample of the values brackets the wanted ranks; one pass then counts the values
// below the bracket and gathers those inside it, and only those are put in order. A selection
// over all of them visits each value several times with unpredictable branches, which made the
// MAD noise the slowest of the noise and baseline methods. If the bracket misses (values in a
// pattern the sample does not see), the plain selection answers.
template <typename Value>
Ranked selectRanked(std::size_t n, std::size_t k, bool wantBelow, Value value,
                    std::vector<double>& scratch) {
    constexpr std::size_t kSample = 1024;
    if (n < 8 * kSample) return selectAll(n, k, wantBelow, value, scratch);
    scratch.resize(n + kSample);
    double* sample = scratch.data() + n;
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

    double* inside = scratch.data();
    std::size_t less = 0;
    std::size_t kept = 0;
    std::size_t nans = 0;
    // Without branches: near the middle, whether a value lies below the bracket is a coin
    // toss, and mispredicted branches would cost more than the pass itself.
    for (std::size_t i = 0; i < n; ++i) {
        const double x = value(i);
        nans += static_cast<std::size_t>(x != x);
        less += static_cast<std::size_t>(x < lo);
        inside[kept] = x;
        kept += static_cast<std::size_t>(x >= lo) & static_cast<std::size_t>(x <= hi);
    }
    const std::size_t lowest = wantBelow ? k - 1 : k;
    if (nans != 0 || k == 0 || less > lowest || less + kept <= k)
        return selectAll(n, k, wantBelow, value, scratch);
    const auto at = scratch.begin() + static_cast<std::ptrdiff_t>(k - less);
    std::nth_element(scratch.begin(), at, scratch.begin() + static_cast<std::ptrdiff_t>(kept));
    Ranked r{.at = *at};
    if (wantBelow) r.below = *std::max_element(scratch.begin(), at);
    return r;
}

// Median of n values; an even count gives the mean of the middle two.
template <typename Value>
double median(std::size_t n, Value value, std::vector<double>& scratch) {
    const bool even = n % 2 == 0;
    const Ranked r = selectRanked(n, n / 2, even, value, scratch);
    return even ? (r.below + r.at) / 2.0 : r.at;
}

}  // namespace

double madNoise(std::span<const double> v, std::vector<double>& scratch) {
    if (v.empty()) return 0.0;
    const double* p = v.data();
    const double centre = median(
        v.size(), [p](std::size_t i) { return p[i]; }, scratch);
    return kMadScale *
           median(
               v.size(), [p, centre](std::size_t i) { return std::abs(p[i] - centre); }, scratch);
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
