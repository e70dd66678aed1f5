#pragma once

// The literature's baselines for a whole set: SNIP, TopHat and running median. Each fills
// every spectrum's `baseline` (and the average's), where "Subtract baseline", the views and
// the models find it.

#include "data/SpectrumSet.h"
#include "signal/SnipBaseline.h"

namespace veltrane {

enum class BaselineMethod { kSnip, kTopHat, kMedian };

struct BaselineMethodOptions {
    BaselineMethod method = BaselineMethod::kSnip;
    SnipOptions snip{};    // SNIP
    int halfWindow = 100;  // TopHat and median, points on each side
};

// The baseline of one series of intensities by the chosen method.
void methodBaseline(std::span<const double> intensities, const BaselineMethodOptions& options,
                    std::vector<double>& baseline);

// Replaces the baseline of every spectrum, and of the average when it has intensities, by the
// chosen method's; intensities and peaks stay as they are. Progress "Calculating baselines",
// one step per spectrum and one for the average. The spectra are estimated in parallel; the
// result does not depend on the number of threads. Nothing on an empty set.
void calculateMethodBaselines(SpectrumSet& set, const BaselineMethodOptions& options);

}  // namespace veltrane
