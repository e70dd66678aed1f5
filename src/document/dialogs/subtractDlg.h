#pragma once

#include "document/ParamDialog.h"

namespace veltrane {

// "Subtract spectra...": spectrum `first` minus spectrum `second`; -1 in the first box stands
// for the average. The command refuses numbers outside the set without a message.
class subtractDlg final : public ParamDialog {
public:
    static constexpr const char* kId = "subtractDlg";

    int first = 1;   // "Subtract Spectrum #:"
    int second = 2;  // "from"

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Subtract spectra..."; }
};

}  // namespace veltrane
