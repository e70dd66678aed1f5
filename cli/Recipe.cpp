#include "Recipe.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <set>
#include <sstream>
#include <system_error>

#include "document/CommandRegistry.h"
#include "document/DocumentHistory.h"
#include "document/HistoryRecorder.h"
#include "document/RecipeSyntax.h"
#include "io/ProjectFile.h"

namespace veltrane::cli {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRecipeOption = "--recipe";
constexpr const char* kSidecarOption = "--history-sidecar";
// Recipes that include recipes nest at most this deep; deeper is taken for a loop.
constexpr std::size_t kMaxRecipeDepth = 16;

// What the step's path is: its command's registration says it, or the tool's own step.
StepPath pathOf(const std::string& step) {
    if (const StepPath path = stepPath(step); path != StepPath::None) return path;
    const StepInfo* info = allSteps().find(step);
    return info ? info->path : StepPath::None;
}

bool writes(StepPath path) { return path == StepPath::WritesFile || path == StepPath::WritesFolder; }

// The steps that read the data a run works on: the first one names the input.
bool readsInput(const std::string& step) { return pathOf(step) == StepPath::ReadsInput; }

// A written path that is a folder the step fills, rather than a file.
bool writesIntoFolder(const std::string& step) { return pathOf(step) == StepPath::WritesFolder; }

// The values that name a file or folder a step writes; a tool's own step names it with a
// positional.
bool namesWrittenPath(const std::string& step, const std::string& option) {
    if (veltrane::namesWrittenPath(step, option)) return true;
    if (stepPath(step) != StepPath::None || !writes(pathOf(step))) return false;
    return !option.empty() && option.front() != '-';
}

// True when `path`, with every symbolic link of the part that exists resolved, lies in
// `folder` (resolved the same way) or is the folder itself.
bool staysInside(const fs::path& path, const std::string& folder) {
    std::error_code ec;
    const fs::path resolvedFolder = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    if (ec) return false;
    const fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) return false;
    const fs::path relative = resolved.lexically_relative(resolvedFolder);
    return !relative.empty() && *relative.begin() != "..";
}

// Sees the values of one step while it is parsed.
struct StepValues {
    PlanContext& context;
    const std::string& step;
    bool fromRecipe;
    std::string error;
    std::vector<std::string> folders;  // to create before the step runs
    std::vector<std::string> positionals;
    std::vector<std::string> writtenFiles;

    std::string operator()(const std::string& option, const std::string& given) {
        std::string value = given;
        const bool written = !context.outputDir.empty() && namesWrittenPath(step, option);
        if (written && context.outputsNeedName && given.find("{name}") == std::string::npos &&
            error.empty())
            error =
                "the written path " + given + " must contain {name}, or every input overwrites it";
        if (fromRecipe) value = expandRecipePlaceholders(value, context.input, error);
        if (written) {
            fs::path path(value);
            if (path.is_absolute() && !context.allowAbsolute && error.empty())
                error = "the written path " + value +
                        " lies outside the output folder; --allow-absolute lets a batch write "
                        "absolute paths";
            const fs::path inside = path.lexically_normal();
            if (path.is_relative() && !inside.empty() && *inside.begin() == ".." && error.empty())
                error = "the written path " + value + " leaves the output folder";
            const bool relative = path.is_relative();
            if (relative) path = fs::path(context.outputDir) / path;
            // A symbolic link inside the folder (to a folder, or a file replaced through it)
            // would take the write outside, where ".." cannot be seen: the path as the system
            // resolves it must stay inside too.
            if (relative && error.empty() && !staysInside(path, context.outputDir))
                error = "the written path " + value +
                        " leaves the output folder through a symbolic link";
            value = path.string();
            if (!writesIntoFolder(step)) writtenFiles.push_back(value);
            if (writesIntoFolder(step)) {
                folders.push_back(value);
                // A folder named by an option (compare-all's --dir) is checked while the step
                // is parsed.
                if (option.rfind("--", 0) == 0) {
                    std::error_code ignored;
                    fs::create_directories(path, ignored);
                }
            } else if (path.has_parent_path()) {
                folders.push_back(path.parent_path().string());
            }
        }
        const bool positional = !option.empty() && option.front() != '-';
        if (positional) positionals.push_back(value);
        if (!context.input && readsInput(step) && positional) context.input = describeInput(value);
        return value;
    }
};

class Planner {
public:
    Planner(PlanContext& context, std::vector<PlannedStep>& steps, std::ostream& out,
            std::ostream& err)
        : context_(context), steps_(steps), out_(out), err_(err) {}

    // `origin` is empty on the command line, "FILE:LINE" on a recipe line.
    PlanOutcome addStep(const std::vector<std::string>& words, const std::string& origin) {
        const std::string where = origin.empty() ? std::string() : origin + ": ";
        const StepInfo* info = allSteps().find(words.front());
        if (!info) {
            err_ << where << "Unknown step: " << words.front() << "\n";
            return origin.empty() ? PlanOutcome::UnknownStep : PlanOutcome::BadUsage;
        }
        PlannedStep planned;
        planned.info = info;
        planned.step = info->make();
        planned.origin = origin;
        StepValues values{context_, info->name, !origin.empty(), {}, {}, {}, {}};
        const std::vector<std::string> args(words.begin() + 1, words.end());
        std::ostringstream help, usage;
        const ParseOutcome parsed = parseStepArguments(
            *info, *planned.step, args, origin.empty() ? out_ : help, usage, std::ref(values));
        if (parsed == ParseOutcome::BadUsage) {
            err_ << where << usage.str();
            return PlanOutcome::BadUsage;
        }
        if (parsed == ParseOutcome::HelpShown) {
            if (origin.empty()) return PlanOutcome::HelpShown;
            err_ << where << info->name << ": --help has no place in a recipe\n";
            return PlanOutcome::BadUsage;
        }
        if (!values.error.empty()) {
            err_ << where << info->name << ": " << values.error << "\n";
            return PlanOutcome::BadUsage;
        }
        planned.words.push_back(info->name);
        std::string ignored;
        for (const std::string& a : args)
            planned.words.push_back(
                origin.empty() ? a : expandRecipePlaceholders(a, context_.input, ignored));
        planned.folders = std::move(values.folders);
        planned.positionals = std::move(values.positionals);
        planned.writtenFiles = std::move(values.writtenFiles);
        steps_.push_back(std::move(planned));
        return PlanOutcome::Parsed;
    }

    PlanOutcome addRecipe(const std::string& path, const std::string& origin) {
        const std::string where = origin.empty() ? std::string() : origin + ": ";
        std::error_code ec;
        const fs::path key = fs::weakly_canonical(path, ec);
        if (std::find(open_.begin(), open_.end(), key) != open_.end() ||
            open_.size() >= kMaxRecipeDepth) {
            err_ << where << "recipe " << path << " includes itself\n";
            return PlanOutcome::BadUsage;
        }
        // Read whole first: a folder opens like a file, and only its read says what it is.
        std::string whole;
        if (const int reason = readRecipeText(path, whole); reason != 0) {
            err_ << where << "Cannot read recipe " << path << ": " << recipeReadReason(reason)
                 << "\n";
            return PlanOutcome::BadUsage;
        }
        std::istringstream in(whole);
        open_.push_back(key);
        std::string line;
        int number = 0;
        PlanOutcome outcome = PlanOutcome::Parsed;
        while (outcome == PlanOutcome::Parsed && std::getline(in, line)) {
            ++number;
            const std::string lineOrigin = path + ":" + std::to_string(number);
            const RecipeWords split = splitRecipeLine(line);
            if (!split.error.empty()) {
                err_ << lineOrigin << ": " << split.error << "\n";
                outcome = PlanOutcome::BadUsage;
            } else if (split.words.empty()) {
                continue;
            } else if (auto file = recipeOf(split.words, 0, lineOrigin, outcome)) {
                if (split.words.size() > (split.words.front() == kRecipeOption ? 2u : 1u)) {
                    err_ << lineOrigin << ": a recipe line names one step or one recipe\n";
                    outcome = PlanOutcome::BadUsage;
                } else {
                    outcome = addRecipe(*file, lineOrigin);
                }
            } else if (outcome == PlanOutcome::Parsed) {
                outcome = addStep(split.words, lineOrigin);
            }
        }
        open_.pop_back();
        return outcome;
    }

    // The recipe file that words[i] names ("--recipe FILE" or "--recipe=FILE"), if it is one;
    // `outcome` turns to BadUsage when the file is missing.
    std::optional<std::string> recipeOf(const std::vector<std::string>& words, std::size_t i,
                                        const std::string& origin, PlanOutcome& outcome) {
        const std::string& w = words[i];
        const std::string withValue = std::string(kRecipeOption) + "=";
        if (w.rfind(withValue, 0) == 0) return w.substr(withValue.size());
        if (w != kRecipeOption) return std::nullopt;
        // The next word is taken as the file even if it is also a step name.
        if (i + 1 < words.size()) return words[i + 1];
        err_ << (origin.empty() ? "" : origin + ": ") << kRecipeOption << " needs a recipe file\n";
        outcome = PlanOutcome::BadUsage;
        return std::nullopt;
    }

private:
    PlanContext& context_;
    std::vector<PlannedStep>& steps_;
    std::ostream& out_;
    std::ostream& err_;
    std::vector<fs::path> open_;  // the recipes being read, outermost first
};

bool isRecipeWord(const std::string& w) {
    return w == kRecipeOption || w.rfind(std::string(kRecipeOption) + "=", 0) == 0 ||
           w == kSidecarOption;
}

// Whether the history has a line for the step: its command's registration says it (the undo
// steps, whose effect on the history the document keeps, and the steps that only print or
// write what changes no data have none), or the tool's own step does.
bool recordedStep(const std::string& step) {
    if (const CommandRegistration* r = commandRegistry().findAnyStep(step)) return r->recorded;
    const StepInfo* info = allSteps().find(step);
    return !info || info->recorded;
}

// A step that did its work outside the document's commands still gets its history entry,
// from the words it was given. One the document ran has its entry already (open read the
// project's own history, save wrote it into the project).
void noteStep(const PlannedStep& p, CliSession& session, std::size_t revision) {
    CVeltraneDoc& doc = session.doc;
    const std::string& step = p.info->name;
    const std::string file = p.positionals.empty() ? std::string() : p.positionals.front();
    if (doc.history.revision() != revision || !recordedStep(step)) return;
    HistoryEntry entry;
    entry.step = step;
    entry.arguments.assign(p.words.begin() + 1, p.words.end());
    if (isReadingStep(step) || isWritingStep(step)) entry.files = p.positionals;
    entry.spectra = doc.set.spectra.size();
    entry.points = doc.set.xAxis.size();
    entry.time = historyTimeNow();
    doc.history.append(std::move(entry), stepSavesUndoState(step), readsInput(step));
    if (doc.settings.historySidecar && isWritingStep(step) && !file.empty() &&
        !writeHistorySidecar(doc.history, file))
        throw StepFailed(kErrorWritingToFile);
}

}  // namespace

PlanOutcome planPipeline(const std::vector<std::string>& args, PlanContext& context,
                         std::vector<PlannedStep>& steps, std::ostream& out, std::ostream& err) {
    Planner planner(context, steps, out, err);
    std::size_t i = 0;
    while (i < args.size()) {
        PlanOutcome outcome = PlanOutcome::Parsed;
        // Not a step: it sets a flag for the whole run, wherever it stands between steps.
        if (args[i] == kSidecarOption) {
            context.historySidecar = true;
            ++i;
            continue;
        }
        if (auto file = planner.recipeOf(args, i, {}, outcome)) {
            i += args[i] == kRecipeOption ? 2 : 1;
            outcome = planner.addRecipe(*file, {});
        } else if (outcome == PlanOutcome::Parsed) {
            // A step's segment runs up to the next step name or recipe.
            std::size_t j = i + 1;
            while (j < args.size() && !allSteps().find(args[j]) && !isRecipeWord(args[j])) ++j;
            // In "import-file data.csv tic --lower 1000" the first segment is "import-file
            // data.csv", since "tic" is a step name. The first word is not tested by the loop, so
            // j always moves past i and addStep reports an unknown name.
            outcome = planner.addStep({args.begin() + static_cast<std::ptrdiff_t>(i),
                                       args.begin() + static_cast<std::ptrdiff_t>(j)},
                                      {});
            i = j;
        }
        // Steps planned before the failure stay in the vector, so the caller must check the
        // outcome before running it.
        if (outcome != PlanOutcome::Parsed) return outcome;
    }
    return PlanOutcome::Parsed;
}

PlanOutcome planStep(const std::vector<std::string>& words, PlanContext& context,
                     std::vector<PlannedStep>& steps, std::ostream& out, std::ostream& err) {
    Planner planner(context, steps, out, err);
    // The words must not be empty, as addStep reads the first one.
    return planner.addStep(words, {});
}

PlanOutcome planRecipe(const std::string& path, PlanContext& context,
                       std::vector<PlannedStep>& steps, std::ostream& out, std::ostream& err) {
    Planner planner(context, steps, out, err);
    return planner.addRecipe(path, {});
}

namespace {

// Steps known to use their snapshot for nothing but Undo (some others undo their own snapshot
// on the way, e.g. evaluate): when no undo step follows, the snapshot's values are not needed.
bool undoesOnlyByUndoStep(const std::string& step) {
    static const std::set<std::string, std::less<>> steps = {
        "tic",         "smooth",          "baseline",        "subtract-baseline",
        "average",     "pick-peaks",      "align-rafft",     "align-pafft",
        "align-peaks", "align-combined",  "align",           "crop",
        "bin",         "rescale-positive", "remove-negative", "relative",
        "scale",       "log"};
    return steps.contains(step);
}

}  // namespace

int runPlannedSteps(std::vector<PlannedStep>& steps, CliSession& session, std::ostream& err) {
    struct KeepUndo {
        SpectrumSet& set;
        ~KeepUndo() { set.keepUndoValues = set.keepLoadedValues = true; }
    } keepUndoAfter{session.set};
    // The last undo and undo-all steps: the snapshots and loads of the steps after them are
    // never read back.
    std::size_t lastUndo = 0;
    std::size_t lastUndoAll = 0;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        if (steps[k].info->name == "undo") lastUndo = k + 1;
        if (steps[k].info->name == "undo-all") lastUndoAll = k + 1;
    }
    for (std::size_t k = 0; k < steps.size(); ++k) {
        auto& p = steps[k];
        session.set.keepUndoValues =
            !session.endsWithPlan || k < lastUndo || !undoesOnlyByUndoStep(p.info->name);
        session.set.keepLoadedValues = !session.endsWithPlan || k < lastUndoAll;
        try {
            for (const std::string& folder : p.folders) {
                std::error_code ec;
                fs::create_directories(folder, ec);
            }
            const std::size_t revision = session.doc.history.revision();
            p.step->run(session);
            noteStep(p, session, revision);
        } catch (const StepFailed& e) {
            if (!p.origin.empty()) err << p.origin << ": ";
            err << p.info->name << ": " << e.what() << "\n";
            return kExitStepFailed;
        }
    }
    return kExitOk;
}

}  // namespace veltrane::cli
