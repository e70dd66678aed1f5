#include "align/SegmentAlignment.h"

#include <cmath>
#include <optional>

#include "align/CorrelationShift.h"
#include "align/SegmentMoves.h"
#include "data/Progress.h"

namespace veltrane {

namespace {

// n-th root compression: negatives become 0 so every root exists.
void compress(std::vector<double>& values, double scale) {
    if (scale == 2.0) {
        for (double& v : values) v = v > 0.0 ? std::sqrt(v) : 0.0;
        return;
    }
    const double e = 1.0 / scale;
    for (double& v : values) v = v > 0.0 ? std::pow(v, e) : 0.0;
}

void expand(std::vector<double>& values, double scale) {
    if (scale == 2.0) {
        for (double& v : values) v *= v;
        return;
    }
    for (double& v : values) v = std::pow(v, scale);
}

template <typename AlignOne>
AlignStatus runSegmentMethod(SpectrumSet& set, float scaleIn, int referenceNumber, int kind,
                             AlignOne&& alignOne, double from, double to) {
    if (set.spectra.empty() || set.xAxis.empty()) return AlignStatus::NoSpectra;
    const int count = static_cast<int>(set.spectra.size());
    if (referenceNumber < -1 || referenceNumber >= count) return AlignStatus::BadReference;
    if (scaleIn < 0.0f || std::isnan(scaleIn)) return AlignStatus::BadScale;
    if (referenceNumber == -1 && !set.hasAverage()) return AlignStatus::NoAverage;

    set.recordSnapshot(kind);
    std::optional<Spectrum> keptAverage;
    if (referenceNumber >= 0) {
        keptAverage.emplace(set.average);
        set.average = Spectrum(set.spectra[static_cast<std::size_t>(referenceNumber)]);
        set.average.axis = &set.xAxis;
    }
    const int s = set.indexOfX(from);
    const int e = set.indexOfX(to);
    {
        ProgressScope progress(set.progress(), "Aligning peaks", count);
        const double scale = scaleIn == 0.0f ? 1.0 : static_cast<double>(scaleIn);
        const bool scaled = scale != 1.0;
        if (scaled) compress(set.average.intensities, scale);
        for (int i = 0; i < count; ++i) {
            auto& values = set.spectra[static_cast<std::size_t>(i)].intensities;
            if (scaled) compress(values, scale);
            progress.step();
            alignOne(i, s, e);
            if (scaled) expand(values, scale);
        }
        if (scaled) expand(set.average.intensities, scale);
    }
    // The chosen spectrum stood in for the average only during the run.
    if (keptAverage) {
        set.average = std::move(*keptAverage);
        set.average.axis = &set.xAxis;
    }
    return AlignStatus::Done;
}

}  // namespace

std::vector<int> segmentBoundaries(const Spectrum& spectrum, int minSegmentSize, int s, int e) {
    std::vector<int> cuts{s};
    const auto& I = spectrum.intensities;
    if (s < e && minSegmentSize >= 2) {
        const int w = minSegmentSize + minSegmentSize / 2;
        int b = s;
        while (b + w < e && b + w <= static_cast<int>(I.size())) {
            int m = b + minSegmentSize;
            for (int i = m + 1; i < b + w; ++i)
                if (I[static_cast<std::size_t>(i)] < I[static_cast<std::size_t>(m)]) m = i;
            cuts.push_back(m);
            b = m;
        }
    }
    cuts.push_back(e);
    return cuts;
}

int splitPoint(const Spectrum& spectrum, int start, int end) {
    const int half = (end - start) / 2;
    const int q = (end - start) / 8;
    if (q == 0) return start + half;
    const auto& I = spectrum.intensities;
    int g = half;
    double lowest = I[static_cast<std::size_t>(start + half)];
    for (int k = 0; k < q; ++k) {
        for (const int offset : {half - k, half + k}) {
            const double v = I[static_cast<std::size_t>(start + offset)];
            if (v < lowest) {
                lowest = v;
                g = offset;
            }
        }
    }
    return start + g;
}

void alignSegmentRecursive(SpectrumSet& set, int spectrumNumber, int start, int end, int maxShift,
                           int lookAhead) {
    Spectrum& spectrum = set.spectra[static_cast<std::size_t>(spectrumNumber)];
    while (end - start >= 10) {
        const int lag = findCorrelationShift(set, spectrumNumber, start, end, maxShift);
        if (lag == 0) {
            if (lookAhead == 0) return;
            --lookAhead;
        }
        if (lag < end - start) shiftSegment(spectrum, start, end, lag);
        const int m = splitPoint(spectrum, start, end);
        alignSegmentRecursive(set, spectrumNumber, start, m, maxShift, lookAhead);
        start = m;
    }
}

AlignStatus alignPafft(SpectrumSet& set, int minSegmentSize, float scale, int maxShift,
                       int referenceNumber, double from, double to) {
    if (!set.spectra.empty() && !set.xAxis.empty() && minSegmentSize < 2)
        return AlignStatus::BadSegmentSize;
    std::vector<double> carry;
    const auto alignOne = [&](int i, int s, int e) {
        Spectrum& spectrum = set.spectra[static_cast<std::size_t>(i)];
        const std::vector<int> cuts = segmentBoundaries(spectrum, minSegmentSize, s, e);
        carry.clear();
        for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
            const int b = cuts[k];
            const int c = cuts[k + 1];
            const int lag = findCorrelationShift(set, i, b, c, maxShift);
            moveSegmentCarrying(spectrum.intensities, b, c, lag, carry);
        }
    };
    return runSegmentMethod(set, scale, referenceNumber, kProcessPafft, alignOne, from, to);
}

AlignStatus alignRafft(SpectrumSet& set, float scale, int maxShift, int lookAhead,
                       int referenceNumber, double from, double to) {
    const auto alignOne = [&](int i, int s, int e) {
        alignSegmentRecursive(set, i, s, e, maxShift, lookAhead);
    };
    return runSegmentMethod(set, scale, referenceNumber, kProcessRafft, alignOne, from, to);
}

}  // namespace veltrane
