#pragma once

// Merging runs of neighbouring points into bins of a chosen x width.

#include <span>
#include <string_view>
#include <vector>

#include "data/SpectrumSet.h"

namespace veltrane {

// Bins one spectrum against the x values `x` (ascending, as long as its intensities). A bin
// starts at a data point and holds every following point whose x is at most x[start] + width
// (inclusive); its x is that of its first point, its intensity the sum over the bin. A bin
// always holds its first point, so a width <= 0 leaves distinct points apart. The intensities
// are replaced, the baseline emptied, and the new x values returned. O(n).
std::vector<double> binSpectrum(Spectrum& spectrum, std::span<const double> x, double binWidth);

// The same against the spectrum's own `axis`; a spectrum without one is left unchanged.
std::vector<double> binSpectrum(Spectrum& spectrum, double binWidth);

// Records snapshot kind 6, bins the average (when it has intensities) and every spectrum
// against the unchanged shared axis under the progress bar "Binning spectra", then replaces
// xAxis by the binned axis. Peaks keep their old indices; see reseat helpers in the peaks
// module. Hand-picked peak indices are left on the old grid.
void binSpectra(SpectrumSet& set, double binWidth);

// Checks a width typed for the Bin command against the set's axis: widths up to and including
// 0.0001 (and NaN) are too small, widths above the last x value too large. Requires a
// non-empty axis.
enum class BinWidthCheck { Ok, TooSmall, TooLarge };
[[nodiscard]] BinWidthCheck checkBinWidth(const SpectrumSet& set, double binWidth);

inline constexpr std::string_view kBinTooSmallMessage = "Bin size too small";
inline constexpr std::string_view kBinTooLargeMessage = "Bin size too large";

}  // namespace veltrane
