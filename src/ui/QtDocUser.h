#pragma once

// The desktop side of IDocUser: modal parameter forms, message boxes, file and folder pickers,
// the wait cursor and the clipboard, all owned by one main window.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>

#include "document/IDocUser.h"
#include "ui/ModalRunner.h"

namespace veltrane {

class QtDocUser final : public IDocUser {
public:
    explicit QtDocUser(QWidget* parentWindow = nullptr);
    ~QtDocUser() override;
    QtDocUser(const QtDocUser&) = delete;
    QtDocUser& operator=(const QtDocUser&) = delete;

    // The window the modal dialogs are centred on; may change when another document is active.
    void setParentWindow(QWidget* parentWindow);

    bool runDialog(ParamDialog& dlg) override;
    void message(const std::string& text, MessageKind kind) override;
    Answer ask(const std::string& text) override;
    std::optional<std::string> openFile(const FileDialogSpec& spec) override;
    std::optional<std::string> saveFile(const FileDialogSpec& spec) override;
    std::optional<std::string> pickFolder(const std::string& title,
                                          const std::string& initialFolder) override;
    void beginWaitCursor() override;
    void endWaitCursor() override;
    void setClipboardText(const std::string& text) override;

    // The next dialog of this id is answered by `fill` instead of being shown (a selection in
    // the Spectra dock answers the Remove dialog); the fields must still pass its validation.
    void answerNextDialog(std::string dialogId, std::function<void(ParamDialog&)> fill);

    // While set, `script` answers every dialog, message, question and picker in place of the
    // person (a test drives the window without modal boxes). A dialog still goes through its
    // real form: the script's values are put into the form's fields and read back from them,
    // so a dialog without a form, or a value the form refuses, ends the command as in use.
    // Null gives the person the word again.
    void setScript(IDocUser* script) { script_ = script; }

    // Without a script the person answers: every form, box and picker shown goes through
    // `runner` in place of exec() (see ModalRunner.h); empty runs them modally.
    void setModalRunner(ModalRunner runner) { runner_ = std::move(runner); }

    // How deep the wait cursor is nested right now (0 when the normal cursor shows).
    [[nodiscard]] int waitCursorDepth() const { return waitDepth_; }

private:
    bool runScriptedDialog(ParamDialog& dlg);

    QPointer<QWidget> parent_;
    IDocUser* script_ = nullptr;
    ModalRunner runner_;
    int waitDepth_ = 0;
    std::string answeredId_;
    std::function<void(ParamDialog&)> answer_;
};

// Converts "desc|pattern|desc|pattern||" into Qt's ";;"-separated name filters. Patterns
// separated by ';' become space-separated ("*.txt;*.csv" -> "*.txt *.csv"); a description that
// already shows its patterns in parentheses keeps them, others get them appended so Qt can read
// the filter.
[[nodiscard]] QString toQtFilter(const std::string& filter);

}  // namespace veltrane
