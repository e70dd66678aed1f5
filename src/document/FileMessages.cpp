/*
 * Builds the text for a failed file operation from the caller's words, the path and a system
 * reason. An error code kept by the caller decides the reason; without one, fileReason repeats the
 * kind of access asked for and reports what stops it now. The probes leave file contents
 * unchanged.
 */
#include "document/FileMessages.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace veltrane {

namespace {

// Zero means no error and must give empty text, since strerror would return a message even for it.
std::string osReason(int error) { return error == 0 ? std::string() : std::strerror(error); }

}  // namespace

std::string fileReason(const std::string& path, FileAccess access) {
    if (path.empty()) return osReason(ENOENT);
    switch (access) {
        case FileAccess::Read: {
            const int fd = ::open(path.c_str(), O_RDONLY);
            if (fd < 0) return osReason(errno);
            ::close(fd);
            std::error_code ec;
            // Opening a directory read-only can succeed, so this separate test is needed to report
            // it.
            if (std::filesystem::is_directory(path, ec)) return osReason(EISDIR);
            return {};
        }
        case FileAccess::Folder: {
            DIR* dir = ::opendir(path.c_str());
            if (dir == nullptr) return osReason(errno);
            ::closedir(dir);
            return {};
        }
        case FileAccess::Write: {
            std::error_code ec;
            if (std::filesystem::is_directory(path, ec)) return osReason(EISDIR);
            if (std::filesystem::exists(path, ec)) {
                // Opened for appending, so the file is left exactly as it is.
                const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
                if (fd < 0) return osReason(errno);
                ::close(fd);
                return {};
            }
            // A file that does not exist yet depends on its folder: creating an entry takes write
            // and search permission there. A bare "areas.csv" has an empty parent, hence the
            // current folder.
            std::filesystem::path folder = std::filesystem::path(path).parent_path();
            if (folder.empty()) folder = ".";
            if (::access(folder.c_str(), W_OK | X_OK) != 0) return osReason(errno);
            return {};
        }
    }
    return {};
}

std::string fileMessage(const std::string& text, const std::string& path, FileAccess access,
                        int osError) {
    const std::string reason = osError != 0 ? osReason(osError) : fileReason(path, access);
    return text + "\n" + path + (reason.empty() ? std::string() : ": " + reason);
}

}  // namespace veltrane
