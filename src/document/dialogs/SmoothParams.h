#pragma once

#include "document/ParamDialog.h"

namespace veltrane {

// "Smoothing...": the Savitzky-Golay filter width. Opens at 8 every time (not remembered).
class SmoothParams final : public ParamDialog {
public:
    static constexpr const char* kId = "smoothDlg";
    static constexpr int kMinWidth = 2;
    static constexpr int kMaxWidth = 100;

    int width = 8;  // "Filter width: " in the group "Savitzky-Golay"

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Smoothing..."; }

protected:
    void describe(FieldList& f) override {
        f.integer("width", width, "Filter width: ",
                  "Savitzky-Golay filter width: 2-5 the 7-point, 6-10 the 17-point, 11-100 the "
                  "25-point filter")
            .range(kMinWidth, kMaxWidth);
    }
};

}  // namespace veltrane
