#pragma once

// Replacing a file only once its new content is complete: the content is written under a
// temporary name beside the file and renamed over it at the end, so a failure or a killed
// process never leaves a half-written file where the old one was. A killed writer leaves its
// temporary file behind; the next write of the same file removes it, recognising it by its
// name: "<file>.saving-" and six letters or digits (libzip, building an archive under that
// name, adds "." and six more).

#include <string>

namespace veltrane {

// The file a write of `path` replaces: the target of a symbolic link, else `path` itself.
[[nodiscard]] std::string replacementTarget(const std::string& path);

// True when `path` exists and is not a regular file (a device, a pipe, a folder): such a file
// is written in place, never replaced.
[[nodiscard]] bool isSpecialFile(const std::string& path);

// A new temporary name for a write of `target`; the file is not created.
[[nodiscard]] std::string temporaryNameFor(const std::string& target);

// Removes the temporary files that earlier writes of `target` left when they were killed.
void removeLeftoverTemporaries(const std::string& target);

// Gives the complete `temporary` the permissions of the file it replaces (the usual ones for a
// new file), flushes it to disk and renames it over `target`. False when any step fails; the
// temporary file is then left for the caller to remove.
bool replaceWith(const std::string& temporary, const std::string& target);

}  // namespace veltrane
