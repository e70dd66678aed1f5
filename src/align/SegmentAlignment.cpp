#include "align/SegmentAlignment.h"

#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "align/CorrelationShift.h"
#include "align/SegmentMoves.h"
#include "data/Parallel.h"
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

// What one worker needs to align a spectrum: its own FFT work area (worker 0 uses the set's)
// and the method's own scratch lists, all kept from spectrum to spectrum.
struct WorkerScratch {
    std::vector<double> fftWork;
    std::vector<int> cuts;
    std::vector<double> carry;
    std::vector<double> spare;
};

// Runs alignOne(spectrum number, s, e, fft work area, scratch, first) for every spectrum,
// spread over the workers; `first` is the reference's transform over [s, e), made once when
// `shareWholeRange` is set because every spectrum correlates that stretch first. Everything the
// spectra share (snapshot, the reference and its compression) is done on the calling thread before
// and after; inside the run the reference is only read and every spectrum is changed by one worker
// alone, so the result does not depend on the number of threads.
template <typename AlignOne>
AlignStatus runSegmentMethod(SpectrumSet& set, float scaleIn, int referenceNumber, int kind,
                             bool shareWholeRange, AlignOne&& alignOne, double from, double to) {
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
        const ReferenceTransform first = shareWholeRange
                                             ? transformReference(set.average.intensities, s, e)
                                             : ReferenceTransform{};
        std::vector<WorkerScratch> scratch(parallelWorkers(static_cast<std::size_t>(count)));
        parallelFor(
            static_cast<std::size_t>(count),
            [&](std::size_t i, unsigned worker) {
                auto& values = set.spectra[i].intensities;
                if (scaled) compress(values, scale);
                WorkerScratch& own = scratch[worker];
                alignOne(static_cast<int>(i), s, e, worker == 0 ? set.fftWork : own.fftWork, own,
                         first);
                if (scaled) expand(values, scale);
            },
            [&](std::size_t finished) {
                for (std::size_t k = 0; k < finished; ++k) progress.step();
            });
        if (scaled) expand(set.average.intensities, scale);
    }
    // The chosen spectrum stood in for the average only during the run.
    if (keptAverage) {
        set.average = std::move(*keptAverage);
        set.average.axis = &set.xAxis;
    }
    return AlignStatus::Done;
}

void cutSegments(std::span<const double> I, int minSegmentSize, int s, int e,
                 std::vector<int>& cuts) {
    cuts.assign(1, s);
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
}

int splitIndex(std::span<const double> I, int start, int end) {
    const int half = (end - start) / 2;
    const int q = (end - start) / 8;
    if (q == 0) return start + half;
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

// The RAFFT recursion on the spectrum's values against the reference, in the given work area.
void alignStretchRecursive(std::span<double> values, std::span<const double> reference, int start,
                           int end, int maxShift, int lookAhead, std::vector<double>& work,
                           const ReferenceTransform* known) {
    while (end - start >= 10) {
        const int lag = findCorrelationShift(values, reference, start, end, maxShift, work, known);
        if (lag == 0) {
            if (lookAhead == 0) return;
            --lookAhead;
        }
        if (lag < end - start) shiftStretch(values, start, end, lag);
        const int m = splitIndex(values, start, end);
        alignStretchRecursive(values, reference, start, m, maxShift, lookAhead, work, known);
        start = m;
    }
}

}  // namespace

std::vector<int> segmentBoundaries(const Spectrum& spectrum, int minSegmentSize, int s, int e) {
    std::vector<int> cuts;
    cutSegments(spectrum.intensities, minSegmentSize, s, e, cuts);
    return cuts;
}

int splitPoint(const Spectrum& spectrum, int start, int end) {
    return splitIndex(spectrum.intensities, start, end);
}

AlignStatus alignPafft(SpectrumSet& set, int minSegmentSize, float scale, int maxShift,
                       int referenceNumber, double from, double to) {
    if (!set.spectra.empty() && !set.xAxis.empty() && minSegmentSize < 2)
        return AlignStatus::BadSegmentSize;
    const auto alignOne = [&](int i, int s, int e, std::vector<double>& work, WorkerScratch& own,
                              const ReferenceTransform&) {
        std::vector<double>& values = set.spectra[static_cast<std::size_t>(i)].intensities;
        cutSegments(values, minSegmentSize, s, e, own.cuts);
        own.carry.clear();
        for (std::size_t k = 0; k + 1 < own.cuts.size(); ++k) {
            const int b = own.cuts[k];
            const int c = own.cuts[k + 1];
            const int lag =
                findCorrelationShift(values, set.average.intensities, b, c, maxShift, work);
            moveSegmentCarrying(values, b, c, lag, own.carry, own.spare);
        }
    };
    return runSegmentMethod(set, scale, referenceNumber, kProcessPafft, false, alignOne, from, to);
}

AlignStatus alignRafft(SpectrumSet& set, float scale, int maxShift, int lookAhead,
                       int referenceNumber, double from, double to) {
    const auto alignOne = [&](int i, int s, int e, std::vector<double>& work, WorkerScratch&,
                              const ReferenceTransform& first) {
        alignStretchRecursive(set.spectra[static_cast<std::size_t>(i)].intensities,
                              set.average.intensities, s, e, maxShift, lookAhead, work, &first);
    };
    return runSegmentMethod(set, scale, referenceNumber, kProcessRafft, true, alignOne, from, to);
}

}  // namespace veltrane
