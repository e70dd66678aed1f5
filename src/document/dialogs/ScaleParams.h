#pragma once

#include "document/ParamDialog.h"

namespace veltrane {

// "Scale...": the exponent of the power transform ('2' squares, '0.5' takes the square root).
class ScaleParams final : public ParamDialog {
public:
    static constexpr const char* kId = "scaleDlg";
    static constexpr double kMinFactor = 1e-11;
    static constexpr double kMaxFactor = 100.0;

    double factor = 0.5;  // "Scaling factor:"

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Scale..."; }

protected:
    void describe(FieldList& f) override {
        f.number("factor", factor,
                 "Scaling factor:", "Exponent of the power transform ('2' = square, '0.5' = sqrt)")
            .range(kMinFactor, kMaxFactor)
            .hint("(Example: '2' = square, '0.5' = sqrt)");
    }
};

}  // namespace veltrane
