#pragma once

// Wavelet denoising of a whole set.

#include "data/SpectrumSet.h"
#include "signal/WaveletShrinkage.h"

namespace veltrane {

// Nothing on an empty set; otherwise snapshot (wavelet denoising), then denoises the average
// (when it has intensities) and every spectrum, with the progress bar "Denosing peaks".
// Baselines and peaks are left alone.
void denoiseSpectra(SpectrumSet& set, double q);

// denoiseSpectra without the snapshot, for a caller that has taken one. The spectra are
// denoised in parallel; the result does not depend on the number of threads.
void denoiseEverySpectrum(SpectrumSet& set, double q);

}  // namespace veltrane
