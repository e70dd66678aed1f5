#pragma once

#include "document/ParamDialog.h"

namespace veltrane {

// "Subtract baseline": the baseline window size in per cent of the spectrum range. Any integer
// is accepted; sizes below 50 points per half window use 50.
class BaselineWindowParams final : public ParamDialog {
public:
    static constexpr const char* kId = "subDlg";
    static constexpr const char* kNote =
        "Note:\n% of spectra range.\nLower size = greater sensitivity.\n\nAs a guide, if peaks "
        "are dense use larger window (e.g. 20).\n\nIf the baseline is large, as in a typical raw "
        "SELDI/MALDI spectra, use a small window (e.g. 5)";

    int window = 20;  // "Window size:"

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Subtract baseline"; }

protected:
    void describe(FieldList& f) override {
        f.integer("window", window, "Window size:",
                  "Baseline window size, per cent of the spectrum range (smaller = more "
                  "sensitive)");
    }
};

}  // namespace veltrane
