#pragma once

#include "document/ParamDialog.h"

namespace veltrane {

// "Please enter bin size": the x width of a bin. Opens at 20 every time; the Bin command checks
// the value against the axis.
class BinParams final : public ParamDialog {
public:
    static constexpr const char* kId = "binDlg";

    double width = 20.0;  // "Bin size:" (Value of m/z, retention time, etc)

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Please enter bin size"; }

protected:
    void describe(FieldList& f) override {
        f.number("width", width, "Bin size:", "Bin size in x units (m/z, retention time, ...)")
            .hint("(Value of m/z, retention time, etc)");
    }
};

}  // namespace veltrane
