#include "preprocess/BaselineMethods.h"

#include <cstddef>

#include "data/Parallel.h"
#include "data/Storage.h"
#include "signal/MedianBaseline.h"
#include "signal/TopHatBaseline.h"

namespace veltrane {

namespace {

// Work areas of any of the methods, one per thread.
struct MethodWork {
    std::vector<double> scratch;
    SlidingWork sliding;
    MedianWork median;
};

void estimate(std::span<const double> v, const BaselineMethodOptions& options,
              std::vector<double>& baseline, MethodWork& work) {
    switch (options.method) {
        case BaselineMethod::kSnip:
            snipBaseline(v, options.snip, baseline, work.scratch);
            return;
        case BaselineMethod::kTopHat:
            topHatBaseline(v, options.halfWindow, baseline, work.sliding);
            return;
        case BaselineMethod::kMedian:
            medianBaseline(v, options.halfWindow, baseline, work.median);
            return;
    }
}

}  // namespace

void methodBaseline(std::span<const double> intensities, const BaselineMethodOptions& options,
                    std::vector<double>& baseline) {
    MethodWork work;
    estimate(intensities, options, baseline, work);
}

void calculateMethodBaselines(SpectrumSet& set, const BaselineMethodOptions& options) {
    if (set.empty()) return;
    const bool withAverage = set.hasAverage();
    ProgressScope progress(set.progress(), "Calculating baselines",
                           static_cast<int>(set.spectra.size()) + (withAverage ? 1 : 0));
    std::vector<StorageRoom> rooms;
    rooms.reserve(set.spectra.size());
    for (Spectrum& s : set.spectra) rooms.push_back({&s.baseline, s.intensities.size()});
    reservePopulated(rooms);
    std::vector<MethodWork> work(parallelWorkers(set.spectra.size()));
    parallelFor(
        set.spectra.size(),
        [&](std::size_t k, unsigned worker) {
            Spectrum& s = set.spectra[k];
            estimate(s.intensities, options, s.baseline, work[worker]);
        },
        [&progress](std::size_t finished) {
            for (std::size_t k = 0; k < finished; ++k) progress.step();
        });
    if (withAverage) {
        estimate(set.average.intensities, options, set.average.baseline, work.front());
        progress.step();
    }
}

}  // namespace veltrane
