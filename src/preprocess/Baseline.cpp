#include "preprocess/Baseline.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>

#include "data/Parallel.h"
#include "data/Storage.h"
#include "peaks/PeakDetection.h"
#include "preprocess/AverageSpectrum.h"
#include "preprocess/Smoothing.h"

namespace veltrane {
namespace {

// Working values are shifted to be non-negative and scaled up so that the window arithmetic
// runs on comfortably large numbers; the result is scaled back.
constexpr double kScale = 10000.0;
constexpr double kUnscale = 0.0001;
constexpr int kMinHalfWindow = 50;
// A dip point is pulled towards the signal: two parts signal, one part window mean.
constexpr double kDipWeight = 0.33333;

// Which peak (the first in list order) covers each point, or -1. Each point is claimed once:
// `next` skips claimed runs (path-halving union-find), so the cost is near O(n + peaks) even
// when extents overlap heavily.
void coveringPeak(const std::vector<Peak>& peaks, const std::vector<double>& x, int n,
                  std::vector<int>& owner, std::vector<int>& next) {
    owner.assign(static_cast<std::size_t>(n), -1);
    next.resize(static_cast<std::size_t>(n) + 1);
    std::iota(next.begin(), next.end(), 0);
    auto find = [&next](int i) {
        while (next[static_cast<std::size_t>(i)] != i) {
            auto& link = next[static_cast<std::size_t>(i)];
            link = next[static_cast<std::size_t>(link)];
            i = link;
        }
        return i;
    };
    for (std::size_t j = 0; j < peaks.size(); ++j) {
        const int L = std::max(peaks[j].leftExtent, 0);
        const int R = std::min(peaks[j].rightExtent, n - 1);
        if (L > R) continue;
        // Both ends at one x give the chord no slope; such a peak damps nothing.
        if (x[static_cast<std::size_t>(L)] == x[static_cast<std::size_t>(R)]) continue;
        for (int i = find(L); i <= R; i = find(i)) {
            // Claim the whole run of unclaimed points from i at once; each of them then links
            // straight past the run, so no later search walks through it point by point.
            int end = i;
            while (end <= R && next[static_cast<std::size_t>(end)] == end) ++end;
            for (int k = i; k < end; ++k) {
                owner[static_cast<std::size_t>(k)] = static_cast<int>(j);
                next[static_cast<std::size_t>(k)] = end;
            }
            i = end;
        }
    }
}

// Pulls every point covered by a peak halfway towards the chord joining the peak's ends,
// point by point in place: a chord end already passed (and damped by an earlier peak in the
// list) enters with its damped value.
void dampPeaks(std::vector<double>& I, const std::vector<Peak>& peaks, const std::vector<double>& x,
               std::vector<int>& owner, std::vector<int>& next) {
    const int n = static_cast<int>(I.size());
    if (peaks.empty()) return;
    coveringPeak(peaks, x, n, owner, next);
    for (int i = 0; i < n; ++i) {
        const int j = owner[static_cast<std::size_t>(i)];
        if (j < 0) continue;
        const auto L =
            static_cast<std::size_t>(std::max(peaks[static_cast<std::size_t>(j)].leftExtent, 0));
        const auto R = static_cast<std::size_t>(
            std::min(peaks[static_cast<std::size_t>(j)].rightExtent, n - 1));
        const double s = (I[L] - I[R]) / (x[L] - x[R]);
        const double c = I[L] - x[L] * s;
        const double m = x[static_cast<std::size_t>(i)] * s + c;
        I[static_cast<std::size_t>(i)] = (I[static_cast<std::size_t>(i)] - m) * 0.5 + m;
    }
}

// The double-ended window of accepted values: pushes at the back, pops at the front only, so
// a run of memory with a moving head holds it without reallocation. Its indices are the
// object's own (not a vector's), so they stay in registers in the loops below.
class Window {
public:
    explicit Window(double* storage) : values_(storage) {}
    void push(double v) { values_[tail_++] = v; }
    double popFront() { return values_[head_++]; }
    [[nodiscard]] std::size_t size() const { return tail_ - head_; }
    [[nodiscard]] double sum() const {
        return std::accumulate(values_ + head_, values_ + tail_, 0.0);
    }
    friend int slideInterior(const double*, double*, int, int, int, double&, double&, Window&);

private:
    double* values_;
    std::size_t head_ = 0;
    std::size_t tail_ = 0;
};

// The smallest value, as the first minimal element of the run. Four running minima instead
// of one: the comparisons no longer wait for each other. A NaN never compares less, so it is
// skipped as before, unless it comes first. Not inlined: inside the estimate the compiler
// keeps one of the minima in memory.
[[gnu::noinline]] double lowestOf(const std::vector<double>& v) {
    const std::size_t n = v.size();
    double lane[4] = {v[0], v[0], v[0], v[0]};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        for (std::size_t l = 0; l < 4; ++l) lane[l] = v[i + l] < lane[l] ? v[i + l] : lane[l];
    for (; i < n; ++i) lane[0] = v[i] < lane[0] ? v[i] : lane[0];
    double lowest = lane[0];
    for (std::size_t l = 1; l < 4; ++l) lowest = lane[l] < lowest ? lane[l] : lowest;
    return lowest;
}

// Interior: the window slides at a constant size k. The running means are updated by their
// increments, (new - old) / k, which is the same mean as (M k - old + new) / k without a
// division on the chain from one point to the next. A function of its own, working on local
// copies of the means and the window's indices, so that they stay in registers all through
// the loop. Returns the first point it leaves to the right zone.
[[gnu::noinline]] int slideInterior(const double* at, double* out, int n, int u, int P, double& M,
                                    double& h, Window& W) {
    const double invK = 1.0 / static_cast<double>(W.size());
    const double inv2u = 1.0 / (2.0 * u);
    double mean = M;
    double level = h;
    double* window = W.values_;
    std::size_t head = W.head_;
    std::size_t tail = W.tail_;
    for (; P + u < n; ++P) {
        const double here = at[P];
        const double ahead = at[P + u];
        const bool admit = ahead < 2.0 * level && here >= mean;
        const bool dip = !admit && here < mean;
        if (admit) {
            mean += (ahead - window[head++]) * invK;
            window[tail++] = ahead;
        } else if (dip) {
            const double reduced = 0.9 * here;
            mean += (reduced - window[head++]) * invK;
            window[tail++] = reduced;
        }
        level += (ahead - at[P - u]) * inv2u;
        out[P] = dip ? (2.0 * here + mean) * kDipWeight : mean;
    }
    M = mean;
    h = level;
    W.head_ = head;
    W.tail_ = tail;
    return P;
}

}  // namespace

void estimateBaseline(Spectrum& spectrum, int windowPercent) {
    // Kept between calls; fresh buffers per spectrum cost more in page faults than the
    // estimate itself.
    thread_local BaselineWork work;
    estimateBaseline(spectrum, windowPercent, work);
}

void estimateBaseline(Spectrum& spectrum, int windowPercent, BaselineWork& work) {
    const std::size_t count = spectrum.intensities.size();
    // With fewer than two points there is no window to average; the data are their own
    // background.
    if (count < 2 || spectrum.axis == nullptr || spectrum.axis->size() < count) {
        copyInto(spectrum.baseline, spectrum.intensities);
        return;
    }
    const int n = static_cast<int>(count);
    const auto& x = *spectrum.axis;
    // The spectrum's intensities are never modified: the estimate runs on a working copy.
    std::vector<double>& I = work.values;
    copyInto(I, spectrum.intensities);

    dampPeaks(I, spectrum.peaks, x, work.owner, work.next);
    const double lowest = lowestOf(I);
    const double mn = lowest < 0.0 ? lowest : 0.0;
    smoothSavitzkyGolay(I, 13);
    for (double& v : I) v = (v - mn) * kScale;

    const long long quarter = static_cast<long long>(x.size()) / 4;
    // A half window beyond the data behaves like one of exactly the data's length; capping it
    // keeps huge window sizes from overflowing.
    const double wanted = std::min(std::trunc(windowPercent * 0.01 * static_cast<double>(quarter)),
                                   static_cast<double>(n));
    const int u = std::max(static_cast<int>(wanted), kMinHalfWindow);

    const double* values = I.data();
    auto at = [values](int i) { return values[static_cast<std::size_t>(i)]; };

    // Room for every value the window can ever take in: each point enters at most once from
    // ahead and once as itself.
    const std::size_t room = static_cast<std::size_t>(n) + static_cast<std::size_t>(u) + 1;
    if (work.window.size() < room) work.window.resize(room);
    Window W(work.window.data());
    W.push(at(0));
    const int J = 2 * u >= n - 1 ? n - 1 : 2 * u;
    const double K = leadingMean(std::span<const double>(I), J);
    for (int j = 1; j < u && j < n; ++j)
        if (at(j) < 2.0 * K) W.push(at(j));
    double M = W.sum() / static_cast<double>(W.size());
    double h = K;

    // The result goes straight into the spectrum's own vector, reusing its storage when it has
    // any; new storage is populated in one call rather than page by page.
    std::vector<double>& baseline = spectrum.baseline;
    reservePopulated(baseline, count);
    baseline.resize(count);
    double* out = baseline.data();
    out[0] = M;

    // Left zone: the window fills while no peak lies u points ahead.
    int P = 1;
    for (; P < u && P < n; ++P) {
        if (P + u >= n) {
            out[P] = M;
            continue;
        }
        const double k = static_cast<double>(W.size());
        const double ahead = at(P + u);
        if (ahead < 2.0 * h && at(P) >= M) {
            W.push(ahead);
            M = (M * k + ahead) / (k + 1.0);
        } else if (at(P) < M) {
            W.push(at(P));
            M = (M * k + at(P)) / (k + 1.0);
        }
        h = (h * (P + u - 1) + ahead) / (P + u);
        out[P] = M;
    }

    // Interior: the window slides at a constant size k. The running means are updated by
    // their increments, (new - old) / k, which is the same mean as (M k - old + new) / k
    // without a division on the chain from one point to the next.
    P = slideInterior(values, out, n, u, P, M, h, W);

    // Right zone: nothing lies ahead any more; the window gives up its oldest values.
    for (; P < n; ++P) {
        const double k = static_cast<double>(W.size());
        if (W.size() > 1 && at(P) >= M) {
            M = (M * k - W.popFront()) / (k - 1.0);
        } else if (at(P) < M) {
            M = at(P);
        }
        h = (h * (n - P + u) - at(P - u)) / (n - P + u - 1);
        out[P] = M;
    }

    for (double& b : baseline) b = b * kUnscale + mn;
    smoothSavitzkyGolay(baseline, 13);
    smoothSavitzkyGolay(baseline, 13);
}

namespace {

// intensities -= baseline; a baseline shorter than the intensities continues with the last
// intensity's value.
void subtractValues(std::vector<double>& I, const std::vector<double>& b) {
    if (b.empty() || I.empty()) return;
    const std::size_t n = std::min(b.size(), I.size());
    const double fill = I.back();
    for (std::size_t i = 0; i < n; ++i) I[i] -= b[i];
    for (std::size_t i = n; i < I.size(); ++i) I[i] -= fill;
}

}  // namespace

void subtractBaseline(Spectrum& spectrum) {
    subtractValues(spectrum.intensities, spectrum.baseline);
    spectrum.baseline.clear();
}

namespace {

// The temporary peaks are measured against the baselines the set holds: the ones about to be
// replaced go first, so the new baselines do not depend on whether, or how, baselines were
// estimated before.
void forgetBaselines(SpectrumSet& set) {
    set.average.baseline.clear();
    for (Spectrum& s : set.spectra) s.baseline.clear();
}

}  // namespace

void calculateBaselines(SpectrumSet& set, int windowPercent) {
    if (set.empty()) return;
    const bool temporaryPeaks = set.spectra.front().peaks.empty();
    if (temporaryPeaks) {
        forgetBaselines(set);
        pickPeaks(set, 21, false, 0.0, 1.3);
    }
    std::vector<BaselineWork> work(parallelWorkers(set.spectra.size()));
    estimateSetBaselines(set, [&](Spectrum& s, unsigned worker) {
        estimateBaseline(s, windowPercent, work[worker]);
    });
    if (temporaryPeaks) removePeaks(set, true);
}

void calculateAverageBaseline(SpectrumSet& set, int windowPercent) {
    if (set.empty() || !set.hasAverage()) return;
    const bool temporaryPeaks = set.spectra.front().peaks.empty();
    if (temporaryPeaks) {
        // The spectra's baselines do not enter the average's temporary peaks; its own old one
        // (of the intensities it had before) would.
        set.average.baseline.clear();
        pickPeaks(set, 21, false, 0.0, 1.3);
    }
    estimateBaseline(set.average, windowPercent);
    if (temporaryPeaks) removePeaks(set, true);
}

void estimateSetBaselines(SpectrumSet& set,
                          const std::function<void(Spectrum&, unsigned worker)>& estimate) {
    const bool withAverage = set.hasAverage();
    ProgressScope progress(set.progress(), "Calculating baselines",
                           static_cast<int>(set.spectra.size()) + (withAverage ? 1 : 0));
    // New baseline storage for the whole set at once, lying together: populated (in huge
    // pages where the kernel allows) far faster than page by page as the estimates write it.
    std::vector<StorageRoom> rooms;
    rooms.reserve(set.spectra.size());
    for (Spectrum& s : set.spectra) rooms.push_back({&s.baseline, s.intensities.size()});
    reservePopulated(rooms);
    parallelFor(
        set.spectra.size(),
        [&](std::size_t k, unsigned worker) { estimate(set.spectra[k], worker); },
        [&progress](std::size_t finished) {
            for (std::size_t k = 0; k < finished; ++k) progress.step();
        });
    if (withAverage) {
        estimate(set.average, 0);
        progress.step();
    }
}

void lowerPeaksByBaseline(SpectrumSet& set) {
    for (auto& s : set.spectra)
        for (auto& p : s.peaks)
            if (p.index >= 0 && static_cast<std::size_t>(p.index) < s.baseline.size())
                p.height -= s.baseline[static_cast<std::size_t>(p.index)];
}

void subtractBaselines(SpectrumSet& set) {
    if (set.empty()) return;
    // The baselines go to the snapshot rather than being copied there: the subtraction reads
    // them from it, and the data set holds them once.
    set.recordSnapshotTakingBaselines(kProcessSubtractBaseline);
    parallelFor(set.spectra.size(), [&set](std::size_t k, unsigned) {
        subtractValues(set.spectra[k].intensities, set.previousSpectra[k].baseline);
    });
    if (set.hasAverage()) subtractBaseline(set.average);
}

}  // namespace veltrane
