#pragma once

#include <string>

#include "document/ParamDialog.h"
#include "io/AxisReconciliation.h"

namespace veltrane {

// The reconciliation dialog ("Warning") as the document shows it: the importer's answers in a
// form the front ends know by the id "rescaleDlg".
class rescaleForm final : public ParamDialog {
public:
    static constexpr const char* kId = "rescaleDlg";

    rescaleDlg answers;

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Warning"; }
    [[nodiscard]] std::string validate() const override { return answers.validate(); }
};

}  // namespace veltrane
