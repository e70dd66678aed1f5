#pragma once

// The command-line options of a step's dialog fields: one option per field of the dialogs the
// step's table entry names (document/StepTable.h), named, ranged and explained by the dialogs'
// own descriptions. An option left out keeps the value the command opens the dialog with.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "StepOptions.h"
#include "document/StepTable.h"

namespace veltrane::cli {

class CliUserInterface;

class DialogOptions {
public:
    // The fields of the dialogs of a table entry, with its positionals, left-out fields and
    // bare flags.
    explicit DialogOptions(StepSpec spec) : spec_(std::move(spec)) {}

    // `positionals` are fields given without a name, in this order; `leaveOut` are fields the
    // step does not offer.
    template <typename Dlg>
    static DialogOptions of(std::vector<std::string> positionals = {},
                            std::vector<std::string> leaveOut = {}) {
        StepSpec spec;
        spec.dialogs = {dialogFactory<Dlg>()};
        spec.positionals = std::move(positionals);
        spec.leaveOut = std::move(leaveOut);
        return DialogOptions(std::move(spec));
    }

    // Declares the options on the step's parser; a value the field would refuse is a usage
    // error with the field's own message.
    void define(StepOptions& app);
    // What the parsed options gave.
    [[nodiscard]] StepValues values() const;
    // Queues the answer of the dialog's next opening: every given option set into its field.
    void answer(ScriptedAnswers& ui) const;
    // Sets the given options into `dlg` now; returns the first refusal, or empty.
    std::string apply(ParamDialog& dlg) const { return applyStepValues(spec_, values(), dlg); }

private:
    struct Value {
        std::string field;
        std::optional<std::string> text;
        bool flagSet = false;  // a bare flag given on the line
    };
    StepSpec spec_;
    std::deque<Value> values_;  // stable addresses for the parser
};

}  // namespace veltrane::cli
