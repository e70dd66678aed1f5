#pragma once

#include <string>
#include <utility>
#include <vector>

#include "document/ParamDialog.h"

namespace veltrane {

// The results list of a comparison: one row per measure, "Method" and "Value" (seven
// decimals). Only "Close" ends it.
class ComparisonResults final : public ParamDialog {
public:
    static constexpr const char* kId = "resCompDlg";

    std::vector<std::pair<std::string, std::string>> rows;

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Spectra comparison results..."; }
};

}  // namespace veltrane
