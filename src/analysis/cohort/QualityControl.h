#pragma once

// Quality control of the spectra of a set: per spectrum a few measures, their robust z-scores
// and an outlier flag.

#include <cstddef>
#include <string>
#include <vector>

#include "data/SpectrumSet.h"
#include "peaks/SnrPeakDetection.h"

namespace veltrane::cohort {

struct QcOptions {
    SnrPeakOptions peaks;  // the detection whose peaks are counted
    double zLimit = 3.5;   // |z| above this on any measure flags a spectrum
};

struct QcRow {
    double tic = 0.0;          // sum of the intensities
    double noise = 0.0;        // the MAD noise level: 1.4826 median |v - median v|
    std::size_t peaks = 0;     // S/N peaks of the spectrum on its own
    double correlation = 0.0;  // median Pearson correlation with the other spectra
    // Robust z-scores (v - median) / (1.4826 MAD) over the set; 0 where every spectrum has the
    // median's value, +-infinity where the MAD is 0 and the value differs.
    double zTic = 0.0, zNoise = 0.0, zPeaks = 0.0, zCorrelation = 0.0;
    bool outlier = false;
    std::string reason;  // the measures that flagged it, e.g. "TIC, correlation"
};

// One row per spectrum, in order. A set of one spectrum has correlation 1 and z-scores 0.
// O(n^2 m) for the correlations of n spectra of m points.
[[nodiscard]] std::vector<QcRow> qualityControl(const SpectrumSet& set, const QcOptions& options);

// Values within this fraction of the median's magnitude count as the median itself.
inline constexpr double kRoundingSpread = 1e-9;

// (v - median) / (1.4826 MAD) of each value, with the conventions of QcRow; a value within
// kRoundingSpread |median| of the median has z = 0 and does not count towards the MAD.
[[nodiscard]] std::vector<double> robustZ(const std::vector<double>& v);

}  // namespace veltrane::cohort
