#pragma once

#include "document/ParamDialog.h"
#include "document/dialogs/AlignRangeFields.h"

namespace veltrane {

// "Combined alignment...": range from "to", "Scale:" "(e.g. sqrt = 2, cube root = 3)",
// "Max shift:", "Look-ahead:", "Reference:" "(0 to use average)" and "Full Range". No range
// validation.
class CombinedAlignParams final : public ParamDialog, public AlignRangeFields {
public:
    static constexpr const char* kId = "alignCombineDlg";

    float scale = 1.0f;
    int maxShift = 20;
    int lookAhead = 1;
    int reference = 0;

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Combined alignment..."; }

protected:
    void describe(FieldList& f) override {
        describeRange(f);
        f.number("scale", scale, "Scale:", "Scale: correlate n-th roots (sqrt = 2, cube root = 3)")
            .hint("(e.g. sqrt = 2, cube root = 3)");
        f.integer("shift", maxShift, "Max shift:", "Max shift in points");
        f.integer("lookahead", lookAhead, "Look-ahead:", "Look-ahead");
        f.integer("reference", reference,
                  "Reference:", "Reference spectrum number (0 to use average)")
            .hint("(0 to use average)");
    }
};

}  // namespace veltrane
