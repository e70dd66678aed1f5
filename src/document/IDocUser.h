#pragma once

// What a document asks of the person in front of it. The desktop layer implements it with
// modal dialogs, the command-line tool with its options, the tests with a script.

#include <optional>
#include <string>

#include "document/ParamDialog.h"

namespace veltrane {

// Answers of a Yes/No/Cancel message box.
enum class Answer { Yes, No, Cancel };

// Errors tell that a command did not do what was asked; notices inform and the command goes on.
// Both are modal OK boxes on the desktop; the command-line tool fails a step only on an error.
enum class MessageKind { Error, Notice };

// A standard open or save file dialog. `filter` holds description|pattern pairs separated by
// '|' and ended by "||" ("CSV Files (*.csv)|*.csv||").
struct FileDialogSpec {
    std::string title{};
    std::string filter{};
    std::string defaultExtension{};  // without the dot: "csv"
    std::string initialName{};       // "*.csv"
    bool overwritePrompt = false;    // save dialogs: ask before replacing an existing file
};

class IDocUser {
public:
    virtual ~IDocUser() = default;

    // Shows the dialog modally with its current fields. Returns true once it was confirmed with
    // fields that pass dlg.validate(); while validate() answers a message, that message is shown
    // and the dialog stays open. Returns false when it was cancelled (fields then undefined).
    virtual bool runDialog(ParamDialog& dlg) = 0;

    // A modal message box with an OK button and the application's title.
    virtual void message(const std::string& text, MessageKind kind) = 0;
    // A modal message box with Yes, No and Cancel.
    virtual Answer ask(const std::string& text) = 0;

    // File and folder pickers: the full path, or nothing when cancelled.
    virtual std::optional<std::string> openFile(const FileDialogSpec& spec) = 0;
    virtual std::optional<std::string> saveFile(const FileDialogSpec& spec) = 0;
    virtual std::optional<std::string> pickFolder(const std::string& title,
                                                  const std::string& initialFolder) = 0;

    // Nested calls are allowed; the cursor returns to normal when every begin has its end.
    virtual void beginWaitCursor() = 0;
    virtual void endWaitCursor() = 0;

    virtual void setClipboardText(const std::string& text) = 0;
};

// Shows the wait cursor for the life of the scope, so it ends on every path of a command,
// also after a message or an exception.
class WaitCursor {
public:
    explicit WaitCursor(IDocUser& user) : user_(user) { user_.beginWaitCursor(); }
    ~WaitCursor() { user_.endWaitCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    IDocUser& user_;
};

}  // namespace veltrane
