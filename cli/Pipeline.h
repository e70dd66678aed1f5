#pragma once

// The command-line tool runs a pipeline of steps over one spectrum set, in the order given:
//   veltrane-cli import-file data.csv tic --lower 1000 average export-single out.csv
// Each step has its own options (named after the fields of the matching dialog) and parses
// its own segment of the command line.

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CliSession.h"
#include "StepOptions.h"
#include "document/StepTable.h"

namespace veltrane::cli {

// Exit status of the tool: 0 success, 1 a step failed, 2 the command line is wrong.
enum ExitCode : int { kExitOk = 0, kExitStepFailed = 1, kExitUsage = 2 };

// Thrown by a step that cannot complete; the message is the program's own text.
class StepFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sees every value the parser takes for an option or positional (with the option's name,
// "--width", or the positional's, "path") before the option's own checks; recipes expand their
// placeholders this way.
using ValueFilter = std::function<std::string(const std::string& option, const std::string& value)>;

class Step {
public:
    virtual ~Step() = default;
    // Declares the step's options and positionals on its own parser (its help, and the parse
    // of a step that has no reader of its own).
    virtual void define(StepOptions& app) = 0;
    // A step of the document's step table reads its words with the document's one reader of
    // step words, as recipes and Apply Recipe do: returns what is wrong, or empty. Nothing:
    // the declared options are parsed.
    virtual std::optional<std::string> readWords(const std::vector<std::string>&,
                                                 const ValueFilter&) {
        return std::nullopt;
    }
    // Runs the step; throws StepFailed with the message to show when it fails.
    virtual void run(CliSession& session) = 0;
};

struct StepInfo {
    std::string name;
    std::string help;
    std::function<std::unique_ptr<Step>()> make;
    // What the path of a step that runs no registered command is (plot writes its figure); a
    // registered command's step says it in its registration.
    StepPath path = StepPath::None;
    // Whether the history has a line for a step that runs no registered command: info only
    // prints, and plot's figure changes no data; a registered command's step says it in its
    // registration.
    bool recorded = true;
};

class StepRegistry {
public:
    void add(std::string name, std::string help, std::function<std::unique_ptr<Step>()> make,
             StepPath path = StepPath::None, bool recorded = true);
    [[nodiscard]] const StepInfo* find(const std::string& name) const;
    [[nodiscard]] const std::vector<StepInfo>& steps() const { return steps_; }

private:
    std::vector<StepInfo> steps_;
};

// Has the step declare its options on a parser of its own and parses its arguments (in the
// order given). Help goes to `out`, a usage error (prefixed with the step's name) to `err`.
enum class ParseOutcome { Parsed, HelpShown, BadUsage };
ParseOutcome parseStepArguments(const StepInfo& info, Step& step,
                                const std::vector<std::string>& args, std::ostream& out,
                                std::ostream& err);
// The same, with every value passed through `filter` first.
ParseOutcome parseStepArguments(const StepInfo& info, Step& step,
                                const std::vector<std::string>& args, std::ostream& out,
                                std::ostream& err, const ValueFilter& filter);

// Every step of the tool; each group of steps registers itself from its own source file.
StepRegistry& allSteps();

// Runs the whole tool on argv (without the program name) and returns the exit status.
// Messages go to `err`, results of printing steps to `out`.
int runPipeline(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                CliSession& session);

}  // namespace veltrane::cli
