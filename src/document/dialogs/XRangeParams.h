#pragma once

#include "document/ParamDialog.h"

namespace veltrane {

// "Range...": an x range typed as two numbers. The dialog checks nothing; each command that
// opens it fills the initial range and checks the answer itself.
class XRangeParams final : public ParamDialog {
public:
    static constexpr const char* kId = "dlgCrop";

    double lower = 0.0;  // "Lower (m/z):"
    double upper = 0.0;  // "Upper (m/z):"

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Range..."; }

protected:
    void describe(FieldList& f) override {
        f.number("lower", lower, "Lower (m/z):", "Lower x limit (default: the first x)")
            .filledByCommand();
        f.number("upper", upper, "Upper (m/z):", "Upper x limit (default: the last x)")
            .filledByCommand();
    }
};

}  // namespace veltrane
