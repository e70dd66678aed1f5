#pragma once

// Segment-wise correlation alignment. PAFFT cuts each spectrum at local minima into segments of
// roughly fixed size and moves each by its own best lag; RAFFT correlates a whole stretch,
// moves it, splits it near its middle and recurses. Both correlate against the average, or
// against one chosen spectrum, optionally on n-th roots of the intensities.

#include <vector>

#include "align/AlignStatus.h"
#include "data/Spectrum.h"
#include "data/SpectrumSet.h"

namespace veltrane {

// Both methods: [from, to] becomes the index range [indexOfX(from), indexOfX(to)); a scale of
// 0 counts as 1, any other scale correlates intensities^(1/scale) (negatives set to 0 first,
// so they come out as 0 in every spectrum and in the reference); maxShift bounds each lag in
// points; referenceNumber is -1 for the average or the 0-based number of the spectrum used as
// the reference for this run. One undo snapshot (kind PAFFT or RAFFT); every spectrum keeps
// its length; peak lists and baselines are not touched. Progress: "Aligning peaks", one step
// per spectrum. The spectra are aligned on up to parallelThreads() threads, each with its own
// work area; the result is the same to the bit for any number of threads.
//
// Refused without any change: a reference number that names no spectrum, a negative scale,
// for PAFFT a minimum segment size below 2, and the average as reference when it has no
// intensities.
AlignStatus alignPafft(SpectrumSet& set, int minSegmentSize, float scale, int maxShift,
                       int referenceNumber, double from, double to);
AlignStatus alignRafft(SpectrumSet& set, float scale, int maxShift, int lookAhead,
                       int referenceNumber, double from, double to);

// PAFFT cut indices over [s, e]: s, then with w = min + min/2, from b = s while b + w < e the
// first lowest point among b + min .. b + w - 1, and finally e. A minimum below 2 gives {s, e}.
[[nodiscard]] std::vector<int> segmentBoundaries(const Spectrum& spectrum, int minSegmentSize,
                                                 int s, int e);

// RAFFT split of [start, end): the lowest point of the central quarter, examined from the
// middle outwards (middle - k before middle + k), the first strictly lowest winning; the middle
// itself when the stretch is shorter than 8 points.
[[nodiscard]] int splitPoint(const Spectrum& spectrum, int start, int end);

}  // namespace veltrane
