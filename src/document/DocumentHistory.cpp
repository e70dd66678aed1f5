/*
 * Stores a document's history as History::toText output, in the project archive or in a sidecar
 * beside an export, and on opening a project parses the archived text back.
 */
#include "document/DocumentHistory.h"

#include <filesystem>
#include <fstream>

#include "document/CVeltraneDoc.h"
#include "io/ProjectHistory.h"

namespace veltrane {

void readHistoryOfProject(CVeltraneDoc& doc, const std::string& archivePath) {
    const auto text = readProjectHistory(archivePath);
    // Assigning first resets both undo states, so the later append with load set makes Undo all
    // keep the opening entry.
    doc.history.assign(text ? History::parse(*text) : std::vector<HistoryEntry>{});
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
    // "out/" has no filename; its parent "out" gives "out.history.txt" beside the folder.
    if (!path.has_filename()) path = path.parent_path();
    return path.replace_extension(".history.txt").string();
}

bool writeHistorySidecar(const History& history, const std::string& exportPath) {
    std::ofstream out(historySidecarPath(exportPath), std::ios::binary | std::ios::trunc);
    out << history.toText();
    // Flushing first lets a failed buffered write show in the returned stream state.
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace veltrane
