#pragma once

// Notes what a command asked of the user and what it was given: the dialogs confirmed (as the
// command-line options that give the same fields), the files and folders chosen. Everything is
// passed on to the real user side unchanged. The document turns the notes into the command's
// history entry once the command has run.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document/IDocUser.h"

namespace veltrane {

// The command-line words that set a confirmed dialog's fields ("--width", "8"), or nothing
// when the dialog has no command-line form.
[[nodiscard]] std::optional<std::vector<std::string>> dialogArguments(const ParamDialog& dlg);

// The command-line step that runs a command, or empty when there is none.
[[nodiscard]] std::string stepOfCommand(int id);
// Whether the step's operation saves an undo state before it changes the data (so Undo
// Process returns to the state before it).
[[nodiscard]] bool stepSavesUndoState(const std::string& step);

struct StepSpec;

// A number as the command line reads it back to the same value.
[[nodiscard]] std::string argumentText(double value);
[[nodiscard]] std::string argumentText(float value);

class HistoryRecorder final : public IDocUser {
public:
    explicit HistoryRecorder(IDocUser& user) : user_(&user) {}

    // Where the requests are passed on to.
    [[nodiscard]] IDocUser& target() { return *user_; }
    void setTarget(IDocUser& user) { user_ = &user; }

    struct Notes {
        std::vector<std::string> arguments;  // of the dialogs confirmed, in order
        std::vector<std::string> files;      // chosen in the pickers, in order
        std::vector<std::pair<std::string, Answer>> answers;  // questions asked, answered
        bool unknownDialog = false;  // a dialog without a command-line form was confirmed
        // The step line that does again what the command did, when the command says it itself
        // (the mouse tools: a click at x, a band from a to b); empty: the step of the command.
        std::vector<std::string> line;
        // Files the command read by itself (named by an option, not chosen in a picker), with
        // what identifies their content: named in the entry, not among its arguments.
        std::vector<std::string> readFiles;
    };
    Notes notes;

    // Starts the notes of a command; returns those of the command that was being noted.
    Notes startCommand() { return std::exchange(notes, Notes()); }

    bool runDialog(ParamDialog& dlg) override {
        const bool done = user_->runDialog(dlg);
        if (done) {
            if (auto words = dialogArguments(dlg))
                addArguments(*words);
            else
                notes.unknownDialog = true;
        }
        return done;
    }
    void message(const std::string& text, MessageKind kind) override { user_->message(text, kind); }
    Answer ask(const std::string& text) override {
        const Answer a = user_->ask(text);
        notes.answers.emplace_back(text, a);
        return a;
    }
    std::optional<std::string> openFile(const FileDialogSpec& spec) override {
        return note(user_->openFile(spec));
    }
    std::optional<std::string> saveFile(const FileDialogSpec& spec) override {
        return note(user_->saveFile(spec));
    }
    std::optional<std::string> pickFolder(const std::string& title,
                                          const std::string& initialFolder) override {
        return note(user_->pickFolder(title, initialFolder));
    }
    void beginWaitCursor() override { user_->beginWaitCursor(); }
    void endWaitCursor() override { user_->endWaitCursor(); }
    void setClipboardText(const std::string& text) override { user_->setClipboardText(text); }

private:
    // A field that two dialogs of one command share (the alignment range) is given once.
    void addArguments(const std::vector<std::string>& words) {
        for (std::size_t k = 0; k + 1 < words.size(); k += 2) {
            bool known = false;
            for (std::size_t j = 0; j + 1 < notes.arguments.size(); ++j)
                known = known || notes.arguments[j] == words[k];
            if (!known) notes.arguments.insert(notes.arguments.end(), {words[k], words[k + 1]});
        }
    }
    std::optional<std::string> note(std::optional<std::string> path) {
        if (path) notes.files.push_back(*path);
        return path;
    }
    IDocUser* user_;
};

// The words after the step's name that run the noted command again: the dialogs' fields (a
// bare flag as the flag alone, or left out when off), the options that answer the questions
// asked, then the files chosen, as the step's positionals.
[[nodiscard]] std::vector<std::string> recordedArguments(const StepSpec& spec,
                                                         const HistoryRecorder::Notes& notes);

}  // namespace veltrane
