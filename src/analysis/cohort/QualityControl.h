#pragma once

// Quality control of the spectra of a set: per spectrum a few measures, their robust z-scores
// and an outlier flag.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "data/SpectrumSet.h"
#include "peaks/SnrPeakDetection.h"

namespace veltrane::cohort {

// The correlations are taken on each spectrum's profile: its intensities summed over windows of
// consecutive points, at most max(kQcProfilePoints, budget / n) values for a set of n spectra
// (all points, unsummed, when the spectra have no more). With the default budget the profiles
// of the whole set, which a streamed run gathers, take at most 16 M doubles (128 MB) unless n
// exceeds 16 384. Moderate cohorts are thus correlated point by point, and the work per pair
// stays bounded for large ones.
inline constexpr std::size_t kQcProfilePoints = 1024;
inline constexpr std::size_t kQcProfileBudget = std::size_t{1} << 24;
// Up to this many spectra, each is correlated with every other; beyond, with this many spread
// evenly over the set (spectrum floor(k n / sample), k = 0 ... sample - 1).
inline constexpr std::size_t kQcCorrelationSample = 4096;

struct QcOptions {
    SnrPeakOptions peaks;  // the detection whose peaks are counted
    double zLimit = 3.5;   // |z| above this on any measure flags a spectrum
    std::size_t correlationSample = kQcCorrelationSample;  // at least 1
    std::size_t profileBudget = kQcProfileBudget;  // values of all profiles together, as above
};

struct QcRow {
    double tic = 0.0;          // sum of the intensities
    double noise = 0.0;        // the MAD noise level: 1.4826 median |v - median v|
    std::size_t peaks = 0;     // S/N peaks of the spectrum on its own
    double correlation = 0.0;  // median Pearson correlation of the profiles with the others'
    // Robust z-scores (v - median) / (1.4826 MAD) over the set; 0 where every spectrum has the
    // median's value, +-infinity where the MAD is 0 and the value differs.
    double zTic = 0.0, zNoise = 0.0, zPeaks = 0.0, zCorrelation = 0.0;
    bool outlier = false;
    std::string reason;  // the measures that flagged it, e.g. "TIC, correlation"
};

// What quality control needs of one spectrum, made from it alone: a streamed run's blocks hand
// these out, and the whole set's rows are made from them (qcOfShares) exactly as in memory.
// Laid out as doubles: TIC, noise, peak count, then the profile, centred and scaled to unit
// length (all zeros for a constant spectrum, whose correlations are 0). `spectra` is the
// number of spectra of the whole set, which sets the profile's length.
[[nodiscard]] std::size_t qcShareLength(std::size_t points, std::size_t spectra,
                                        const QcOptions& options);
void appendQcShare(std::vector<double>& out, std::span<const double> x, std::span<const double> y,
                   std::size_t spectra, const QcOptions& options, std::vector<double>& scratch);

// The rows of the spectra whose shares `shares` holds one after another (qcShareLength of
// points and n doubles each, n spectra). Throws std::runtime_error when it is not n whole shares.
[[nodiscard]] std::vector<QcRow> qcOfShares(std::span<const double> shares, std::size_t points,
                                            std::size_t spectra, const QcOptions& options);

// For each of n unit profiles (`profiles`: profile k of `length` values starts at k * stride;
// stride 0 means `length`) the median of its dot products (the Pearson correlations) with the
// others: every other up to `sample` spectra, else those of the evenly spread sample but
// itself. 1 for a spectrum that has no other. Blocked and in parallel; the result does not
// depend on the number of threads. O(n min(n, sample) length).
[[nodiscard]] std::vector<double> medianCorrelations(std::span<const double> profiles,
                                                     std::size_t n, std::size_t length,
                                                     std::size_t sample, std::size_t stride = 0);

// One row per spectrum, in order. A set of one spectrum has correlation 1 and z-scores 0.
[[nodiscard]] std::vector<QcRow> qualityControl(const SpectrumSet& set, const QcOptions& options);

// Values within this fraction of the median's magnitude count as the median itself.
inline constexpr double kRoundingSpread = 1e-9;

// (v - median) / (1.4826 MAD) of each value, with the conventions of QcRow; a value within
// kRoundingSpread |median| of the median has z = 0 and does not count towards the MAD.
[[nodiscard]] std::vector<double> robustZ(const std::vector<double>& v);

}  // namespace veltrane::cohort
