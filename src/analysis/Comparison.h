#pragma once

// Measures of how alike two spectra are, for one pair (the results list) or for every pair of
// the set (one matrix file per measure).

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/SpectrumList.h"
#include "data/SpectrumSet.h"

namespace veltrane {

// Every measure reads the first n = min(|a|, |b|) points.
//   euclideanDistance:  sqrt(sum (a_i - b_i)^2)
//   similarityIndex:    sqrt(S / n), S = sum (100 |a_i - b_i| / (a_i + b_i))^2, points where
//                       both are 0 adding nothing (a zero sum alone divides by zero, as IEEE does)
//   correlationSquared: r^2 with r = (n Sab - Sa Sb) / sqrt((n Sbb - Sb^2)(n Saa - Sa^2)); 0 when
//                       either variance term is <= 0 or either input is constant over the range
//   spectralContrastAngle: acos(Sab / sqrt(Sbb Saa)) in radians
//   windowedContrastAngle: the sum of the contrast angles of floor(n / w) windows of w points
//                       (at least one), the last window running to the end. Requires w >= 1.
[[nodiscard]] double euclideanDistance(std::span<const double> a, std::span<const double> b);
[[nodiscard]] double similarityIndex(std::span<const double> a, std::span<const double> b);
[[nodiscard]] double correlationSquared(std::span<const double> a, std::span<const double> b);
[[nodiscard]] double spectralContrastAngle(std::span<const double> a, std::span<const double> b);
[[nodiscard]] double windowedContrastAngle(std::span<const double> a, std::span<const double> b,
                                           int window);

// The fields of the comparison dialog that choose what to compute.
struct CompareOptions {
    int window = 500;
    bool euclidean = true;
    bool similarity = true;
    bool correlation = true;
    bool contrastAngle = true;
    bool windowedAngle = true;
    [[nodiscard]] int tickedCount() const {
        return int{euclidean} + int{similarity} + int{correlation} + int{contrastAngle} +
               int{windowedAngle};
    }
};

struct ComparisonResult {
    std::string name;
    double value = 0.0;
};

// The results of comparing spectrum `first` with spectrum `second` (1-based numbers), in the
// order Euclidean distance, similarity index, correlation coefficient, contrast angle, windowed
// angle, for the ticked measures. A second number of 0 stands for the average, which only the
// correlation coefficient accepts. `error` holds the message to show and `results` stays empty
// when a number lies outside the set (or 0 is used where the average is not accepted, or there
// is no average), or when the windowed angle is ticked with a window below 1.
struct ComparisonOutcome {
    std::vector<ComparisonResult> results;
    std::string error;
};
[[nodiscard]] ComparisonOutcome compareSpectra(const SpectrumSet& set, int first, int second,
                                               const CompareOptions& options);

// A value as the results list shows it: rounded to seven decimals, at least one digit before
// the point, a minus sign in front of negative values ("0.5000000", "-1.2500000").
[[nodiscard]] std::string formatSevenDecimals(double value);

// One matrix per ticked measure: line i holds the measure of spectrum i against every spectrum
// j, comma-separated, each line ending in CR LF; the correlation file holds 1 - r^2. Written to
// `folder` as comp_eu.csv, comp_si.csv, comp_cc.csv, comp_sca.csv and comp_scaw_<w>.csv, under
// the progress bar "Running comparisons" (one step per line). Every measure is symmetric, so
// each pair is computed once. Returns the paths that could not be written (empty when all
// were), or no path at all when the window is below 1 and the windowed angle is ticked (then
// nothing is written: see `windowTooSmall`).
struct BatchOutcome {
    std::vector<std::string> written;
    std::vector<std::string> failed;
    bool windowTooSmall = false;
};
BatchOutcome writeComparisonMatrices(const SpectrumSet& set, const CompareOptions& options,
                                     const std::string& folder);

inline constexpr std::string_view kWindowTooSmallMessage = "Window size must be at least 1";

}  // namespace veltrane
