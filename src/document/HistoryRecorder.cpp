/*
 * Turns what a command asked its user into command-line words, and links commands to steps through
 * the step table. dialogArguments writes a dialog's fields as option and value pairs, which
 * HistoryRecorder gathers in its notes; recordedArguments then reshapes those pairs by the step's
 * specification and adds answers and files.
 */
#include "document/HistoryRecorder.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "document/StepTable.h"

namespace veltrane {

namespace {

// to_chars without a precision gives the shortest text that reads back to the same value of type
// T, so the float 0.1f becomes "0.1".
template <typename T>
std::string shortestText(T value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace

std::string argumentText(double value) { return shortestText(value); }
std::string argumentText(float value) { return shortestText(value); }

std::optional<std::vector<std::string>> dialogArguments(const ParamDialog& dlg) {
    const std::vector<FieldInfo> fields = dlg.fieldInfos();
    // No value, unlike an empty list, makes HistoryRecorder set unknownDialog.
    if (fields.empty()) return std::nullopt;
    std::vector<std::string> words;
    for (const FieldInfo& field : fields) {
        std::optional<std::string> text = dlg.fieldText(field.name);
        if (!text) continue;
        // A choice with short words is written as its word ("--reconcile grid"), which every
        // form of the option reads.
        if (field.kind == FieldKind::Choice && !field.keys.empty()) {
            const int position = std::atoi(text->c_str());
            // With keys "none" and "grid", position 1 is written as "grid". A position outside the
            // keys stays a number.
            if (position >= 0 && static_cast<std::size_t>(position) < field.keys.size())
                text = field.keys[static_cast<std::size_t>(position)];
        }
        words.push_back("--" + field.name);
        words.push_back(*text);
    }
    return words;
}

std::string stepOfCommand(int id) {
    for (const StepSpec& spec : stepTable())
        if (spec.inHistory && spec.command == id) return spec.name;
    return {};
}

bool stepSavesUndoState(const std::string& step) {
    const StepSpec* spec = findStep(step);
    // A name that is not in the table counts as saving no undo state.
    return spec && spec->savesUndoState;
}

std::vector<std::string> recordedArguments(const StepSpec& spec,
                                           const HistoryRecorder::Notes& notes) {
    std::vector<std::string> words;
    // The dialogs' fields come in pairs: "--width", "8".
    const std::vector<std::string>& a = notes.arguments;
    // The noted options carry the "--" that dialogArguments put in front, which is cut off to
    // compare with the plain names in the lists.
    const auto listed = [](const std::vector<std::string>& names, const std::string& option) {
        return std::find(names.begin(), names.end(), option.substr(2)) != names.end();
    };
    for (std::size_t k = 0; k + 1 < a.size(); k += 2) {
        // A field the step does not offer is one its command ignores.
        if (listed(spec.leaveOut, a[k])) continue;
        // A bare flag noted as "--log", "1" becomes "--log" alone; with "0" neither word is
        // written.
        const bool bare = listed(spec.bareFlags, a[k]);
        if (!bare)
            words.insert(words.end(), {a[k], a[k + 1]});
        else if (a[k + 1] == "1")
            words.push_back(a[k]);
    }
    for (const StepExtraOption& extra : spec.extras) {
        if (!extra.question) continue;
        for (const auto& [text, answer] : notes.answers) {
            // Questions are matched by their full text, so the wording in the step table must
            // equal what the command asks.
            if (text != extra.question || answer == Answer::Cancel) continue;
            if (extra.flag) {
                if (answer == Answer::Yes) words.push_back(extra.name);
            } else if (extra.choices.size() == 2) {
                words.push_back(extra.name);
                // The second choice stands for Yes, the first for No.
                words.push_back(extra.choices[answer == Answer::Yes ? 1 : 0]);
            }
        }
    }
    words.insert(words.end(), notes.files.begin(), notes.files.end());
    return words;
}

}  // namespace veltrane
