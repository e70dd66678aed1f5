#pragma once

// The uses the project file makes of a ZIP archive (PKWARE format, libzip): write one deflate
// entry streamed from the program's own text, and read the first entry as a stream.

#include <functional>
#include <memory>
#include <string>

#include "io/ImportLineReader.h"

namespace veltrane {

// Appends the next stretch of the entry's text to `chunk`; false when there is no more. It may
// throw; the archive is then abandoned.
using ChunkProducer = std::function<bool(std::string& chunk)>;

// Writes a new archive at `archivePath` holding the text `produce` gives as its one deflate entry
// named `entryName`, deflating it as it is produced (the text never lies whole in memory or on
// disk). libzip builds the archive under a unique temporary name, `archivePath` followed by "."
// and six characters, and renames it to `archivePath` only when it is complete, so a failure
// leaves no file at `archivePath` and at most that temporary one (none when the process lives on).
// `level` is the deflate level, 1 (fastest) to 9 (smallest). False on any failure; `osError`
// (when given) then receives the operating system's reason, or 0 when it gave none.
// `extra`, when given, is a second, small member stored after the first in the same write.
struct ZipTextMember {
    std::string name;
    std::string text;
};
bool writeStreamedZip(const std::string& archivePath, const std::string& entryName, int level,
                      const ChunkProducer& produce, int* osError = nullptr,
                      const ZipTextMember* extra = nullptr);

// The same archive written through the open descriptor `fd` (a device or a pipe, which takes
// no rename): built in memory, since a ZIP archive is finished by going back to its headers.
bool writeStreamedZipTo(int fd, const std::string& entryName, int level,
                        const ChunkProducer& produce, int* osError = nullptr,
                        const ZipTextMember* extra = nullptr);

// writeStreamedZip with the bytes of the file `sourcePath`.
bool writeSingleEntryZip(const std::string& archivePath, const std::string& sourcePath,
                         const std::string& entryName, int level);

// The first entry of the archive at `archivePath`, inflated as it is read (rewinding starts the
// entry again); null when the file is not a readable ZIP archive or has no entry. A damaged
// entry (a CRC mismatch included) shows as a read error. size() is the size the archive
// declares for the entry, which only sizes buffers. When null, `osError` (when given) receives
// the system's reason, or 0 when the fault lay in the file's content; a failed read says its
// reason through osError() of the source.
// `entryName`, when given, receives the entry's name.
std::unique_ptr<LineSource> openFirstZipEntry(const std::string& archivePath,
                                              int* osError = nullptr,
                                              std::string* entryName = nullptr);

// Copies the first entry of the archive at `archivePath` into the open file descriptor `fd`
// (which stays open), streaming it. False when the file is not a readable ZIP archive, has no
// entry, the entry is damaged, or a write fails.
bool extractFirstZipEntry(const std::string& archivePath, int fd);

}  // namespace veltrane
