// Export mzML: the set as an indexed mzML file for the rest of the mass spectrometry tool chain.

#include <algorithm>
#include <string>

#include "document/CVeltraneDoc.h"
#include "document/commands/MzmlCommands.h"
#include "document/FileMessages.h"
#include "document/commands/SpectrumFormats.h"
#include "io/Export.h"
#include "io/ProjectFile.h"

namespace veltrane {

namespace {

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
    if (written == kExportNotFinite)
        doc.message("Error writing to file " + *path + ": " + fault);
    else if (written == kExportWriteFailed)
        doc.message(fileMessage(kErrorWritingToFile, *path, FileAccess::Write, written.osError));
}

}  // namespace

std::vector<ProcessingStep> processingSteps(const CVeltraneDoc& doc) {
    // The document's history, one step per entry: its options by name ("width" = "8"), a flag
    // as "1", and the values given without a name (the files read or written) as "file".
    std::vector<ProcessingStep> steps;
    for (const HistoryEntry& e : doc.history.entries()) {
        ProcessingStep step{e.step.empty() ? e.command : e.step, {}};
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

void registerMzmlCommands(CommandTable& t) { t.setHandler(kCmdExportMzml, onExportMzml); }

}  // namespace veltrane
