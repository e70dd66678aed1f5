#include "signal/TopHatBaseline.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace veltrane {

namespace {

// The window [i - h, i + h] becomes [t, t + 2h] on data padded with h neutral values in front
// (and enough behind to fill whole blocks). Cut into blocks of w = 2h + 1 points, every window
// spans the end of one block and the start of the next, so its extreme is that of a suffix
// run of one block and a prefix run of the next, both computed once for all windows.
template <typename Pick>
void slidingExtreme(std::span<const double> v, int halfWindow, std::vector<double>& out,
                    SlidingWork& work, double neutral, Pick pick) {
    const std::size_t n = v.size();
    out.resize(n);
    if (n == 0) return;
    // Beyond the data length every window already covers all of it.
    const std::size_t h =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(halfWindow, 0)), n);
    const std::size_t w = 2 * h + 1;
    const std::size_t blocks = (n + 2 * h + w - 1) / w;
    const std::size_t m = blocks * w;
    work.padded.assign(m, neutral);
    std::copy(v.begin(), v.end(), work.padded.begin() + static_cast<std::ptrdiff_t>(h));
    work.prefix.resize(m);
    work.suffix.resize(m);
    const double* p = work.padded.data();
    double* pre = work.prefix.data();
    double* suf = work.suffix.data();
    // Each run is a chain of dependent steps; running the runs of several blocks side by side
    // lets the processor overlap them instead of waiting on each step in turn.
    constexpr std::size_t kLanes = 4;
    std::size_t b = 0;
    for (; b + kLanes * w <= m; b += kLanes * w) {
        double forward[kLanes];
        double backward[kLanes];
        for (std::size_t l = 0; l < kLanes; ++l) {
            const std::size_t first = b + l * w;
            forward[l] = pre[first] = p[first];
            backward[l] = suf[first + w - 1] = p[first + w - 1];
        }
        for (std::size_t j = 1; j < w; ++j) {
            for (std::size_t l = 0; l < kLanes; ++l) {
                const std::size_t ahead = b + l * w + j;
                forward[l] = pre[ahead] = pick(forward[l], p[ahead]);
                const std::size_t behind = b + l * w + (w - 1 - j);
                backward[l] = suf[behind] = pick(backward[l], p[behind]);
            }
        }
    }
    for (; b < m; b += w) {
        pre[b] = p[b];
        for (std::size_t t = b + 1; t < b + w; ++t) pre[t] = pick(pre[t - 1], p[t]);
        suf[b + w - 1] = p[b + w - 1];
        for (std::size_t t = b + w - 1; t-- > b;) suf[t] = pick(suf[t + 1], p[t]);
    }
    for (std::size_t i = 0; i < n; ++i) out[i] = pick(suf[i], pre[i + 2 * h]);
}

}  // namespace

void slidingMinimum(std::span<const double> v, int halfWindow, std::vector<double>& out,
                    SlidingWork& work) {
    slidingExtreme(v, halfWindow, out, work, std::numeric_limits<double>::infinity(),
                   [](double a, double b) { return std::min(a, b); });
}

void slidingMaximum(std::span<const double> v, int halfWindow, std::vector<double>& out,
                    SlidingWork& work) {
    slidingExtreme(v, halfWindow, out, work, -std::numeric_limits<double>::infinity(),
                   [](double a, double b) { return std::max(a, b); });
}

void topHatBaseline(std::span<const double> intensities, int halfWindow,
                    std::vector<double>& baseline, SlidingWork& work) {
    slidingMinimum(intensities, halfWindow, work.eroded, work);
    slidingMaximum(work.eroded, halfWindow, baseline, work);
}

}  // namespace veltrane
