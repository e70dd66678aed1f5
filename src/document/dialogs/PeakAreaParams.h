#pragma once

#include "document/ParamDialog.h"

namespace veltrane {

// "Peak area...": the share of each peak's model area to export. The range 0 to 100 is checked
// by the command after the dialog, with its own message.
class PeakAreaParams final : public ParamDialog {
public:
    static constexpr const char* kId = "areaDlg";

    float percent = 68.0f;  // "% of model area:"

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Peak area..."; }

protected:
    void describe(FieldList& f) override {
        f.number("percent", percent,
                 "% of model area:", "Share of each peak's model area to export, 0-100");
    }
};

}  // namespace veltrane
