#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace veltrane {

// A temporary file of raw doubles for values that are kept but seldom read back. The file is
// unlinked as soon as it is made: only the open descriptor keeps it, so a process that is killed
// leaves nothing behind, and the space is returned when the descriptor closes. Positions and
// lengths count values, not bytes. Every operation reports failure instead of throwing, so the
// caller can keep the values in memory instead.
class SpillFile {
public:
    SpillFile() = default;
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;
    ~SpillFile() { close(); }

    // Makes a new empty file in `folder` (the system temp folder, TMPDIR, when empty), closing
    // any file held before. False when none can be made there.
    bool open(const std::string& folder);
    void close();
    [[nodiscard]] bool isOpen() const { return fd_ >= 0; }

    bool write(std::uint64_t at, std::span<const double> values);
    bool read(std::uint64_t at, std::span<double> values) const;
    // Whether the file holds exactly these values (bit for bit) at `at`.
    [[nodiscard]] bool holds(std::uint64_t at, std::span<const double> values) const;
    // Cuts the file (or grows it with zeros) to `count` values.
    bool resize(std::uint64_t count);

private:
    int fd_ = -1;
};

}  // namespace veltrane
