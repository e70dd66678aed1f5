// Export mzML: the set as an indexed mzML file for the rest of the mass spectrometry tool chain.

#include <algorithm>
#include <string>

#include "document/CVeltraneDoc.h"
#include "document/CommandRegistry.h"
#include "document/commands/MzmlCommands.h"
#include "document/FileMessages.h"
#include "document/commands/SpectrumFormats.h"
#include "io/Export.h"
#include "io/ProjectFile.h"

namespace veltrane {

namespace {

// Tells a flag's value from a file name that merely follows the flag. The match is exact, so a
// path spelled differently from the entry's file list counts as a value.
bool isFileOf(const HistoryEntry& e, const std::string& word) {
    return std::find(e.files.begin(), e.files.end(), word) != e.files.end();
}

void onExportMzml(CVeltraneDoc& doc) {
    const auto path = doc.user().saveFile({.title = "Export mzML",
                                           .filter = "mzML Files (*.mzML)|*.mzML||",
                                           .defaultExtension = "mzML",
                                           .initialName = "*.mzML",
                                           .overwritePrompt = true});
    if (!path || path->empty()) return;
    MzmlExportOptions options;
    // Asked after the file is chosen but before anything is written, so Cancel here leaves an
    // existing file at that path as it was. No keeps the option's default.
    switch (doc.user().ask(kMzmlAsk64BitQuestion)) {
        case Answer::Cancel:
            return;
        case Answer::Yes:
            options.intensities64 = true;
            break;
        case Answer::No:
            break;
    }
    auto wait = doc.waitCursor();
    options.processing = processingSteps(doc);
    std::string fault;
    const FileResult written = exportMzml(doc.set, *path, options, &fault);
    // Values that are not finite are reported through the text in fault, failed writes through the
    // system's error number. Other results show no message.
    if (written == kExportNotFinite)
        doc.message("Error writing to file " + *path + ": " + fault);
    else if (written == kExportWriteFailed)
        doc.message(fileMessage(kErrorWritingToFile, *path, FileAccess::Write, written.osError));
}

}  // namespace

// Walks the arguments once, pairing each flag with the word after it where that word can be its
// value. With in.csv in the entry's files, "in.csv --width 8 --all" gives file=in.csv, width=8,
// all=1.
std::vector<ProcessingStep> processingSteps(const CVeltraneDoc& doc) {
    // The document's history, one step per entry: its options by name ("width" = "8"), a flag
    // as "1", and the values given without a name (the files read or written) as "file".
    std::vector<ProcessingStep> steps;
    for (const HistoryEntry& e : doc.history.entries()) {
        // An entry without a step name goes by its command text. The term is set only when the
        // registry knows the step.
        ProcessingStep step{e.step.empty() ? e.command : e.step, {}};
        if (const CommandRegistration* r = commandRegistry().findAnyStep(e.step))
            step.term = r->processingTerm;
        const std::vector<std::string>& a = e.arguments;
        for (std::size_t k = 0; k < a.size(); ++k) {
            if (a[k].rfind("--", 0) != 0) {
                step.parameters.emplace_back("file", a[k]);
            } else if (k + 1 < a.size() && a[k + 1].rfind("--", 0) != 0 && !isFileOf(e, a[k + 1])) {
                step.parameters.emplace_back(a[k].substr(2), a[k + 1]);
                ++k;
            } else {
                step.parameters.emplace_back(a[k].substr(2), "1");
            }
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

// An empty set returns before an answer is queued. Otherwise the answer has to be in place before
// the step runs, because onExportMzml asks its question during the run.
static void runExportMzmlStep(CVeltraneDoc& doc, const StepSpec& spec, const StepValues& values,
                              ScriptedAnswers& answers) {
    if (doc.set.empty()) return;
    answers.answerQuestion(values.extra("--intensity-bits").value_or("32") == "64" ? Answer::Yes
                                                                                   : Answer::No);
    runStepPlainly(doc, spec, values, answers);
}

void registerMzmlCommands(CommandRegistry& r) {
    // The default "32" among the extras and the fallback in runExportMzmlStep state the same
    // choice, so change them together.
    r.add({.id = kCmdExportMzml,
           .text = "m&zML...",
           .menu = {.after = kCmdExportModel},
           .prompt = "Exports all spectra as one mzML file",
           .tooltip = "Export mzML",
           .handler = onExportMzml,
           .step = {.name = "export-mzml",
                    .help = "Write all spectra as one indexed mzML file (zlib, 64-bit m/z)",
                    .path = "path",
                    .pathHelp = "mzML file to write",
                    .extras = {{"--intensity-bits",
                                "Width of the stored intensities",
                                false,
                                {"32", "64"},
                                "32",
                                kMzmlAsk64BitQuestion}},
                    .run = runExportMzmlStep},
           .path = StepPath::WritesFile});
}

}  // namespace veltrane
