#pragma once

// Finding peaks on the average spectrum, carrying them to every spectrum, and the data side of
// the manual peak tools. Every spectrum's peak list runs parallel to the average's.

#include <span>
#include <vector>

#include "data/Peak.h"
#include "data/Spectrum.h"
#include "data/SpectrumSet.h"
#include "signal/WaveletShrinkage.h"

namespace veltrane {

// Parameters of one automatic pick; the defaults are the document's.
struct PickOptions {
    int window = kDefaultPickWindow;               // data points; a candidate needs more than
                                                   // window/2 falling steps on each side
    double cutoff = kDefaultPickCutoff;            // fraction of the baseline a peak must exceed
    double heightRatio = kDefaultPickHeightRatio;  // height above baseline over shallower valley
};

// Finds the peaks of one spectrum (its `axis` must be set and as long as its intensities).
// When the spectrum already has peaks, only refreshes each peak's height from its index.
// Otherwise records the parameters in lastPick*, scans for candidates with more than
// floor(window / 2) falling steps (I[j-1] < 1.001 I[j]) on each side that pass the cutoff and
// height-ratio tests against the baseline (zeros when empty), then re-adds the spectrum's
// manual peaks. O(n).
void detectPeaks(Spectrum& spectrum, int window, double cutoff, double heightRatio);

// Adds one peak at the highest point within a relative x tolerance (0.1 %, or 1 % below
// x = 100) of the requested index, keeping the list sorted by x. Returns -1 and adds nothing
// when the index is outside the intensities (or the spectrum has no axis covering them),
// otherwise 1. With recordManual the new peak's index is appended to manualPeaks.
// A peak added here has both extents on its own index until the next computePeakExtents.
int addPeakNear(Spectrum& spectrum, int requestedIndex, bool recordManual);

// Replaces the spectrum's peaks (not its manualPeaks) by one peak near each given peak's
// index, in list order.
void setPeaksFrom(Spectrum& spectrum, std::span<const Peak> peaks);

// Sets leftExtent, rightExtent, footHeight and the first width estimate of every peak, measured
// on a denoised and smoothed copy of the intensities; the spectrum's data are unchanged.
void computePeakExtents(Spectrum& spectrum);

// Work areas of one computePeakExtents. One per thread: a call only touches its own.
struct ExtentWork {
    std::vector<double> values;  // the cleaned copy of the intensities
    std::vector<double> zeros;   // the baseline of a spectrum without one
    WaveletWork wavelet;
};

// The same with the caller's work areas (the overload above keeps its own per thread).
void computePeakExtents(Spectrum& spectrum, ExtentWork& work);

// The full pick of a set: peaks are detected on a denoised, smoothed copy of the average (or of
// a temporary mean when there is no average) and carried to every spectrum, each moved to its
// own nearby maximum. With clearFirst the automatic peaks are removed first. Takes no undo
// snapshot. Progress: "Calculating peaks...", then "Picking peaks". The spectra are handled in
// parallel; the result does not depend on the number of threads.
void pickPeaks(SpectrumSet& set, int window, bool clearFirst, double cutoff, double heightRatio);
inline void pickPeaks(SpectrumSet& set, const PickOptions& options, bool clearFirst) {
    pickPeaks(set, options.window, clearFirst, options.cutoff, options.heightRatio);
}

// Empties the peaks of the average and of every spectrum; with includeManual also their
// manualPeaks.
void removePeaks(SpectrumSet& set, bool includeManual);

// The manual pick: snapshot (manual peak placement), then a peak near indexOfX(x) on every
// spectrum and on the average when it has intensities. Nothing on an empty set.
void addPeakAtX(SpectrumSet& set, bool recordManual, double x);

// The manual removal: snapshot, then every peak with from <= x < to leaves every spectrum and
// the average (when it has intensities). A manual entry goes with it when its x lies in the
// range or its index is that of a removed peak. Nothing on an empty set.
void removePeaksInRange(SpectrumSet& set, double from, double to);

// Re-seating peaks after an operation that moves or reshapes maxima (smoothing, binning,
// denoising): remember the x of every peak of the first spectrum before the operation, then
// reseat afterwards. reseatPeaks empties the automatic peak lists (manual lists stay) and puts
// a peak near each remembered x on every spectrum and on the average when it has intensities,
// exactly like addPeakAtX without recording and without a snapshot.
[[nodiscard]] std::vector<double> peakPositions(const SpectrumSet& set);
void reseatPeaks(SpectrumSet& set, std::span<const double> xs);

}  // namespace veltrane
