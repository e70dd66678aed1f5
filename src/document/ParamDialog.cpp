/*
 * Lets a dialog's parameters be read, set and checked as text under field names. describe() fills
 * a FieldList with pointers to the member variables and their names, kinds and limits; the
 * reading, setting and checking methods rebuild that list on each call, so they work on the
 * current values. New text is parsed into a copy and checked against the limits before the member
 * changes. problem() checks the field limits first and then asks the dialog's own validate().
 */
#include "document/ParamDialog.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace veltrane {

namespace {

// Fifteen significant digits keep limits readable in messages, 0.1 as "0.1", but do not always
// read back to the same double. Values that must do so go through shortestRoundTrip.
std::string shortest(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

// The result is a view into the caller's text and must not outlive it. "+5" becomes "5", while
// "+-5" and a lone "+" keep their sign and are then refused by from_chars.
std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // from_chars takes no plus sign, people do.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    return text;
}

// Accepts the text only if all of it, apart from blanks at the ends, is one number: "8x" fails
// because reading stops before the x, and a value too large for T fails through ec. On failure out
// keeps its old value.
template <typename T>
bool parseWhole(std::string_view text, T& out) {
    text = trimmed(text);
    if (text.empty()) return false;
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    if constexpr (std::is_floating_point_v<T>) {
        // from_chars also reads "inf" and "nan", which are no usable parameters.
        if (!std::isfinite(value)) return false;
    }
    out = value;
    return true;
}

// The value is formatted in its own type. A float turned into a double first would show the digits
// of its rounding error, 0.10000000149011612 for 0.1f.
template <typename T>
std::string shortestRoundTrip(T value) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : shortest(static_cast<double>(value));
}

bool readFlag(std::string_view text, bool& out) {
    std::string t(trimmed(text));
    // The lambda takes unsigned char because tolower is undefined for negative char values other
    // than EOF.
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
    if (t == "1" || t == "true" || t == "yes" || t == "on") {
        out = true;
        return true;
    }
    if (t == "0" || t == "false" || t == "no" || t == "off") {
        out = false;
        return true;
    }
    return false;
}

// The range message of a field, in the words of its kind.
std::string fieldRangeMessage(const FieldInfo& info) {
    // A choice without a lower limit of its own is limited by its list: three choices give
    // "between 0 and 2".
    if (info.kind == FieldKind::Choice && !info.low)
        return rangeMessage(0, static_cast<int>(info.choices.size()) - 1);
    const double low = info.low.value_or(-std::numeric_limits<double>::max());
    const double high = info.high.value_or(std::numeric_limits<double>::max());
    if (info.kind == FieldKind::Integer || info.kind == FieldKind::Choice)
        return rangeMessage(static_cast<int>(low), static_cast<int>(high));
    return rangeMessage(low, high);
}

// Flags become 0 or 1. Text has no numeric value, and the 0.0 only gives the visitor a result for
// that type.
double numericValue(const FieldMember& member) {
    return std::visit(
        [](auto* p) -> double {
            using T = std::remove_pointer_t<decltype(p)>;
            if constexpr (std::is_same_v<T, std::string>)
                return 0.0;
            else
                return static_cast<double>(*p);
        },
        member);
}

bool inRange(const Field& f) {
    // Fields without limits pass here, text among them. Without this return a NaN in an unlimited
    // number field would fail the comparison below.
    if (!f.info.low && !f.info.high && f.info.kind != FieldKind::Choice) return true;
    const double v = numericValue(f.member);
    double low = f.info.low.value_or(-std::numeric_limits<double>::infinity());
    double high = f.info.high.value_or(std::numeric_limits<double>::infinity());
    // The same condition as in fieldRangeMessage, so the check and its message name the same
    // limits. An empty choice list gives 0 to -1, which no position meets.
    if (f.info.kind == FieldKind::Choice && !f.info.low) {
        low = 0.0;
        high = static_cast<double>(f.info.choices.size()) - 1.0;
    }
    return v >= low && v <= high;  // NaN fails
}

}  // namespace

// ---- FieldList ----------------------------------------------------------------------------

FieldList::Ref& FieldList::Ref::range(double low, double high) {
    // Like the other Ref methods, this changes the stored field and returns the Ref, so calls can
    // be chained onto the one that added the field.
    info_->low = low;
    info_->high = high;
    return *this;
}

FieldList::Ref& FieldList::Ref::hint(std::string text) {
    info_->hint = std::move(text);
    return *this;
}

FieldList::Ref& FieldList::Ref::multiLine() {
    info_->multiLine = true;
    return *this;
}

FieldList::Ref& FieldList::Ref::filledByCommand() {
    info_->filledByCommand = true;
    return *this;
}

// The words run parallel to the choices: setFieldText takes the index of a match in either list as
// the value.
FieldList::Ref& FieldList::Ref::keys(std::vector<std::string> words) {
    info_->keys = std::move(words);
    return *this;
}

FieldList::Ref FieldList::add(std::string name, FieldMember member, FieldKind kind,
                              std::string caption, std::string help) {
    Field f{FieldInfo{}, member};
    f.info.name = std::move(name);
    f.info.caption = std::move(caption);
    f.info.help = std::move(help);
    f.info.kind = kind;
    fields_.push_back(std::move(f));
    // The Ref points into fields_, so finish using it before adding another field, which may move
    // the elements.
    return Ref(fields_.back().info);
}

FieldList::Ref FieldList::integer(std::string name, int& member, std::string caption,
                                  std::string help) {
    return add(std::move(name), &member, FieldKind::Integer, std::move(caption), std::move(help));
}

FieldList::Ref FieldList::number(std::string name, double& member, std::string caption,
                                 std::string help) {
    return add(std::move(name), &member, FieldKind::Number, std::move(caption), std::move(help));
}

FieldList::Ref FieldList::number(std::string name, float& member, std::string caption,
                                 std::string help) {
    return add(std::move(name), &member, FieldKind::Number, std::move(caption), std::move(help));
}

FieldList::Ref FieldList::text(std::string name, std::string& member, std::string caption,
                               std::string help) {
    return add(std::move(name), &member, FieldKind::Text, std::move(caption), std::move(help));
}

FieldList::Ref FieldList::flag(std::string name, bool& member, std::string caption,
                               std::string help) {
    return add(std::move(name), &member, FieldKind::Flag, std::move(caption), std::move(help));
}

// A choice holds its position in an int, just as an integer field holds its number; the kind alone
// tells them apart when text is read or limits are checked.
FieldList::Ref FieldList::choice(std::string name, int& member, std::string caption,
                                 std::string help, std::vector<std::string> choices) {
    Ref r = add(std::move(name), &member, FieldKind::Choice, std::move(caption), std::move(help));
    fields_.back().info.choices = std::move(choices);
    return r;
}

// ---- ParamDialog --------------------------------------------------------------------------

std::vector<Field> ParamDialog::fields() {
    // The list is local, but its entries point to the described variables, so writing through a
    // returned Field changes the dialog itself.
    FieldList list;
    describe(list);
    return std::move(list.fields());
}

std::vector<FieldInfo> ParamDialog::fieldInfos() const {
    std::vector<FieldInfo> out;
    // describe() only takes addresses; nothing is written through them here.
    for (Field& f : const_cast<ParamDialog*>(this)->fields()) out.push_back(std::move(f.info));
    return out;
}

// A choice comes out as its position, such as "1", not as its word or label. An unknown name gives
// no value, which differs from the empty string of an empty text field.
std::optional<std::string> ParamDialog::fieldText(std::string_view name) const {
    for (const Field& f : const_cast<ParamDialog*>(this)->fields()) {
        if (f.info.name != name) continue;
        return std::visit(
            [](auto* p) -> std::string {
                using T = std::remove_pointer_t<decltype(p)>;
                if constexpr (std::is_same_v<T, std::string>)
                    return *p;
                else if constexpr (std::is_same_v<T, bool>)
                    return *p ? "1" : "0";
                else if constexpr (std::is_same_v<T, int>)
                    return std::to_string(*p);
                else
                    return formatFieldNumber(*p);
            },
            f.member);
    }
    return std::nullopt;
}

// Returns an empty string when the value was stored, otherwise the message to show.
std::string ParamDialog::setFieldText(std::string_view name, std::string_view text) {
    for (Field& f : fields()) {
        if (f.info.name != name) continue;
        std::string error;
        // Reads into a copy first, so that a refused text leaves the member as it was.
        std::visit(
            [&](auto* p) {
                using T = std::remove_pointer_t<decltype(p)>;
                T value = *p;
                if constexpr (std::is_same_v<T, std::string>) {
                    // Text is taken as given, blanks included; the other kinds are trimmed while
                    // being read.
                    value = std::string(text);
                } else if constexpr (std::is_same_v<T, bool>) {
                    if (!readFlag(text, value)) error = "Enter 1 or 0.";
                } else if constexpr (std::is_same_v<T, int>) {
                    bool read = false;
                    if (f.info.kind == FieldKind::Choice) {
                        // A choice is given by its short word or its label (a word may be a
                        // number, as a log's base "10" is), else by its position.
                        const std::string_view t = trimmed(text);
                        // The short words are searched before the labels, and both before the text
                        // is tried as a position. With keys "2" and "10", the text "10" means
                        // position 1; read as a number first, it would be position 10 and out of
                        // range. The match is case-sensitive.
                        for (const auto* names : {&f.info.keys, &f.info.choices}) {
                            for (std::size_t i = 0; i < names->size() && !read; ++i) {
                                if ((*names)[i] == t) {
                                    value = static_cast<int>(i);
                                    read = true;
                                }
                            }
                        }
                    }
                    // Integer fields are read here, as are choices whose text matched no name.
                    if (!read) read = parseFieldInteger(text, value);
                    if (!read) {
                        error = kEnterIntegerMessage;
                        if (!f.info.keys.empty()) {
                            error = "Enter one of:";
                            for (const std::string& key : f.info.keys) error += " " + key;
                            error += ".";
                        }
                    }
                } else {
                    if (!parseFieldNumber(text, value)) error = kEnterNumberMessage;
                }
                // This leaves only the visitor; the message is returned after it.
                if (!error.empty()) return;
                // The probe joins the field's limits with the address of the copy, so inRange
                // judges the new value while the member still holds the old one.
                Field probe{f.info, &value};
                if (!inRange(probe)) {
                    error = fieldRangeMessage(f.info);
                    return;
                }
                *p = value;
            },
            f.member);
        return error;
    }
    return "No field \"" + std::string(name) + "\" in " + title();
}

FieldProblem ParamDialog::checkFields() const {
    // Reports the first field out of range, in the order describe() added them.
    for (const Field& f : const_cast<ParamDialog*>(this)->fields()) {
        if (inRange(f)) continue;
        return {f.info.name, fieldRangeMessage(f.info)};
    }
    return {};
}

FieldProblem ParamDialog::problem() const {
    // validate() runs only when every field is within its limits, so its checks across fields need
    // not repeat those.
    if (FieldProblem p = checkFields(); !p.ok()) return p;
    // The field name stays empty because the message comes from the dialog as a whole.
    return {{}, validate()};
}

std::string fieldLabel(const FieldInfo& info) {
    // A field without a caption is shown by its name. Trailing blanks and colons are dropped, so
    // "Width: " becomes "Width".
    std::string label = info.caption.empty() ? info.name : info.caption;
    while (!label.empty() && (label.back() == ' ' || label.back() == ':')) label.pop_back();
    return label;
}

std::string formatFieldNumber(double value) { return shortestRoundTrip(value); }
std::string formatFieldNumber(float value) { return shortestRoundTrip(value); }

bool parseFieldNumber(std::string_view text, double& out) { return parseWhole(text, out); }
// Parsed directly as float, so "1e39" is refused as too large here although the double overload
// accepts it.
bool parseFieldNumber(std::string_view text, float& out) { return parseWhole(text, out); }
bool parseFieldInteger(std::string_view text, int& out) { return parseWhole(text, out); }

// ---- Standard messages --------------------------------------------------------------------

std::string rangeMessage(double low, double high) {
    return "Enter a number between " + shortest(low) + " and " + shortest(high) + ".";
}

std::string rangeMessage(int low, int high) {
    return "Enter an integer between " + std::to_string(low) + " and " + std::to_string(high) + ".";
}

std::string checkRange(double value, double low, double high) {
    // Written so that NaN fails as well.
    if (value >= low && value <= high) return {};
    return rangeMessage(low, high);
}

std::string checkRange(int value, int low, int high) {
    // Both ends are allowed: with limits 1 and 5, the value 5 passes and 6 returns "Enter an
    // integer between 1 and 5."
    if (value >= low && value <= high) return {};
    return rangeMessage(low, high);
}

}  // namespace veltrane
