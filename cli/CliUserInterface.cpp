#include "CliUserInterface.h"

#include <cstring>
#include <ostream>
#include <utility>

#include "document/dialogs/ComparisonResults.h"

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
    // A results list is the command's output here.
    if (const auto* results = dynamic_cast<const ComparisonResults*>(&dlg)) {
        for (const auto& [name, value] : results->rows) out_ << name << '\t' << value << '\n';
        return true;
    }
    if (!dialogs_.empty() && std::strcmp(dialogs_.front().id, dlg.id()) == 0) {
        const std::string refused = dialogs_.front().fill(dlg);
        dialogs_.pop_front();
        if (!refused.empty()) {
            fail(std::string(dlg.title()) + " " + refused);
            return false;
        }
    }
    const FieldProblem problem = dlg.problem();
    if (problem.ok()) return true;
    // A refused entry would keep the dialog open; here nobody can retype it.
    fail(std::string(dlg.title()) + " " +
         (problem.field.empty() ? problem.message : "--" + problem.field + ": " + problem.message));
    return false;
}

void CliUserInterface::message(const std::string& text, MessageKind kind) {
    if (kind == MessageKind::Error) {
        // The help file of the desktop is not at hand here; the step's help describes formats.
        if (text.find("refer to helpfile") != std::string::npos)
            fail(text + "\nThe file formats are described by: veltrane-cli import-file --help");
        else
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
