/*
 * Computes a baseline by SNIP, TopHat or running median, for one series or a whole set. Both entry
 * points end in the same switch; the set version passes it as a callback to estimateSetBaselines,
 * which brings the threads, the progress and the average.
 */
#include "preprocess/BaselineMethods.h"

#include <cstddef>

#include "data/Parallel.h"
#include "preprocess/Baseline.h"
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
    // No default case: a value outside the three methods leaves `baseline` as it was.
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
    // One work area per worker, indexed by worker number, so parallel estimates do not share
    // buffers; the average then reuses entry 0.
    std::vector<MethodWork> work(parallelWorkers(set.spectra.size()));
    estimateSetBaselines(set, [&](Spectrum& s, unsigned worker) {
        estimate(s.intensities, options, s.baseline, work[worker]);
    });
}

}  // namespace veltrane
