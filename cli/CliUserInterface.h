#pragma once

// The user side of a document on the command line. A step answers the dialogs, questions and
// pickers of its command in advance from its options; a dialog with no answer keeps the values
// it opened with. An error message, a refused dialog entry or a question nobody answered ends
// the command as a failure of the step; notices go to the error stream and the step goes on.

#include <deque>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "document/IDocUser.h"

namespace veltrane::cli {

class CliUserInterface final : public IDocUser {
public:
    CliUserInterface(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

    // Fills the next dialog of type Dlg before it is confirmed.
    template <typename Dlg>
    void answerDialog(std::function<void(Dlg&)> fill) {
        answerDialog(Dlg::kId, [fill](ParamDialog& d) {
            fill(static_cast<Dlg&>(d));
            return std::string();
        });
    }
    // Fills the next dialog with this id; `fill` returns why a value was refused, or empty.
    void answerDialog(const char* id, std::function<std::string(ParamDialog&)> fill) {
        dialogs_.push_back({id, std::move(fill)});
    }
    void answerQuestion(Answer answer) { answers_.push_back(answer); }
    void answerPath(std::string path) { paths_.push_back(std::move(path)); }

    // The failure of the command that just ran, if any; forgets it and every unused answer.
    std::optional<std::string> finishCommand();

    bool runDialog(ParamDialog& dlg) override;
    void message(const std::string& text, MessageKind kind) override;
    Answer ask(const std::string& text) override;
    std::optional<std::string> openFile(const FileDialogSpec& spec) override;
    std::optional<std::string> saveFile(const FileDialogSpec& spec) override;
    std::optional<std::string> pickFolder(const std::string& title,
                                          const std::string& initialFolder) override;
    void beginWaitCursor() override {}
    void endWaitCursor() override {}
    // There is no clipboard: the text goes to the output stream.
    void setClipboardText(const std::string& text) override;

private:
    struct DialogAnswer {
        const char* id;
        std::function<std::string(ParamDialog&)> fill;
    };
    void fail(const std::string& text);
    std::optional<std::string> nextPath(const std::string& title);

    std::ostream& out_;
    std::ostream& err_;
    std::deque<DialogAnswer> dialogs_;
    std::deque<Answer> answers_;
    std::deque<std::string> paths_;
    std::optional<std::string> failure_;
};

}  // namespace veltrane::cli
