#include "io/ZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include <zip.h>

namespace veltrane {

namespace {

// Removes the temporary archive unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    [[nodiscard]] const std::string& path() const { return path_; }
    void release() { path_.clear(); }

private:
    std::string path_;
};

mode_t modeForArchive(const std::string& archivePath) {
    struct stat existing {};
    if (::stat(archivePath.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        return existing.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool syncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

bool buildArchive(const std::string& zipPath, const std::string& sourcePath,
                  const std::string& entryName, int level) {
    int error = 0;
    zip_t* archive = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) return false;
    zip_source_t* source = zip_source_file(archive, sourcePath.c_str(), 0, 0);
    if (!source) {
        zip_discard(archive);
        return false;
    }
    const zip_int64_t index = zip_file_add(archive, entryName.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        zip_discard(archive);
        return false;
    }
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                 static_cast<zip_uint32_t>(level)) != 0) {
        zip_discard(archive);
        return false;
    }
    // zip_close reads the source file and deflates it in chunks; it frees the archive only on
    // success.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return false;
    }
    return true;
}

}  // namespace

bool writeSingleEntryZip(const std::string& archivePath, const std::string& sourcePath,
                         const std::string& entryName, int level) {
    std::vector<char> pattern(archivePath.begin(), archivePath.end());
    for (const char c : std::string(".XXXXXX")) pattern.push_back(c);
    pattern.push_back('\0');
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    ::close(fd);
    TemporaryFile temporary(pattern.data());
    const mode_t mode = modeForArchive(archivePath);
    if (!buildArchive(temporary.path(), sourcePath, entryName, level)) return false;
    if (::chmod(temporary.path().c_str(), mode) != 0) return false;
    if (!syncFile(temporary.path())) return false;
    if (std::rename(temporary.path().c_str(), archivePath.c_str()) != 0) return false;
    temporary.release();
    return true;
}

bool extractFirstZipEntry(const std::string& archivePath, int fd) {
    int error = 0;
    zip_t* archive = zip_open(archivePath.c_str(), ZIP_RDONLY, &error);
    if (!archive) return false;
    bool ok = false;
    if (zip_get_num_entries(archive, 0) > 0) {
        if (zip_file_t* entry = zip_fopen_index(archive, 0, 0)) {
            std::vector<char> chunk(1 << 16);
            ok = true;
            for (;;) {
                const zip_int64_t n = zip_fread(entry, chunk.data(), chunk.size());
                if (n < 0) {
                    ok = false;
                    break;
                }
                if (n == 0) break;
                const char* p = chunk.data();
                auto left = static_cast<std::size_t>(n);
                while (left > 0) {
                    const ssize_t written = ::write(fd, p, left);
                    if (written <= 0) {
                        ok = false;
                        break;
                    }
                    p += written;
                    left -= static_cast<std::size_t>(written);
                }
                if (!ok) break;
            }
            if (zip_fclose(entry) != 0) ok = false;
        }
    }
    zip_discard(archive);
    return ok;
}

}  // namespace veltrane
