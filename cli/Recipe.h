#pragma once

// Recipes: files of pipeline steps, one step per line in the command line's own syntax
// ("smooth --width 8"), with '#' comments and blank lines. `--recipe FILE` may stand anywhere in
// a pipeline (and on a line of a recipe) and puts the recipe's steps at that place. In a
// recipe's values {name} and {dir} stand for the base name and the folder of the input: the
// file or folder the first reading step (import-file, import-folder, open) takes, or the input
// of a batch run.
//
// The whole pipeline, recipes included, is parsed before any step runs, so a bad line stops
// the run before it has changed anything; its message names the file and the line.

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Pipeline.h"
#include "document/RecipeSyntax.h"

namespace veltrane::cli {

// What {name} and {dir} stand for.
inline RecipeInput describeInput(const std::string& path) { return describeRecipeInput(path); }

// One parsed step, ready to run.
struct PlannedStep {
    const StepInfo* info = nullptr;
    std::unique_ptr<Step> step;
    std::string origin;                // "clean.txt:3" for a recipe line; empty on the command line
    std::vector<std::string> words;    // the step's name and arguments, placeholders expanded
    std::vector<std::string> folders;  // made before the step runs: where a batch run writes
    std::vector<std::string> positionals;  // the values given without an option name
    std::vector<std::string> writtenFiles;  // batch runs: the files (not folders) it writes
};

// How a pipeline is read.
struct PlanContext {
    // Set by the caller (batch) or by the first reading step.
    std::optional<RecipeInput> input;
    // Batch runs: relative paths of the files the steps write go into this folder, and with
    // several inputs each such path must contain {name}, so that no input overwrites the
    // results of another.
    std::string outputDir;
    bool outputsNeedName = false;
    // Batch runs: a written path may leave outputDir only as an absolute path, and only when
    // this is set (--allow-absolute); a relative one whose ".." leaves it, or that a symbolic
    // link inside it takes outside, is refused.
    bool allowAbsolute = false;
    // --history-sidecar was given: every table written gets NAME.history.txt beside it.
    bool historySidecar = false;
};

enum class PlanOutcome { Parsed, HelpShown, UnknownStep, BadUsage };

// Parses a command line (without the program name) into `steps`, with its recipes spliced in.
// Help goes to `out`; errors to `err`, prefixed with the step name and, on a recipe line, with
// "FILE:LINE: ".
PlanOutcome planPipeline(const std::vector<std::string>& args, PlanContext& context,
                         std::vector<PlannedStep>& steps, std::ostream& out, std::ostream& err);

// Parses one step given as its name and arguments (from the command line), appending it.
PlanOutcome planStep(const std::vector<std::string>& words, PlanContext& context,
                     std::vector<PlannedStep>& steps, std::ostream& out, std::ostream& err);

// Parses the steps of one recipe file, appending them to `steps`.
PlanOutcome planRecipe(const std::string& path, PlanContext& context,
                       std::vector<PlannedStep>& steps, std::ostream& out, std::ostream& err);

// Runs the steps in order until one fails; its message goes to `err` as "STEP: message" (with
// the recipe line in front when it came from one). Returns the tool's exit status.
int runPlannedSteps(std::vector<PlannedStep>& steps, CliSession& session, std::ostream& err);

}  // namespace veltrane::cli
