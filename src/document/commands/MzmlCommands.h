#pragma once

namespace veltrane {

// The question of File > Export > mzML...; the step's --intensity-bits answers it.
inline constexpr const char* kMzmlAsk64BitQuestion =
    "Write the intensities as 64-bit numbers?\n(No writes 32-bit numbers: a smaller file, "
    "about 7 significant digits.)";

}  // namespace veltrane
