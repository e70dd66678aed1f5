#pragma once

// The combined alignment: a coarse RAFFT pass, then a fine peak-matching pass on peaks picked
// with a low bar for the purpose.

#include "align/AlignStatus.h"
#include "data/SpectrumSet.h"
#include "peaks/PeakPicking.h"

namespace veltrane {

struct CombinedOptions {
    double from = 0.0;
    double to = 0.0;
    float scale = 1.0f;
    int maxShift = 20;
    int lookAhead = 1;
    int referenceNumber = -1;  // -1 the average, else the 0-based spectrum for the coarse pass
};

// The peaks the fine pass matches: a lower bar than the document's, so small peaks take part.
inline constexpr PickOptions kCombinedPick{21, 0.01, 1.0};

// RAFFT (its own snapshot), removal of all peaks including the manual lists, a pick with
// kCombinedPick, peak matching against the average (its snapshot replaces the first, so undo
// returns to the state between the passes), removal of those peaks (manual lists stay empty)
// and, when `repick` is set, a fresh pick with `documentPick`. A refused coarse pass changes
// nothing and its status is returned.
AlignStatus alignCombined(SpectrumSet& set, const CombinedOptions& options, bool repick,
                          const PeakPicking& documentPick);

}  // namespace veltrane
