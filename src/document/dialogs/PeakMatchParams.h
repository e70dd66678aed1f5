#pragma once

#include "document/ParamDialog.h"
#include "document/dialogs/AlignRangeFields.h"

namespace veltrane {

// "Alignment by peak matching...": range from "to", "Max shift:" (points) and "Full Range".
// The dialog checks no range; the command does.
class PeakMatchParams final : public ParamDialog, public AlignRangeFields {
public:
    static constexpr const char* kId = "peakMarDlg";

    int maxShift = 20;

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Alignment by peak matching..."; }

protected:
    void describe(FieldList& f) override {
        describeRange(f);
        f.integer("shift", maxShift, "Max shift:", "Max shift in points");
    }
};

}  // namespace veltrane
