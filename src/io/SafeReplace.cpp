/*
 * Replaces files by way of temporary siblings, with a lock on the folder to tell abandoned
 * temporaries from those in use. A write takes the guard first, which may clear leftovers, then
 * makes its temporary, fills it, and passes it to replaceWith while still holding the guard. The
 * code that makes names and the code that recognises leftovers share one marker and one pattern of
 * six characters, so they must change together.
 */
#include "io/SafeReplace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string_view>

namespace veltrane {

namespace {

constexpr std::string_view kMarker = ".saving-";
constexpr std::string_view kNameCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool isNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isRandomPart(std::string_view text) {
    if (text.size() != 6) return false;
    for (const char c : text)
        if (!isNameCharacter(c)) return false;
    return true;
}

// "<base>.saving-XXXXXX" or "<base>.saving-XXXXXX.XXXXXX".
bool isLeftoverOf(std::string_view name, std::string_view base) {
    // The name must be longer than base and marker together: for "a.vtn" that is 5 + 8, so
    // "a.vtn.saving-Ab3dE9" passes and leaves "Ab3dE9" to check.
    if (name.size() <= base.size() + kMarker.size() || name.substr(0, base.size()) != base)
        return false;
    name.remove_prefix(base.size());
    if (name.substr(0, kMarker.size()) != kMarker) return false;
    name.remove_prefix(kMarker.size());
    if (name.size() == 6) return isRandomPart(name);
    // 13 is six characters, a dot and six more, the form libzip's own temporary takes.
    return name.size() == 13 && name[6] == '.' && isRandomPart(name.substr(0, 6)) &&
           isRandomPart(name.substr(7));
}

std::string folderOf(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has an empty parent, which open would refuse; "." names the same folder.
    return parent.empty() ? std::string(".") : parent.string();
}

mode_t modeFor(const std::string& target) {
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        return existing.st_mode & 07777;
    // umask can be read only by setting it, so the old value is put back at once. A mask of 022
    // gives a new file 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool syncPath(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    // close stands first so that it runs even after a failed fsync; the other order would leak the
    // descriptor.
    return ::close(fd) == 0 && ok;
}

void removeLeftoverTemporaries(const std::string& target, const LeftoverTest& olderLeftover) {
    namespace fs = std::filesystem;
    const std::string base = fs::path(target).filename().string();
    if (base.empty()) return;
    const fs::path folder = folderOf(target);
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const bool ours = isLeftoverOf(name, base);
        if (!ours && (!olderLeftover || name.size() <= base.size() ||
                      name.compare(0, base.size(), base) != 0))
            continue;
        struct stat info {};
        const std::string path = (folder / name).string();
        // lstat does not follow links, so a link or folder with a matching name is left alone.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        // olderLeftover is called only for names that are not ours, and the test above has already
        // made sure it is set in that case.
        if (ours || olderLeftover(name, path)) ::unlink(path.c_str());
    }
}

}  // namespace

std::string replacementTarget(const std::string& path) {
    struct stat info {};
    // Renaming over a link would replace the link and leave the file it points to unchanged, so
    // the write goes to the resolved path.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char resolved[PATH_MAX];
    // A dangling link is replaced itself.
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

bool isSpecialFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

std::string temporaryNameFor(const std::string& target) {
    thread_local std::mt19937 generator{std::random_device{}()};
    // A forked child would otherwise draw the same names as its parent.
    thread_local pid_t drawnFor = ::getpid();
    if (drawnFor != ::getpid()) {
        drawnFor = ::getpid();
        generator.seed(std::random_device{}());
    }
    // Both bounds are inclusive, hence the minus one: the 62 characters have indexes 0 to 61.
    std::uniform_int_distribution<std::size_t> pick(0, kNameCharacters.size() - 1);
    std::string name = target;
    name += kMarker;
    for (int k = 0; k < 6; ++k) name.push_back(kNameCharacters[pick(generator)]);
    return name;
}

int createTemporaryFor(const std::string& target, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporaryNameFor(target);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // Only a name already taken is worth another draw; other errors, such as a missing folder,
        // return at once with errno as open set it.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

WriteGuard::WriteGuard(const std::string& target, const LeftoverTest& olderLeftover) {
    fd_ = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    // Only with the folder to itself does a write remove temporary files: any other writer
    // there holds the shared lock until its own temporary is renamed.
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) removeLeftoverTemporaries(target, olderLeftover);
    // Turns the exclusive lock into a shared one, or, when it was not obtained, waits while
    // another guard holds the folder exclusively. Shared locks let several writes in one folder
    // run side by side.
    if (::flock(fd_, LOCK_SH) != 0) {
        ::close(fd_);
        // Marks the guard as empty, so the destructor does not close the descriptor again.
        fd_ = -1;
    }
}

WriteGuard::~WriteGuard() {
    // Closing the descriptor also gives up the lock.
    if (fd_ >= 0) ::close(fd_);
}

WriteGuard& WriteGuard::operator=(WriteGuard&& other) noexcept {
    if (this != &other) {
        // The lock held so far is released before the other's is taken over; clearing other.fd_
        // then leaves a single owner to close it.
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool replaceWith(const std::string& temporary, const std::string& target) {
    // The mode is set before the rename, while the old target can still be asked for its own, and
    // so that the target does not appear with the temporary's 0600.
    if (::chmod(temporary.c_str(), modeFor(target)) != 0) return false;
    // The content must be on disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (!syncPath(temporary, O_RDONLY)) return false;
    if (std::rename(temporary.c_str(), target.c_str()) != 0) return false;
    // The rename itself reaches the disk with the folder.
    syncPath(folderOf(target), O_RDONLY | O_DIRECTORY);
    // A failed folder flush is not reported: the new content is already in place and the temporary
    // name is gone.
    return true;
}

}  // namespace veltrane
