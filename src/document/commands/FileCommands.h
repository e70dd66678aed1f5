#pragma once

// File flows that start outside the document's menus.

#include <string>

namespace veltrane {

class CVeltraneDoc;

enum class ProjectOpen { kOpened, kFailed, kCancelled };

// Opening a project by path (recent-file list, the shell, a dropped file): everything the
// project holds, its average included, as with Open. kFailed, after "Error reading file", when
// it cannot be read; kCancelled, after saying so, when the person stopped the reading. The
// caller then discards the document; a cancel is no fault of the file.
ProjectOpen openProjectByPath(CVeltraneDoc& doc, const std::string& path);

// "Opening cohort.vtn was cancelled; nothing was read.": what a stopped load tells.
std::string openCancelledMessage(const std::string& path);

}  // namespace veltrane
