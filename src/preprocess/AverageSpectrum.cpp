/*
 * Turns index ranges of intensity values into extremes, means and y-axis limits, and folds a set's
 * spectra into its running average. Every range statistic first passes its bounds through the same
 * clamping helper, then scans what remains once from left to right. The panel limits convert x
 * values to indices and build on two of those statistics. The merge works on a separate vector of
 * sums, so the old average can be kept before it is replaced.
 */
#include "preprocess/AverageSpectrum.h"

#include <algorithm>
#include <cstddef>

namespace veltrane {

namespace {

// The half-open range [first, end) clamped to the values; lo == hi when it is empty.
struct Bounds {
    std::size_t lo = 0;
    std::size_t hi = 0;
};

// Works in long long so int bounds and the size compare without wrapping. A reversed range, such
// as first 8 and end 3, comes back as 0..0.
Bounds clampRange(std::span<const double> values, int first, int end) {
    const auto n = static_cast<long long>(values.size());
    const long long lo = std::clamp<long long>(first, 0, n);
    const long long hi = std::clamp<long long>(end, 0, n);
    if (hi <= lo) return {};
    return {static_cast<std::size_t>(lo), static_cast<std::size_t>(hi)};
}

}  // namespace

double rangeMax(std::span<const double> values, int first, int end) {
    const Bounds r = clampRange(values, first, end);
    if (r.lo == r.hi) return 0.0;
    // Starting from the first value rather than 0 lets an all-negative range report its true,
    // negative maximum.
    double best = values[r.lo];
    for (std::size_t k = r.lo + 1; k < r.hi; ++k)
        if (values[k] > best) best = values[k];
    return best;
}

double rangeMinClipped(std::span<const double> values, int first, int end) {
    const Bounds r = clampRange(values, first, end);
    double lowest = 0.0;
    for (std::size_t k = r.lo; k < r.hi; ++k)
        if (values[k] < lowest) lowest = values[k];
    return lowest;
}

double leadingMean(std::span<const double> values, int k) {
    const Bounds r = clampRange(values, 0, k);
    // The range starts at 0, so hi == 0 alone means empty and guards the division.
    if (r.hi == 0) return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < r.hi; ++i) sum += values[i];
    return sum / static_cast<double>(r.hi);
}

int indexOfMinimum(std::span<const double> values, int first, int end) {
    const Bounds r = clampRange(values, first, end);
    if (r.lo == r.hi) return -1;
    std::size_t best = r.lo;
    for (std::size_t k = r.lo + 1; k < r.hi; ++k)
        if (values[k] < values[best]) best = k;
    return static_cast<int>(best);
}

PanelLimits panelLimits(const SpectrumSet& set, const Spectrum& s, double xLow, double xHigh) {
    if (set.xAxis.empty()) return {};
    const int a = set.indexOfX(xLow);
    const int b = set.indexOfX(xHigh);
    // The point at index b is itself left out. Values from -2 to 10 give limits of -2.3 and 11.5.
    return {rangeMinClipped(s, a, b) * kPanelLimitFactor, rangeMax(s, a, b) * kPanelLimitFactor};
}

void mergeWithAverage(SpectrumSet& set) {
    if (set.spectra.empty()) return;
    if (!set.hasAverage()) {
        set.computeMeanSpectrum();
        return;
    }
    Spectrum& avg = set.average;
    if (avg.sourceCount == 0) return;
    // An average that never was one stands for a single spectrum.
    const int weight = avg.sourceCount < 0 ? 1 : avg.sourceCount;
    // Undoes the earlier division: a value of 10 standing for 4 spectra becomes 40; adding 16 and
    // 22 gives 78, and 78 / 6 = 13.
    std::vector<double> sums = avg.intensities;
    for (double& v : sums) v *= weight;
    const int count = weight + static_cast<int>(set.spectra.size());
    set.previousAverage = avg;
    for (const Spectrum& s : set.spectra) {
        // Points past a shorter spectrum's end gain nothing from it, though it still counts in the
        // divisor.
        const std::size_t n = std::min(sums.size(), s.intensities.size());
        for (std::size_t k = 0; k < n; ++k) sums[k] += s.intensities[k];
    }
    for (double& v : sums) v /= count;
    avg.intensities = std::move(sums);
    avg.sourceCount = count;
    avg.axis = &set.xAxis;
    if (set.loadedAverage.intensities.empty()) set.loadedAverage = avg;
    if (set.previousAverage.intensities.empty()) set.previousAverage = avg;
    // The copy was taken before the average's axis was set, so its pointer is renewed here.
    set.previousAverage.axis = &set.xAxis;
    set.loadedAverage.axis = &set.xAxis;
}

}  // namespace veltrane
