#pragma once

#include "analysis/Comparison.h"
#include "document/ParamDialog.h"

namespace veltrane {

// "Spectra comparison...": two spectrum numbers, the window of the windowed angle and the
// measures to compute ("Method"). The dialog checks nothing; the commands check the numbers.
class CompareParams final : public ParamDialog {
public:
    static constexpr const char* kId = "Dlgcompare";

    int first = 1;           // "Compare spectra#"
    int second = 2;          // "with"
    CompareOptions options;  // "Window size: " and the five measure boxes, all on

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Spectra comparison..."; }

protected:
    void describe(FieldList& f) override {
        f.integer("first", first, "Compare spectra#", "First spectrum number");
        f.integer("second", second, "with", "Second spectrum number");
        f.integer("window", options.window,
                  "Window size: ", "Window size of the windowed contrast angle");
        f.flag("euclidean", options.euclidean, "Euclidean distance", "Euclidean distance");
        f.flag("similarity", options.similarity, "Similarity index", "Similarity index");
        f.flag("correlation", options.correlation, "Correlation coefficient",
               "Correlation coefficient");
        f.flag("contrast-angle", options.contrastAngle, "Spectral contrast angle (SCA)",
               "Spectral contrast angle");
        f.flag("windowed-angle", options.windowedAngle, "SCA with window",
               "Spectral contrast angle in moving windows");
    }
};

}  // namespace veltrane
