#include "signal/TopHatBaseline.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace veltrane {

namespace {

// The window [i - h, i + h] becomes [t, t + 2h] on the data seen with h neutral values in front
// (and enough behind to fill whole blocks). Cut into blocks of w = 2h + 1 points, every window
// spans the end of one block and the start of the next, so its extreme is that of a suffix run
// of one block and a prefix run of the next. The blocks are taken in turn: while the prefix
// runs of one block give the outputs, the suffix runs of the next are made. The work stays in a
// few blocks' worth of memory, and the two chains of dependent steps overlap.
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
    // The suffix runs of the previous, this and the next block, and two blocks that reach past
    // the data, where the missing points are neutral.
    work.suffix.resize(3 * w);
    work.padded.resize(2 * w);
    double* prior = work.suffix.data();
    double* current = prior + w;
    double* next = current + w;
    auto blockData = [&](std::size_t b) -> const double* {
        const std::size_t start = b * w;
        if (start >= h && start - h + w <= n) return v.data() + (start - h);
        double* edge = work.padded.data() + (b % 2) * w;
        for (std::size_t j = 0; j < w; ++j) {
            const std::size_t t = start + j;
            edge[j] = t >= h && t - h < n ? v[t - h] : neutral;
        }
        return edge;
    };
    const double* p = blockData(0);
    current[w - 1] = p[w - 1];
    for (std::size_t j = w - 1; j-- > 0;) current[j] = pick(current[j + 1], p[j]);

    for (std::size_t b = 0; b < blocks; ++b) {
        const bool hasNext = b + 1 < blocks;
        const double* pn = hasNext ? blockData(b + 1) : p;
        // Position j of this block ends the window of output i = b * w + j - 2h, which starts
        // at offset j + 1 of the previous block (at this block's first point for j = w - 1).
        const std::size_t base = b * w;
        const std::size_t first = base >= 2 * h ? 0 : 2 * h - base;
        const std::size_t last = std::min(w, n + 2 * h - base);
        double* const o = out.data();  // o[base + j - 2h]: only for j in [first, last)
        const std::size_t shift = 2 * h;
        double run = p[0];
        double back = pn[w - 1];
        next[w - 1] = back;
        if (first == 0 && last > 0) o[base - shift] = pick(w > 1 ? prior[1] : current[0], run);
        if (first <= 1 && last == w) {
            for (std::size_t j = 1; j + 1 < w; ++j) {
                run = pick(run, p[j]);
                back = pick(back, pn[w - 1 - j]);
                next[w - 1 - j] = back;
                o[base + j - shift] = pick(prior[j + 1], run);
            }
        } else {
            for (std::size_t j = 1; j + 1 < w; ++j) {
                run = pick(run, p[j]);
                back = pick(back, pn[w - 1 - j]);
                next[w - 1 - j] = back;
                if (j >= first && j < last) o[base + j - shift] = pick(prior[j + 1], run);
            }
        }
        if (w > 1) {
            run = pick(run, p[w - 1]);
            next[0] = pick(back, pn[0]);
            if (w - 1 >= first && w - 1 < last) o[base + w - 1 - shift] = pick(current[0], run);
        }
        double* const spent = prior;
        prior = current;
        current = next;
        next = spent;
        p = pn;
    }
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
