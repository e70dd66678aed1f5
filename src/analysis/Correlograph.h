#pragma once

// For every x point, how well the spectra follow the average around it.

#include <span>
#include <string_view>
#include <vector>

#include "data/SpectrumSet.h"

namespace veltrane {

// Pearson's r^2 of `spectrum` against `average` over the indices s .. e - 1 (N = e - s), 0 when
// a variance term is <= 0 or either is constant there. Direct form, O(e - s).
[[nodiscard]] double segmentCorrelation(std::span<const double> spectrum,
                                        std::span<const double> average, std::size_t s,
                                        std::size_t e);

// acc[i] += segmentCorrelation(spectrum, average, max(i - half, 0), min(i + half, n)) for every
// i < n, with half = ceil(window / 2), n = the shorter length. Running sums make it O(n) rather
// than O(n * window); they are re-seeded from the data every `window` steps so that rounding
// cannot drift, and an exact test for constant windows keeps flat stretches at 0 as in the
// direct form. Requires window >= 1.
void accumulateCorrelogram(std::span<const double> spectrum, std::span<const double> average,
                           int window, std::span<double> acc);

enum class CorrelographStatus { Done, NoAverage, WindowTooSmall };

// Records snapshot kind 14 and inserts at the front of the set a spectrum "Corr Avg" holding,
// for each point, the mean over all spectra of the windowed r^2 against the average, under the
// progress bar "Generating Correlograph". Nothing changes unless the status is Done: the
// average must hold one value per x point and the window must be at least 1.
CorrelographStatus generateCorrelograph(SpectrumSet& set, int window);

inline constexpr std::string_view kNoAverageMessage =
    "Please generate or import an average spectrum first.\n\n(To generate, look under spectrum "
    "menu)";

}  // namespace veltrane
