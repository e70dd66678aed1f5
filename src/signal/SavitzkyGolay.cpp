#include "signal/SavitzkyGolay.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace veltrane {
namespace {

// Published Savitzky-Golay weights for a quadratic fit, from the centre outwards; the filter is
// symmetric, so c[k] weights both v[i - k] and v[i + k].
constexpr std::array<double, 4> kWeights7 = {7, 6, 3, -2};
constexpr std::array<double, 9> kWeights17 = {43, 42, 39, 34, 27, 18, 7, -6, -21};
constexpr std::array<double, 13> kWeights25 = {467, 462, 447, 422, 387,  342, 287,
                                               222, 147, 62,  -33, -138, -253};

// The half width is a template parameter so that the tap loop unrolls and the point loop
// vectorises; pairing the symmetric taps halves the multiplications.
template <std::size_t M>
[[gnu::always_inline]] inline void convolveBody(const double* in, double* out, std::size_t n,
                                                const std::array<double, M + 1>& c,
                                                double normaliser) {
    for (std::size_t i = M; i + M < n; ++i) {
        double sum = c[0] * in[i];
        for (std::size_t k = 1; k <= M; ++k) sum += c[k] * (in[i - k] + in[i + k]);
        out[i] = sum / normaliser;
    }
}

// The same loop compiled for 4-wide vectors, chosen at run time where the processor has them.
// Same operations in the same order, so the results are identical.
template <std::size_t M>
[[gnu::target("avx2")]] void convolveWide(const double* in, double* out, std::size_t n,
                                          const std::array<double, M + 1>& c, double normaliser) {
    convolveBody<M>(in, out, n, c, normaliser);
}

template <std::size_t M>
void convolveNarrow(const double* in, double* out, std::size_t n,
                    const std::array<double, M + 1>& c, double normaliser) {
    convolveBody<M>(in, out, n, c, normaliser);
}

template <std::size_t M>
void convolve(const double* in, double* out, std::size_t n, const std::array<double, M + 1>& c,
              double normaliser) {
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide)
        convolveWide<M>(in, out, n, c, normaliser);
    else
        convolveNarrow<M>(in, out, n, c, normaliser);
}

// Points filtered per block. The filter reads the old values while the new ones are written
// back in place, so each block's old values (with m values of context on either side) are
// held in a small buffer; it stays in the first-level cache and no vector as long as the
// spectrum is needed, which keeps the function free of shared state and of fresh memory.
constexpr std::size_t kBlock = 2048;

template <std::size_t M>
void smoothWith(std::vector<double>& values, const std::array<double, M + 1>& c,
                double normaliser) {
    const std::size_t n = values.size();
    // Nothing lies m points away from both ends; the copied ends would overlap.
    if (n <= 2 * M) return;
    // original[j] is the old value of v[first - M + j].
    std::array<double, kBlock + 2 * M> original;
    double* v = values.data();
    std::copy(v, v + M, original.data());
    for (std::size_t first = M; first + M < n; first += kBlock) {
        const std::size_t last = std::min(first + kBlock, n - M);  // one past the block
        const std::size_t len = last - first;
        // The block and its right context are not written yet; the left context is the old
        // values carried over from the previous block.
        std::copy(v + first, v + last + M, original.data() + M);
        convolve<M>(original.data(), v + (first - M), len + 2 * M, c, normaliser);
        std::copy(original.data() + len, original.data() + len + M, original.data());
    }
}

}  // namespace

void smoothSavitzkyGolay(std::vector<double>& values, int width) {
    if (width <= 5)
        smoothWith<3>(values, kWeights7, 21.0);
    else if (width <= 10)
        smoothWith<8>(values, kWeights17, 323.0);
    else
        smoothWith<12>(values, kWeights25, 5175.0);
}

}  // namespace veltrane
