#pragma once

// The document's user side as the commands see it: everything is passed on to the real one,
// and whether the person backed out (a cancelled dialog, picker or question) or was shown an
// error is noted, so that the document knows afterwards whether a command may have changed
// the data.

#include "document/IDocUser.h"

namespace veltrane {

class WatchedUser final : public IDocUser {
public:
    explicit WatchedUser(IDocUser& user) : user_(user) {}

    // Forgets what the previous command did.
    void startCommand() { backedOut_ = errorShown_ = false; }
    // The command stopped short: a dialog, picker or question was cancelled, or an error shown.
    [[nodiscard]] bool stoppedShort() const { return backedOut_ || errorShown_; }

    bool runDialog(ParamDialog& dlg) override { return noteDone(user_.runDialog(dlg)); }
    void message(const std::string& text, MessageKind kind) override {
        if (kind == MessageKind::Error) errorShown_ = true;
        user_.message(text, kind);
    }
    Answer ask(const std::string& text) override {
        const Answer a = user_.ask(text);
        if (a == Answer::Cancel) backedOut_ = true;
        return a;
    }
    std::optional<std::string> openFile(const FileDialogSpec& spec) override {
        return notePath(user_.openFile(spec));
    }
    std::optional<std::string> saveFile(const FileDialogSpec& spec) override {
        return notePath(user_.saveFile(spec));
    }
    std::optional<std::string> pickFolder(const std::string& title,
                                          const std::string& initialFolder) override {
        return notePath(user_.pickFolder(title, initialFolder));
    }
    void beginWaitCursor() override { user_.beginWaitCursor(); }
    void endWaitCursor() override { user_.endWaitCursor(); }
    void setClipboardText(const std::string& text) override { user_.setClipboardText(text); }

private:
    bool noteDone(bool done) {
        if (!done) backedOut_ = true;
        return done;
    }
    std::optional<std::string> notePath(std::optional<std::string> path) {
        if (!path) backedOut_ = true;
        return path;
    }

    IDocUser& user_;
    bool backedOut_ = false;
    bool errorShown_ = false;
};

}  // namespace veltrane
