#pragma once

// Savitzky-Golay smoothing with three tabulated quadratic (equivalently cubic) filters: a
// kernel on one vector, shared by the preprocessing of sets and by peak detection.

#include <vector>

namespace veltrane {

// Replaces `values` by its smoothed version of the same length. The width selects a fixed
// filter: w <= 5 the 7-point, 6..10 the 17-point, w >= 11 the 25-point one (half width m).
// The first and last m values are copied unchanged; a vector of at most 2m values has no point
// far enough from both ends and is returned unchanged. At most 25 multiply-adds per point.
void smoothSavitzkyGolay(std::vector<double>& values, int width);

}  // namespace veltrane
