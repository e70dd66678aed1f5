// Export mzML: the set as an indexed mzML file for the rest of the mass spectrometry tool chain.

#include <string>

#include "document/CVeltraneDoc.h"
#include "document/commands/SpectrumFormats.h"
#include "io/Export.h"

namespace veltrane {

namespace {

const char* processName(int kind) {
    static const char* const kNames[] = {
        "TIC normalisation", "relative intensities", "peak matching alignment", "crop", "remove spectrum",
        "move spectrum", "bin", "smooth", "scale", "subtract baseline", "manual peak placement",
        "manual peak removal or rescale to positive", "remove negative", "PAFFT alignment",
        "RAFFT or combined alignment", "wavelet denoising"};
    return kind >= 0 && kind < static_cast<int>(std::size(kNames)) ? kNames[kind] : "processing";
}

std::string text(double v) {
    std::string s = std::to_string(v);
    while (s.size() > 1 && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

void onExportMzml(CVeltraneDoc& doc) {
    const auto path = doc.user().saveFile({.title = "Export mzML",
                                           .filter = "mzML Files (*.mzML)|*.mzML||",
                                           .defaultExtension = "mzML",
                                           .initialName = "*.mzML",
                                           .overwritePrompt = true});
    if (!path || path->empty()) return;
    MzmlExportOptions options;
    switch (doc.user().ask("Write the intensities as 64-bit numbers?\n(No writes 32-bit numbers: a smaller file, "
                           "about 7 significant digits.)")) {
        case Answer::Cancel: return;
        case Answer::Yes: options.intensities64 = true; break;
        case Answer::No: break;
    }
    auto wait = doc.waitCursor();
    options.processing = processingSteps(doc);
    if (exportMzml(doc.set, *path, options) == kExportWriteFailed) doc.message("Error writing to file");
}

}  // namespace

std::vector<ProcessingStep> processingSteps(const CVeltraneDoc& doc) {
    // Until the document keeps a history of its commands, what its state tells: the last undoable
    // process, and the standing transforms and peak picking.
    std::vector<ProcessingStep> steps;
    const SpectrumSet& set = doc.set;
    const DocSettings& s = doc.settings;
    if (!set.previousSpectra.empty()) steps.push_back({std::string("last process: ") + processName(set.lastProcess), {}});
    if (s.relativeIntensities) steps.push_back({"relative intensities", {}});
    if (!set.empty() && !set.spectra.front().baseline.empty())
        steps.push_back({"baseline estimation", {{"window size (%)", std::to_string(s.baselineWindow)}}});
    if (s.peaksPicked)
        steps.push_back({"pick peaks",
                         {{"window", std::to_string(s.pickWindow)},
                          {"baseline cutoff", text(s.pickCutoff)},
                          {"height ratio", text(s.pickHeightRatio)}}});
    return steps;
}

void registerMzmlCommands(CommandTable& t) { t.setHandler(kCmdExportMzml, onExportMzml); }

}  // namespace veltrane
