/*
 * Cuts a set down to a range of its x axis and builds new spectra from existing ones. A typed x
 * range becomes a pair of half-open point indices, which cut the shared axis, then the average and
 * every spectrum, so that all of them keep the same points. Mean and difference spectra are
 * computed into a fresh spectrum first and enter the set through insertAtFront, which shifts the
 * 1-based numbers of the older spectra up by one. Their arguments are checked before the set is
 * touched.
 */
#include "preprocess/CropCombine.h"

#include <algorithm>

namespace veltrane {

namespace {

template <typename T>
std::vector<T> slice(const std::vector<T>& v, std::size_t first, std::size_t end) {
    // first is limited before end, because std::clamp needs its lower bound to be no larger than
    // its upper one. A reversed range such as 8, 3 becomes 8, 8 and yields an empty vector.
    first = std::min(first, v.size());
    end = std::clamp(end, first, v.size());
    return std::vector<T>(v.begin() + static_cast<std::ptrdiff_t>(first),
                          v.begin() + static_cast<std::ptrdiff_t>(end));
}

bool validNumber(const SpectrumSet& set, int n) {
    return n >= 1 && n <= static_cast<int>(set.spectra.size());
}

Spectrum newSpectrumOnAxis(SpectrumSet& set, const char* name) {
    Spectrum s;
    s.name = name;
    s.axis = &set.xAxis;
    return s;
}

}  // namespace

void cropSpectrum(Spectrum& spectrum, std::size_t first, std::size_t end) {
    const std::size_t n = spectrum.intensities.size();
    first = std::min(first, n);
    end = std::clamp(end, first, n);
    const auto lo = static_cast<long long>(first);
    const auto hi = static_cast<long long>(end);  // one past the last kept point
    const auto inside = [&](long long i) { return i >= lo && i < hi; };

    spectrum.intensities = slice(spectrum.intensities, first, end);
    if (!spectrum.baseline.empty()) spectrum.baseline = slice(spectrum.baseline, first, end);

    // The list is ordered by index, so this drops peaks from its two ends only; filtering the
    // whole list also keeps an out-of-order list from carrying indices outside the data.
    std::erase_if(spectrum.peaks, [&](const Peak& p) { return !inside(p.index); });
    // Extents may reach past the cut, so they are clamped after the shift. Keeping points 100 to
    // 199, a left extent of 90 gives -10 and becomes 0, and a right extent of 250 gives 150 and
    // becomes 99. The inner max keeps the bounds valid when no point is left.
    const auto rebase = [&](std::int32_t i) {
        return static_cast<std::int32_t>(
            std::clamp<long long>(i - lo, 0, std::max(hi - lo - 1, 0LL)));
    };
    for (Peak& p : spectrum.peaks) {
        // No clamp is needed here, since peaks with an index outside the range are already gone.
        p.index = static_cast<std::int32_t>(p.index - lo);
        p.leftExtent = rebase(p.leftExtent);
        p.rightExtent = rebase(p.rightExtent);
    }

    std::erase_if(spectrum.manualPeaks, [&](int i) { return !inside(i); });
    for (int& i : spectrum.manualPeaks) i = static_cast<int>(i - lo);
    std::sort(spectrum.manualPeaks.begin(), spectrum.manualPeaks.end());
}

void cropToRange(SpectrumSet& set, std::size_t first, std::size_t end) {
    first = std::min(first, set.xAxis.size());
    end = std::clamp(end, first, set.xAxis.size());
    // Keeping no point would leave every spectrum empty; treat it as no crop at all.
    if (first == end) return;
    set.recordSnapshot(kProcessCrop);
    if (set.spectra.empty()) return;
    // The axis object stays the same and only its contents change, so spectra pointing at
    // set.xAxis see the cropped values without being updated.
    set.xAxis = slice(set.xAxis, first, end);
    const bool withAverage = set.hasAverage();
    ProgressScope bar(set.progress(), "Cropping peaks",
                      static_cast<int>(set.spectra.size()) + (withAverage ? 1 : 0));
    if (withAverage) {
        cropSpectrum(set.average, first, end);
        bar.step();
    }
    for (auto& s : set.spectra) {
        cropSpectrum(s, first, end);
        bar.step();
    }
}

bool cropToXRange(SpectrumSet& set, double lower, double upper) {
    if (set.xAxis.empty() || set.spectra.empty()) return false;
    if (lower > upper) std::swap(lower, upper);
    // Written as negated comparisons so that a NaN limit is refused too.
    if (!(lower >= set.xAxis.front()) || !(upper <= set.xAxis.back())) return false;
    const auto first = static_cast<std::size_t>(set.indexOfX(lower));
    const auto end = static_cast<std::size_t>(set.indexOfX(upper));
    // Two limits that resolve to the same point would keep nothing, because end is exclusive.
    if (end <= first) return false;
    cropToRange(set, first, end);
    return true;
}

void insertAtFront(SpectrumSet& set, Spectrum spectrum) {
    spectrum.axis = &set.xAxis;
    // The insertion can move the stored spectra, so references and pointers into set.spectra must
    // not be used after it.
    set.spectra.insert(set.spectra.begin(), std::move(spectrum));
    for (std::size_t k = 0; k < set.spectra.size(); ++k)
        set.spectra[k].position = static_cast<int>(k);
}

bool combineSpectra(SpectrumSet& set, const std::vector<int>& numbers) {
    if (numbers.empty()) return false;
    for (int k : numbers)
        if (!validNumber(set, k)) return false;
    Spectrum combined = newSpectrumOnAxis(set, "Combine");
    combined.intensities.assign(set.xAxis.size(), 0.0);
    for (int k : numbers) {
        const auto& src = set.spectra[static_cast<std::size_t>(k - 1)].intensities;
        // A source shorter than the axis adds nothing beyond its end, yet still counts in the
        // divisor there. Numbers 1, 1, 2 give (2 * s1 + s2) / 3.
        const std::size_t n = std::min(src.size(), combined.intensities.size());
        for (std::size_t i = 0; i < n; ++i) combined.intensities[i] += src[i];
    }
    const double count = static_cast<double>(numbers.size());
    for (double& v : combined.intensities) v /= count;
    insertAtFront(set, std::move(combined));
    return true;
}

bool subtractSpectra(SpectrumSet& set, int a, int b) {
    if (!validNumber(set, b)) return false;
    const std::size_t n = set.xAxis.size();
    // Points into the set rather than copying; this holds because the difference is finished
    // before insertAtFront changes set.spectra.
    const std::vector<double>* minuend = nullptr;
    if (a == -1) {
        // Without an average there is nothing to subtract from; never read past it.
        if (!set.hasAverage() || set.average.intensities.size() < n) return false;
        minuend = &set.average.intensities;
    } else {
        if (!validNumber(set, a)) return false;
        minuend = &set.spectra[static_cast<std::size_t>(a - 1)].intensities;
    }
    const auto& subtrahend = set.spectra[static_cast<std::size_t>(b - 1)].intensities;
    Spectrum diff = newSpectrumOnAxis(set, "Subtract");
    diff.intensities.assign(n, 0.0);
    // Points past the shortest of the three lengths stay 0.
    const std::size_t m = std::min({n, minuend->size(), subtrahend.size()});
    for (std::size_t i = 0; i < m; ++i) diff.intensities[i] = (*minuend)[i] - subtrahend[i];
    insertAtFront(set, std::move(diff));
    return true;
}

}  // namespace veltrane
