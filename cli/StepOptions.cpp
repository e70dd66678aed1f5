/*
 * Turns the words given to a step into values in that step's members, keeping CLI11 behind thin
 * wrappers. parseStepArguments first offers the words to the step's own readWords; if that
 * declines, or help is asked for, it builds a parser and lets the step declare its options through
 * StepOptions. Each declaration binds a member and returns an OptionHandle for chaining, and the
 * later parse writes through those bindings.
 */
#include "StepOptions.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <ostream>

#include "Pipeline.h"

namespace veltrane::cli {

OptionHandle* OptionHandle::required() {
    option_->required();
    return this;
}

OptionHandle* OptionHandle::capture_default_str() {
    // The text is taken at this call, so a member changed later in define would still show its old
    // value in the help.
    option_->capture_default_str();
    return this;
}

OptionHandle* OptionHandle::delimiter(char separator) {
    option_->delimiter(separator);
    return this;
}

OptionHandle* OptionHandle::range(int low, int high) {
    // Both ends are accepted: range(1, 5) takes 1 and 5 and refuses 0 and 6.
    option_->check(CLI::Range(low, high));
    return this;
}

OptionHandle* OptionHandle::range(double low, double high) {
    option_->check(CLI::Range(low, high));
    return this;
}

OptionHandle* OptionHandle::oneOf(std::vector<std::string> choices) {
    // The match is exact, upper and lower case included.
    option_->check(CLI::IsMember(std::move(choices)));
    return this;
}

OptionHandle* OptionHandle::existingDirectory() {
    option_->check(CLI::ExistingDirectory);
    return this;
}

OptionHandle* OptionHandle::check(std::function<std::string(const std::string&)> validate) {
    option_->check(std::move(validate));
    return this;
}

// The handle lives in handles_, so a step may chain on the pointer inside define but must not
// store it beyond this StepOptions.
OptionHandle* StepOptions::keep(CLI::Option* option) { return &handles_.emplace_back(option); }

OptionHandle* StepOptions::add_option(const std::string& name, int& value,
                                      const std::string& help) {
    return keep(app_.add_option(name, value, help));
}

OptionHandle* StepOptions::add_option(const std::string& name, double& value,
                                      const std::string& help) {
    return keep(app_.add_option(name, value, help));
}

OptionHandle* StepOptions::add_option(const std::string& name, float& value,
                                      const std::string& help) {
    return keep(app_.add_option(name, value, help));
}

OptionHandle* StepOptions::add_option(const std::string& name, std::string& value,
                                      const std::string& help) {
    return keep(app_.add_option(name, value, help));
}

// The optional stays as it was when the option is absent, so a step can tell "not given" from a
// given 0.
OptionHandle* StepOptions::add_option(const std::string& name, std::optional<int>& value,
                                      const std::string& help) {
    return keep(app_.add_option(name, value, help));
}

OptionHandle* StepOptions::add_option(const std::string& name, std::optional<double>& value,
                                      const std::string& help) {
    return keep(app_.add_option(name, value, help));
}

OptionHandle* StepOptions::add_option(const std::string& name, std::optional<std::string>& value,
                                      const std::string& help) {
    return keep(app_.add_option(name, value, help));
}

OptionHandle* StepOptions::add_option(const std::string& name, std::vector<std::string>& values,
                                      const std::string& help) {
    return keep(app_.add_option(name, values, help));
}

OptionHandle* StepOptions::add_flag(const std::string& name, bool& value, const std::string& help) {
    return keep(app_.add_flag(name, value, help));
}

void StepOptions::footer(const std::string& text) { app_.footer(text); }

ParseOutcome parseStepArguments(const StepInfo& info, Step& step,
                                const std::vector<std::string>& args, std::ostream& out,
                                std::ostream& err) {
    // An empty filter tests false, so no transforms are added and the parser sees the values
    // unchanged.
    return parseStepArguments(info, step, args, out, err, ValueFilter());
}

ParseOutcome parseStepArguments(const StepInfo& info, Step& step,
                                const std::vector<std::string>& args, std::ostream& out,
                                std::ostream& err, const ValueFilter& filter) {
    // Help wins wherever it stands among the words, and it bypasses readWords because the help
    // text comes from the parser.
    const bool help = std::any_of(args.begin(), args.end(),
                                  [](const std::string& a) { return a == "--help" || a == "-h"; });
    if (!help) {
        // No result leaves the words to the parser below, an empty text means the step has read
        // them itself, and any other text is the usage error.
        if (const auto wrong = step.readWords(args, filter)) {
            if (wrong->empty()) return ParseOutcome::Parsed;
            err << info.name << ": " << *wrong << "\n";
            return ParseOutcome::BadUsage;
        }
    }
    // The parser only writes into the step's own members, so it need not outlive the parse.
    CLI::App app(info.help, info.name);
    StepOptions options(app);
    step.define(options);
    if (filter) {
        // A transform runs before the option's own checks; flags take no value to filter.
        for (CLI::Option* option : app.get_options()) {
            if (option->get_type_size() == 0) continue;
            const std::string name = option->get_name();
            // The name is copied because the loop's variable is gone when the parse runs the
            // lambda; the filter outlives the parse, so a reference is enough.
            option->transform([&filter, name](std::string value) { return filter(name, value); });
        }
    }
    // For example, --block 64 a.csv is handed over as a.csv, 64, --block.
    std::vector<std::string> reversed(args.rbegin(),
                                      args.rend());  // the library takes them reversed
    // CallForHelp is itself a ParseError, so its handler must come first, or a request for help
    // would end as BadUsage.
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return ParseOutcome::HelpShown;
    } catch (const CLI::ParseError& e) {
        // Values read before the error may already be in the step's members, so a step refused
        // here can be partly filled.
        err << info.name << ": " << e.what() << "\n";
        return ParseOutcome::BadUsage;
    }
    return ParseOutcome::Parsed;
}

}  // namespace veltrane::cli
