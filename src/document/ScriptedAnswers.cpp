/*
 * Plays queued answers back to a running command and keeps the first failure it meets. Dialogs,
 * questions and paths each have their own queue, consumed from the front, so answers must be
 * queued in the order the command asks for them; finishCommand then empties all three and hands
 * over the failure.
 */
#include "document/ScriptedAnswers.h"

#include <utility>

namespace veltrane {

void ScriptedAnswers::fail(const std::string& text) {
    if (!failure_) failure_ = text;
}

std::optional<std::string> ScriptedAnswers::finishCommand() {
    dialogs_.clear();
    answers_.clear();
    paths_.clear();
    return std::exchange(failure_, std::nullopt);
}

bool ScriptedAnswers::runDialog(ParamDialog& dlg) {
    // Only the front answer is compared: a dialog with another id keeps its own values, and the
    // answer waits for a later dialog.
    if (!dialogs_.empty() && dialogs_.front().id == dlg.id()) {
        const std::string refused = dialogs_.front().fill(dlg);
        dialogs_.pop_front();
        if (!refused.empty()) {
            fail(std::string(dlg.title()) + " " + refused);
            return false;
        }
    }
    // Checked also when no answer was queued, since the values a dialog opens with may be refused
    // too.
    const FieldProblem problem = dlg.problem();
    if (problem.ok()) return true;
    // A refused entry would keep the dialog open; here nobody can retype it.
    fail(std::string(dlg.title()) + " " +
         (problem.field.empty() ? problem.message : "--" + problem.field + ": " + problem.message));
    return false;
}

void ScriptedAnswers::message(const std::string& text, MessageKind kind) {
    if (kind == MessageKind::Error)
        fail(errorFailure(text));
    else
        notice(text);
}

Answer ScriptedAnswers::ask(const std::string& text) {
    if (answers_.empty()) {
        fail("needs an answer (give it as an option): " + text);
        // Nothing is thrown here: the command sees Cancel, and the failure stays recorded until
        // finishCommand.
        return Answer::Cancel;
    }
    const Answer a = answers_.front();
    answers_.pop_front();
    return a;
}

std::optional<std::string> ScriptedAnswers::nextPath(const std::string& title) {
    if (paths_.empty()) {
        fail("needs a path: " + title);
        return std::nullopt;
    }
    std::string p = std::move(paths_.front());
    paths_.pop_front();
    return p;
}

std::optional<std::string> ScriptedAnswers::openFile(const FileDialogSpec& spec) {
    return nextPath(spec.title);
}

std::optional<std::string> ScriptedAnswers::saveFile(const FileDialogSpec& spec) {
    return nextPath(spec.title);
}

std::optional<std::string> ScriptedAnswers::pickFolder(const std::string& title,
                                                       const std::string&) {
    return nextPath(title);
}

}  // namespace veltrane
