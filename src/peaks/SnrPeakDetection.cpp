#include "peaks/SnrPeakDetection.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <deque>

#include "data/Parallel.h"
#include "peaks/PickMemo.h"
#include "peaks/PeakDetection.h"
#include "signal/TopHatBaseline.h"

namespace veltrane {

namespace {

// The definition, one candidate list per window: kept for data with NaN, whose order the
// window maxima below do not define the same way.
std::vector<int> peaksByCandidates(std::span<const double> v, std::span<const double> noise,
                                   std::ptrdiff_t n, std::ptrdiff_t h, double snr) {
    std::vector<int> found;
    // Indices of the window's candidates for its first maximum, values non-increasing from the
    // front: a later equal value stays behind an earlier one, so the front is always the
    // leftmost maximum of the window.
    std::deque<std::ptrdiff_t> candidates;
    std::ptrdiff_t next = 0;  // first index not yet taken into the window
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        for (; next < n && next <= i + h; ++next) {
            while (!candidates.empty() && v[static_cast<std::size_t>(candidates.back())] <
                                              v[static_cast<std::size_t>(next)])
                candidates.pop_back();
            candidates.push_back(next);
        }
        while (candidates.front() < i - h) candidates.pop_front();
        const auto at = static_cast<std::size_t>(i);
        if (candidates.front() == i && v[at] > snr * noise[at])
            found.push_back(static_cast<int>(i));
    }
    return found;
}

}  // namespace

std::vector<int> snrPeakIndices(std::span<const double> v, std::span<const double> noise,
                                int halfWindow, double snr) {
    const auto n = static_cast<std::ptrdiff_t>(std::min(v.size(), noise.size()));
    const std::ptrdiff_t h = std::max(halfWindow, 0);
    if (std::any_of(v.begin(), v.begin() + n, [](double x) { return std::isnan(x); }))
        return peaksByCandidates(v, noise, n, h, snr);
    // A point is a peak when it holds its window's maximum, lies above the threshold, and no
    // earlier point of the window holds the same value (the leftmost of equal maxima counts).
    // The running maxima cost a few comparisons a point whatever the window, and only the few
    // points that pass the first two tests look back for an equal one.
    const std::span<const double> data = v.first(static_cast<std::size_t>(n));
    std::vector<double> maxima;
    SlidingWork work;
    slidingMaximum(data, halfWindow, maxima, work);
    std::vector<int> found;
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const double x = v[at];
        if (x != maxima[at] || !(x > snr * noise[at])) continue;
        const auto from = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, i - h));
        if (std::find(v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + i, x) ==
            v.begin() + i)
            found.push_back(static_cast<int>(i));
    }
    return found;
}

std::vector<int> snrPeakIndicesAtLevel(std::span<const double> v, double level, int halfWindow,
                                       double snr) {
    // A count rather than a search, which the compiler does several values at a time.
    std::size_t nans = 0;
    for (const double x : v) nans += static_cast<std::size_t>(x != x);
    if (nans != 0) {
        const std::vector<double> noise(v.size(), level);
        return snrPeakIndices(v, noise, halfWindow, snr);
    }
    const std::size_t n = v.size();
    const std::size_t h = static_cast<std::size_t>(std::max(halfWindow, 0));
    const double threshold = snr * level;
    std::vector<int> found;
    // The next point above the threshold: eight points a test, since near the threshold
    // whether a point lies above it is a coin toss that a branch per point keeps losing.
    const auto nextAbove = [&](std::size_t i) {
        for (; i + 8 <= n; i += 8) {
            unsigned above = 0;
            for (unsigned t = 0; t < 8; ++t) above |= static_cast<unsigned>(v[i + t] > threshold) << t;
            if (above != 0) return i + static_cast<std::size_t>(std::countr_zero(above));
        }
        while (i < n && !(v[i] > threshold)) ++i;
        return i;
    };
    std::size_t i = 0;
    while ((i = nextAbove(i)) < n) {
        const double x = v[i];
        // A larger value to the right within the window: neither i nor the points up to it
        // (i, no smaller than them, lies in their windows) can be peaks; it is the next try.
        const std::size_t right = std::min(n - 1, i + h);
        std::size_t j = i + 1;
        while (j <= right && v[j] <= x) ++j;
        if (j <= right) {
            i = j;
            continue;
        }
        // Nothing larger to the right: a peak unless an earlier point of the window is as
        // large. Either way the points up to i + h are ruled out by i.
        const std::size_t left = i >= h ? i - h : 0;
        bool first = true;
        for (std::size_t m = left; m < i && first; ++m) first = v[m] < x;
        if (first) found.push_back(static_cast<int>(i));
        i = i + h + 1;
    }
    return found;
}

namespace {

// Whether a manual entry of the first spectrum stands for a click the average already holds:
// the same index, or one within the relative x tolerance addPeakNear searches.
bool alreadyHeld(const std::vector<double>& x, std::span<const int> held, int index) {
    const double at = x[static_cast<std::size_t>(index)];
    const double tolerance = at < 100.0 ? 0.01 : 0.001;
    return std::any_of(held.begin(), held.end(), [&](int a) {
        if (a == index) return true;
        if (a < 0 || static_cast<std::size_t>(a) >= x.size()) return false;
        return std::abs(x[static_cast<std::size_t>(a)] - at) <= tolerance * std::abs(at);
    });
}

void pickBySnrOnAverage(SpectrumSet& set, const SnrPeakOptions& options) {
    ProgressScope progress(set.progress(), "Calculating peaks...",
                           static_cast<int>(set.spectra.size()));

    Spectrum& avg = set.average;
    const bool hadAverage = avg.hasIntensities();
    const std::vector<int> savedManual = avg.manualPeaks;
    if (!hadAverage) set.computeMeanSpectrum();
    avg.axis = &set.xAxis;

    std::vector<double> noise;
    std::vector<double> scratch;
    MedianWork medianWork;
    estimateNoise(avg.intensities, options.noise, options.noiseHalfWindow, noise, medianWork,
                  scratch);
    const std::vector<int> found =
        snrPeakIndices(avg.intensities, noise, options.halfWindow, options.snr);
    avg.peaks.clear();
    avg.peaks.reserve(found.size());
    for (int i : found) {
        Peak p;
        p.index = i;
        p.x = set.xAxis[static_cast<std::size_t>(i)];
        p.height = avg.intensities[static_cast<std::size_t>(i)];
        avg.peaks.push_back(p);
    }
    // Hand-placed peaks survive a new pick, as they do with the standard picking.
    for (int index : std::vector<int>(avg.manualPeaks)) addPeakNear(avg, index, false);
    const std::size_t ownManual = avg.manualPeaks.size();
    for (int index : set.spectra.front().manualPeaks) {
        if (index < 0 || static_cast<std::size_t>(index) >= set.xAxis.size()) continue;
        if (alreadyHeld(set.xAxis, std::span<const int>(avg.manualPeaks).first(ownManual), index))
            continue;
        if (addPeakNear(avg, index, false) == 1) avg.manualPeaks.push_back(index);
    }

    progress.setCaption("Picking peaks");
    std::vector<ExtentWork> work(parallelWorkers(set.spectra.size()));
    parallelFor(
        set.spectra.size(),
        [&](std::size_t k, unsigned worker) {
            Spectrum& s = set.spectra[k];
            if (work[worker].wavelet.coeffs.capacity() < s.intensities.size())
                work[worker].wavelet.prepare(s.intensities.size());
            setPeaksFrom(s, avg.peaks);
            computePeakExtents(s, work[worker]);
        },
        [&progress](std::size_t finished) {
            for (std::size_t k = 0; k < finished; ++k) progress.step();
        });

    if (hadAverage) {
        computePeakExtents(avg);
    } else {
        avg.intensities.clear();
        avg.peaks.clear();
        avg.baseline.clear();
        avg.manualPeaks = savedManual;
    }
}

}  // namespace

void pickPeaksBySnr(SpectrumSet& set, const SnrPeakOptions& options) {
    if (set.empty()) return;
    removePeaks(set, false);
    if (set.xAxis.empty()) return;
    const double parameters[] = {1.0, static_cast<double>(options.halfWindow), options.snr,
                                 static_cast<double>(static_cast<int>(options.noise)),
                                 static_cast<double>(options.noiseHalfWindow)};
    memoizedPick(set, parameters, false, [&] { pickBySnrOnAverage(set, options); });
}

PeakSnr peakSignalToNoise(const Spectrum& spectrum, const PeakNoise& noise) {
    PeakSnr out;
    const std::vector<double>& I = spectrum.intensities;
    const bool withBaseline = spectrum.baseline.size() >= I.size();
    std::vector<double> above(I);
    if (withBaseline)
        for (std::size_t i = 0; i < above.size(); ++i) above[i] -= spectrum.baseline[i];
    std::vector<double> levels;
    std::vector<double> scratch;
    MedianWork work;
    estimateNoise(above, noise.method, noise.halfWindow, levels, work, scratch);
    if (!levels.empty()) {
        scratch.assign(levels.begin(), levels.end());
        const auto middle = scratch.begin() + static_cast<std::ptrdiff_t>(scratch.size() / 2);
        std::nth_element(scratch.begin(), middle, scratch.end());
        out.noiseLevel = *middle;
        if (scratch.size() % 2 == 0)
            out.noiseLevel =
                0.5 * (out.noiseLevel + *std::max_element(scratch.begin(), middle));
    }
    out.snr.reserve(spectrum.peaks.size());
    for (const Peak& p : spectrum.peaks) {
        double value = 0.0;
        if (p.index >= 0 && static_cast<std::size_t>(p.index) < levels.size()) {
            const auto at = static_cast<std::size_t>(p.index);
            const double level = levels[at];
            const double height = p.height - (withBaseline ? spectrum.baseline[at] : 0.0);
            if (level > 0.0) value = height / level;
        }
        out.snr.push_back(value);
    }
    return out;
}

}  // namespace veltrane
