#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "data/Peak.h"

namespace veltrane {

// The outcome of a set's last automatic pick and a fingerprint of everything it was made from
// (the data, the baselines, the peaks and manual entries it started from, the axis, the method
// and its parameters). A pick whose inputs have the same fingerprint gives the same peaks, so
// it takes them from here instead of denoising every spectrum again; any change of an input
// changes the fingerprint. Filled and read by the picking (peaks/PickMemo.h).
struct PickMemo {
    struct Lists {
        std::vector<Peak> peaks;
        std::vector<int> manualPeaks;
        double lastPickCutoff = 0.0;
        int lastPickWindow = 0;
        double lastPickHeightRatio = 0.0;
    };
    bool valid = false;
    std::array<std::uint64_t, 2> key{};
    std::vector<Lists> spectra;
    Lists average;
};

}  // namespace veltrane
