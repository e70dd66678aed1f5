#pragma once

// Background estimation: a moving-window mean that refuses to follow peaks, run on data whose
// peak regions are damped first.

#include <functional>
#include <vector>

#include "data/Spectrum.h"
#include "data/SpectrumSet.h"

namespace veltrane {

// Replaces spectrum.baseline by an estimate as long as the intensities; the intensities are
// unchanged on return. The half window is windowPercent % of a quarter of the axis length,
// never fewer than 50 points. Peaks (their extents) are damped towards their chords first;
// a peak whose two extent ends share one x has no chord and is not damped. A spectrum of one
// point gets that point as its baseline, an empty one an empty baseline. O(n + peaks).
void estimateBaseline(Spectrum& spectrum, int windowPercent);

// Work areas of one estimate. One per thread: a call only touches its own.
struct BaselineWork {
    std::vector<double> values;    // the damped, smoothed, scaled copy of the intensities
    std::vector<double> window;    // the accepted values
    std::vector<int> owner, next;  // which peak damps each point
};

// The same with the caller's work areas (the overload above keeps its own per thread).
void estimateBaseline(Spectrum& spectrum, int windowPercent, BaselineWork& work);

// intensities -= baseline, then empties the baseline. A baseline shorter than the intensities
// is extended with the last intensity value, a longer one cut. Nothing when it is empty.
void subtractBaseline(Spectrum& spectrum);

// estimateBaseline on every spectrum and on the average when it has intensities, progress
// "Calculating baselines". When the first spectrum has no peaks, temporary peaks are picked
// first and afterwards all peaks and manual entries are removed. The spectra are estimated in
// parallel; the result does not depend on the number of threads.
void calculateBaselines(SpectrumSet& set, int windowPercent);

// The average's baseline alone (a new average while baselines are shown), exactly as
// calculateBaselines would estimate it: with the same temporary peaks when the first spectrum
// has none, so the average's baseline does not depend on whether it was made before or after
// the spectra's.
void calculateAverageBaseline(SpectrumSet& set, int windowPercent);

// The frame every whole-set baseline estimate shares: new storage for all the baselines at
// once, every spectrum in parallel, then the average, with the progress "Calculating
// baselines". `estimate(spectrum, worker)` fills one spectrum's baseline; `worker` is below
// parallelWorkers(spectra) so a work area per worker can be indexed by it (the average gets 0).
void estimateSetBaselines(SpectrumSet& set,
                          const std::function<void(Spectrum&, unsigned worker)>& estimate);

// Lowers the height of every peak of every spectrum by the spectrum's baseline at the peak's
// index, before the baselines are subtracted from picked peaks. The average's peaks stay.
void lowerPeaksByBaseline(SpectrumSet& set);

// Snapshot (subtract baseline), then subtractBaseline on every spectrum and the average.
// Nothing on an empty set.
void subtractBaselines(SpectrumSet& set);

}  // namespace veltrane
