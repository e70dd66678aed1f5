#pragma once

// The last parameters of the literature's baseline and peak methods, remembered per document
// like the other settings (and, like them, not written to the project file).

namespace veltrane {

struct MethodSettings {
    int snipIterations = 100;
    bool snipIncreasing = false;
    int topHatHalfWindow = 100;
    int medianHalfWindow = 100;
    int peakHalfWindow = 20;
    double peakSnr = 3.0;
    int noiseMethod = 0;          // 0 MAD of the whole spectrum, 1 running MAD
    int noiseHalfWindow = 100;
};

}  // namespace veltrane
