#pragma once

// The user side of a document on the command line: a step answers the dialogs, questions and
// pickers of its command in advance from its options (ScriptedAnswers); notices go to the
// error stream and the step goes on, a results list and the clipboard to the output stream.

#include <iosfwd>
#include <string>

#include "document/ScriptedAnswers.h"

namespace veltrane::cli {

class CliUserInterface final : public ScriptedAnswers {
public:
    CliUserInterface(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

    bool runDialog(ParamDialog& dlg) override;
    // There is no clipboard: the text goes to the output stream.
    void setClipboardText(const std::string& text) override;

protected:
    void notice(const std::string& text) override;
    std::string errorFailure(const std::string& text) override;

private:
    std::ostream& out_;
    std::ostream& err_;
};

}  // namespace veltrane::cli
