#pragma once

// SNIP background (statistics-sensitive non-linear iterative peak clipping; Ryan, Clayton,
// Griffin and Witt 1988, Morhac et al. 1997).

#include <span>
#include <vector>

namespace veltrane {

struct SnipOptions {
    int iterations = 100;     // clipping windows 1 .. iterations points
    bool increasing = false;  // windows grow from 1 instead of shrinking from `iterations`
};

// One pass with window p replaces every point i with p <= i < n - p by
// min(v[i], (v[i - p] + v[i + p]) / 2), all taken from the previous pass; the p points at each
// end keep their values. The passes run p = iterations .. 1, or 1 .. iterations when
// increasing. Iterations below 1 leave the data as they are. `scratch` is a work buffer.
// O(n * iterations).
void snipBaseline(std::span<const double> intensities, const SnipOptions& options,
                  std::vector<double>& baseline, std::vector<double>& scratch);

}  // namespace veltrane
