#pragma once

#include <string>

#include "document/ParamDialog.h"

namespace veltrane {

// "Combine spectra...": the numbers of the spectra to average, typed as "1,3,5-12".
class CombineParams final : public ParamDialog {
public:
    static constexpr const char* kId = "DlgComb";

    std::string list;  // "Combine:" (multi-line)

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Combine spectra..."; }

protected:
    void describe(FieldList& f) override {
        f.text("list", list, "Combine:", "Spectrum numbers to average, e.g. 1,3,5-12")
            .multiLine()
            .hint("Example: 1,3,5-12");
    }
};

}  // namespace veltrane
