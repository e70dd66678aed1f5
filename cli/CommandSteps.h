#pragma once

// Steps that run a desktop command through the document: the command's dialog is answered
// from options named after its fields, its questions from the step's own options.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DialogOptions.h"
#include "Pipeline.h"

namespace veltrane::cli {

// A step that runs one command with no parameters.
class CommandStep final : public Step {
public:
    explicit CommandStep(int command) : command_(command) {}
    void define(StepOptions&) override {}
    void run(CliSession& session) override { session.runCommand(command_); }

private:
    int command_;
};

// A step that answers its command's dialog from options named after the dialog's fields.
class DialogStep final : public Step {
public:
    DialogStep(int command, DialogOptions options)
        : command_(command), options_(std::move(options)) {}
    void define(StepOptions& app) override { options_.define(app); }
    void run(CliSession& session) override {
        options_.answer(session.ui);
        session.runCommand(command_);
    }

private:
    int command_;
    DialogOptions options_;
};

// A command whose file or folder picker is answered by the step's one argument, and whose
// dialog (if any) by the options.
class PathDialogStep final : public Step {
public:
    PathDialogStep(int command, std::string what, std::optional<DialogOptions> options)
        : command_(command), what_(std::move(what)), options_(std::move(options)) {}
    void define(StepOptions& app) override {
        app.add_option("path", path_, what_)->required();
        if (options_) options_->define(app);
    }
    void run(CliSession& session) override {
        if (options_) options_->answer(session.ui);
        session.ui.answerPath(path_);
        session.runCommand(command_);
    }

private:
    int command_;
    std::string what_;
    std::optional<DialogOptions> options_;
    std::string path_;
};

using StepMaker = std::function<std::unique_ptr<Step>()>;

inline StepMaker commandStep(int command) {
    return [command] { return std::make_unique<CommandStep>(command); };
}

template <typename Dlg>
StepMaker dialogStep(int command, std::vector<std::string> positionals = {}) {
    return [command, positionals] {
        return std::make_unique<DialogStep>(command, DialogOptions::of<Dlg>(positionals));
    };
}

template <typename T>
StepMaker stepOf() {
    return [] { return std::make_unique<T>(); };
}

}  // namespace veltrane::cli
