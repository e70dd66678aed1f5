#include "peaks/PeakDetection.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "data/Parallel.h"
#include "peaks/PickMemo.h"
#include "signal/SavitzkyGolay.h"
#include "signal/WaveletShrinkage.h"

namespace veltrane {
namespace {

// A step counts as falling when the next value is below 1.001 x the current one: a fall, a
// flat step or a rise of less than 0.1 %.
constexpr double kFallTolerance = 1.001;

bool axisCovers(const Spectrum& s) {
    return s.axis != nullptr && s.axis->size() >= s.intensities.size();
}

// The baseline to measure against: the spectrum's own when it covers the data, else zeros.
const double* baselineOrZeros(const Spectrum& s, std::vector<double>& zeros) {
    if (s.baseline.size() >= s.intensities.size()) return s.baseline.data();
    zeros.assign(s.intensities.size(), 0.0);
    return zeros.data();
}

Peak makePeak(const Spectrum& s, int index) {
    Peak p;
    const auto i = static_cast<std::size_t>(index);
    p.x = (*s.axis)[i];
    p.height = s.intensities[i];
    p.index = index;
    // Until extents are measured the peak covers only its own point, so anything reading them
    // stays in bounds and baseline damping leaves the point alone.
    p.leftExtent = index;
    p.rightExtent = index;
    return p;
}

// Index of the highest point among from, from + step, ..., up to (not including) end, starting
// from `start`; only a strictly higher value replaces the best, so the nearest maximum wins.
int highestFrom(const std::vector<double>& I, int start, int from, int end, int step) {
    int best = start;
    for (int i = from; i != end; i += step)
        if (I[static_cast<std::size_t>(i)] > I[static_cast<std::size_t>(best)]) best = i;
    return best;
}

// Relative x tolerance of the search for a maximum around a requested point.
double searchTolerance(double x) { return x < 100.0 ? 0.01 : 0.001; }

// Whether two manual entries stem from one pick: their points lie within each other's search
// tolerance (both on the axis).
bool sameManualPick(const std::vector<double>& x, int a, int b) {
    const auto n = static_cast<int>(x.size());
    if (a < 0 || b < 0 || a >= n || b >= n) return a == b;
    const double xa = x[static_cast<std::size_t>(a)];
    const double xb = x[static_cast<std::size_t>(b)];
    const double reach =
        std::max(searchTolerance(xa) * std::abs(xa), searchTolerance(xb) * std::abs(xb));
    return std::abs(xa - xb) <= reach;
}

void placeNearX(SpectrumSet& set, double x, bool recordManual) {
    const int index = set.indexOfX(x);
    for (auto& s : set.spectra) addPeakNear(s, index, recordManual);
    if (set.hasAverage()) addPeakNear(set.average, index, recordManual);
}

}  // namespace

void detectPeaks(Spectrum& spectrum, int window, double cutoff, double heightRatio) {
    const auto& I = spectrum.intensities;
    if (!spectrum.peaks.empty()) {
        for (auto& p : spectrum.peaks)
            if (p.index >= 0 && static_cast<std::size_t>(p.index) < I.size())
                p.height = I[static_cast<std::size_t>(p.index)];
        return;
    }
    spectrum.lastPickCutoff = cutoff;
    spectrum.lastPickWindow = window;
    spectrum.lastPickHeightRatio = heightRatio;
    const std::size_t n = I.size();
    if (n == 0 || !axisCovers(spectrum)) return;
    std::vector<double> zeros;
    const double* B = baselineOrZeros(spectrum, zeros);
    const auto& x = *spectrum.axis;
    const std::size_t half = static_cast<std::size_t>(std::max(window, 0) / 2);

    for (std::size_t u = 0; u < n;) {
        // The walk stops at j = 2, so point 0 is never compared with point 1.
        std::size_t left = 0;
        for (std::size_t j = u; j >= 2 && I[j - 1] < kFallTolerance * I[j]; --j) ++left;
        std::size_t right = 0;
        for (std::size_t k = u + 1; k < n && I[k] < kFallTolerance * I[k - 1]; ++k) ++right;

        if (left > half && right > half) {
            const std::size_t a = u - left;
            const std::size_t b = u + right;
            const double valley = std::min(I[a] - B[a], I[b] - B[b]);
            if (I[u] > (1.0 + cutoff) * B[u] && I[u] - B[u] > heightRatio * valley) {
                Peak p;
                p.x = x[u];
                p.height = I[u];
                p.index = static_cast<int>(u);
                p.leftExtent = static_cast<int>(a);
                p.rightExtent = static_cast<int>(b);
                spectrum.peaks.push_back(p);
            }
        }
        // The next candidate is the top of the rise that follows this point's descent.
        for (std::size_t k = u + right + 1; k < n && I[k] > I[k - 1]; ++k) ++right;
        u += right == 0 ? 1 : right;
    }

    const std::vector<int> manual = spectrum.manualPeaks;
    for (int index : manual) addPeakNear(spectrum, index, false);
}

int addPeakNear(Spectrum& spectrum, int requestedIndex, bool recordManual) {
    const auto& I = spectrum.intensities;
    const int n = static_cast<int>(I.size());
    const int r = requestedIndex;
    if (r < 0 || r >= n || !axisCovers(spectrum)) return -1;
    const auto& x = *spectrum.axis;
    const int nx = static_cast<int>(x.size());
    const double xr = x[static_cast<std::size_t>(r)];
    const double tol = searchTolerance(xr);

    int lo = r;
    while (lo > 0 && x[static_cast<std::size_t>(lo)] > (1.0 - tol) * xr) --lo;
    int hi = r;
    while (hi < nx && x[static_cast<std::size_t>(hi)] < (1.0 + tol) * xr) ++hi;

    int chosen = r;
    if (hi < n) {
        const int rightBest = highestFrom(I, r, r + 1, std::max(hi, r + 1), 1);
        const int leftBest = highestFrom(I, r, r - 1, std::min(lo, r - 1), -1);
        chosen = I[static_cast<std::size_t>(rightBest)] >= I[static_cast<std::size_t>(leftBest)]
                     ? rightBest
                     : leftBest;
    }

    auto& peaks = spectrum.peaks;
    Peak peak = makePeak(spectrum, chosen);
    auto byX = [](double value, const Peak& p) { return value < p.x; };
    auto pos = std::upper_bound(peaks.begin(), peaks.end(), peak.x, byX);
    if (pos != peaks.begin() && std::prev(pos)->x == peak.x) {
        // Two requests reached the same maximum: the second peak stays where it was asked
        // for. It goes to its own place in x order, which is next to the existing peak
        // whenever no other peak lies between the two points.
        peak = makePeak(spectrum, r);
        pos = std::upper_bound(peaks.begin(), peaks.end(), peak.x, byX);
    }
    peaks.insert(pos, peak);
    if (recordManual) spectrum.manualPeaks.push_back(peak.index);
    return 1;
}

void setPeaksFrom(Spectrum& spectrum, std::span<const Peak> peaks) {
    // The source may be this spectrum's own list.
    std::vector<int> indices;
    indices.reserve(peaks.size());
    for (const auto& p : peaks) indices.push_back(p.index);
    spectrum.peaks.clear();
    spectrum.peaks.reserve(indices.size());
    for (int index : indices) addPeakNear(spectrum, index, false);
}

void removePeaks(SpectrumSet& set, bool includeManual) {
    set.average.peaks.clear();
    if (includeManual) set.average.manualPeaks.clear();
    for (auto& s : set.spectra) {
        s.peaks.clear();
        if (includeManual) s.manualPeaks.clear();
    }
}

namespace {

void pickOnAverage(SpectrumSet& set, int window, double cutoff, double heightRatio) {
    ProgressScope progress(set.progress(), "Calculating peaks...",
                           static_cast<int>(set.spectra.size()));

    Spectrum& avg = set.average;
    const bool hadAverage = avg.hasIntensities();
    std::vector<double> saved;
    const std::vector<int> savedManual = avg.manualPeaks;
    if (hadAverage)
        saved = avg.intensities;
    else
        set.computeMeanSpectrum();
    avg.axis = &set.xAxis;

    waveletDenoise(avg.intensities, 0.25);
    smoothSavitzkyGolay(avg.intensities, 13);
    const bool tempBaseline = avg.baseline.empty();
    if (tempBaseline) avg.baseline.assign(set.xAxis.size(), 0.0);

    detectPeaks(avg, window, cutoff, heightRatio);
    // Detection has just re-added the average's own manual peaks. The first spectrum's entries
    // come from the same clicks but each spectrum recorded its own maximum, so an entry counts
    // as already present when one of the average's earlier entries lies within the search
    // tolerance of it; only the others are added, and each manual peak appears once.
    const std::size_t ownManual = avg.manualPeaks.size();
    for (int index : set.spectra.front().manualPeaks) {
        const auto own = std::span<const int>(avg.manualPeaks).first(ownManual);
        if (std::any_of(own.begin(), own.end(),
                        [&](int a) { return sameManualPick(set.xAxis, a, index); }))
            continue;
        if (addPeakNear(avg, index, false) == 1) avg.manualPeaks.push_back(index);
    }

    progress.setCaption("Picking peaks");
    std::vector<ExtentWork> work(parallelWorkers(set.spectra.size()));
    const std::vector<Peak>& found = avg.peaks;
    parallelFor(
        set.spectra.size(),
        [&](std::size_t k, unsigned worker) {
            Spectrum& s = set.spectra[k];
            if (work[worker].wavelet.coeffs.capacity() < s.intensities.size())
                work[worker].wavelet.prepare(s.intensities.size());
            setPeaksFrom(s, found);
            computePeakExtents(s, work[worker]);
        },
        [&progress](std::size_t finished) {
            for (std::size_t k = 0; k < finished; ++k) progress.step();
        });

    if (hadAverage) {
        avg.intensities = std::move(saved);
        const std::vector<Peak> copy = avg.peaks;
        setPeaksFrom(avg, copy);
        computePeakExtents(avg);
        if (tempBaseline) avg.baseline.clear();
    } else {
        avg.intensities.clear();
        avg.peaks.clear();
        avg.baseline.clear();
        // The temporary average leaves nothing behind, not even manual entries.
        avg.manualPeaks = savedManual;
    }
}

}  // namespace

void pickPeaks(SpectrumSet& set, int window, bool clearFirst, double cutoff, double heightRatio) {
    if (set.empty()) return;
    if (clearFirst) removePeaks(set, false);
    if (set.xAxis.empty()) return;
    // Detection on the average sets its last-pick settings only when it starts without peaks.
    const double parameters[] = {0.0, static_cast<double>(window), cutoff, heightRatio};
    memoizedPick(set, parameters, set.average.peaks.empty(),
                 [&] { pickOnAverage(set, window, cutoff, heightRatio); });
}

void addPeakAtX(SpectrumSet& set, bool recordManual, double x) {
    if (set.empty() || set.xAxis.empty()) return;
    set.recordSnapshot(kProcessManualPeak);
    placeNearX(set, x, recordManual);
}

void removePeaksInRange(SpectrumSet& set, double from, double to) {
    if (set.empty()) return;
    set.recordSnapshot(kProcessManualRemoveOrRescale);
    auto inRange = [from, to](double v) { return from <= v && v < to; };
    auto removeFrom = [&](Spectrum& s) {
        std::vector<int> removed;
        std::erase_if(s.peaks, [&](const Peak& p) {
            if (!inRange(p.x)) return false;
            removed.push_back(p.index);
            return true;
        });
        // A manual entry belongs to a removed peak when it points into the range or at a
        // removed peak's point (after re-picking, a peak may sit a few points off its entry).
        std::erase_if(s.manualPeaks, [&](int index) {
            const bool xInRange = s.axis != nullptr && index >= 0 &&
                                  static_cast<std::size_t>(index) < s.axis->size() &&
                                  inRange((*s.axis)[static_cast<std::size_t>(index)]);
            return xInRange || std::find(removed.begin(), removed.end(), index) != removed.end();
        });
    };
    for (auto& s : set.spectra) removeFrom(s);
    if (set.hasAverage()) removeFrom(set.average);
}

std::vector<double> peakPositions(const SpectrumSet& set) {
    std::vector<double> xs;
    if (set.empty()) return xs;
    for (const auto& p : set.spectra.front().peaks) xs.push_back(p.x);
    return xs;
}

void reseatPeaks(SpectrumSet& set, std::span<const double> xs) {
    if (set.empty()) return;
    removePeaks(set, false);
    if (set.xAxis.empty()) return;
    for (double x : xs) placeNearX(set, x, false);
}

}  // namespace veltrane
