#pragma once

#include "document/ParamDialog.h"

namespace veltrane {

// "Correlograph window": the moving window in points.
class CorrelographParams final : public ParamDialog {
public:
    static constexpr const char* kId = "dlgCorr";

    int window = 40;  // "Moving window size:"

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Correlograph window"; }

protected:
    void describe(FieldList& f) override {
        f.integer("window", window, "Moving window size:", "Moving window size in points");
    }
};

}  // namespace veltrane
