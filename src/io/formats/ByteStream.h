#pragma once

// Sequential byte input for the readers: a plain file, or a file inside a compressed stream or
// an archive (.gz, .bz2, .xz, .zip, .tar, .tar.gz, ...) decompressed as it is read, never
// unpacked to disk.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "io/formats/FormatTypes.h"

struct archive;

namespace veltrane {

class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Up to `n` bytes into `buffer`; 0 at the end. Throws FormatError when the input cannot be
    // read (a damaged compressed stream, an I/O error).
    virtual std::size_t read(char* buffer, std::size_t n) = 0;

    // Bytes handed out so far.
    [[nodiscard]] std::uint64_t consumed() const { return consumed_; }

    // Reads everything that is left (for small inputs such as a parameter file).
    std::string readAll();

protected:
    std::uint64_t consumed_ = 0;
};

class FileStream final : public ByteStream {
public:
    FileStream() = default;
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    bool open(const std::string& path);
    std::size_t read(char* buffer, std::size_t n) override;
    // The system's reason why open() failed (an errno value).
    [[nodiscard]] int osError() const { return error_; }

private:
    std::FILE* file_ = nullptr;
    int error_ = 0;
};

// The first bytes of a file (up to `n`), or an empty string when it cannot be read.
[[nodiscard]] std::string fileHead(const std::string& path, std::size_t n);

// True when the bytes start a compressed stream or an archive that forEachPackedFile opens.
[[nodiscard]] bool isPacked(std::string_view head);

// The files of an archive unpack, as its headers declare their sizes, to at most this many
// times the archive's size beyond the first kPackedAllowanceBytes: more than deflate ever packs
// and far more than files of numbers pack, while a few bytes of bzip2 or xz can declare a
// member of terabytes that a walk past it would unpack for hours.
inline constexpr std::uint64_t kPackedRatio = 1100;
inline constexpr std::uint64_t kPackedAllowanceBytes = std::uint64_t{64} << 20;

// The regular files packed in `path`, one at a time, in the order they are stored: the walk of
// forEachPackedFile, which a reader can take a file at a time (and make again to come back to
// a file it passed). Throws FormatError as forEachPackedFile does, and when the files met so
// far declare more than kPackedRatio allows.
class PackedFiles {
public:
    explicit PackedFiles(const std::string& path);
    ~PackedFiles();
    PackedFiles(const PackedFiles&) = delete;
    PackedFiles& operator=(const PackedFiles&) = delete;

    // The next file, its content valid until the next call; false after the last one (the
    // whole archive checked then). What a file's content leaves unread is skipped.
    bool next(std::string& name, ByteStream*& content);
    // Ends the walk before the last file, still checking what a gzip layer holds after it.
    void stop();

private:
    struct State;
    std::unique_ptr<State> s_;
};

// Calls `each` with the name and the content of every regular file packed in `path`, in the
// order they are stored. A compressed single file (x.csv.gz) gives one file named after the
// packed one without its compression suffix (x.csv). Throws FormatError when the archive is
// damaged or cannot be read (then with the system's reason); a false return from `each` stops
// the walk.
void forEachPackedFile(
    const std::string& path,
    const std::function<bool(const std::string& name, ByteStream& content)>& each);

}  // namespace veltrane
