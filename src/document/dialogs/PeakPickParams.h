#pragma once

#include <limits>

#include "document/ParamDialog.h"

namespace veltrane {

// "Peak picking...": baseline cutoff, window (points) and height ratio; opened with the
// document's settings.
class PeakPickParams final : public ParamDialog {
public:
    static constexpr const char* kId = "peakDlg";

    double cutoff = 0.5;       // "Baseline cutoff:", 0 to 100
    int window = 21;           // "Window: ", an unsigned integer
    double heightRatio = 1.5;  // "Height ratio:", 1 to 100

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Peak picking..."; }

protected:
    void describe(FieldList& f) override {
        f.number("cutoff", cutoff, "Baseline cutoff:", "Baseline cutoff, 0-100").range(0.0, 100.0);
        // The field takes unsigned integers only; the command checks it against the axis.
        f.integer("window", window, "Window: ", "Window in points")
            .range(0, std::numeric_limits<int>::max());
        f.number("ratio", heightRatio, "Height ratio:", "Height ratio, 1-100").range(1.0, 100.0);
    }
};

}  // namespace veltrane
