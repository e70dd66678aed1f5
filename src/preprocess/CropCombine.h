#pragma once

// Editing the set: keeping a range of the x axis, and adding the mean or the difference of
// existing spectra as a new spectrum.

#include <cstddef>
#include <vector>

#include "data/SpectrumList.h"
#include "data/SpectrumSet.h"

namespace veltrane {

// Keeps the points first .. end - 1 of one spectrum's intensities (and baseline, when it has
// one). Peaks outside the kept range are dropped from both ends of the list; the remaining
// peaks' index, leftExtent and rightExtent are re-based to the kept range, and extents that
// reached beyond it are limited to its first and last point. Hand-picked entries outside the
// kept range are dropped wherever they stand and the rest re-based, so the list stays sorted
// and inside the data. Peak x values are unchanged. Indices are clamped to the data, and an
// empty or reversed range keeps nothing.
void cropSpectrum(Spectrum& spectrum, std::size_t first, std::size_t end);

// Records snapshot kind 3 and, unless the set holds no spectra, keeps the points first .. end
// - 1 of the x axis, the average (when it has intensities) and every spectrum, under the
// progress bar "Cropping peaks". Indices are clamped to the axis.
void cropToRange(SpectrumSet& set, std::size_t first, std::size_t end);

// The command's view of a typed x range: swaps reversed limits; false (and nothing changes)
// when the range reaches beyond the axis, else crops to indexOfX(lower) .. indexOfX(upper) - 1.
bool cropToXRange(SpectrumSet& set, double lower, double upper);

// Adds, at the front of the set, a spectrum "Combine" holding the point-wise mean of the
// spectra with the given 1-based numbers (a repeated number counts again). False and nothing
// changed when the list is empty or a number lies outside 1..number of spectra. No snapshot.
bool combineSpectra(SpectrumSet& set, const std::vector<int>& numbers);

// Adds, at the front of the set, a spectrum "Subtract" holding spectrum a - spectrum b
// (1-based numbers), or the average - spectrum b when a is -1. False and nothing changed when a
// number is out of range (or a is -1 without an average of the axis's length). No snapshot.
bool subtractSpectra(SpectrumSet& set, int a, int b);

// Inserts a spectrum at the front of the set, on the set's axis, renumbering every position.
void insertAtFront(SpectrumSet& set, Spectrum spectrum);

}  // namespace veltrane
