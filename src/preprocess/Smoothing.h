#pragma once

// Savitzky-Golay smoothing of a whole set.

#include "data/SpectrumSet.h"
#include "signal/SavitzkyGolay.h"

namespace veltrane {

// Snapshot (smooth), then smooths every spectrum's intensities and the average's when it has
// any, with the progress bar "Smoothing spectra". Baselines and peaks are left alone.
void smoothSpectra(SpectrumSet& set, int width);

// smoothSpectra without the snapshot, for a caller that has taken one. The spectra are
// smoothed in parallel; the result does not depend on the number of threads.
void smoothEverySpectrum(SpectrumSet& set, int width);

}  // namespace veltrane
