#pragma once

// How alike the spectra of a set are after TIC normalisation: each spectrum's mean correlation
// with all the others, written with the normalisation factors and the correlation matrix.

#include <span>
#include <string>
#include <string_view>

#include "data/SpectrumSet.h"

namespace veltrane {

// (r1 + r2) / 2, with r1 and r2 Pearson's r (not r^2) of p against q over the first and the
// second half of floor(n / 2) points each (n = |p|; an odd last point is not used). 0 when
// either half of either array is degenerate (a variance term <= 0, or constant).
[[nodiscard]] double halfCorrelation(std::span<const double> p, std::span<const double> q);

enum class EvaluationStatus { Done, TooFewSpectra, WriteFailed };

// With at least two spectra: TIC-normalises the whole axis (snapshot kind 0), fills every
// spectrum's `correlations` (half correlation with each spectrum in set order, itself included)
// and `meanCorrelation` = (sum - 1) / (N - 1), writes the table to `path` (CR LF line ends),
// and undoes the normalisation so the intensities are as before while the two result fields
// stay. The undo snapshot is left holding the normalisation. With fewer than two spectra
// nothing changes. WriteFailed still leaves the results in the spectra.
EvaluationStatus evaluateDataset(SpectrumSet& set, const std::string& path);

inline constexpr std::string_view kTooFewSpectraMessage =
    "More than one spectrum must be loaded for the dataset to be evaluated.";

}  // namespace veltrane
