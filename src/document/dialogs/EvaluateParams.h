#pragma once

#include "document/ParamDialog.h"

namespace veltrane {

// "Evaluate Dataset": a range and a number of segments. The evaluation always uses the whole
// axis in two halves; only Segments is remembered for the next time.
class EvaluateParams final : public ParamDialog {
public:
    static constexpr const char* kId = "evalDlg";

    double lower = 0.0;  // "Lower (m/z):"
    double upper = 0.0;  // "Upper (m/z):"
    int segments = 1;    // "Segments:", 0 to 100

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Evaluate Dataset"; }

protected:
    void describe(FieldList& f) override {
        f.number("lower", lower,
                 "Lower (m/z):", "Lower x limit (the evaluation uses the whole axis)")
            .filledByCommand();
        f.number("upper", upper,
                 "Upper (m/z):", "Upper x limit (the evaluation uses the whole axis)")
            .filledByCommand();
        f.integer("segments", segments, "Segments:", "Number of segments, 0-100").range(0, 100);
    }
};

}  // namespace veltrane
