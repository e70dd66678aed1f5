#pragma once

#include "document/ParamDialog.h"
#include "document/dialogs/AlignRangeFields.h"

namespace veltrane {

// "Alignment by PAFFT correlation": range from "to", "Min segment size (points):",
// "Max shift:", "Scale:" "(e.g. sqrt = 2, cube root = 3)", "Reference:" "(0 to use average)"
// and "Full Range". No range validation.
class PafftParams final : public ParamDialog, public AlignRangeFields {
public:
    static constexpr const char* kId = "alignfitDlg";

    int minSegmentSize = 0;  // the command proposes points / 20
    int maxShift = 20;
    float scale = 1.0f;
    int reference = 0;

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Alignment by PAFFT correlation"; }

protected:
    void describe(FieldList& f) override {
        describeRange(f);
        f.integer("segment", minSegmentSize, "Min segment size (points):",
                  "Min segment size in points (default: points / 20; 0 means 100)");
        f.integer("shift", maxShift, "Max shift:", "Max shift in points");
        f.number("scale", scale, "Scale:", "Scale: correlate n-th roots (sqrt = 2, cube root = 3)")
            .hint("(e.g. sqrt = 2, cube root = 3)");
        f.integer("reference", reference,
                  "Reference:", "Reference spectrum number (0 to use average)")
            .hint("(0 to use average)");
    }
};

}  // namespace veltrane
