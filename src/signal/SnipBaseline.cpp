#include "signal/SnipBaseline.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace veltrane {

namespace {

// One clipping pass over the interior, old -> out (distinct buffers). Written so the compiler
// vectorises it: no aliasing, and a select that is exactly std::min(old[i], mean) (the mean
// when it is smaller, else old[i]), which the packed min instructions compute lane by lane.
// Each lane does the same IEEE additions and halvings as a scalar loop, so the wider clones
// give the same bits; the widest the processor runs is chosen once at load time.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && \
    !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
void clipPass(const double* __restrict old, double* __restrict out, std::size_t p, std::size_t n) {
    for (std::size_t i = p; i < n - p; ++i) {
        const double mean = (old[i - p] + old[i + p]) / 2.0;
        out[i] = mean < old[i] ? mean : old[i];
    }
}

}  // namespace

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
        clipPass(old, out, p, n);
        std::swap(baseline, scratch);
    }
}

}  // namespace veltrane
