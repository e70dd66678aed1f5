#pragma once

#include "analysis/Comparison.h"
#include "document/ParamDialog.h"

namespace veltrane {

// "Spectra comparison...": two spectrum numbers, the window of the windowed angle and the
// measures to compute ("Method"). The dialog checks nothing; the commands check the numbers.
class Dlgcompare final : public ParamDialog {
public:
    static constexpr const char* kId = "Dlgcompare";

    int first = 1;           // "Compare spectra#" (1008)
    int second = 2;          // "with" (1009)
    CompareOptions options;  // "Window size: " (1022) and the five boxes (1024, 1025, 1036,
                             // 1026, 1037), all on

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Spectra comparison..."; }
};

}  // namespace veltrane
