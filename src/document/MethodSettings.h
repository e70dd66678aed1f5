#pragma once

// The last parameters of the literature's baseline and peak methods, remembered per document
// like the other settings (and, like them, not written to the project file).

#include <optional>

#include "preprocess/BaselineMethods.h"

namespace veltrane {

struct MethodSettings {
    // The method of the baselines now shown, when it is one of these; empty for the
    // program's own window baseline. Commands that estimate the shown baselines again (a new
    // average, binning, an import into a set with baselines shown) use it, so the curves do
    // not silently change method halfway through a session.
    std::optional<BaselineMethodOptions> shownBaseline;
    int snipIterations = 100;
    bool snipIncreasing = false;
    int topHatHalfWindow = 100;
    int medianHalfWindow = 100;
    int peakHalfWindow = 20;
    double peakSnr = 3.0;
    int noiseMethod = 0;  // 0 MAD of the whole spectrum, 1 running MAD
    int noiseHalfWindow = 100;
    // View > Noise shows the noise curves of noiseMethod and noiseHalfWindow (the S/N peak
    // detection's noise, so what is shown is what that detection compares against).
    bool showNoise = false;
};

}  // namespace veltrane
