/*
 * Carries a document's history between the document, its project archive and a text file beside an
 * export. On opening, the saved text is parsed into the document, the latest picking step in it is
 * turned back into settings, and an "open" entry is appended. On saving and exporting, the history
 * goes out as text, and a false return reports that the write failed.
 */
#include "document/DocumentHistory.h"

#include <filesystem>
#include <fstream>

#include "document/CVeltraneDoc.h"
#include "document/dialogs/MethodDialogs.h"
#include "document/dialogs/PeakPickParams.h"
#include "io/ProjectHistory.h"

namespace veltrane {

namespace {

// Reads the step's "--field value" pairs into the dialog; false when one does not fit.
bool readArguments(ParamDialog& dlg, const HistoryEntry& entry) {
    const std::vector<std::string>& a = entry.arguments;
    for (std::size_t i = 0; i + 1 < a.size(); i += 2) {
        if (a[i].rfind("--", 0) != 0) return false;
        // setFieldText returns an empty text when the value was accepted.
        if (!dlg.setFieldText(std::string_view(a[i]).substr(2), a[i + 1]).empty()) return false;
    }
    return true;
}

// The picking that made the project's peaks, as its history says (the settings themselves are
// not in the file), so what picks again after opening picks the same way.
void pickingFromHistory(CVeltraneDoc& doc) {
    const std::vector<HistoryEntry>& entries = doc.history.entries();
    DocSettings& s = doc.settings;
    // Newest first, so the search ends at the last picking step: after pick-peaks and then
    // detect-peaks, the S/N settings win.
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        if (e->step == "detect-peaks") {
            SnrPeakParams dlg;
            // The values go through a local dialog, so a step that cannot be read leaves the
            // settings untouched; no older picking is tried in its place.
            if (!readArguments(dlg, *e)) return;
            s.peaksBySnr = true;
            s.snrPicking = {.halfWindow = dlg.halfWindow,
                            .snr = dlg.snr,
                            .noise = dlg.noiseMethod == 1 ? NoiseMethod::kRunningMad
                                                          : NoiseMethod::kMad,
                            .noiseHalfWindow = dlg.noiseHalfWindow};
            return;
        }
        if (e->step == "pick-peaks") {
            PeakPickParams dlg;
            if (!readArguments(dlg, *e)) return;
            s.peaksBySnr = false;
            s.pickCutoff = dlg.cutoff;
            s.pickWindow = dlg.window;
            s.pickHeightRatio = dlg.heightRatio;
            return;
        }
    }
}

}  // namespace

void readHistoryOfProject(CVeltraneDoc& doc, const std::string& archivePath) {
    const auto text = readProjectHistory(archivePath);
    doc.history.assign(text ? History::parse(*text) : std::vector<HistoryEntry>{});
    // Needs the history assigned above. The "open" entry below takes its counts from doc.set, so
    // the project's data must be loaded before this function is called.
    pickingFromHistory(doc);
    HistoryEntry opened;
    opened.step = "open";
    opened.arguments = {archivePath};
    opened.files = {archivePath};
    opened.spectra = doc.set.spectra.size();
    opened.points = doc.set.xAxis.size();
    opened.time = historyTimeNow();
    doc.history.append(std::move(opened), false, true);
}

bool keepHistoryInProject(const History& history, const std::string& archivePath) {
    if (history.entries().empty()) return true;
    return writeProjectHistory(archivePath, history.toText());
}

std::string historySidecarPath(const std::string& exportPath) {
    std::filesystem::path path(exportPath);
    // A folder given as "out/areas/" has no file name; its parent path "out/areas" gives
    // "out/areas.history.txt" rather than a file inside the folder.
    if (!path.has_filename()) path = path.parent_path();
    return path.replace_extension(".history.txt").string();
}

bool writeHistorySidecar(const History& history, const std::string& exportPath) {
    std::ofstream out(historySidecarPath(exportPath), std::ios::binary | std::ios::trunc);
    out << history.toText();
    // Flushing here lets a failed write of buffered text show in the returned state; the
    // destructor would drop it.
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace veltrane
