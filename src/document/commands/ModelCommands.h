#pragma once

// Texts of Model peaks... that the command-line tool shows too, when it cannot ask.

namespace veltrane {

inline constexpr const char* kModelNeedsAverageMessage =
    "Please generate or import an average spectrum first.\n\n(To generate, look under spectrum "
    "menu)";
inline constexpr const char* kModelAskBaselineQuestion =
    "No baseline selected, Do you want Veltrane to pick baseline automatically?\n\nIt is highly "
    "recommended that a baseline is picked before modelling peaks.";
inline constexpr const char* kModelAskPeaksQuestion =
    "No peaks picked. Do you want Veltrane to pick peaks automatically?";
inline constexpr const char* kPercentRangeMessage =
    "Percentage cannot be less than 0 or greater than 100";
// Baselines computed at the user's request before modelling use this window.
inline constexpr int kModelBaselineWindow = 10;

}  // namespace veltrane
