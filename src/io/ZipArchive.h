#pragma once

// The two uses the project file makes of a ZIP archive (PKWARE format, libzip): pack one file
// as the archive's single deflate entry, and extract the first entry of an archive.

#include <string>

namespace veltrane {

// Writes a new archive at `archivePath` holding `sourcePath` as its one deflate entry named
// `entryName`. The archive is built under a unique temporary name in the same folder and
// renamed over `archivePath` only once it is complete and flushed to disk, so a failure at
// any point leaves a previous file at `archivePath` exactly as it was. A replaced file keeps
// its permissions; a new one gets the usual ones (0666 less the umask).
// `level` is the deflate level, 1 (fastest) to 9 (smallest). Returns false on any failure.
bool writeSingleEntryZip(const std::string& archivePath, const std::string& sourcePath,
                         const std::string& entryName, int level);

// Copies the first entry of the archive at `archivePath` into the already open file
// descriptor `fd` (which stays open), streaming in fixed-size chunks. False when the file is
// not a readable ZIP archive, has no entry, or the entry is damaged (a CRC mismatch included).
bool extractFirstZipEntry(const std::string& archivePath, int fd);

}  // namespace veltrane
