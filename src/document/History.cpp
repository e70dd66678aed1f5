/*
 * Keeps the list of executed commands in step with the data's undo states and converts it to and
 * from text. The changing methods raise one revision counter and maintain two saved copies of the
 * list, which the undo methods copy back. toText and parse share the line prefixes, so parse
 * recognises what toText wrote; toRecipe writes a selection of the same steps, using stepPath to
 * tell which ones read or write.
 */
#include "document/History.h"

#include <chrono>
#include <ctime>
#include <sstream>

#include "document/CommandRegistry.h"
#include "document/RecipeSyntax.h"

namespace veltrane {

namespace {

constexpr const char* kHeader = "# Veltrane processing history";
// Both prefixes are three characters long, and parse cuts them off with substr(3), so a change of
// length has to be made there too.
constexpr const char* kDetails = "#@ ";
constexpr const char* kCommandOnly = "#! ";

std::vector<std::string> stepWords(const HistoryEntry& e) {
    std::vector<std::string> words{e.step};
    words.insert(words.end(), e.arguments.begin(), e.arguments.end());
    return words;
}

// Text that is no number, or one too large, counts as 0 instead of ending the parse with an
// exception. Leading digits are enough: "24x" gives 24.
std::size_t toCount(const std::string& text) {
    try {
        return static_cast<std::size_t>(std::stoull(text));
    } catch (...) {
        return 0;
    }
}

}  // namespace

bool isReadingStep(const std::string& step) {
    const StepPath path = stepPath(step);
    return path == StepPath::ReadsInput || path == StepPath::ReadsData;
}

bool isWritingStep(const std::string& step) {
    const StepPath path = stepPath(step);
    return path == StepPath::WritesFile || path == StepPath::WritesFolder;
}

std::string historyTimeNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

void History::append(HistoryEntry entry, bool recordedSnapshot, bool load) {
    ++revision_;
    // The copy is taken before the entry is added, the load copy after it. With entries A and an
    // undoable B, undoProcess returns to A; had B loaded data, undoAll would return to A, B.
    if (recordedSnapshot) beforeSnapshot_ = entries_;
    entries_.push_back(std::move(entry));
    if (load) afterLoad_ = entries_;
}

void History::undoProcess() {
    ++revision_;
    // Copied, not moved, so the saved state remains and a second call gives the same list.
    entries_ = beforeSnapshot_;
}

void History::undoAll() {
    ++revision_;
    entries_ = afterLoad_;
}

void History::clear() { assign({}); }

void History::assign(std::vector<HistoryEntry> entries) {
    ++revision_;
    entries_ = std::move(entries);
    // With both saved states equal to the new list, either undo leaves it unchanged until another
    // append saves a state.
    beforeSnapshot_ = afterLoad_ = entries_;
}

std::vector<std::pair<std::string, std::string>> History::processingSteps() const {
    std::vector<std::pair<std::string, std::string>> steps;
    for (const HistoryEntry& e : entries_)
        if (!e.step.empty()) steps.emplace_back(e.step, joinRecipeLine(e.arguments));
    return steps;
}

std::string History::toText() const {
    std::ostringstream text;
    text << kHeader << '\n';
    for (const HistoryEntry& e : entries_) {
        std::vector<std::string> details{e.time, std::to_string(e.spectra),
                                         std::to_string(e.points)};
        details.insert(details.end(), e.files.begin(), e.files.end());
        text << kDetails << joinRecipeLine(details) << '\n';
        if (e.step.empty())
            text << kCommandOnly << e.command << '\n';
        else
            text << joinRecipeLine(stepWords(e)) << '\n';
    }
    return text.str();
}

std::vector<HistoryEntry> History::parse(const std::string& text) {
    std::vector<HistoryEntry> entries;
    HistoryEntry next;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // getline removes only the '\n', so a file with CRLF line ends would otherwise keep a '\r'
        // in its last word.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(kDetails, 0) == 0) {
            const RecipeWords details = splitRecipeLine(line.substr(3));
            const auto& w = details.words;
            // Starting afresh drops details that no step followed. With fewer than three words the
            // entry stays blank, and the step after it is still recorded.
            next = HistoryEntry();
            if (w.size() >= 3) {
                next.time = w[0];
                next.spectra = toCount(w[1]);
                next.points = toCount(w[2]);
                next.files.assign(w.begin() + 3, w.end());
            }
        } else if (line.rfind(kCommandOnly, 0) == 0) {
            next.command = line.substr(3);
            // The exchange leaves an empty entry behind, so a step without a details line does not
            // inherit the time and files of the one before.
            entries.push_back(std::exchange(next, HistoryEntry()));
        } else {
            const RecipeWords step = splitRecipeLine(line);
            // next is kept here, so details already read still go to the step that follows.
            if (step.words.empty()) continue;
            next.step = step.words.front();
            next.arguments.assign(step.words.begin() + 1, step.words.end());
            entries.push_back(std::exchange(next, HistoryEntry()));
        }
    }
    return entries;
}

std::string History::toRecipe(const RecipeChoice& choice) const {
    std::ostringstream recipe;
    recipe << "# Veltrane recipe: one step per line, as on the command line\n";
    // An opened project stands for the steps that made it: with the reading steps, the recipe
    // starts at the last opening (the steps before it would leave a set it cannot open into);
    // without them, those steps are the processing.
    auto from = entries_.begin();
    // For import-file, smooth, open, smooth this starts at open and writes the last two steps.
    // Without an open, the whole list is used.
    if (choice.imports)
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->step == "open") from = it;
    for (auto it = from; it != entries_.end(); ++it) {
        const HistoryEntry& e = *it;
        if (e.step.empty()) {
            recipe << "# not a command-line step: " << e.command << '\n';
            continue;
        }
        if ((isReadingStep(e.step) && !choice.imports) ||
            (isWritingStep(e.step) && !choice.exports))
            continue;
        recipe << joinRecipeLine(stepWords(e)) << '\n';
    }
    return recipe.str();
}

}  // namespace veltrane
