#pragma once

// A user side that answers a command from a script given in advance instead of asking a
// person: the command-line steps and the recipe steps queue the answers of their command's
// dialogs, questions and pickers from their words, then run the command. A dialog with no
// answer keeps the values it opened with. An error message, a refused dialog entry or a
// question or picker nobody answered ends the command as a failure; notices go on to
// `notice`, and the command goes on.

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "document/IDocUser.h"

namespace veltrane {

class ScriptedAnswers : public IDocUser {
public:
    // Fills the next dialog of type Dlg before it is confirmed.
    template <typename Dlg>
    void answerDialog(std::function<void(Dlg&)> fill) {
        answerDialog(Dlg::kId, [fill](ParamDialog& d) {
            fill(static_cast<Dlg&>(d));
            return std::string();
        });
    }
    // Fills the next dialog with this id; `fill` returns why a value was refused, or empty.
    void answerDialog(std::string id, std::function<std::string(ParamDialog&)> fill) {
        dialogs_.push_back({std::move(id), std::move(fill)});
    }
    void answerQuestion(Answer answer) { answers_.push_back(answer); }
    void answerPath(std::string path) { paths_.push_back(std::move(path)); }
    // Ends the command as failed with `text` (the first failure is the one kept).
    void fail(const std::string& text);
    [[nodiscard]] bool failed() const { return failure_.has_value(); }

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
    void setClipboardText(const std::string&) override {}

protected:
    // A notice the command showed; by default it is dropped.
    virtual void notice(const std::string&) {}
    // The failure an error message makes.
    virtual std::string errorFailure(const std::string& text) { return text; }

private:
    struct DialogAnswer {
        std::string id;
        std::function<std::string(ParamDialog&)> fill;
    };
    std::optional<std::string> nextPath(const std::string& title);

    std::deque<DialogAnswer> dialogs_;
    std::deque<Answer> answers_;
    std::deque<std::string> paths_;
    std::optional<std::string> failure_;
};

}  // namespace veltrane
