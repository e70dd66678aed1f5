#pragma once

// The titles of a set's x and y axes. Files that name their axes give them (a table's header
// names its x column, mzML names the unit of its intensities); every other set keeps "m/z" and
// "Intensity". Every graph, print and figure of the set shows them.

#include <string>

namespace veltrane {

inline constexpr const char* kDefaultXTitle = "m/z";
inline constexpr const char* kDefaultYTitle = "Intensity";

struct AxisTitles {
    std::string x = kDefaultXTitle;
    std::string y = kDefaultYTitle;

    [[nodiscard]] bool isDefault() const { return x == kDefaultXTitle && y == kDefaultYTitle; }
    bool operator==(const AxisTitles&) const = default;
};

}  // namespace veltrane
