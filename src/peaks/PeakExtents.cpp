// Extents and first width estimates of the peaks of one spectrum.

#include <algorithm>
#include <cstddef>

#include "data/Storage.h"
#include "peaks/PeakDetection.h"
#include "signal/SavitzkyGolay.h"
#include "signal/WaveletShrinkage.h"

namespace veltrane {
namespace {

// A descent walk stops after this many consecutive nearly flat steps, at the point where the
// flat run began: a long plateau above the baseline is background, not the peak's flank.
constexpr int kMaxFlatSteps = 10;
// A step is nearly flat when it changes the value by at most 0.1 % of its magnitude.
constexpr double kFlatTolerance = 0.001;

bool nearlyFlat(double from, double to) {
    const double d = to - from;
    const double scale = from < 0.0 ? -from : from;
    return (d < 0.0 ? -d : d) <= kFlatTolerance * scale;
}

// Walks from `pos` by `dir` while the next point continues the descent and stays above the
// baseline; `inside(next)` bounds the walk.
template <typename Inside>
int descend(const std::vector<double>& I, const double* B, int pos, int dir, Inside inside) {
    int flatRun = 0;
    int runStart = pos;
    while (inside(pos + dir)) {
        const auto cur = static_cast<std::size_t>(pos);
        const auto next = static_cast<std::size_t>(pos + dir);
        if (!(I[next] < 1.001 * I[cur] && I[next] - B[next] > 0.0)) break;
        if (nearlyFlat(I[cur], I[next])) {
            if (flatRun == 0) runStart = pos;
            if (++flatRun >= kMaxFlatSteps) return runStart;
        } else {
            flatRun = 0;
        }
        pos += dir;
    }
    return pos;
}

}  // namespace

void computePeakExtents(Spectrum& spectrum) {
    // Kept between calls: a fresh copy per spectrum costs more in page faults than the walks.
    thread_local ExtentWork work;
    computePeakExtents(spectrum, work);
}

void computePeakExtents(Spectrum& spectrum, ExtentWork& work) {
    if (spectrum.peaks.empty() || spectrum.intensities.empty() || spectrum.axis == nullptr) return;
    // The spectrum's own data stay as they are; the walks run on a cleaned copy.
    std::vector<double>& I = work.values;
    copyInto(I, spectrum.intensities);
    waveletDenoise(I, 0.2, work.wavelet);
    smoothSavitzkyGolay(I, 5);
    // Nothing writes the zeros, so once there they serve every later spectrum as well.
    std::vector<double>& zeros = work.zeros;
    if (spectrum.baseline.size() < I.size() && zeros.size() < I.size())
        assignFilled(zeros, I.size(), 0.0);
    const double* B =
        spectrum.baseline.size() >= I.size() ? spectrum.baseline.data() : zeros.data();
    const auto& x = *spectrum.axis;
    const int n = static_cast<int>(I.size());
    // The x axis is expected as long as the data; anything beyond either is out of reach.
    const int nx = std::min(static_cast<int>(x.size()), n);
    if (nx == 0) return;
    auto at = [&](int i) { return I[static_cast<std::size_t>(i)]; };
    auto base = [&](int i) { return B[static_cast<std::size_t>(i)]; };
    auto xAt = [&](int i) { return x[static_cast<std::size_t>(i)]; };

    auto& peaks = spectrum.peaks;
    for (std::size_t j = 0; j < peaks.size(); ++j) {
        Peak& peak = peaks[j];
        const int p = peak.index;
        if (p < 0 || p >= nx) continue;
        const double top = at(p);
        const double H = peak.height;
        auto onTop = [&](int i) { return 0.9 * top < at(i) && at(i) < 1.1 * top; };

        int L = p;
        while (L - 1 >= 0 && onTop(L - 1)) --L;
        L = descend(I, B, L, -1, [](int i) { return i >= 0; });
        int R = p;
        while (R + 1 < n - 1 && onTop(R + 1)) ++R;
        R = descend(I, B, R, +1, [n](int i) { return i < n - 1; });

        if (p - L < 5) L = std::max(0, p - 5);
        if (R - p < 5) R = p + 5 < n - 1 ? p + 5 : n - 1;
        peak.leftExtent = L;
        peak.rightExtent = R;

        if (j >= 2) {
            const int w = R - L;
            const int w1 = peaks[j - 1].rightExtent - peaks[j - 1].leftExtent;
            const int w2 = peaks[j - 2].rightExtent - peaks[j - 2].leftExtent;
            // An extent three times wider than a neighbour's has run into another peak or a
            // shoulder; the left neighbour's width is the better guess.
            if (w > 3 * w1 || w > 3 * w2) {
                peak.leftExtent = static_cast<int>(p - 0.5 * w1);
                peak.rightExtent = static_cast<int>(p + 0.5 * w1);
            }
        }
        peak.leftExtent = std::clamp(peak.leftExtent, 0, nx - 1);
        peak.rightExtent = std::clamp(peak.rightExtent, 0, nx - 1);

        peak.footHeight = at(R) > at(L) ? at(L) : at(R);

        const double half = 0.5 * (H - base(p));
        int a = std::max(0, p - 2);
        int b = std::min(p + 2, nx - 1);
        auto aboveHalf = [&](int i) { return at(i) - base(i) > half; };
        while (a >= 1 && aboveHalf(a) && 0.8 * H < at(a) && at(a) < 1.1 * H) --a;
        while (a >= 1 && aboveHalf(a) && at(a - 1) < 1.01 * at(a) && at(a) < 1.1 * H) --a;
        while (b + 1 < n - 1 && aboveHalf(b) && 0.8 * H < at(b) && at(b) < 1.1 * H) ++b;
        while (b + 1 < n - 1 && aboveHalf(b) && at(b + 1) < 1.01 * at(b) && at(b) < 1.1 * H) ++b;
        b = std::min(b, nx - 1);

        // The nearer half-height point: the farther side is the one a neighbouring peak or a
        // shoulder stretches, and the starting width should describe this peak alone.
        peak.width = (p - a <= b - p) ? 2.0 * (xAt(p) - xAt(a)) : 2.0 * (xAt(b) - xAt(p));
        const double span = xAt(peak.rightExtent) - xAt(peak.leftExtent);
        if (peak.width > span) peak.width = span;
    }
}

}  // namespace veltrane
