/*
 * Hands the set and the chosen method's own options to its detection; the true clears automatic
 * peaks, which pickPeaksBySnr does itself.
 */
#include "peaks/PeakPicking.h"

namespace veltrane {

void pickPeaks(SpectrumSet& set, const PeakPicking& picking) {
    if (picking.method == PeakPicking::Method::kSnr)
        pickPeaksBySnr(set, picking.snr);
    else
        pickPeaks(set, picking.standard, true);
}

}  // namespace veltrane
