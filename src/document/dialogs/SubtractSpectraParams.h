#pragma once

#include "document/ParamDialog.h"

namespace veltrane {

// "Subtract spectra...": spectrum `first` minus spectrum `second`; -1 in the first box stands
// for the average. The command refuses numbers outside the set without a message.
class SubtractSpectraParams final : public ParamDialog {
public:
    static constexpr const char* kId = "subtractDlg";

    int first = 1;   // "Subtract Spectrum #:"
    int second = 2;  // "from"

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Subtract spectra..."; }

protected:
    void describe(FieldList& f) override {
        f.integer("first", first, "Subtract Spectrum #:",
                  "Spectrum number to subtract from, or -1 for the average");
        f.integer("second", second, "from", "Spectrum number to subtract");
    }
};

}  // namespace veltrane
