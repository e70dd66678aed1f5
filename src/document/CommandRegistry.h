#pragma once

// One registration per command: everything the program says about a command in one entry next
// to its handler, from which every front end derives its part. The command table (menu text,
// handler, empty-set rule), the menus and the toolbar, the status-bar prompt and tooltip, the
// desktop form (built from the dialog's description), the command-line step with its options,
// the recipe reader, the history recorder, the streamed-run class, the mzML export's term of
// the step and the F1 help topic all read the registration; none of them keeps its own row for
// a registered command.
//
// Only the files that register commands and the few readers include this header, so adding or
// changing a registration recompiles its own group file and nothing else. A command added
// since has its id as a constant of its group file, which no shared header lists; the older
// ones keep theirs in CommandIds.h, where the desktop, the command line and the tests name them.
//
// The commands the desktop framework serves (New, Close, Print Setup, Exit, the windows, help)
// are registered too, marked `framework`: the document lists them and runs nothing for them,
// and the shell finds them here. The menu bar without a document is derived as well, from the
// commands marked `withoutDocument`. Every command of the document is registered, but for the
// crop and zoom of a band the views run (commands/MouseCommands.cpp). What the layouts keep
// beside the registrations is the desktop's own: its sub-menus, items and buttons
// (ui/MenuLayout.cpp) and the topics of dialogs no registration owns (ui/HelpWindow.cpp). A
// check rule that shows a setting or a tool flag is written with commands/CheckRules.h.

#include <string>
#include <vector>

#include "document/CommandTable.h"
#include "document/StepTable.h"
#include "io/formats/ProcessingTerm.h"

namespace veltrane {

// Whether the command's operation saves an undo state before it changes the data, and what the
// document keeps to put back if the command is cancelled part-way.
enum class UndoKind {
    None,      // no undo state: it changes no data (a view, an export), or peaks in place
    Snapshot,  // Undo Process returns to the state before it
    // No undo state, and it replaces in place the baselines or model curves the spectra already
    // have: they are copied before it runs, so that a cancel finds them to put back.
    Curves,
};

// Where the command sits in the document window's menu bar or on the toolbar: right after the
// item `after` or right before the item `before` (registered commands included), or, in a menu,
// at the end (or with `first`, at the start) of the pop-up whose text is `popup` ("&Tools"), or
// right before (`beforePopup`) or after (`afterPopup`) the sub-menu whose text it names (one
// the desktop fills, "&Intensity scale"); on the toolbar, `first` puts it at the start and
// `last` after the buttons the desktop keeps itself (the view modes and intensity scales).
// A separator goes right before it with `separatorBefore` (it opens a group) and right after
// it with `separatorAfter`; with both it stands alone between two separators.
struct Place {
    int after = 0;
    int before = 0;
    const char* popup = "";
    bool first = false;
    const char* beforePopup = "";
    const char* afterPopup = "";
    bool last = false;
    bool separatorBefore = false;
    bool separatorAfter = false;
    [[nodiscard]] bool none() const {
        return after == 0 && before == 0 && *popup == 0 && *beforePopup == 0 && *afterPopup == 0 &&
               !last && !first;
    }
};

struct CommandRegistration {
    int id = 0;
    std::string text{};   // menu text as shown, "&Log..."; none for a command on no menu
    Place menu{};         // none: the command is on no menu
    std::string prompt{};  // status bar
    std::string tooltip{};  // the toolbar button's and the menu item's tip
    // The command has neither prompt nor tooltip (the desktop shows its menu text as the tip).
    bool noPrompt = false;
    // The toolbar button (none: not on the toolbar), drawn as `icon`: at most three letters,
    // as the toolbar draws "Av"; empty: the toolbar's drawing for the id.
    Place toolbar{};
    std::string icon{};
    // Its keys in QKeySequence's portable text ("Ctrl+Z"), the one the menu shows first. A
    // command on no menu and no toolbar is reached by its keys alone (F1).
    std::vector<std::string> keys{};
    // The dialog the command opens, if any: the form, the step's options and the help topic
    // come from it. A dialog that needs more than a row per field has a layout of its own in
    // ui/forms/DialogForms.cpp (found by its id); every other one needs nothing there.
    DialogFactory dialog = nullptr;
    // The further dialogs it shows (its results): F1 there opens its help topic too.
    std::vector<DialogFactory> shownDialogs{};
    CommandHandler handler{};
    // Whether its menu item and button show a check mark, and when it is checked (empty: the
    // item is no check item, unless `frameworkCheck`).
    CheckRule check{};
    UndoKind undo = UndoKind::None;
    bool worksOnEmpty = false;
    // Served by the desktop framework rather than by a handler (New, Close, Exit, the windows,
    // help): the document lists it, runs nothing for it and keeps the data as they are, so it
    // has no handler and no step. With `frameworkCheck` the framework sets its check mark
    // (Toolbar, Status Bar).
    bool framework = false;
    bool frameworkCheck = false;
    // Also on the menu bar shown while no document window is open, which is the document
    // window's bar with only these commands: there in the order it has among them, or, when
    // `placeWithoutDocument` names an item (after or before), right there.
    bool withoutDocument = false;
    Place placeWithoutDocument{};
    // The command-line step and recipe line that runs the command again: its name and help;
    // the rest of StepSpec as needed (positionals, a picker's path, extras, a runner). The
    // step's command and dialogs are this registration's. An empty name: no step.
    StepSpec step{};
    // The command-line tool's own step that runs it, when that step needs more than the
    // document: compare prints the comparison's own results, compare-all takes a list of
    // measures and a folder. The registration then has no step; a command on no menu and no
    // toolbar is reached from there.
    std::string commandLineStep{};
    // What the step's path (or the command line's own step's) is; a step with a picker's path
    // says whether it reads or writes. The command line's own step names its path with the
    // option `pathOption` ("--dir"); a registered step with its positional `step.path`.
    StepPath path = StepPath::None;
    std::string pathOption{};
    // Whether the history records the command as the step's line (every command that changes
    // the data or writes a file does, but compare-all, whose step is the tool's own). One not
    // recorded, or one that only writes a file, leaves the document's modified mark as it was
    // (the undo commands and Apply Recipe aside, see CVeltraneDoc.cpp).
    bool recorded = true;
    // How a streamed run (veltrane-cli run --stream) treats the step.
    StreamClass stream = StreamClass::WholeSet;
    // The manual's page and heading F1 opens from the command's dialog.
    std::string helpPage = "commands.md";
    std::string helpHeading{};
    // The term an mzML export names the step by in its data processing.
    ProcessingTerm processingTerm{};
};

class CommandRegistry {
public:
    void add(CommandRegistration registration) { entries_.push_back(std::move(registration)); }
    [[nodiscard]] const std::vector<CommandRegistration>& all() const { return entries_; }
    [[nodiscard]] const CommandRegistration* find(int id) const;
    [[nodiscard]] const CommandRegistration* findStep(const std::string& step) const;
    [[nodiscard]] const CommandRegistration* findDialog(const std::string& dialogId) const;
    // The registration whose dialog, or one of whose shown dialogs, is `dialogId`.
    [[nodiscard]] const CommandRegistration* findShownDialog(const std::string& dialogId) const;
    // The registration whose step, or command line's own step, is `step`.
    [[nodiscard]] const CommandRegistration* findAnyStep(const std::string& step) const;

private:
    std::vector<CommandRegistration> entries_;
};

// Every registration, from the groups of commands/CommandGroups.def that register theirs.
[[nodiscard]] const CommandRegistry& commandRegistry();

// What the path of the step `step` (a registered step or a command line's own step) is; None
// for every other step.
[[nodiscard]] StepPath stepPath(const std::string& step);
// Whether the value the step `step` is given as `option` (a positional's name, or a named
// option "--dir") is the file or folder the step writes.
[[nodiscard]] bool namesWrittenPath(const std::string& step, const std::string& option);

// What is missing or clashing in the registrations (one line each); empty when all are
// complete. A test walks it at start-up, so an incomplete entry never reaches a user.
[[nodiscard]] std::vector<std::string> registrationProblems(const CommandRegistry& registry);

}  // namespace veltrane
