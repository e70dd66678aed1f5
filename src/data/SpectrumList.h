#pragma once

// Lists of 1-based spectrum numbers as the user types them: "1,3,5-12".

#include <optional>
#include <string_view>
#include <vector>

namespace veltrane {

// One item of a typed list: the numbers first..last (a single number has first == last).
// An item whose last is below its first stands for no numbers at all.
struct SpectrumRange {
    long long first = 0;
    long long last = 0;
    [[nodiscard]] bool empty() const { return last < first; }
};

// Splits the text at "," (empty items skipped) into items. An item without "-" is one number;
// an item with "-" is split at "-" (empty parts skipped) into a first part a and a second part
// b (a missing part counts as 0), standing for a, a + 1, ..., b. Each number is read like
// atoi: leading blanks skipped, an optional sign, digits up to the first other character, no
// digits give 0. Values too large for an int are kept as they are so that they fail the range
// check instead of wrapping round into it.
[[nodiscard]] std::vector<SpectrumRange> parseSpectrumRanges(std::string_view text);

// The numbers of the text in the order written, duplicates kept ("1,1-2" gives 1, 1, 2), when
// every number lies in 1..count; std::nullopt when any does not. Ranges are checked before
// they are expanded, so "1-2000000000" is refused without building a huge list.
[[nodiscard]] std::optional<std::vector<int>> parseSpectrumList(std::string_view text, int count);

// The 0-based positions to pass one after another to SpectrumSet::removeSpectrum so that the
// spectra carrying `numbers` (1-based, as valid for the set before the first removal) go in the
// order written: after each removal of n, every later number greater than n moves down by one.
// A number repeated in the list therefore removes the spectrum that moved into its place.
[[nodiscard]] std::vector<int> removalOrder(std::vector<int> numbers);

// Shown wherever a typed spectrum number lies outside the set.
inline constexpr std::string_view kSpectrumMissingMessage = "Specified spectrum does not exist";

}  // namespace veltrane
