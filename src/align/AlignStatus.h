#pragma once

// Outcome of an alignment run and the checks its commands share.

#include <span>
#include <string>

namespace veltrane {

enum class AlignStatus {
    Done,
    NoSpectra,       // nothing to align; nothing changed
    NoAverage,       // the reference would be the average, which has no intensities
    BadReference,    // the reference number names no spectrum
    BadSegmentSize,  // a minimum segment size below 2 leaves no room for a cut
    BadScale,        // a negative scale has no root to take
};

// The text shown for a refused run; empty for Done and NoSpectra. `spectrumCount` completes the
// reference message.
[[nodiscard]] std::string alignStatusMessage(AlignStatus status, int spectrumCount);

// The message of every alignment command whose reference would be a missing average.
inline constexpr const char* kNoAverageMessage =
    "Please generate or import an average spectrum first.\n\n(To generate, look under spectrum "
    "menu)";
inline constexpr const char* kRangeExceedsMessage = "Range specified exceeds limits of dataset";
// The same with a second line naming the data's x range (the axis ends, as a table writes x), so
// the user sees which limits were exceeded: "The data's x range is 1000.015047 to 9999.734225."
[[nodiscard]] std::string rangeExceedsMessage(std::span<const double> xAxis);

// The three range tests of the alignment commands (from <= to already). Each returns true when
// the range lies within the axis as that command measures it: peak matching compares the plain
// values; PAFFT compares the values truncated to whole numbers; RAFFT and the combined method
// compare them rounded to single precision. An empty axis fails every test.
[[nodiscard]] bool rangeWithinAxis(std::span<const double> xAxis, double from, double to);
[[nodiscard]] bool rangeWithinAxisWhole(std::span<const double> xAxis, double from, double to);
[[nodiscard]] bool rangeWithinAxisSingle(std::span<const double> xAxis, double from, double to);

}  // namespace veltrane
