#pragma once

// Wavelet shrinkage: periodic sym4 pyramid transform, soft thresholding at a quantile of the
// coefficient magnitudes, inverse transform. A kernel on one vector, shared by the
// preprocessing of sets and by peak detection.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace veltrane {

// Denoises `values` in place; the vector keeps its length. The data are zero-padded to the
// next power of two P, transformed down to 8 approximation values, and every coefficient is
// shrunk by T = s * sqrt(2 ln P), where s is the k-th largest non-zero magnitude,
// k = trunc(q * count) (the padding's own finest details are left out of the count).
// With fewer than two non-zero magnitudes, or k = 0, no coefficient changes. O(P): the
// threshold is one order statistic, not a sort. q is expected in (0, 1].
void waveletDenoise(std::vector<double>& values, double q);

// Work areas of one transform. One per thread: a call only touches its own.
struct WaveletWork {
    std::vector<double> coeffs;     // the padded data, then the transform in place
    std::vector<double> even, odd;  // a level split into even and odd samples (+ wrap)
    std::vector<std::uint32_t> histogram;
    std::vector<double> candidates;
    // Sizes the areas for data of n values, their memory populated at once.
    void prepare(std::size_t n);
};

// The same with the caller's work areas (the overload above keeps its own per thread).
void waveletDenoise(std::vector<double>& values, double q, WaveletWork& work);

}  // namespace veltrane
