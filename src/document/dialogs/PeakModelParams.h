#pragma once

#include <iterator>

#include "document/ParamDialog.h"

namespace veltrane {

// "Peak Model": the shape to fit. The position of the selected radio button is the type code
// (0 Gaussian .. 4 Auto, see ModelType).
class PeakModelParams final : public ParamDialog {
public:
    static constexpr const char* kId = "modelDlg";
    static constexpr int kTypeCount = 5;
    static constexpr const char* kTypeNames[kTypeCount] = {
        "Gaussian", "Lorentzian", "Pseudo-Voigt", "Log-normal", "Auto (Tries all types. [Slow])"};

    int modelType = 1;  // "Model type: "

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Peak Model"; }

protected:
    void describe(FieldList& f) override {
        f.choice("type", modelType, "Model type: ",
                 "Peak shape; auto tries all types (slow). 0-4 in this order are read too",
                 {std::begin(kTypeNames), std::end(kTypeNames)})
            .keys({"gaussian", "lorentzian", "pseudo-voigt", "log-normal", "auto"});
    }
};

}  // namespace veltrane
