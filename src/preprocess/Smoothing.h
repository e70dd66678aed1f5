#pragma once

// Savitzky-Golay smoothing with three tabulated quadratic (equivalently cubic) filters.

#include <vector>

#include "data/SpectrumSet.h"

namespace veltrane {

// Replaces `values` by its smoothed version of the same length. The width selects a fixed
// filter: w <= 5 the 7-point, 6..10 the 17-point, w >= 11 the 25-point one (half width m).
// The first and last m values are copied unchanged; a vector of at most 2m values has no point
// far enough from both ends and is returned unchanged. At most 25 multiply-adds per point.
void smoothSavitzkyGolay(std::vector<double>& values, int width);

// Snapshot (smooth), then smooths every spectrum's intensities and the average's when it has
// any, with the progress bar "Smoothing spectra". Baselines and peaks are left alone.
void smoothSpectra(SpectrumSet& set, int width);

// smoothSpectra without the snapshot, for a caller that has taken one. The spectra are
// smoothed in parallel; the result does not depend on the number of threads.
void smoothEverySpectrum(SpectrumSet& set, int width);

}  // namespace veltrane
