#pragma once

// Peaks that stand out of the noise: local maxima of a window whose intensity exceeds a
// multiple of the noise level, found on the average and carried to every spectrum.

#include <span>
#include <vector>

#include "data/SpectrumSet.h"
#include "signal/NoiseEstimate.h"

namespace veltrane {

struct SnrPeakOptions {
    int halfWindow = 20;  // points on each side a maximum must dominate
    double snr = 3.0;     // intensity over noise a peak must exceed
    NoiseMethod noise = NoiseMethod::kMad;
    int noiseHalfWindow = 100;  // for the running MAD only
};

// Indices i (ascending) where v[i] is the first largest value of v[i - h .. i + h] (the window
// cut at the ends of the data) and v[i] > snr * noise[i]. "First" settles ties: of equal
// maxima within a window only the leftmost counts, so a flat top gives one peak. O(n).
[[nodiscard]] std::vector<int> snrPeakIndices(std::span<const double> v,
                                              std::span<const double> noise, int halfWindow,
                                              double snr);

// The same indices for one noise level over the whole spectrum (the MAD level), without a
// noise curve or running maxima: only the points above snr * level are tried, and each try
// skips the points its window rules out. O(n).
[[nodiscard]] std::vector<int> snrPeakIndicesAtLevel(std::span<const double> v, double level,
                                                     int halfWindow, double snr);

// The full pick by signal-to-noise: the automatic peaks are removed, peaks are detected on the
// average (or on a temporary mean when there is none) as it stands, its manual peaks and those
// of the first spectrum are added again, and every spectrum gets one peak near each of the
// average's peaks with its extents, as pickPeaks carries its peaks. Takes no undo snapshot.
// Progress "Calculating peaks...", then "Picking peaks"; the spectra are handled in parallel
// and the result does not depend on the number of threads.
void pickPeaksBySnr(SpectrumSet& set, const SnrPeakOptions& options);

// How a peak's signal-to-noise is measured: the noise estimate of the S/N detection, taken on
// the spectrum's intensities above its baseline (all of them when it has none), so a sloping
// baseline does not count as noise.
struct PeakNoise {
    NoiseMethod method = NoiseMethod::kMad;
    int halfWindow = 100;  // for the running MAD only
};

// The S/N of each of the spectrum's peaks (its height above the baseline at its index over the
// noise there; 0 where the noise is 0) and one noise level for the spectrum (the MAD level, or
// the median of the running levels). O(n) for the MAD, O(n log h) for the running MAD.
struct PeakSnr {
    std::vector<double> snr;  // one per peak, in list order
    double noiseLevel = 0.0;
};
[[nodiscard]] PeakSnr peakSignalToNoise(const Spectrum& spectrum, const PeakNoise& noise);

}  // namespace veltrane
