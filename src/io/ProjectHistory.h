#pragma once

// The processing history kept in a project file: a text member named "history.txt" beside
// the project's data entry, which stays the archive's first entry in its own form, so that
// readers that take the first entry see the same project as before.

#include <optional>
#include <string>

namespace veltrane {

inline constexpr const char* kProjectHistoryMember = "history.txt";

// Adds (or replaces) the history member of the archive at `archivePath`. libzip writes the
// changed archive under a temporary name and renames it over the old one, so a failure leaves
// the saved project as it was. False when the archive cannot be changed.
bool writeProjectHistory(const std::string& archivePath, const std::string& text);

// The history member's text; nothing when the archive has none (a project saved before
// histories were kept) or cannot be read.
[[nodiscard]] std::optional<std::string> readProjectHistory(const std::string& archivePath);

}  // namespace veltrane
