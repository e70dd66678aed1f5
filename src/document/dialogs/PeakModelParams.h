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
                 "0 Gaussian, 1 Lorentzian, 2 Pseudo-Voigt, 3 Log-normal, 4 Auto (tries all "
                 "types, slow)",
                 {std::begin(kTypeNames), std::end(kTypeNames)});
    }
};

}  // namespace veltrane
