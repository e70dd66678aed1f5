#pragma once

// Alignment by peak matching: every spectrum peak near an average peak has the stretch between
// its two valleys slid sideways by whole points until it sits on the average peak's index.

#include <vector>

#include "align/AlignStatus.h"
#include "data/Spectrum.h"
#include "data/SpectrumSet.h"
#include "peaks/PeakPicking.h"

namespace veltrane {

// Aligns every spectrum to the average's peaks that lie in [from, to] (both included). A match
// moves at most about maxShift points: the limit is the x distance from the spectrum peak to
// the point maxShift further on (1.0 in x units where that point is past the axis). Window,
// cutoff and heightRatio only serve to pick peaks when the average has none. Takes an undo
// snapshot (peak matching); changes only intensities, which keep the axis length. The peak
// lists become stale and are for the caller to re-pick. Progress: "Aligning peaks", one step
// per spectrum, matched on up to parallelThreads() threads with the same result for any
// number. Each move costs O(stretch length). Refuses (changing nothing) a set without
// average intensities.
AlignStatus alignByPeakMatching(SpectrumSet& set, int maxShift, int window, double cutoff,
                                double heightRatio, double from, double to);
// The same, picking with `picking` when the average has no peaks.
AlignStatus alignByPeakMatching(SpectrumSet& set, int maxShift, const PeakPicking& picking,
                                double from, double to);

// Index of the lowest intensity among start .. end-1, the last of equal minima; start itself
// when start >= end; -1 when there are no intensities, start < 0 or end > the number of points.
[[nodiscard]] int findValley(const Spectrum& spectrum, int start, int end);

// `count` values to fill a gap next to a valley: I[centre], I[centre-1], ...,
// I[centre - ceil(count/2) + 1], then I[centre+1] .. I[centre + floor(count/2)] when those
// exist with a point to spare on the left (centre - count - 1 >= 0), else count copies of
// I[centre]. Zeros when centre is not a point of the spectrum.
[[nodiscard]] std::vector<double> valleyFill(const Spectrum& spectrum, int centre, int count);

}  // namespace veltrane
