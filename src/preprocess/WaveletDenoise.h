#pragma once

// Wavelet shrinkage: periodic sym4 pyramid transform, soft thresholding at a quantile of the
// coefficient magnitudes, inverse transform.

#include <vector>

#include "data/SpectrumSet.h"

namespace veltrane {

// Denoises `values` in place; the vector keeps its length. The data are zero-padded to the
// next power of two P, transformed down to 8 approximation values, and every coefficient is
// shrunk by T = s * sqrt(2 ln P), where s is the k-th largest non-zero magnitude,
// k = trunc(q * count) (the padding's own finest details are left out of the count).
// With fewer than two non-zero magnitudes, or k = 0, no coefficient changes. O(P): the
// threshold is one order statistic, not a sort. q is expected in (0, 1].
void waveletDenoise(std::vector<double>& values, double q);

// Nothing on an empty set; otherwise snapshot (wavelet denoising), then denoises the average
// (when it has intensities) and every spectrum, with the progress bar "Denosing peaks".
// Baselines and peaks are left alone.
void denoiseSpectra(SpectrumSet& set, double q);

}  // namespace veltrane
