#pragma once

// The options of a step that runs a desktop command: one option per field of the command's
// dialog, named, ranged and explained by the dialog's own description of its fields. An
// option left out keeps the value the command opens the dialog with.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "StepOptions.h"
#include "document/ParamDialog.h"

namespace veltrane::cli {

class CliUserInterface;

class DialogOptions {
public:
    using Factory = std::unique_ptr<ParamDialog> (*)();
    template <typename Dlg>
    static Factory factory() {
        return [] { return std::unique_ptr<ParamDialog>(new Dlg); };
    }

    // `positionals` are fields given without a name, in this order; `leaveOut` are fields the
    // step does not offer; `bareFlags` are on/off fields given as a flag without a value
    // (`--increasing` turns the field on, leaving it out turns it off).
    template <typename Dlg>
    static DialogOptions of(std::vector<std::string> positionals = {},
                            std::vector<std::string> leaveOut = {},
                            std::vector<std::string> bareFlags = {}) {
        return DialogOptions({factory<Dlg>()}, std::move(positionals), std::move(leaveOut),
                             std::move(bareFlags));
    }
    // The fields of several dialogs, each name once (described by the first dialog that has it).
    static DialogOptions ofAll(std::vector<Factory> dialogs) {
        return DialogOptions(std::move(dialogs), {}, {}, {});
    }

    // Declares the options on the step's parser; a value the field would refuse is a usage
    // error with the field's own message.
    void define(StepOptions& app);
    // Queues the answer of the dialog's next opening: every given option set into its field.
    void answer(CliUserInterface& ui) const;
    // The same for the dialog `make` builds; refuses (returns why) when an option given is not
    // one of its fields.
    std::string answerAs(CliUserInterface& ui, Factory make) const;
    // Sets the given options into `dlg` now; returns the first refusal, or empty.
    std::string apply(ParamDialog& dlg) const;

private:
    DialogOptions(std::vector<Factory> dialogs, std::vector<std::string> positionals,
                  std::vector<std::string> leaveOut, std::vector<std::string> bareFlags)
        : dialogs_(std::move(dialogs)),
          positionals_(std::move(positionals)),
          leaveOut_(std::move(leaveOut)),
          bareFlags_(std::move(bareFlags)) {}

    struct Value {
        std::string field;
        std::optional<std::string> text;
        Factory owner;        // the dialog that describes the field
        bool flagSet = false;  // a bare flag given on the line
    };
    std::vector<Factory> dialogs_;
    std::vector<std::string> positionals_;
    std::vector<std::string> leaveOut_;
    std::vector<std::string> bareFlags_;
    std::deque<Value> values_;  // stable addresses for the parser
};

}  // namespace veltrane::cli
