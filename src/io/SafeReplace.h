#pragma once

// Replacing a file only once its new content is complete: the content is written under a
// temporary name beside the file and renamed over it at the end, so a failure or a killed
// process never leaves a half-written file where the old one was. A killed writer leaves its
// temporary file behind; the next write of the same file removes it, recognising it by its
// name: "<file>.saving-" and six letters or digits (libzip, building an archive under that
// name, adds "." and six more).

#include <functional>
#include <string>

namespace veltrane {

// The file a write of `path` replaces: the target of a symbolic link, else `path` itself.
[[nodiscard]] std::string replacementTarget(const std::string& path);

// True when `path` exists and is not a regular file (a device, a pipe, a folder): such a file
// is written in place, never replaced.
[[nodiscard]] bool isSpecialFile(const std::string& path);

// A new temporary name for a write of `target`; the file is not created.
[[nodiscard]] std::string temporaryNameFor(const std::string& target);

// Creates a new temporary file for a write of `target` (never one that exists: O_EXCL) and
// returns its descriptor, readable by its owner only until replaceWith; -1 with errno set when
// none can be made. `name` receives its path.
int createTemporaryFor(const std::string& target, std::string& name);

// Held by a write of `target` from before its temporary file exists until it is renamed: a
// shared lock on the target's folder. Taking it removes the temporary files that earlier writes
// of `target` left when they were killed, but only when no other write in that folder holds the
// lock, so two writers of one file never remove each other's temporary file. A lock that
// cannot be taken (a folder that cannot be opened) removes nothing and guards nothing.
//
// `olderLeftover`, when given, recognises the temporary files of an older naming (its
// arguments: the file's name and its path): a writer whose older temporary name could also be
// a user's file says there which files are provably its own. It is asked only of regular files
// in the target's folder whose names start with the target's name.
using LeftoverTest = std::function<bool(const std::string& name, const std::string& path)>;

class WriteGuard {
public:
    WriteGuard() = default;
    explicit WriteGuard(const std::string& target, const LeftoverTest& olderLeftover = {});
    ~WriteGuard();
    WriteGuard(WriteGuard&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    WriteGuard& operator=(WriteGuard&& other) noexcept;
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;

private:
    int fd_ = -1;
};

// Gives the complete `temporary` the permissions of the file it replaces (the usual ones for a
// new file), flushes it to disk and renames it over `target`. False when any step fails; the
// temporary file is then left for the caller to remove.
bool replaceWith(const std::string& temporary, const std::string& target);

}  // namespace veltrane
