#pragma once

// The steps that run a document command, for every front end that runs commands from words:
// the command-line tool, the recipes it reads, and Apply Recipe on the desktop. Each step
// says which command it runs, which dialogs' fields are its options (named, ranged and
// explained by the dialogs' own descriptions), which of them are given without a name, which
// value answers the command's file or folder picker, and which further options answer the
// command's questions. The command-line tool declares its options from this table (its
// parser gives the help and the usage errors); Apply Recipe reads the same words with
// parseStepWords. Both then answer the command with answerStep and run it with runStep, so a
// step behaves the same wherever it is typed.
//
// Steps that need more than the document (printing the set, plotting, the mouse tools that
// need a view's selection, the comparison's own output) stay with the command-line tool.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document/ParamDialog.h"
#include "document/ScriptedAnswers.h"

namespace veltrane {

class CVeltraneDoc;

using DialogFactory = std::unique_ptr<ParamDialog> (*)();
template <typename Dlg>
DialogFactory dialogFactory() {
    return [] { return std::unique_ptr<ParamDialog>(new Dlg); };
}

// An option that answers no dialog field: a question's answer, or a choice of the step.
struct StepExtraOption {
    std::string name;  // "--auto-baseline"
    std::string help;
    bool flag = true;  // given without a value; otherwise one of `choices`
    std::vector<std::string> choices{};
    std::string defaultValue{};
    // The command's question this option answers, if any: a flag answers Yes when given, a
    // choice of two answers No with the first and Yes with the second. The history writes a
    // question's answer back as the option.
    const char* question = nullptr;
};

// What the words of one step gave, however they were read.
struct StepValues {
    std::vector<std::pair<std::string, std::string>> fields;  // field name, text, as given
    std::vector<std::string> bareFlagsOn;                     // bare flag fields given
    std::vector<std::pair<std::string, std::string>> extras;  // "--auto-peaks" -> "1"
    std::optional<std::string> path;                          // the picker's answer

    [[nodiscard]] std::optional<std::string> extra(const std::string& name) const;
};

// What a step needs of the set, for runs that hold only a block of the spectra at a time
// (veltrane-cli run --stream).
enum class StreamClass {
    // Works on each spectrum alone (and on the average, the same in every block): runs per block.
    PerSpectrum,
    // Needs one small result over every spectrum (the TIC target, the mean spectrum): one more
    // pass over the inputs before the steps after it can run. Runs per block otherwise.
    Reduction,
    // Writes a table with one column per spectrum: every block writes its columns, joined in
    // input order at the end.
    ColumnTable,
    // Writes the average alone: the same in every block, written once.
    AverageTable,
    // Needs all spectra at once, or changes which spectra the set holds: refused.
    WholeSet,
    // Writes a table with one row per spectrum below a header: every block writes its rows,
    // joined in input order at the end (the header once).
    RowTable,
};

// What the file or folder a command's step names is to it: the readers that treat reads and
// writes apart (the recipe a history is saved as, a batch's output folder, the {name} of a
// run's input, the history sidecar) take it from the command's registration
// (CommandRegistration::path).
enum class StepPath {
    None,          // the step names no file or folder
    ReadsInput,    // the spectra the set then holds: the first such step names a run's input
    ReadsData,     // data read into the set beside its spectra (an average spectrum)
    ReadsLabels,   // a table about the spectra held (their classes), kept with the processing
    WritesFile,    // a file it writes
    WritesFolder,  // a folder it fills
};

struct StepSpec;
// How the step queues its answers and runs its command(s); the default queues the path and
// the first dialog's answers and runs `command`.
using StepRunner =
    std::function<void(CVeltraneDoc&, const StepSpec&, const StepValues&, ScriptedAnswers&)>;

struct StepSpec {
    std::string name;
    std::string help;
    int command = 0;
    // The dialogs whose fields are options, each name once (the first dialog that has it
    // describes it); the first is the one the command opens, unless `run` says otherwise.
    std::vector<DialogFactory> dialogs{};
    std::vector<std::string> positionals{};  // fields given without a name, in this order
    std::vector<std::string> leaveOut{};     // fields the step does not offer
    std::vector<std::string> bareFlags{};    // on/off fields given as a flag without a value
    std::string path{};  // the positional that answers the picker ("path", "dir"); empty: none
    std::string pathHelp{};
    std::string footer{};  // text after the options in the step's help
    std::vector<StepExtraOption> extras{};
    StepRunner run{};
    // The history keeps the command's entries under this step's name.
    bool inHistory = false;
    // The operation saves an undo state before it changes the data.
    bool savesUndoState = false;
    // How a streamed run treats it; nothing: the streamed run's own list says.
    std::optional<StreamClass> stream{};
};

// Every step of the table, in the order the tool lists them.
[[nodiscard]] const std::vector<StepSpec>& stepTable();
[[nodiscard]] const StepSpec* findStep(const std::string& name);

// Sets the values of the fields into `dlg` (bare flags not given turn their fields off);
// returns the first refusal as "--field: message", or empty. With `onlyItsFields`, a given
// field the dialog lacks is refused as well.
std::string applyStepValues(const StepSpec& spec, const StepValues& values, ParamDialog& dlg,
                            bool onlyItsFields = false);

// Sees every value before it is checked: (option, value) -> the value to take. The option is
// "--width" for a named value, the positional's name ("path", "list") for one given without.
using StepValueFilter =
    std::function<std::string(const std::string& option, const std::string& value)>;

// Reads the words after the step's name ("--width 8", "--width=8", bare flags, positionals in
// order); returns what is wrong, or empty. This is the one reader of step words: the command
// line, recipes (on the command line, in `run` and `batch`) and Apply Recipe all use it, so an
// option given twice, an unknown option or a value its field refuses is an error everywhere.
// Every value is checked by the field that takes it; a choice takes its short word, its label
// or its position.
std::string parseStepWords(const StepSpec& spec, const std::vector<std::string>& args,
                           StepValues& values, const StepValueFilter& filter = {});

// The help line of a field's option: its help, the words of a choice, its default.
[[nodiscard]] std::string stepOptionHelp(const FieldInfo& info, const ParamDialog& fresh,
                                         bool bareFlag);

// The table exports' --digits (6 significant digits unless it asks for others, or "full"), and
// the peak tables' --snr; each keeps the document's own setting around the step's run.
[[nodiscard]] StepSpec withDigitsOption(StepSpec step);
[[nodiscard]] StepSpec withSnrOption(StepSpec step);

// What a step without a runner of its own does: queues the path and the first dialog's answers
// and runs the step's command. A runner that only adds answers ends with it.
void runStepPlainly(CVeltraneDoc& doc, const StepSpec& spec, const StepValues& values,
                    ScriptedAnswers& answers);

// Queues the step's answers on `answers` and runs its command(s) on the document; a failure
// is left on `answers` (finishCommand tells it).
void runStep(CVeltraneDoc& doc, const StepSpec& spec, const StepValues& values,
             ScriptedAnswers& answers);

}  // namespace veltrane
