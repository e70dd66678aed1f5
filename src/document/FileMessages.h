#pragma once

// Messages of failed file operations: the program's own text first, as it always was, then the
// file and the operating system's reason on a second line:
//     Error reading file
//     data.csv: No such file or directory

#include <string>

namespace veltrane {

enum class FileAccess { Read, Write, Folder };

// The operating system's reason why `path` cannot be used as asked, found by trying it now;
// empty when nothing stands in the way (the failure lay in the contents).
[[nodiscard]] std::string fileReason(const std::string& path, FileAccess access);

// `text`, then "path: reason" (or just the path when the reason is unknown) on a second line.
// The reason is `osError` when the failed operation kept one (see FileResult), else what trying
// the file now shows.
[[nodiscard]] std::string fileMessage(const std::string& text, const std::string& path,
                                      FileAccess access, int osError = 0);

}  // namespace veltrane
