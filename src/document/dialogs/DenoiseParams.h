#pragma once

#include "document/ParamDialog.h"

namespace veltrane {

// "Wavelet denoising...": the threshold u, 0 to 1; the shrinkage uses the quantile 1 - u.
class DenoiseParams final : public ParamDialog {
public:
    static constexpr const char* kId = "denoiseDlg";

    double threshold = 0.5;  // "Threshold:" (range: 0-1, 1 is most sensitive)

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Wavelet denoising..."; }

protected:
    void describe(FieldList& f) override {
        f.number("threshold", threshold, "Threshold:", "Threshold, 0-1 (1 is most sensitive)")
            .range(0.0, 1.0)
            .hint("(range: 0-1, 1 is most sensitive)");
    }
};

}  // namespace veltrane
