#pragma once

// Where a document's history is kept besides the document: in its project file, and beside
// the tables it exports.

#include <string>

namespace veltrane {

class CVeltraneDoc;
class History;

// After a project was opened: its saved history (none for a project saved without one),
// followed by the opening itself, as a load that Undo all returns to. The picking the history
// last ran (pick-peaks or detect-peaks, with its parameters) becomes the document's, so a
// re-pick after opening picks the same way.
void readHistoryOfProject(CVeltraneDoc& doc, const std::string& archivePath);

// After a project was saved: adds the history to it. True when there was nothing to add.
bool keepHistoryInProject(const History& history, const std::string& archivePath);

// The sidecar of an exported table or folder: "areas.csv" gives "areas.history.txt".
[[nodiscard]] std::string historySidecarPath(const std::string& exportPath);
bool writeHistorySidecar(const History& history, const std::string& exportPath);

}  // namespace veltrane
