/*
 * Turns what the user confirmed into command-line words, and looks up in the step table which step
 * a command runs and whether it saves an undo state. Dialog fields become option and value pairs,
 * while a Yes to either modelling question becomes a single flag in the same notes.
 */
#include "document/HistoryRecorder.h"

#include <charconv>
#include <cstdlib>

#include "document/StepTable.h"
#include "document/commands/ModelCommands.h"

namespace veltrane {

namespace {

// Without a precision, to_chars writes the fewest digits that read back to the same value of that
// type. The float 0.1f gives "0.1"; widened to double first, it would give a much longer number.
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
    if (fields.empty()) return std::nullopt;
    std::vector<std::string> words;
    for (const FieldInfo& field : fields) {
        std::optional<std::string> text = dlg.fieldText(field.name);
        // A field without text is left out whole, so names and values stay paired as addArguments
        // expects.
        if (!text) continue;
        // A choice with short words is written as its word ("--reconcile grid"), which every
        // form of the option reads.
        if (field.kind == FieldKind::Choice && !field.keys.empty()) {
            const int position = std::atoi(text->c_str());
            // A position outside the keys keeps its number as the value.
            if (position >= 0 && static_cast<std::size_t>(position) < field.keys.size())
                text = field.keys[static_cast<std::size_t>(position)];
        }
        words.push_back("--" + field.name);
        words.push_back(*text);
    }
    return words;
}

std::string stepOfCommand(int id) {
    // The first matching row wins, so table order decides when several steps share a command.
    for (const StepSpec& spec : stepTable())
        if (spec.inHistory && spec.command == id) return spec.name;
    return {};
}

bool stepSavesUndoState(const std::string& step) {
    const StepSpec* spec = findStep(step);
    return spec && spec->savesUndoState;
}

Answer HistoryRecorder::ask(const std::string& text) {
    // The answer is returned unchanged; No and Cancel leave no note.
    const Answer a = user_->ask(text);
    // The command-line step gives these two answers as flags.
    if (a == Answer::Yes && text == kModelAskBaselineQuestion)
        notes.arguments.emplace_back("--auto-baseline");
    if (a == Answer::Yes && text == kModelAskPeaksQuestion)
        notes.arguments.emplace_back("--auto-peaks");
    return a;
}

}  // namespace veltrane
