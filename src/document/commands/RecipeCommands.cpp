// Save as Recipe... and Apply Recipe...: the history written as a recipe, and a recipe run on
// the set, each step as the same document command the menu runs (document/StepTable.h), its
// dialogs, questions and pickers answered from the step's words.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "document/CVeltraneDoc.h"
#include "document/CommandRegistry.h"
#include "document/FileMessages.h"
#include "document/RecipeSyntax.h"
#include "document/ScriptedAnswers.h"
#include "document/StepTable.h"
#include "document/dialogs/RecipeChoiceParams.h"
#include "io/ExportWriter.h"
#include "io/ProjectFile.h"

namespace veltrane {

namespace {

namespace fs = std::filesystem;

constexpr const char* kRecipeFilter = "Recipe Files (*.txt)|*.txt|All Files (*.*)|*.*||";
// Recipes that include recipes nest at most this deep; deeper is taken for a loop.
constexpr int kMaxRecipeDepth = 16;

void onSaveRecipe(CVeltraneDoc& doc) {
    RecipeChoiceParams dlg;
    if (!doc.runDialog(dlg)) return;
    const auto path = doc.user().saveFile({.title = "Save as Recipe",
                                           .filter = kRecipeFilter,
                                           .defaultExtension = "txt",
                                           .initialName = "*.txt",
                                           .overwritePrompt = true});
    if (!path || path->empty()) return;
    auto wait = doc.waitCursor();
    FileWriter out;
    bool written = out.open(*path, false);
    if (written) {
        out.put(doc.history.toRecipe({.imports = dlg.imports, .exports = dlg.exports}));
        written = out.close();
    }
    if (!written) doc.message(fileMessage(kErrorWritingToFile, *path, FileAccess::Write));
}

// One line of a recipe, read and checked, ready to run.
struct RecipeLine {
    const StepSpec* spec = nullptr;
    StepValues values;
    std::string origin;  // "clean.txt:3"
};

// Reads and checks every line of the recipe (and of the recipes it names) before anything
// runs; false with `error` naming the first bad line.
bool readRecipe(const std::string& path, std::optional<RecipeInput>& input,
                std::vector<RecipeLine>& lines, std::string& error, int depth) {
    if (depth > kMaxRecipeDepth) {
        error = "recipe " + path + " includes itself";
        return false;
    }
    std::string whole;
    if (const int reason = readRecipeText(path, whole); reason != 0) {
        error = reason > 0 ? fileMessage("Cannot read the recipe.", path, FileAccess::Read, reason)
                           : "Cannot read the recipe.\n" + path + ": " + recipeReadReason(reason);
        return false;
    }
    std::istringstream in(whole);
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        const std::string origin =
            fs::path(path).filename().string() + ":" + std::to_string(number);
        const RecipeWords split = splitRecipeLine(text);
        if (!split.error.empty()) {
            error = origin + ": " + split.error;
            return false;
        }
        if (split.words.empty()) continue;
        std::vector<std::string> words;
        std::string expandError;
        for (const std::string& w : split.words)
            words.push_back(expandRecipePlaceholders(w, input, expandError));
        if (!expandError.empty()) {
            error = origin + ": " + split.words.front() + ": " + expandError;
            return false;
        }
        if (words.front() == "--recipe" || words.front().rfind("--recipe=", 0) == 0) {
            std::string inner = words.front() == "--recipe" ? (words.size() == 2 ? words[1] : "")
                                                            : words.front().substr(9);
            if (inner.empty() || words.size() > (words.front() == "--recipe" ? 2u : 1u)) {
                error = origin + ": a recipe line names one step or one recipe";
                return false;
            }
            // A recipe named by a relative path is looked for beside the one naming it.
            if (fs::path(inner).is_relative() && !fs::exists(inner))
                inner = (fs::path(path).parent_path() / inner).string();
            if (!readRecipe(inner, input, lines, error, depth + 1)) {
                if (error.rfind(origin, 0) != 0) error = origin + ": " + error;
                return false;
            }
            continue;
        }
        RecipeLine line;
        line.spec = findStep(words.front());
        line.origin = origin;
        if (!line.spec) {
            error = origin + ": no document command runs the step \"" + words.front() +
                    "\" (it runs only in veltrane-cli, or is no step)";
            return false;
        }
        const std::vector<std::string> args(words.begin() + 1, words.end());
        if (std::string bad = parseStepWords(*line.spec, args, line.values); !bad.empty()) {
            error = origin + ": " + line.spec->name + ": " + bad;
            return false;
        }
        if (!input && line.values.path && stepPath(line.spec->name) == StepPath::ReadsInput)
            input = describeRecipeInput(*line.values.path);
        lines.push_back(std::move(line));
    }
    return true;
}

// What {name} and {dir} stand for: the project, else the first file read into the set.
std::optional<RecipeInput> inputOf(const CVeltraneDoc& doc) {
    if (!doc.settings.projectPath.empty()) return describeRecipeInput(doc.settings.projectPath);
    for (const HistoryEntry& e : doc.history.entries())
        if (isReadingStep(e.step) && !e.files.empty()) return describeRecipeInput(e.files.front());
    return std::nullopt;
}

// The answers of one recipe step; notices still reach the person.
class RecipeAnswers final : public ScriptedAnswers {
public:
    explicit RecipeAnswers(IDocUser& person) : person_(person) {}

protected:
    void notice(const std::string& text) override { person_.message(text, MessageKind::Notice); }

private:
    IDocUser& person_;
};

void onApplyRecipe(CVeltraneDoc& doc) {
    const auto path = doc.user().openFile({.title = "Apply Recipe",
                                           .filter = kRecipeFilter,
                                           .defaultExtension = "txt",
                                           .initialName = "*.txt"});
    if (!path || path->empty()) return;
    std::optional<RecipeInput> input = inputOf(doc);
    std::vector<RecipeLine> lines;
    std::string error;
    if (!readRecipe(*path, input, lines, error, 0)) {
        doc.message(error);
        return;
    }
    auto wait = doc.waitCursor();
    IProgressBar& bar = doc.set.progress();
    const int count = static_cast<int>(lines.size());
    for (int k = 0; k < count; ++k) {
        const RecipeLine& line = lines[static_cast<std::size_t>(k)];
        // Steps whose operation has no bar of its own show where the recipe is: one bar per
        // step, cleared however the step ends, so none stays behind frozen.
        ProgressScope where(bar,
                            "Recipe " + line.origin + " (" + std::to_string(k + 1) + " of " +
                                std::to_string(count) + "): " + line.spec->name,
                            count);
        for (int done = 0; done < k; ++done) where.step();
        RecipeAnswers answers(doc.person());
        // A step that throws is put back on its own: the steps before it stay done, each one
        // an undo step, as if the person had run them one by one.
        const unsigned long snapshotsBefore = doc.set.snapshotCount();
        const DocSettings settingsBefore = doc.settings;
        std::optional<std::string> failure;
        bool thrown = true;
        bool cancelled = false;
        try {
            doc.runAnswered(answers, [&] { runStep(doc, *line.spec, line.values, answers); });
            thrown = false;
            failure = answers.finishCommand();
        } catch (const OperationCancelled&) {
            cancelled = true;
        } catch (const std::bad_alloc&) {
            failure = "Not enough memory.";
        } catch (const std::exception& e) {
            failure = e.what();
        }
        // A step that refused (an error message) changed nothing; one that threw is put back.
        if (thrown) {
            if (doc.set.snapshotCount() != snapshotsBefore) doc.set.undoProcess();
            doc.settings = settingsBefore;
            doc.refreshView({.resetZoom = true});
        }
        if (cancelled) return;
        if (failure) {
            doc.message(line.origin + ": " + line.spec->name + ": " + *failure);
            return;
        }
    }
}

}  // namespace

// Neither is a line of the history: the recipe written is the history itself, and each step a
// recipe runs is an entry of its own.
void registerRecipeCommands(CommandRegistry& r) {
    r.add({.id = kCmdSaveRecipe,
           .text = "Save as &Recipe...",
           .menu = {.popup = "&File", .separatorBefore = true},
           .prompt = "Writes the processing history as a recipe file, to run again on other data",
           .tooltip = "Save as recipe",
           .dialog = dialogFactory<RecipeChoiceParams>(),
           .handler = onSaveRecipe,
           .recorded = false,
           .helpPage = "cli.md",
           .helpHeading = "Recipes"});
    r.add({.id = kCmdApplyRecipe,
           .text = "Appl&y Recipe...",
           .menu = {.after = kCmdSaveRecipe},
           .prompt = "Runs the steps of a recipe file on the spectra, one undo step each",
           .tooltip = "Apply recipe",
           .handler = onApplyRecipe,
           .recorded = false});
}

}  // namespace veltrane
