#include "CliUserInterface.h"

#include <cstring>
#include <ostream>
#include <utility>

namespace veltrane::cli {

void CliUserInterface::fail(const std::string& text) {
    // The first failure is the one that ended the command.
    if (!failure_) failure_ = text;
}

std::optional<std::string> CliUserInterface::finishCommand() {
    dialogs_.clear();
    answers_.clear();
    paths_.clear();
    return std::exchange(failure_, std::nullopt);
}

bool CliUserInterface::runDialog(ParamDialog& dlg) {
    if (!dialogs_.empty() && std::strcmp(dialogs_.front().id, dlg.id()) == 0) {
        dialogs_.front().fill(dlg);
        dialogs_.pop_front();
    }
    const std::string error = dlg.validate();
    if (error.empty()) return true;
    // A refused entry would keep the dialog open; here nobody can retype it.
    fail(std::string(dlg.title()) + " " + error);
    return false;
}

void CliUserInterface::message(const std::string& text, MessageKind kind) {
    if (kind == MessageKind::Error) {
        fail(text);
        return;
    }
    err_ << text << '\n';
}

Answer CliUserInterface::ask(const std::string& text) {
    if (answers_.empty()) {
        fail("needs an answer (give it as an option): " + text);
        return Answer::Cancel;
    }
    const Answer a = answers_.front();
    answers_.pop_front();
    return a;
}

std::optional<std::string> CliUserInterface::nextPath(const std::string& title) {
    if (paths_.empty()) {
        fail("needs a path: " + title);
        return std::nullopt;
    }
    std::string p = std::move(paths_.front());
    paths_.pop_front();
    return p;
}

std::optional<std::string> CliUserInterface::openFile(const FileDialogSpec& spec) {
    return nextPath(spec.title);
}

std::optional<std::string> CliUserInterface::saveFile(const FileDialogSpec& spec) {
    return nextPath(spec.title);
}

std::optional<std::string> CliUserInterface::pickFolder(const std::string& title,
                                                        const std::string&) {
    return nextPath(title);
}

void CliUserInterface::setClipboardText(const std::string& text) { out_ << text << '\n'; }

}  // namespace veltrane::cli
