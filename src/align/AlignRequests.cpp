/*
 * Gates and runs the four alignment methods on a spectrum set. Each run works on its own copy of
 * the request, tests its preconditions and range before a method touches the set, then turns the
 * method's status into an AlignOutcome. An empty message covers both a finished run and one with
 * nothing to align, so peaksPicked alone tells the caller whether peaks were picked again.
 */
#include "align/AlignRequests.h"

#include <utility>

#include "align/AlignStatus.h"
#include "align/CombinedAlignment.h"
#include "align/PeakMatching.h"
#include "align/SegmentAlignment.h"

namespace veltrane {

namespace {

AlignOutcome refused(AlignStatus status, const SpectrumSet& set) {
    return {alignStatusMessage(status, static_cast<int>(set.spectra.size())), false};
}

bool firstSpectrumHasPeaks(const SpectrumSet& set) {
    return !set.spectra.empty() && !set.spectra.front().peaks.empty();
}

}  // namespace

AlignOutcome runPeakMatching(SpectrumSet& set, PeakMatchRequest r, const PeakPicking& pick) {
    if (set.xAxis.empty()) return {};
    if (!set.hasAverage()) return {kNoAverageMessage, false};
    if (r.from > r.to) std::swap(r.from, r.to);
    if (!rangeWithinAxis(set.xAxis, r.from, r.to)) return {rangeExceedsMessage(set.xAxis), false};
    const AlignStatus status = alignByPeakMatching(set, r.maxShift, pick, r.from, r.to);
    if (status != AlignStatus::Done) return refused(status, set);
    pickPeaks(set, pick);
    return {{}, true};
}

AlignOutcome runPafft(SpectrumSet& set, PafftRequest r, const PeakPicking& pick) {
    if (set.spectra.empty()) return {};
    if (r.reference == 0 && !set.hasAverage()) return {kNoAverageMessage, false};
    if (r.from > r.to) std::swap(r.from, r.to);
    // Replaced before the call, so the method's refusal of sizes below 2 is left for 1 and
    // negative values.
    if (r.minSegmentSize == 0) r.minSegmentSize = 100;
    if (!rangeWithinAxisWhole(set.xAxis, r.from, r.to)) return {rangeExceedsMessage(set.xAxis), false};
    // Requests count spectra from 1 and the methods from 0, so 3 becomes 2 and the average's 0
    // becomes -1.
    const AlignStatus status =
        alignPafft(set, r.minSegmentSize, r.scale, r.maxShift, r.reference - 1, r.from, r.to);
    if (status != AlignStatus::Done) return refused(status, set);
    // The alignment stands at this point; only the new pick is skipped, and the empty outcome
    // leaves peaksPicked false.
    if (!firstSpectrumHasPeaks(set)) return {};
    pickPeaks(set, pick);
    return {{}, true};
}

AlignOutcome runRafft(SpectrumSet& set, RafftRequest r, const PeakPicking& pick) {
    if (set.spectra.empty()) return {};
    if (r.reference == 0 && !set.hasAverage()) return {kNoAverageMessage, false};
    if (r.from > r.to) std::swap(r.from, r.to);
    if (!rangeWithinAxisSingle(set.xAxis, r.from, r.to)) return {rangeExceedsMessage(set.xAxis), false};
    const AlignStatus status =
        alignRafft(set, r.scale, r.maxShift, r.lookAhead, r.reference - 1, r.from, r.to);
    if (status != AlignStatus::Done) return refused(status, set);
    if (!firstSpectrumHasPeaks(set)) return {};
    pickPeaks(set, pick);
    return {{}, true};
}

AlignOutcome runCombined(SpectrumSet& set, CombinedRequest r, const PeakPicking& pick,
                         bool peaksPicked) {
    if (set.spectra.empty()) return {};
    if (r.reference == 0 && !set.hasAverage()) return {kNoAverageMessage, false};
    if (r.from > r.to) std::swap(r.from, r.to);
    if (!rangeWithinAxisSingle(set.xAxis, r.from, r.to)) return {rangeExceedsMessage(set.xAxis), false};
    CombinedOptions options;
    options.from = r.from;
    options.to = r.to;
    options.scale = r.scale;
    options.maxShift = r.maxShift;
    options.lookAhead = r.lookAhead;
    options.referenceNumber = r.reference - 1;
    const AlignStatus status = alignCombined(set, options, peaksPicked, pick);
    // With a spectrum as the coarse reference, a set without an average gets past the check above,
    // and the fine pass can then report NoAverage. The coarse shifts are in place by then, so the
    // run counts as done.
    if (status != AlignStatus::Done && status != AlignStatus::NoAverage)
        return refused(status, set);
    return {{}, peaksPicked};
}

}  // namespace veltrane
