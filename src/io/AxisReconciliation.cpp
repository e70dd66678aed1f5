#include "io/AxisReconciliation.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include "data/Parallel.h"

namespace veltrane {

namespace {

constexpr double kInt32Low = static_cast<double>(std::numeric_limits<std::int32_t>::min());
constexpr double kInt32High = static_cast<double>(std::numeric_limits<std::int32_t>::max());

// For every point of `from` (ascending), the point of `to` it is summed into: walking both
// together, each to[k] takes the not yet used from-points that `belongs(fromX, toX)` admits.
// Points left over after the last to-point map to -1 (dropped).
template <class Belongs>
std::vector<int> walkPoints(std::span<const double> from, std::span<const double> to,
                            Belongs belongs) {
    // With `belongs` as a <= b, from {1, 2, 3, 9} and to {2, 4} give {0, 0, 1, -1}. Both indices
    // only move forward, so both axes must ascend, and -1 can stand only at the tail.
    std::vector<int> target(from.size(), -1);
    std::size_t j = 0;
    for (std::size_t k = 0; k < to.size() && j < from.size(); ++k)
        while (j < from.size() && belongs(from[j], to[k])) target[j++] = static_cast<int>(k);
    return target;
}

std::vector<double> sumInto(std::span<const double> values, const std::vector<int>& target,
                            std::size_t size) {
    // New points that receive no old value stay 0, and several old points with one target add up.
    std::vector<double> out(size, 0.0);
    const std::size_t n = std::min(values.size(), target.size());
    for (std::size_t i = 0; i < n; ++i)
        if (target[i] >= 0) out[static_cast<std::size_t>(target[i])] += values[i];
    return out;
}

// Moves the point indices a spectrum holds (peaks, their extents, hand-placed peaks) to where
// their data points went; points that were dropped go to the nearest remaining end.
void moveIndices(Spectrum& s, const std::vector<int>& target, std::size_t newSize) {
    // With no points left there is no index to move to, so the spectrum stays as it is.
    if (newSize == 0) return;
    const int last = static_cast<int>(newSize) - 1;
    auto move = [&](std::int32_t& index) {
        if (index < 0 || target.empty()) return;
        // An index beyond the old axis is treated as its last point. Negative indices were left
        // alone above.
        const std::size_t i = std::min(static_cast<std::size_t>(index), target.size() - 1);
        // Dropped points lie at the upper end of the old axis, so the nearest remaining point is
        // the last one.
        index = target[i] >= 0 ? target[i] : last;
    };
    for (Peak& p : s.peaks) {
        move(p.index);
        move(p.leftExtent);
        move(p.rightExtent);
    }
    for (int& m : s.manualPeaks) move(m);
    s.modelCurve.clear();
}

// Applies `fn` to the first `count` spectra and to the average, when they lie on the axis of
// `axisSize` points that is about to change.
template <class Fn>
void forEachOnAxis(SpectrumSet& set, int count, std::size_t axisSize, Fn&& fn) {
    // A negative count becomes 0 before the cast; otherwise it would turn into a huge unsigned
    // number and select the whole set.
    const std::size_t n =
        std::min(set.spectra.size(), static_cast<std::size_t>(std::max(count, 0)));
    for (std::size_t i = 0; i < n; ++i) fn(set.spectra[i]);
    if (axisSize > 0 && set.average.intensities.size() == axisSize) fn(set.average);
}

// Re-samples intensities and baseline along `target` (old point -> new point).
void resampleSpectrum(Spectrum& s, const std::vector<int>& target, std::size_t newSize) {
    // The map has one entry per old axis point, so its length is the old axis size. A baseline of
    // another length cannot be matched to the points and is dropped.
    const std::size_t oldSize = target.size();
    s.intensities = sumInto(s.intensities, target, newSize);
    if (s.baseline.size() == oldSize)
        s.baseline = sumInto(s.baseline, target, newSize);
    else
        s.baseline.clear();
    moveIndices(s, target, newSize);
}

void padSpectrum(Spectrum& s, std::size_t front, std::size_t back, std::size_t oldSize) {
    auto pad = [&](std::vector<double>& v) {
        v.insert(v.begin(), front, kInterpolationFill);
        v.insert(v.end(), back, kInterpolationFill);
    };
    pad(s.intensities);
    if (s.baseline.size() == oldSize)
        pad(s.baseline);
    else
        s.baseline.clear();
    // Only points added in front shift the indices: with front = 2, a peak at index 5 moves to 7.
    // Padding at the back leaves them valid.
    if (front > 0) {
        std::vector<int> target(oldSize);
        for (std::size_t i = 0; i < oldSize; ++i) target[i] = static_cast<int>(i + front);
        moveIndices(s, target, oldSize + front + back);
    }
    s.modelCurve.clear();
}

}  // namespace

std::string gridError(double from, double to, double step) {
    if (!(step >= 1.0)) return "The scale (distance between data points) must be at least 1.";
    if (!std::isfinite(from) || !std::isfinite(to) || from < kInt32Low || from > kInt32High ||
        to < kInt32Low || to > kInt32High)
        return "The range must lie within -2147483648 to 2147483647.";
    if (!(to > std::trunc(from)))
        return "The range must hold at least one whole number below its upper end.";
    // Every spectrum takes 8 bytes a grid point: a range of two numbers must not ask for
    // gigabytes. Each step advances by at least the whole part of the scale.
    if ((to - std::trunc(from)) / std::floor(step) > static_cast<double>(kMaxGridPoints))
        return "The grid would hold more than 10000000 points (the limit): choose a larger "
               "scale or a smaller range.";
    return {};
}

std::string AxisReconcileChoice::validate() const {
    return choice == kRescaleGrid ? gridError(from, to, step) : std::string();
}

// The fraction is cut at each turn and not carried over: from 0 with step 2.5 the grid runs 0, 2,
// 4, 6.
std::vector<double> buildGrid(double from, double to, double step) {
    std::vector<double> grid;
    if (!gridError(from, to, step).empty()) return grid;
    // step >= 1 advances every turn by at least one whole number, so this ends.
    for (double v = std::trunc(from); v < to; v = std::trunc(v + step)) grid.push_back(v);
    return grid;
}

// Axis {10, 20, 30} with n {5, 15, 25, 35} and y {1, 3, 5, 7} becomes {5, 10, 20, 30, 35} and the
// result is {1, 2, 4, 6, 7}. Throughout, r.size() is the index of the next axis point to fill.
std::vector<double> interpolateSpectrum(SpectrumSet& set, std::span<const double> n,
                                        std::span<const double> y, int existing) {
    const std::size_t m = std::min(n.size(), y.size());
    if (m < 2 || set.xAxis.empty()) return {};
    std::vector<double>& axis = set.xAxis;
    const std::size_t oldSize = axis.size();
    std::vector<double> r;
    r.reserve(oldSize + m);

    std::size_t front = 0;
    if (n[0] < axis.front()) {
        while (front < m && n[front] < axis.front()) ++front;
        axis.insert(axis.begin(), n.begin(), n.begin() + static_cast<std::ptrdiff_t>(front));
        r.assign(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(front));
    } else {
        while (r.size() < axis.size() && axis[r.size()] < n[0]) r.push_back(kInterpolationFill);
    }

    // `j` is the right end of the current segment. It stops at m - 1, so n[j] stays in range when
    // x equals the last new point.
    std::size_t j = 1;
    while (r.size() < axis.size() && axis[r.size()] <= n[m - 1]) {
        const double x = axis[r.size()];
        while (j < m - 1 && x >= n[j]) ++j;
        // The ends of a segment take the spectrum's own values, so an identical axis
        // reproduces it exactly and a zero-width last segment gives no division by zero.
        if (x == n[j])
            r.push_back(y[j]);
        else if (x == n[j - 1])
            r.push_back(y[j - 1]);
        else {
            const double s = (y[j] - y[j - 1]) / (n[j] - n[j - 1]);
            const double k = y[j - 1] - n[j - 1] * s;
            r.push_back(x * s + k);
        }
    }

    std::size_t back = 0;
    if (n[m - 1] > axis.back()) {
        // Taken before the loop, since each push_back changes axis.back().
        const double last = axis.back();
        for (std::size_t i = 0; i < m; ++i) {
            if (n[i] <= last) continue;
            axis.push_back(n[i]);
            r.push_back(y[i]);
            ++back;
        }
    } else {
        r.resize(axis.size(), kInterpolationFill);
    }

    // The average is recognised by its old length, so oldSize must be the size from before the
    // axis grew.
    if (front > 0 || back > 0)
        forEachOnAxis(set, existing, oldSize,
                      [&](Spectrum& s) { padSpectrum(s, front, back, oldSize); });
    return r;
}

std::vector<double> resampleOnto(std::span<const double> x, std::span<const double> y,
                                 std::span<const double> onto, bool centroid) {
    std::vector<double> out(onto.size(), 0.0);
    const std::size_t n = std::min(x.size(), y.size());
    if (n == 0) return out;
    // Segment by segment of the spectrum's own points: each union point inside a segment lies
    // on its line, the segment's own points take their values.
    std::size_t k = static_cast<std::size_t>(
        std::lower_bound(onto.begin(), onto.end(), x[0]) - onto.begin());
    for (std::size_t j = 0; j < n && k < onto.size(); ++j) {
        while (k < onto.size() && onto[k] < x[j]) ++k;  // only when `onto` lacks x[j]
        if (k < onto.size() && onto[k] == x[j]) out[k++] = y[j];
        if (j + 1 == n) break;
        const double next = x[j + 1];
        if (centroid) {
            while (k < onto.size() && onto[k] < next) ++k;
            continue;
        }
        const double slope = (y[j + 1] - y[j]) / (next - x[j]);
        for (; k < onto.size() && onto[k] < next; ++k) out[k] = y[j] + slope * (onto[k] - x[j]);
    }
    return out;
}

namespace {

// The ascending union of the axes, equal values once.
std::vector<double> unionOf(std::span<const double> first,
                            const std::vector<MergedSpectrum>& added) {
    std::vector<const double*> seen;  // spectra of one file mostly share their axis
    std::size_t total = first.size();
    for (const MergedSpectrum& m : added) total += m.x.size();
    std::vector<double> all;
    all.reserve(total);
    all.insert(all.end(), first.begin(), first.end());
    const double* last = first.data();
    for (const MergedSpectrum& m : added) {
        if (m.x.data() == last && !m.x.empty()) continue;
        last = m.x.data();
        all.insert(all.end(), m.x.begin(), m.x.end());
    }
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    all.shrink_to_fit();
    return all;
}

}  // namespace

namespace {
std::atomic<std::size_t> passes{0};
}  // namespace

std::size_t mergeAxesPasses() { return passes.load(std::memory_order_relaxed); }

std::vector<std::vector<double>> mergeAxes(SpectrumSet& set,
                                           const std::vector<MergedSpectrum>& added,
                                           std::size_t limitBytes) {
    passes.fetch_add(1, std::memory_order_relaxed);
    std::vector<double> merged = unionOf(set.xAxis, added);
    if (limitBytes == 0) {
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long page = ::sysconf(_SC_PAGESIZE);
        limitBytes = pages > 0 && page > 0
                         ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(page)
                         : SIZE_MAX;
    }
    const double bytes = 8.0 * static_cast<double>(merged.size()) *
                         static_cast<double>(set.spectra.size() + added.size() + 1);
    if (bytes > static_cast<double>(limitBytes)) throw std::bad_alloc();
    const std::vector<double>& x = set.xAxis;
    // Every old point is in the union: peaks keep their points.
    const std::vector<int> oldTarget =
        walkPoints(x, merged, [](double a, double b) { return a <= b; });
    const auto onto = [&](Spectrum& s) {
        const bool hadBaseline = s.baseline.size() == x.size();
        s.intensities = resampleOnto(x, s.intensities, merged, s.centroid);
        if (hadBaseline)
            s.baseline = resampleOnto(x, s.baseline, merged, s.centroid);
        else
            s.baseline.clear();
        moveIndices(s, oldTarget, merged.size());
    };
    const std::size_t axisSize = x.size();
    parallelFor(set.spectra.size(), [&](std::size_t i, unsigned) {
        if (set.spectra[i].intensities.size() == axisSize) onto(set.spectra[i]);
    });
    if (axisSize > 0 && set.average.intensities.size() == axisSize) onto(set.average);
    // Every spectrum apart: spread over the cores (each also faults in its own new memory).
    std::vector<std::vector<double>> values(added.size());
    parallelFor(added.size(), [&](std::size_t i, unsigned) {
        values[i] = resampleOnto(added[i].x, added[i].y, merged, added[i].centroid);
    });
    set.xAxis = std::move(merged);
    return values;
}

std::vector<double> mergeScales(SpectrumSet& set, std::span<const double> n,
                                std::span<const double> y) {
    // The new spectrum, already appended, is not on the axis yet.
    Spectrum last;
    const bool appended = !set.spectra.empty();
    if (appended) {
        last = std::move(set.spectra.back());
        set.spectra.pop_back();
    }
    std::vector<std::vector<double>> values = mergeAxes(set, {{n, y, false}});
    if (appended) set.spectra.push_back(std::move(last));
    return std::move(values.front());
}

void rebinSpectra(SpectrumSet& set, std::span<const double> grid, int count) {
    if (grid.empty()) return;
    // With grid {1, 2}, a point at 1.4 goes to 1, one at 1.5 to 2, and one at 2.6 is dropped.
    const std::vector<int> target =
        walkPoints(set.xAxis, grid, [](double a, double g) { return a < g + 0.5; });
    forEachOnAxis(set, count, set.xAxis.size(),
                  [&](Spectrum& s) { resampleSpectrum(s, target, grid.size()); });
    set.xAxis.assign(grid.begin(), grid.end());
}

std::vector<double> rebinSpectrum(const SpectrumSet& set, std::span<const double> f,
                                  std::span<const double> v) {
    return sumInto(v, walkPoints(f, set.xAxis, [](double a, double g) { return a < g + 0.5; }),
                   set.xAxis.size());
}

}  // namespace veltrane
