#pragma once

// The command table of a document: every command id with its menu text, its handler, the rule
// of its check mark and whether it runs on a document without spectra.
//
// ======================= How to add a command =======================
// The worked example is Scale... (186) in commands/IntensityCommands.cpp.
//
// 1. Operation. A free function in the module of the operation, taking the SpectrumSet first
//    (`void scaleByPower(SpectrumSet& set, double exponent)` in preprocess/IntensityTransforms.h).
//    It records its own undo snapshot and shows its own progress bar.
//
// 2. Dialog. One small class per dialog in `src/document/dialogs/<dialogName>.h`, derived from
//    ParamDialog: public fields with their defaults (the member initialisers, written nowhere
//    else), id() = the class name, title(), and describe() listing each field once:
//        void describe(FieldList& f) override {
//            f.number("factor", factor, "Scaling factor:", "Exponent of the power transform")
//                .range(kMinFactor, kMaxFactor)        // inclusive; validate() checks it
//                .hint("(Example: '2' = square, '0.5' = sqrt)");
//        }
//    The name is the command-line option (--factor) and the recipe key; the caption is the
//    form's label; the help is the option's help and the form's tooltip. From this one
//    description the desktop form builds its rows (ParamForm::addFields), the command-line
//    step its options (cli/DialogOptions.h), and every front end its validation. A rule across
//    fields overrides validate(). A dialog never touches the document. Example:
//    dialogs/ScaleParams.h.
//    Generic access for history and recipes: fields() (bound to the members), fieldInfos(),
//    fieldText("factor") -> "0.5", setFieldText("factor", "2") -> "" or the refusal
//    ("Enter a number.", the range message), problem() -> the first bad field and its message.
//
// 3. Handler. A function `void onXxx(CVeltraneDoc& doc)` in your group file
//    `src/document/commands/<Group>Commands.cpp`, following the common flow:
//        ScaleParams dlg;                         // defaults, or filled from doc.settings
//        if (!doc.runDialog(dlg)) return;      // cancelled; invalid fields never get here
//        if (<check fails>) { doc.message("<fixed text>"); return; }   // nothing changed
//        {
//            auto wait = doc.waitCursor();     // ends on every path
//            scaleByPower(doc.set, dlg.factor);
//            doc.settings.<field> = dlg.<field>;   // store confirmed parameters back
//            doc.refreshView({...});           // the view calls of the command, see ViewRefresh
//        }
//    The table already stops every command that does not run on an empty document, so a
//    handler never sees an empty set unless its entry says `worksOnEmpty`.
//    Call view operations through doc.view() (the first view; a view that draws nothing when
//    the document has none) and doc.updateAllViews().
//
// 4. Registration. Each group file defines `void registerXxxCommands(CommandTable& table)` that
//    calls `table.setHandler(kCmdScale, onScale);` for each of its ids (ids in CommandIds.h).
//    Every id is already in the table with its menu text, check rule and empty-set rule (and a
//    handler that does nothing until yours replaces it), so setHandler is all a command needs.
//    Add ONE line `VELTRANE_COMMAND_GROUP(Xxx)` to commands/CommandGroups.def; nothing else.
//
// 5. Check rule. Fixed per id in commands/CommandList.cpp (check marks only; no command is
//    ever disabled). A new check rule, rarely needed, is `table.setCheck(id, rule)`.
//
// 6. Tests. tests/document/FakeUi.h holds FakeUser (answers queued in order: dialog fills,
//    cancels, Yes/No/Cancel answers, file names; records messages and validation messages)
//    and FakeView (records every call in order). tests/document/DocFixture.h builds a document
//    on them with a small set. Test do, undo and the messages of the command through
//    doc.onCommand(id).
//
// 7. Step. A command that the command line and recipes run is one entry of the step table in
//    document/StepTable.cpp:
//        t.push_back(recorded(dialog<ScaleParams>("scale", "<one line of help>", kCmdScale),
//        undoable));
//    and one name in its cli/<Group>Steps.cpp list (`addTableStep(r, "scale")`). Its options
//    come from the dialog's fields; an option left out keeps the value the command opens the
//    dialog with. The command line, recipes on the command line and Apply Recipe on the
//    desktop all run it through runStep, which answers the dialog, picker and questions from
//    the step's words (ScriptedAnswers) and runs the same handler as the menu; a shown error
//    or a question no option answered fails the step. A step never repeats a check, message
//    or default of its command. See cli/DocumentSteps.cpp.
//
// So adding a command touches its operation, its dialog description, its table row (handler
// registration) and its test; the form, the options and the validation follow.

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
    bool pending = false;       // its behaviour is not there yet: the handler does nothing
    bool framework = false;     // served by the desktop framework (windows, help, new, exit)
};

class CommandTable {
public:
    // Adds the id, or replaces its whole entry.
    void add(Command command);
    // Replaces the handler of a listed id and marks it as done; false when the id is unknown.
    bool setHandler(int id, CommandHandler handler);
    bool setCheck(int id, CheckRule rule);

    [[nodiscard]] const Command* find(int id) const;
    [[nodiscard]] std::vector<int> ids() const;
    [[nodiscard]] std::vector<int> pendingIds() const;

private:
    std::map<int, Command> commands_;
};

// Fills the table with every command of a document window: the ids with their texts, check
// and empty-set rules, then the handlers of each group of commands/CommandGroups.def.
void registerAllCommands(CommandTable& table);

}  // namespace veltrane
