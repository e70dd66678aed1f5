#pragma once

#include <string>

#include "document/ParamDialog.h"

namespace veltrane {

// "Remove...": the numbers of the spectra to remove, typed as "1,3,5-12".
class RemoveSpectraParams final : public ParamDialog {
public:
    static constexpr const char* kId = "selectSpecDlg";

    std::string list;  // "Spectrum #: " (multi-line)

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Remove..."; }

protected:
    void describe(FieldList& f) override {
        f.text("list", list, "Spectrum #: ", "Spectrum numbers, e.g. 1,3,5-12")
            .multiLine()
            .hint("Example: 1,3,5-12");
    }
};

}  // namespace veltrane
