#pragma once

// Parameter dialogs of the core: each dialog is a small class holding its fields with their
// defaults and describing each field once (name, caption, range, help). The desktop layer
// builds its form from the description, the command-line tool its options, the recipes their
// lines, the tests fill it from a script; all of them go through the same validate() before
// the command may go on.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace veltrane {

enum class FieldKind {
    Integer,  // int member
    Number,   // double or float member
    Text,     // std::string member
    Flag,     // bool member
    Choice,   // int member: the position of one of `choices`
};

// What a dialog says about one of its fields. The default is the member's initial value (or
// what the command fills in before showing the dialog), never a second copy here.
struct FieldInfo {
    std::string name;     // option name on the command line and key in recipes ("width")
    std::string caption;  // label of the form's row, as the form shows it ("Filter width: ")
    std::string help;     // one line for the command-line help and the form's tooltip
    std::string hint;     // text the form shows beside the field
    FieldKind kind = FieldKind::Number;
    std::optional<double> low;  // inclusive range checked by validate(); none: any value
    std::optional<double> high;
    std::vector<std::string> choices;  // Choice: the label of each position
    std::vector<std::string> keys;     // Choice: a short word for each position ("merge")
    bool multiLine = false;            // Text: a box of several lines
    // The command fills the field before it shows the dialog (from the data or the settings),
    // so the member's initial value is no default a user would meet.
    bool filledByCommand = false;
};

using FieldMember = std::variant<int*, double*, float*, bool*, std::string*>;

struct Field {
    FieldInfo info;
    FieldMember member;
};

// Where a dialog's validation failed: the field's name (empty for a rule across fields) and
// the standard message.
struct FieldProblem {
    std::string field;
    std::string message;
    [[nodiscard]] bool ok() const { return message.empty(); }
};

// Filled by ParamDialog::describe, one call per field in the order the form shows them.
class FieldList {
public:
    // Chained settings of the field just added.
    class Ref {
    public:
        explicit Ref(FieldInfo& info) : info_(&info) {}
        Ref& range(double low, double high);
        Ref& hint(std::string text);
        Ref& multiLine();
        Ref& filledByCommand();
        Ref& keys(std::vector<std::string> words);

    private:
        FieldInfo* info_;
    };

    Ref integer(std::string name, int& member, std::string caption, std::string help);
    Ref number(std::string name, double& member, std::string caption, std::string help);
    Ref number(std::string name, float& member, std::string caption, std::string help);
    Ref text(std::string name, std::string& member, std::string caption, std::string help);
    Ref flag(std::string name, bool& member, std::string caption, std::string help);
    Ref choice(std::string name, int& member, std::string caption, std::string help,
               std::vector<std::string> choices);

    [[nodiscard]] std::vector<Field>& fields() { return fields_; }

private:
    Ref add(std::string name, FieldMember member, FieldKind kind, std::string caption,
            std::string help);
    std::vector<Field> fields_;
};

class ParamDialog {
public:
    virtual ~ParamDialog() = default;
    // Class name of the dialog ("scaleDlg"), used by front ends to find their form.
    [[nodiscard]] virtual const char* id() const = 0;
    [[nodiscard]] virtual const char* title() const = 0;
    // Empty when the fields are acceptable; otherwise the message shown while the dialog stays
    // open. By default the standard range message of the first field out of its range.
    [[nodiscard]] virtual std::string validate() const { return checkFields().message; }

    // ---- The fields, generically --------------------------------------------------------
    // The fields bound to this dialog's members, in form order.
    [[nodiscard]] std::vector<Field> fields();
    // The same description without the members.
    [[nodiscard]] std::vector<FieldInfo> fieldInfos() const;
    // The field's value as text ("0.5", "21", "1" for a ticked flag); nothing for an unknown
    // name. Numbers are written in the shortest form that reads back to the same value.
    [[nodiscard]] std::optional<std::string> fieldText(std::string_view name) const;
    // Reads `text` into the field. Returns an empty string when it was taken, else the message
    // that says why not ("Enter an integer.", the range message, "No field ..."); the member
    // then keeps its value.
    std::string setFieldText(std::string_view name, std::string_view text);
    // The first field out of its range, then the dialog's own rule (validate()).
    [[nodiscard]] FieldProblem problem() const;

protected:
    // Describes every field; the default has none. Binds members, so it is not const.
    virtual void describe(FieldList&) {}
    // The range checks of the described fields only.
    [[nodiscard]] FieldProblem checkFields() const;
};

// The name a message uses for a field: its caption without the trailing colon.
[[nodiscard]] std::string fieldLabel(const FieldInfo& info);

// Number text as fields show it: the shortest form that reads back to the same value.
[[nodiscard]] std::string formatFieldNumber(double value);
[[nodiscard]] std::string formatFieldNumber(float value);
// Parsing as fields do it: surrounding blanks allowed, the whole rest must be the number.
// Non-finite and out-of-range values do not parse.
[[nodiscard]] bool parseFieldNumber(std::string_view text, double& out);
[[nodiscard]] bool parseFieldNumber(std::string_view text, float& out);
[[nodiscard]] bool parseFieldInteger(std::string_view text, int& out);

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
