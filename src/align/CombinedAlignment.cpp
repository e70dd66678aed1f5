/*
 * Runs a coarse and then a fine alignment on the same set, swapping the set's peaks for temporary
 * ones in between.
 */
#include "align/CombinedAlignment.h"

#include "align/PeakMatching.h"
#include "align/SegmentAlignment.h"

namespace veltrane {

AlignStatus alignCombined(SpectrumSet& set, const CombinedOptions& options, bool repick,
                          const PeakPicking& documentPick) {
    const AlignStatus coarse = alignRafft(set, options.scale, options.maxShift, options.lookAhead,
                                          options.referenceNumber, options.from, options.to);
    if (coarse != AlignStatus::Done) return coarse;
    removePeaks(set, true);
    pickPeaks(set, kCombinedPick, true);
    const AlignStatus fine =
        alignByPeakMatching(set, options.maxShift, kCombinedPick.window, kCombinedPick.cutoff,
                            kCombinedPick.heightRatio, options.from, options.to);
    // Cleanup and the new pick run whatever the fine pass returned, so a refusal there keeps the
    // coarse shifts but not the temporary peaks.
    removePeaks(set, false);
    if (repick) pickPeaks(set, documentPick);
    return fine;
}

}  // namespace veltrane
