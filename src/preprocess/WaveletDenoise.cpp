/*
 * Denoises a set's intensities in place, the average first and then the spectra in a parallel
 * loop, where each worker keeps one work area from spectrum to spectrum.
 */
#include "preprocess/WaveletDenoise.h"

#include <cstddef>
#include <vector>

#include "data/Parallel.h"

namespace veltrane {

void denoiseSpectra(SpectrumSet& set, double q) {
    if (set.empty()) return;
    set.recordSnapshot(kProcessDenoise);
    denoiseEverySpectrum(set, q);
}

void denoiseEverySpectrum(SpectrumSet& set, double q) {
    if (set.empty()) return;
    const bool withAverage = set.hasAverage();
    ProgressScope progress(set.progress(), "Denosing peaks",
                           static_cast<int>(set.spectra.size()) + (withAverage ? 1 : 0));
    if (withAverage) {
        waveletDenoise(set.average.intensities, q);
        progress.step();
    }
    std::vector<WaveletWork> work(parallelWorkers(set.spectra.size()));
    parallelFor(
        set.spectra.size(),
        [&](std::size_t k, unsigned worker) {
            auto& values = set.spectra[k].intensities;
            // Prepares the area only when this spectrum exceeds its capacity: at a capacity of
            // 5000, 4000 values reuse it and 6000 prepare it again.
            if (work[worker].coeffs.capacity() < values.size()) work[worker].prepare(values.size());
            waveletDenoise(values, q, work[worker]);
        },
        [&progress](std::size_t finished) {
            for (std::size_t k = 0; k < finished; ++k) progress.step();
        });
}

}  // namespace veltrane
