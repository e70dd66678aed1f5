#pragma once

// The average (reference) spectrum of a set, and the range statistics of one spectrum that the
// panel limits, baseline estimation and segment-wise alignment share.

#include <span>

#include "data/Spectrum.h"
#include "data/SpectrumSet.h"

namespace veltrane {

// ---- Range statistics -------------------------------------------------------------------
// Ranges are half-open point-index ranges [first, end). Indices are clamped to the data
// (first below 0 counts as 0, end beyond the data as its size), so no call reads outside the
// values; a range that is empty after clamping gives the documented "empty" answer.

// Largest value in the range, the first one on ties; 0 for an empty range.
[[nodiscard]] double rangeMax(std::span<const double> values, int first, int end);
// Smallest value in the range when it is 0 or negative, else 0 (so also 0 for an empty range).
[[nodiscard]] double rangeMinClipped(std::span<const double> values, int first, int end);
// Mean of the first k values (k clamped to the data); 0 when k <= 0 or there is no data.
[[nodiscard]] double leadingMean(std::span<const double> values, int k);
// Index of the smallest value in the range, the first one on ties; -1 when the range is empty.
[[nodiscard]] int indexOfMinimum(std::span<const double> values, int first, int end);

// The same statistics over a spectrum's intensities.
[[nodiscard]] inline double rangeMax(const Spectrum& s, int first, int end) {
    return rangeMax(std::span<const double>(s.intensities), first, end);
}
[[nodiscard]] inline double rangeMinClipped(const Spectrum& s, int first, int end) {
    return rangeMinClipped(std::span<const double>(s.intensities), first, end);
}
[[nodiscard]] inline double leadingMean(const Spectrum& s, int k) {
    return leadingMean(std::span<const double>(s.intensities), k);
}
[[nodiscard]] inline int indexOfMinimum(const Spectrum& s, int first, int end) {
    return indexOfMinimum(std::span<const double>(s.intensities), first, end);
}

// ---- Panel limit rule -------------------------------------------------------------------
// Margin above the tallest point (and below the deepest negative one) of a panel's y axis.
inline constexpr double kPanelLimitFactor = 1.15;

struct PanelLimits {
    double yMin = 0.0;
    double yMax = 0.0;
};

// y limits of a panel showing `s` from xLow to xHigh: with a = indexOfX(xLow) and
// b = indexOfX(xHigh), the axis runs from rangeMinClipped(a, b) x 1.15 to rangeMax(a, b) x 1.15.
// Requires a non-empty x axis; an empty spectrum gives 0..0.
[[nodiscard]] PanelLimits panelLimits(const SpectrumSet& set, const Spectrum& s, double xLow,
                                      double xHigh);

// ---- Average ----------------------------------------------------------------------------
// Folds the current spectra into the existing average, weighted by the number of spectra it
// already stands for (`sourceCount`): the result is the mean over every spectrum ever merged,
// so merging the same spectra twice counts them twice.
//  - no average yet: builds it with computeMeanSpectrum;
//  - sourceCount 0: leaves the average unchanged;
//  - sourceCount below 0 (an average that never was one, e.g. imported without a count line):
//    weighted as a single spectrum, so the merge gives (average + sum of spectra) / (1 + n);
//  - otherwise the old average goes to previousAverage, and loadedAverage / previousAverage
//    receive the new average where they are empty.
// Does nothing on a set without spectra. The average's other fields are not touched.
void mergeWithAverage(SpectrumSet& set);

}  // namespace veltrane
