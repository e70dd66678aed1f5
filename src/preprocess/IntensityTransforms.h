#pragma once

// Transforms of the intensity values: TIC normalisation, relative intensities, rescaling to
// positive values, removing negative values, power scaling and the log transform. Where a transform changes the
// intensities it changes the baseline and the peak heights in the same way, so that estimated
// baselines and picked peaks stay consistent with the data.
//
// Every set operation does nothing (and records no snapshot) when the set holds no spectra;
// otherwise it records its own undo snapshot first.

#include <cstddef>
#include <vector>

#include "data/SpectrumSet.h"

namespace veltrane {

// Scales each spectrum so that its sum over the points [first, last) becomes the mean of those
// sums over the set: f = M / A with A = sum / (number of points) and M the mean of the A's.
// Stores the sum in `tic` and f in `normFactor`; multiplies intensities, baseline and peak
// heights by f; clears `modelled` and `amplitude` of every peak. The average is not touched.
// A spectrum whose sum over the range is 0 (or not finite) has no usable factor: it is left
// exactly as it is (only its `tic` is stored) and does not count towards M. Returns the
// positions of the spectra left that way. Snapshot kind 0; progress "Normalizing Spectra".
// In a block of a streamed run (set.wholeSet) the means are also handed out and the target is
// the whole set's.
std::vector<int> normalizeTic(SpectrumSet& set, std::size_t first, std::size_t last);
// M of normalizeTic from every spectrum's mean A in spectrum order (0 = no usable factor).
[[nodiscard]] double ticTargetOf(const std::vector<double>& perPointMeans);

// What toRelativeIntensities could not scale.
struct RelativeResult {
    std::vector<int> unchanged;     // positions of constant spectra, left as they were
    bool averageUnchanged = false;  // the average exists and is constant
};

// Maps each spectrum (and the average when it exists) onto 0..1: v -> (v - a) / b with a the
// smallest intensity and b the largest after the shift; baseline values and peak heights get
// the same map; peaks lose `modelled` and `amplitude`. A constant spectrum (b = 0) has no such
// map and is left as it is. Snapshot kind 1.
RelativeResult toRelativeIntensities(SpectrumSet& set);

// Adds |m| to every intensity, baseline value and peak height when the smallest intensity m is
// negative; leaves the spectrum alone otherwise (models untouched).
void shiftToPositive(Spectrum& s);
// shiftToPositive on the average (when it exists), then on each spectrum. Snapshot kind 11.
void rescaleToPositive(SpectrumSet& set);

// Replaces every intensity below 0 by 1e-11; baseline and peaks unchanged.
void clampNegative(Spectrum& s);
// clampNegative on the average (when it exists), then on each spectrum. Snapshot kind 12.
void removeNegative(SpectrumSet& set);
inline constexpr double kClampedNegative = 1e-11;

// Raises every positive intensity, baseline value and peak height to the power p; values <= 0
// stay. Every peak loses `modelled` and `amplitude`. p = 0 does nothing.
void powerTransform(Spectrum& s, double exponent);
// powerTransform on each spectrum, then on the average (when it exists). Snapshot kind 8.
// Exponent 0 does nothing, not even the snapshot.
void scaleByPower(SpectrumSet& set, double exponent);

// The smallest value logTransform would take the logarithm of: every intensity, baseline value
// and peak height plus `offset`, over the spectra and the average; +infinity on an empty set.
[[nodiscard]] double smallestLogArgument(const SpectrumSet& set, double offset);
// v -> log(v + offset) / log(base) on every intensity, baseline value and peak height of each
// spectrum, then of the average; every peak loses `modelled` and `amplitude`. Every v + offset
// must be above 0 (smallestLogArgument). Does nothing on an empty set. Snapshot kind 8, that of
// the scale transform it sits beside.
void logTransform(SpectrumSet& set, double base, double offset);

}  // namespace veltrane
