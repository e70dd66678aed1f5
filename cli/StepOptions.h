#pragma once

// The options and positionals of one step, declared the way the parser library declares them
// but without its header: that header costs several seconds of compilation in every file that
// includes it, and every step file declares options. Only StepOptions.cpp sees the library.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace veltrane::cli {

// One declared option; the calls chain as in `add_option(...)->required()->...`.
class OptionHandle {
public:
    explicit OptionHandle(CLI::Option* option) : option_(option) {}
    OptionHandle* required();
    // The help shows the value the option has before parsing.
    OptionHandle* capture_default_str();
    // Several values in one argument, separated by `separator`.
    OptionHandle* delimiter(char separator);
    OptionHandle* range(int low, int high);
    OptionHandle* range(double low, double high);
    OptionHandle* oneOf(std::vector<std::string> choices);
    OptionHandle* existingDirectory();
    // `validate` returns an empty text for an acceptable argument, else what is wrong with it.
    OptionHandle* check(std::function<std::string(const std::string&)> validate);

private:
    CLI::Option* option_;
};

class StepOptions {
public:
    explicit StepOptions(CLI::App& app) : app_(app) {}

    // A name starting with "--" declares an option, any other name a positional.
    OptionHandle* add_option(const std::string& name, int& value, const std::string& help);
    OptionHandle* add_option(const std::string& name, double& value, const std::string& help);
    OptionHandle* add_option(const std::string& name, float& value, const std::string& help);
    OptionHandle* add_option(const std::string& name, std::string& value, const std::string& help);
    OptionHandle* add_option(const std::string& name, std::optional<int>& value,
                             const std::string& help);
    OptionHandle* add_option(const std::string& name, std::optional<double>& value,
                             const std::string& help);
    OptionHandle* add_option(const std::string& name, std::optional<std::string>& value,
                             const std::string& help);
    OptionHandle* add_option(const std::string& name, std::vector<std::string>& values,
                             const std::string& help);
    OptionHandle* add_flag(const std::string& name, bool& value, const std::string& help);
    // Text shown after the options in the step's --help.
    void footer(const std::string& text);

private:
    OptionHandle* keep(CLI::Option* option);

    CLI::App& app_;
    std::deque<OptionHandle> handles_;  // stable addresses for the chained calls
};


}  // namespace veltrane::cli
