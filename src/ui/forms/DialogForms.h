#pragma once

// The form of each parameter dialog of the core: one row per field the dialog describes, in
// its order, unless the dialog's id has a layout of its own in DialogForms.cpp.

#include <memory>

#include "ui/forms/ParamForm.h"

namespace veltrane {

// The form for `dlg`, filled from its fields and bound to them (the dialog must outlive the
// form). The form is not shown.
[[nodiscard]] std::unique_ptr<ParamForm> createParamForm(ParamDialog& dlg,
                                                         QWidget* parent = nullptr);

}  // namespace veltrane
