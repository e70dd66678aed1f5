#pragma once

// The form of each parameter dialog of the core, found by the dialog's id().

#include <memory>

#include "ui/forms/ParamForm.h"

namespace veltrane {

// The form for `dlg`, filled from its fields and bound to them (the dialog must outlive the
// form); nullptr when no form is known for its id. The form is not shown.
[[nodiscard]] std::unique_ptr<ParamForm> createParamForm(ParamDialog& dlg,
                                                         QWidget* parent = nullptr);

}  // namespace veltrane
