/*
 * Filters each spectrum's intensities in place in a parallel loop, then the average's own
 * intensities, which are smoothed directly and not recomputed from the spectra.
 */
#include "preprocess/Smoothing.h"

#include <cstddef>

#include "data/Parallel.h"

namespace veltrane {

void smoothSpectra(SpectrumSet& set, int width) {
    set.recordSnapshot(kProcessSmooth);
    smoothEverySpectrum(set, width);
}

void smoothEverySpectrum(SpectrumSet& set, int width) {
    const bool withAverage = set.hasAverage();
    // The average counts as one more step: 10 spectra with an average make a total of 11.
    ProgressScope progress(set.progress(), "Smoothing spectra",
                           static_cast<int>(set.spectra.size()) + (withAverage ? 1 : 0));
    parallelFor(
        set.spectra.size(),
        [&set, width](std::size_t k, unsigned) {
            smoothSavitzkyGolay(set.spectra[k].intensities, width);
        },
        [&progress](std::size_t finished) {
            for (std::size_t k = 0; k < finished; ++k) progress.step();
        });
    if (withAverage) {
        smoothSavitzkyGolay(set.average.intensities, width);
        progress.step();
    }
}

}  // namespace veltrane
