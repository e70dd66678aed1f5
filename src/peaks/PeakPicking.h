#pragma once

// Which detection made a set's peaks, with its parameters, so whatever picks the peaks again
// after changing the data (an alignment, an undo, a removal of spectra, an export) picks them
// the way the user did, not with another method's defaults.

#include "data/SpectrumSet.h"
#include "peaks/PeakDetection.h"
#include "peaks/SnrPeakDetection.h"

namespace veltrane {

struct PeakPicking {
    enum class Method { kStandard, kSnr };
    Method method = Method::kStandard;
    PickOptions standard;  // for kStandard
    SnrPeakOptions snr;    // for kSnr

    PeakPicking() = default;
    // A standard pick: existing callers pass their PickOptions as they are.
    PeakPicking(const PickOptions& options)  // NOLINT(google-explicit-constructor)
        : standard(options) {}
    explicit PeakPicking(const SnrPeakOptions& options) : method(Method::kSnr), snr(options) {}
};

// Picks the set's peaks afresh (the automatic ones are removed first) with the given picking.
void pickPeaks(SpectrumSet& set, const PeakPicking& picking);

}  // namespace veltrane
