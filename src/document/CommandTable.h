#pragma once

// The command table of a document: every command id with its menu text, its handler, the rule
// of its check mark and whether it runs on a document without spectra. Built from the command
// registrations (CommandRegistry.h) and the mouse actions the views run
// (commands/MouseCommands.cpp), the only commands added to it directly.
//
// ======================= How to add a command =======================
// A command is its operation, its registration (with its handler and, if it has one, its
// dialog), its test and its manual entry. The worked example is Log... in
// commands/IntensityCommands.cpp. Following these steps, a "Square root intensities..." command
// (one field) took 3 source files (+59 lines), 2 manual pages (+7) and 2 tests (+18), and
// rebuilt 8 of the 315 compile steps; a change to its registration alone recompiles 1 file
// (and relinks 7 targets), one to IntensityTransforms.h the 5 files that include it:
//
// 1. Operation. A free function in the module of the operation, taking the SpectrumSet first:
//    `void logTransform(SpectrumSet& set, double base, double offset)` in
//    preprocess/IntensityTransforms.h/.cpp. It records its own undo snapshot before it changes
//    anything, `set.recordSnapshot(kind)` with the nearest kProcess... kind of SpectrumSet.h
//    (Log: kProcessScale), and shows its own progress bar if it takes long. The registration's
//    `.undo = UndoKind::Snapshot` promises that snapshot; forgotten, Undo Process would undo the
//    command before it (EveryCommand_test undoes every such menu command and compares).
//
// 2. Dialog. A small class derived from ParamDialog, with public fields and their defaults
//    (the member initialisers, written nowhere else), id(), title() and describe() listing
//    each field once. A dialog only its command opens lives in the group file (LogParams);
//    one shared by several commands in `src/document/dialogs/<Name>.h`:
//        void describe(FieldList& f) override {
//            f.choice("base", base, "Base:", "Base of the logarithm", {"2", "e", "10"})
//                .keys({"2", "e", "10"});          // the words the step and recipes take
//            f.number("offset", offset, "Offset:", "Added to every value before the logarithm")
//                .range(0.0, kMaxOffset)           // inclusive; validate() checks it
//                .hint("(1 keeps zero intensities at 0)");
//        }
//    The name is the step's option (--base) and the recipe key; the caption is the form's
//    label; the help is the option's --help line and the form's tooltip. The desktop form is
//    built from this description (a dialog that needs more, a picture or two fields on one
//    line, adds its layout to ui/forms/DialogForms.cpp); the step's options, the recipe reader
//    and the validation of every front end follow from it too.
//
// 3. Handler. `void onLog(CVeltraneDoc& doc)` in the group file, following the common flow:
//        LogParams dlg;                          // defaults, or filled from doc.settings
//        if (!doc.runDialog(dlg)) return;        // cancelled; invalid fields never get here
//        if (<check fails>) { doc.message("<fixed text>"); return; }   // nothing changed
//        auto wait = doc.waitCursor();           // ends on every path
//        logTransform(doc.set, LogParams::kBases[dlg.base], dlg.offset);
//        doc.refreshView({.resetZoom = true});   // the view calls of the command, ViewRefresh
//    The table stops every command that does not run on an empty document, so a handler never
//    sees an empty set unless its registration says `worksOnEmpty`. A handler asks the user
//    only through doc (runDialog, message, ask, the pickers), so the command line, recipes and
//    tests answer it the same way.
//
// 4. Registration. One entry in the group's `registerXxxCommands(CommandRegistry& r)` (the
//    group is a VELTRANE_REGISTERED_GROUP line of commands/CommandGroups.def):
//        constexpr int kCmdLog = 32870;          // the group file's own constant (below)
//        r.add({.id = kCmdLog,
//               .text = "&Log...",
//               .menu = {.after = kCmdScale},    // or .before, or .popup = "&Processing"
//               .prompt = "Takes the logarithm of all spectra",
//               .tooltip = "Log transform",
//               .dialog = dialogFactory<LogParams>(),
//               .handler = onLog,
//               .undo = UndoKind::Snapshot,
//               .step = {.name = "log", .help = "Take the logarithm ... plus an offset"},
//               .stream = StreamClass::PerSpectrum,
//               .helpHeading = "Log"});          // a heading of docs/manual/commands.md
//    From it come the command table's row, the menu item and toolbar button (.toolbar,
//    .icon), its keys (.keys = {"Ctrl+L"}), the status-bar prompt and tooltip, the form, the
//    step `log` with its options on the command line, in recipes, `run`, `batch` and Apply
//    Recipe, the history's line (`log --base 2 --offset 1`, which runs again as it stands),
//    the streamed-run class and F1's topic; whether the command marks the document modified
//    (one the history does not record, or that only writes a file, leaves the mark) and what a
//    cancel puts back (.undo) follow as well. A step that needs more than the dialog (a file
//    picker's path, positionals, answers to questions, a runner of its own) says so in `.step`
//    (see StepTable.h).
//    CommandRegistry_test checks every registration at start-up (registrationProblems): a
//    missing handler, prompt, place, step help or help heading fails it, as does an id or a
//    step name used twice; a heading the manual lacks fails HelpWindow_test.
//    The id: a number no other command uses. Ids stand in two places, CommandIds.h and the
//    group files' own constants (`grep -rn "kCmd[A-Za-z]* = " src/document`); a taken one (32871
//    is Recalibrate's) throws "command id N is listed twice" when a table is built, and nearly
//    every test fails with it. The step name must not be one of the tool's own steps either
//    (info, plot, compare, ...: cli/*Steps.cpp), or every veltrane-cli call and test_cli stop
//    with "step NAME is registered twice".
//
// 5. Tests. tests/document/FakeUi.h holds FakeUser (answers queued in order: dialog fills,
//    by class or by id and field texts (fillFields), cancels, Yes/No/Cancel answers, file
//    names; records messages) and FakeView (records every call in order);
//    tests/document/DocFixture.h builds a document on them with a small set. Test do, undo,
//    the messages and the history line through doc.onCommand(id); see the LogCommand tests
//    in tests/document/CommandRegistry_test.cpp. The menu, toolbar, form, help, undo and step
//    tests walk the registry and need no new line, except tests/cli/HistoryReplay_test.cpp:
//    its run must use the new step (with options), or it fails "no replay case for the step
//    NAME". A UI test answers the document's questions through a script (FakeUser given to
//    MainWindow::setDocumentScript: the answers still pass through the real forms) and the
//    desktop's own windows through a ModalRunner (ui/ModalRunner.h), never with a timer.
//
// 6. Manual. A heading in docs/manual/commands.md (the help topic) with the dialog's fields,
//    and a row in docs/manual/cli.md's table of steps that starts with the step's help line
//    (Pipeline_test fails on a step without its row).

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace veltrane {

class CVeltraneDoc;

using CommandHandler = std::function<void(CVeltraneDoc&)>;
using CheckRule = std::function<bool(const CVeltraneDoc&)>;

// What a menu item shows for a command.
enum class CheckState {
    None,       // the item carries no check mark
    Unchecked,  // the item is checkable and not checked
    Checked,
    Framework,  // the desktop framework decides (toolbar and status bar items)
};

struct Command {
    int id = 0;
    std::string text{};  // menu text as shown, e.g. "Normalize &TIC"
    CommandHandler handler{};
    CheckRule check{};          // empty: no check mark
    bool worksOnEmpty = false;  // runs on a document without spectra
    bool framework = false;     // served by the desktop framework (windows, help, new, exit)
    bool frameworkCheck = false;  // its check mark is the framework's (toolbar, status bar)
};

class CommandTable {
public:
    // Adds the id, or replaces its whole entry.
    void add(Command command);
    // Replaces the handler of a listed id; false when the id is unknown.
    bool setHandler(int id, CommandHandler handler);

    [[nodiscard]] const Command* find(int id) const;
    [[nodiscard]] std::vector<int> ids() const;

private:
    std::map<int, Command> commands_;
};

// Fills the table with every command of a document window: the listed ids with their texts,
// check and empty-set rules and the handlers of their groups, then every registered command.
// Throws std::logic_error when a registration takes an id listed already.
void registerAllCommands(CommandTable& table);

}  // namespace veltrane
