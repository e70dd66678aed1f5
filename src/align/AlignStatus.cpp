/*
 * Turns refusals into the text a user reads and decides whether a range lies within the axis. The
 * tests look only at the axis ends, so they rely on ascending x.
 */
#include "align/AlignStatus.h"

#include <cmath>
#include <cstdio>

namespace veltrane {

std::string rangeExceedsMessage(std::span<const double> xAxis) {
    std::string text = kRangeExceedsMessage;
    // front() and back() need an element, so an empty axis leaves here.
    if (xAxis.empty()) return text + "\nThe data have no x values.";
    char range[96];
    std::snprintf(range, sizeof range, "\nThe data's x range is %.10g to %.10g.", xAxis.front(),
                  xAxis.back());
    return text + range;
}

std::string alignStatusMessage(AlignStatus status, int spectrumCount) {
    switch (status) {
        case AlignStatus::Done:
        case AlignStatus::NoSpectra:
            return {};
        case AlignStatus::NoAverage:
            return kNoAverageMessage;
        case AlignStatus::BadReference:
            return "Reference must be 0 (the average) or a spectrum number from 1 to " +
                   std::to_string(spectrumCount);
        case AlignStatus::BadSegmentSize:
            return "Min segment size must be at least 2 points (0 uses 100)";
        case AlignStatus::BadScale:
            return "Scale must not be negative";
    }
    return {};
}

bool rangeWithinAxis(std::span<const double> xAxis, double from, double to) {
    if (xAxis.empty()) return false;
    return !(from < xAxis.front() || to > xAxis.back());
}

// Fractions drop out on both sides: on an axis from 1000.015 to 9999.734, a range of 1000 to
// 9999.9 passes, while an end of 10000 fails.
bool rangeWithinAxisWhole(std::span<const double> xAxis, double from, double to) {
    if (xAxis.empty()) return false;
    return !(std::trunc(from) < std::trunc(xAxis.front()) ||
             std::trunc(to) > std::trunc(xAxis.back()));
}

// An end may overshoot by less than the float spacing: 9999.7345 passes against an axis end of
// 9999.734225 because both round to the same float.
bool rangeWithinAxisSingle(std::span<const double> xAxis, double from, double to) {
    if (xAxis.empty()) return false;
    const auto f = [](double v) { return static_cast<float>(v); };
    return !(f(xAxis.front()) > f(from) || f(to) > f(xAxis.back()));
}

}  // namespace veltrane
