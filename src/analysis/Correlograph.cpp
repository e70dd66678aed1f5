#include "analysis/Correlograph.h"

#include <algorithm>
#include <cmath>

#include "analysis/Pearson.h"
#include "preprocess/CropCombine.h"

namespace veltrane {

double segmentCorrelation(std::span<const double> spectrum, std::span<const double> average,
                          std::size_t s, std::size_t e) {
    const std::size_t n = std::min(spectrum.size(), average.size());
    e = std::min(e, n);
    if (s >= e) return 0.0;
    const double r = pearsonOf(spectrum.subspan(s, e - s), average.subspan(s, e - s));
    return r * r;
}

void accumulateCorrelogram(std::span<const double> spectrum, std::span<const double> average,
                           int window, std::span<double> acc) {
    const std::size_t n = std::min({spectrum.size(), average.size(), acc.size()});
    if (n == 0 || window < 1) return;
    const std::size_t half = static_cast<std::size_t>(window / 2 + window % 2);
    const std::size_t reseedPeriod = 2 * half;

    PearsonSums sums(spectrum[0], average[0]);
    std::size_t lo = 0, hi = 0;  // the sums cover [lo, hi)
    // Largest k < hi where a value differs from the one before (0 when none): [lo, hi) holds
    // one value throughout exactly when that k <= lo.
    std::size_t changeS = 0, changeA = 0;
    std::size_t sinceReseed = 0;

    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t s = i > half ? i - half : 0;
        const std::size_t e = std::min(i + half, n);
        for (; hi < e; ++hi) {
            sums.add(spectrum[hi], average[hi]);
            if (hi > 0 && spectrum[hi] != spectrum[hi - 1]) changeS = hi;
            if (hi > 0 && average[hi] != average[hi - 1]) changeA = hi;
        }
        for (; lo < s; ++lo) sums.remove(spectrum[lo], average[lo]);
        // Subtracting what left the window leaves rounding residue behind, and a level far
        // from the shift costs digits: start afresh from the data, about the window's first
        // point, at regular intervals and whenever the sums have become too coarse. Flat
        // windows need no sums at all.
        const bool constant = changeS <= s || changeA <= s;
        ++sinceReseed;
        if (!constant && (sinceReseed >= reseedPeriod || !sums.wellConditioned() ||
                          !std::isfinite(sums.sab + sums.saa + sums.sbb))) {
            sums = PearsonSums(spectrum[s], average[s]);
            for (std::size_t k = s; k < e; ++k) sums.add(spectrum[k], average[k]);
            sinceReseed = 0;
        }
        const double r = pearsonFromSums(sums, constant);
        acc[i] += r * r;
    }
}

CorrelographStatus generateCorrelograph(SpectrumSet& set, int window) {
    if (window < 1) return CorrelographStatus::WindowTooSmall;
    const std::size_t n = set.xAxis.size();
    if (!set.hasAverage() || set.average.intensities.size() != n)
        return CorrelographStatus::NoAverage;
    set.recordSnapshot(kProcessRafft);
    ProgressScope bar(set.progress(), "Generating Correlograph",
                      static_cast<int>(set.spectra.size()));
    std::vector<double> acc(n, 0.0);
    for (const auto& d : set.spectra) {
        accumulateCorrelogram(d.intensities, set.average.intensities, window, acc);
        bar.step();
    }
    const double count = static_cast<double>(set.spectra.size());
    if (count > 0)
        for (double& v : acc) v /= count;
    Spectrum corr;
    corr.name = "Corr Avg";
    corr.intensities = std::move(acc);
    insertAtFront(set, std::move(corr));
    return CorrelographStatus::Done;
}

}  // namespace veltrane
