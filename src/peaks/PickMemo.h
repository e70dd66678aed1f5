#pragma once

// Picking the same data with the same parameters once. A pick denoises the average and every
// spectrum; a pipeline asks for the same pick several times over unchanged data (an alignment
// re-picks, then the user picks again, an export re-picks), and each of those repeats gave the
// same peaks at the full cost.

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "data/SpectrumSet.h"

namespace veltrane {

// A 128-bit fingerprint of what a pick reads: the axis; the intensities, baseline, peaks and
// manual entries of every spectrum and of the average; `parameters` (the method and its
// settings); and, when the pick keeps them, the average's last-pick settings. Any change of one value changes it (bar a hash collision, about 2^-64 per change).
// The spectra are hashed in parallel; the result does not depend on the number of threads.
[[nodiscard]] std::array<std::uint64_t, 2> pickFingerprint(const SpectrumSet& set,
                                                           std::span<const double> parameters,
                                                           bool withAverageLastPick);

// Runs `pick` unless the set's memo holds the outcome of a pick of inputs with the same
// fingerprint, which it then puts back instead: the peaks and manual entries of every spectrum
// and of the average and the average's last-pick settings, exactly as `pick` left them (a pick
// changes nothing else). `overwritesAverageLastPick`: the pick sets those settings whatever they
// were, so they are not among its inputs. Only picks over an average
// that exists are kept (one made for the pick alone changes the set's saved averages), and none
// in a streamed block (whose whole-set results are asked for in a fixed order).
void memoizedPick(SpectrumSet& set, std::span<const double> parameters,
                  bool overwritesAverageLastPick, const std::function<void()>& pick);

}  // namespace veltrane
