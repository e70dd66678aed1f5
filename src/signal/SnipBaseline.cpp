#include "signal/SnipBaseline.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace veltrane {

void snipBaseline(std::span<const double> intensities, const SnipOptions& options,
                  std::vector<double>& baseline, std::vector<double>& scratch) {
    const std::size_t n = intensities.size();
    baseline.assign(intensities.begin(), intensities.end());
    scratch.resize(n);
    const int passes = std::max(options.iterations, 0);
    for (int pass = 0; pass < passes; ++pass) {
        const auto p = static_cast<std::size_t>(options.increasing ? pass + 1 : passes - pass);
        // Windows wider than half the data clip nothing.
        if (2 * p >= n) continue;
        // Each pass reads only the previous pass's values, so the two buffers swap roles; the
        // ends are copied because the new pass leaves them unchanged.
        const double* old = baseline.data();
        double* out = scratch.data();
        std::copy(old, old + p, out);
        std::copy(old + (n - p), old + n, out + (n - p));
        for (std::size_t i = p; i < n - p; ++i)
            out[i] = std::min(old[i], (old[i - p] + old[i + p]) / 2.0);
        std::swap(baseline, scratch);
    }
}

}  // namespace veltrane
