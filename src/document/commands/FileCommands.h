#pragma once

// File flows that start outside the document's menus.

#include <string>

namespace veltrane {

class CVeltraneDoc;

// Opening a project by path (recent-file list, the shell, a dropped file): everything the
// project holds, its average included, as with Open. False, after "Error reading file", when it
// cannot be read; the caller then discards the document.
bool openProjectByPath(CVeltraneDoc& doc, const std::string& path);

}  // namespace veltrane
