/*
 * Keeps runs of doubles in a nameless temporary file, stored as their raw bytes. Callers give
 * positions and counts in values; these become byte offsets only at the system calls. Without an
 * open descriptor, write, read, holds and resize all return false, so open() has to succeed first.
 */
#include "data/SpillFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace veltrane {

namespace {

constexpr std::size_t kChunkValues = std::size_t{1} << 17;  // 1 MiB

// pread and pwrite may move fewer bytes than asked, so the loop goes on from where the last call
// stopped and repeats one interrupted by a signal. Zero bytes counts as failure, since retrying at
// the end of the file would never finish.
template <typename Io, typename Bytes>
bool transfer(Io io, int fd, Bytes* data, std::size_t bytes, std::uint64_t offset) {
    while (bytes > 0) {
        const ssize_t done = io(fd, data, bytes, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;  // an error, or a file shorter than it should be
        const auto n = static_cast<std::size_t>(done);
        data += n;
        bytes -= n;
        offset += n;
    }
    return true;
}

}  // namespace

bool SpillFile::open(const std::string& folder) {
    close();
    std::string dir = folder;
    if (dir.empty()) {
        std::error_code ec;
        dir = std::filesystem::temp_directory_path(ec).string();
        if (ec) return false;
    }
    std::string name = (std::filesystem::path(dir) / "veltrane-values-XXXXXX").string();
    // mkostemp writes the chosen name into the string, which the unlink below needs. Once
    // unlinked, the file lives only as long as its descriptor.
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    if (::unlink(name.c_str()) != 0) {
        // A file that could not be unlinked would outlive the process: not used.
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void SpillFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool SpillFile::write(std::uint64_t at, std::span<const double> values) {
    return fd_ >= 0 && transfer(::pwrite, fd_, reinterpret_cast<const char*>(values.data()),
                                values.size_bytes(), at * sizeof(double));
}

bool SpillFile::read(std::uint64_t at, std::span<double> values) const {
    return fd_ >= 0 && transfer(::pread, fd_, reinterpret_cast<char*>(values.data()),
                                values.size_bytes(), at * sizeof(double));
}

bool SpillFile::holds(std::uint64_t at, std::span<const double> values) const {
    if (fd_ < 0) return false;
    std::vector<double> chunk(std::min(values.size(), kChunkValues));
    for (std::size_t done = 0; done < values.size();) {
        const std::size_t n = std::min(chunk.size(), values.size() - done);
        if (!read(at + done, std::span<double>(chunk.data(), n))) return false;
        // Comparing bytes lets a NaN match its own stored copy, while 0.0 and -0.0 count as
        // different.
        if (std::memcmp(chunk.data(), values.data() + done, n * sizeof(double)) != 0) return false;
        done += n;
    }
    return true;
}

bool SpillFile::resize(std::uint64_t count) {
    // Shrinking drops the tail left by an earlier, longer layout.
    return fd_ >= 0 && ::ftruncate(fd_, static_cast<off_t>(count * sizeof(double))) == 0;
}

}  // namespace veltrane
