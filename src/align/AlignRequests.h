#pragma once

// The parameters of the four alignment commands with their dialog defaults, the checks the
// commands make before running, and the runs themselves, shared by the document commands and
// the command-line steps so both refuse and proceed alike.

#include <string>

#include "data/SpectrumSet.h"
#include "peaks/PeakPicking.h"

namespace veltrane {

struct PeakMatchRequest {
    double from = 0.0;
    double to = 0.0;
    int maxShift = 20;
};

struct PafftRequest {
    double from = 0.0;
    double to = 0.0;
    int minSegmentSize = 0;  // the dialog proposes points / 20; 0 means 100
    int maxShift = 20;
    float scale = 1.0f;
    int reference = 0;  // 0 the average, else the spectrum number (from 1)
};

struct RafftRequest {
    double from = 0.0;
    double to = 0.0;
    float scale = 1.0f;
    int maxShift = 20;
    int lookAhead = 1;
    int reference = 0;
};

using CombinedRequest = RafftRequest;

// What the run did with the peaks, for the caller's settings.
struct AlignOutcome {
    std::string message;       // empty when the run went ahead
    bool peaksPicked = false;  // the run re-picked peaks (the caller sets peaksPicked)
};

// Each function checks as its command does, in order: the average when it is the reference, a
// reversed range (swapped), the command's own range test ("Range specified exceeds limits of
// dataset"), the method's refusals (reference, segment size, scale). On a failed check it
// returns the message and changes nothing. Otherwise it runs the method and re-picks peaks
// with `pick`, the picking that made the current peaks (peak matching always; PAFFT and RAFFT
// when the first spectrum had peaks; the combined method when `peaksPicked` was set).
AlignOutcome runPeakMatching(SpectrumSet& set, PeakMatchRequest request, const PeakPicking& pick);
AlignOutcome runPafft(SpectrumSet& set, PafftRequest request, const PeakPicking& pick);
AlignOutcome runRafft(SpectrumSet& set, RafftRequest request, const PeakPicking& pick);
AlignOutcome runCombined(SpectrumSet& set, CombinedRequest request, const PeakPicking& pick,
                         bool peaksPicked);

// The PAFFT dialog's proposed minimum segment size: a twentieth of the axis.
[[nodiscard]] inline int defaultMinSegmentSize(const SpectrumSet& set) {
    return static_cast<int>(set.xAxis.size() / 20);
}

}  // namespace veltrane
