#pragma once

// Parameter dialogs of the core: each dialog is a small class holding its fields with their
// defaults and its range validation. The desktop layer shows a form for it, the command-line
// tool fills it from options, the tests fill it from a script; all of them go through the same
// validate() before the command may go on.

#include <string>

namespace veltrane {

class ParamDialog {
public:
    virtual ~ParamDialog() = default;
    // Class name of the dialog ("scaleDlg"), used by front ends to find their form.
    [[nodiscard]] virtual const char* id() const = 0;
    [[nodiscard]] virtual const char* title() const = 0;
    // Empty when the fields are acceptable; otherwise the message shown while the dialog stays
    // open (the standard range message of the field that failed).
    [[nodiscard]] virtual std::string validate() const { return {}; }
};

// The standard messages of field validation. Numbers are written in the shortest general
// form ("1e-11", "100").
[[nodiscard]] std::string rangeMessage(double low, double high);  // "Enter a number between ..."
[[nodiscard]] std::string rangeMessage(int low, int high);        // "Enter an integer between ..."
inline constexpr const char* kEnterNumberMessage = "Enter a number.";
inline constexpr const char* kEnterIntegerMessage = "Enter an integer.";

// Range checks in the order the fields appear: the first failing field's message, else empty.
// Bounds are inclusive; NaN fails.
[[nodiscard]] std::string checkRange(double value, double low, double high);
[[nodiscard]] std::string checkRange(int value, int low, int high);

}  // namespace veltrane
