#pragma once

#include "document/ParamDialog.h"
#include "document/dialogs/AlignRangeFields.h"

namespace veltrane {

// "RAFFT correlation...": range from "to", "Scale:", "Max shift: ", "Look-ahead:",
// "Reference:" with the hints "(e.g. sqrt = 2, cube root = 3)" and "(0 to use average)", and
// "Full Range".
class RafftParams final : public ParamDialog, public AlignRangeFields {
public:
    static constexpr const char* kId = "fftADlg";

    float scale = 1.0f;
    int maxShift = 20;
    int lookAhead = 1;
    int reference = 0;

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "RAFFT correlation..."; }

protected:
    void describe(FieldList& f) override {
        describeRange(f);
        f.number("scale", scale, "Scale:", "Scale: correlate n-th roots (sqrt = 2, cube root = 3)")
            .hint("(e.g. sqrt = 2, cube root = 3)");
        f.integer("shift", maxShift, "Max shift: ", "Max shift in points");
        f.integer("lookahead", lookAhead, "Look-ahead:", "Look-ahead");
        f.integer("reference", reference,
                  "Reference:", "Reference spectrum number (0 to use average)")
            .hint("(0 to use average)");
    }
};

}  // namespace veltrane
