#pragma once

// The processing history of a document: one entry per command that changed the data or wrote
// a file, saying what ran (the command-line step and its arguments, so the entry can run
// again), which files it read or wrote, how many spectra and points the set had after it, and
// when. The undo commands move the history with the data: Undo Process goes back to the
// entries before the process it undoes, Undo all to the entries right after the last load.
//
// Its text form is a recipe with the entries' details in comments, so a history saved beside
// a result can be run again as it stands:
//     # Veltrane processing history
//     #@ 2026-12-15T18:05:00Z 24 5000 data/a.csv
//     import-file data/a.csv
//     #@ 2026-12-15T18:05:03Z 24 5000
//     smooth --width 8
// A command that has no command-line step is kept as a "#! " line with its menu text.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace veltrane {

struct HistoryEntry {
    std::string step;                    // command-line step name; empty when there is none
    std::vector<std::string> arguments;  // the step's options and positionals, as typed
    std::string command;                 // the menu text, for an entry without a step
    std::vector<std::string> files;      // files or folders read or written
    std::size_t spectra = 0;             // after the command
    std::size_t points = 0;
    std::string time;  // UTC, "2026-12-15T18:05:00Z"

    bool operator==(const HistoryEntry&) const = default;
};

// What the recipe written from a history holds besides the processing steps.
struct RecipeChoice {
    bool imports =
        false;  // steps that read data (import-file, import-folder, open, import-average)
    bool exports = false;  // steps that write files
};

class History {
public:
    [[nodiscard]] const std::vector<HistoryEntry>& entries() const { return entries_; }
    // Changes with every change of the entries, so a caller can tell whether a step added one.
    [[nodiscard]] std::size_t revision() const { return revision_; }

    // `recordedSnapshot`: the command saved an undo state (Undo Process returns to the
    // entries before it); `load`: it read a new data set (Undo all returns to the entries
    // after it).
    void append(HistoryEntry entry, bool recordedSnapshot, bool load);
    void undoProcess();
    void undoAll();
    void clear();
    // Replaces the entries (a project's saved history), as after a load.
    void assign(std::vector<HistoryEntry> entries);

    // (step, arguments) of every entry with a step, in order; arguments in recipe syntax.
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> processingSteps() const;

    [[nodiscard]] std::string toText() const;
    // Reads toText's form; lines it does not know are skipped.
    [[nodiscard]] static std::vector<HistoryEntry> parse(const std::string& text);

    // The entries as a recipe: one step per line, with the steps that only read or write files
    // left out unless chosen, and commands without a step as comments.
    [[nodiscard]] std::string toRecipe(const RecipeChoice& choice) const;

private:
    std::vector<HistoryEntry> entries_;
    // The entries of the set's two saved states, kept the way the set keeps them: as they were
    // before the last command that saved an undo state, and right after the last load.
    std::vector<HistoryEntry> beforeSnapshot_;
    std::vector<HistoryEntry> afterLoad_;
    std::size_t revision_ = 0;
};

// Whether a step only reads data into the set, or only writes files: what its registration says
// of its path (document/CommandRegistry.h).
[[nodiscard]] bool isReadingStep(const std::string& step);
[[nodiscard]] bool isWritingStep(const std::string& step);

// The current time in the form of HistoryEntry::time.
[[nodiscard]] std::string historyTimeNow();

}  // namespace veltrane
