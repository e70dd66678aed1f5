#include "CliUserInterface.h"

#include <ostream>

#include "document/dialogs/ComparisonResults.h"
#include "document/dialogs/RecalibrateParams.h"

namespace veltrane::cli {

bool CliUserInterface::runDialog(ParamDialog& dlg) {
    // A results list is the command's output here.
    if (const auto* results = dynamic_cast<const ComparisonResults*>(&dlg)) {
        for (const auto& [name, value] : results->rows) out_ << name << '\t' << value << '\n';
        return true;
    }
    // The recalibration's table goes to its --report file; the terminal gets the summary.
    if (const auto* recal = dynamic_cast<const RecalibrationResults*>(&dlg)) {
        if (!recal->summary.empty()) notice(recal->summary);
        return true;
    }
    return ScriptedAnswers::runDialog(dlg);
}

namespace {

// Messages that send the user to a menu: on a command line the step that does it is named
// instead, on a line of its own after the message (which stays as the desktop shows it).
struct MenuHint {
    const char* menuText;
    const char* stepLine;
};
constexpr MenuHint kMenuHints[] = {
    {"look under spectrum menu", "run the step 'average' first"},
    {"go to View->Baseline",
     "run the step 'baseline' first (or baseline-snip, baseline-tophat, baseline-median)"},
};

std::string withStepHints(std::string text) {
    for (const MenuHint& hint : kMenuHints)
        if (text.find(hint.menuText) != std::string::npos) text += std::string("\n") + hint.stepLine;
    return text;
}

}  // namespace

void CliUserInterface::notice(const std::string& text) { err_ << withStepHints(text) << '\n'; }

std::string CliUserInterface::errorFailure(const std::string& text) {
    // The help file of the desktop is not at hand here; the step's help describes formats.
    if (text.find("refer to helpfile") != std::string::npos)
        return text + "\nThe file formats are described by: veltrane-cli import-file --help";
    return withStepHints(text);
}

void CliUserInterface::setClipboardText(const std::string& text) { out_ << text << '\n'; }

}  // namespace veltrane::cli
