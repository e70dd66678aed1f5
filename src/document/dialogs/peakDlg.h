#pragma once

#include <limits>

#include "document/ParamDialog.h"

namespace veltrane {

// "Peak picking...": baseline cutoff, window (points) and height ratio; opened with the
// document's settings.
class peakDlg final : public ParamDialog {
public:
    static constexpr const char* kId = "peakDlg";

    double cutoff = 0.5;       // "Baseline cutoff:", 0 to 100
    int window = 21;           // "Window: ", an unsigned integer
    double heightRatio = 1.5;  // "Height ratio:", 1 to 100

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Peak picking..."; }
    [[nodiscard]] std::string validate() const override {
        if (auto m = checkRange(cutoff, 0.0, 100.0); !m.empty()) return m;
        // The field takes unsigned integers only; the command checks it against the axis.
        if (auto m = checkRange(window, 0, std::numeric_limits<int>::max()); !m.empty()) return m;
        return checkRange(heightRatio, 1.0, 100.0);
    }
};

}  // namespace veltrane
