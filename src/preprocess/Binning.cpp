/*
 * Sums runs of neighbouring points into bins, each placed at the x of its first point. For a set,
 * the average and the spectra are all cut against one copy of the old axis, and the new axis is
 * installed last.
 */
#include "preprocess/Binning.h"

#include <algorithm>
#include <cmath>

namespace veltrane {

std::vector<double> binSpectrum(Spectrum& spectrum, std::span<const double> x, double binWidth) {
    // Tolerate an intensity vector out of step with the axis rather than read past either.
    const std::size_t n = std::min(x.size(), spectrum.intensities.size());
    std::vector<double> newX;
    std::vector<double> newI;
    std::size_t start = 0;
    while (start < n) {
        // The limit is inclusive and counts from the bin's own first point, not from a fixed grid:
        // width 1 on x = 0, 0.5, 1, 1.5 gives bins at 0 (three points) and 1.5 (one). A gap in the
        // axis makes no empty bins.
        const double limit = x[start] + binWidth;
        double sum = spectrum.intensities[start];
        std::size_t j = start + 1;
        for (; j < n && x[j] <= limit; ++j) sum += spectrum.intensities[j];
        newX.push_back(x[start]);
        newI.push_back(sum);
        start = j;
    }
    spectrum.intensities = std::move(newI);
    // Its values belong to the old points and no longer line up.
    spectrum.baseline.clear();
    return newX;
}

std::vector<double> binSpectrum(Spectrum& spectrum, double binWidth) {
    if (spectrum.axis == nullptr) return {};
    // Copy: the axis may be the very vector the caller is about to replace.
    const std::vector<double> x = *spectrum.axis;
    return binSpectrum(spectrum, x, binWidth);
}

void binSpectra(SpectrumSet& set, double binWidth) {
    set.recordSnapshot(kProcessBin);
    const bool withAverage = set.hasAverage();
    ProgressScope bar(set.progress(), "Binning spectra",
                      static_cast<int>(set.spectra.size()) + (withAverage ? 1 : 0));
    const std::vector<double> oldX = set.xAxis;
    std::vector<double> newX;
    if (withAverage) {
        binSpectrum(set.average, oldX, binWidth);
        bar.step();
    }
    for (auto& s : set.spectra) {
        newX = binSpectrum(s, oldX, binWidth);
        bar.step();
    }
    // The loop above gave no axis, so zeros are binned just to obtain it.
    if (set.spectra.empty()) {
        Spectrum axisOnly;
        axisOnly.intensities.assign(oldX.size(), 0.0);
        newX = binSpectrum(axisOnly, oldX, binWidth);
    }
    set.xAxis = std::move(newX);
}

BinWidthCheck checkBinWidth(const SpectrumSet& set, double binWidth) {
    // Negated so that NaN is rejected too.
    if (!(binWidth > 0.0001)) return BinWidthCheck::TooSmall;
    if (set.xAxis.empty() || binWidth > set.xAxis.back()) return BinWidthCheck::TooLarge;
    return BinWidthCheck::Ok;
}

}  // namespace veltrane
