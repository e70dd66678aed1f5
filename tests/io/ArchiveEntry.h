#pragma once

// The first entry of a project archive, read with libzip itself rather than the program's own
// reader, so that a test sees what another program would find in the file; empty when the file
// is no archive or the entry cannot be read.

#include <zip.h>

#include <string>

namespace veltrane::testing {

[[nodiscard]] inline std::string firstArchiveEntry(const std::string& path) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive) return {};
    std::string text;
    if (zip_file_t* entry = zip_fopen_index(archive, 0, 0)) {
        char chunk[4096];
        zip_int64_t n = 0;
        while ((n = zip_fread(entry, chunk, sizeof chunk)) > 0)
            text.append(chunk, static_cast<std::size_t>(n));
        zip_fclose(entry);
    }
    zip_discard(archive);
    return text;
}

}  // namespace veltrane::testing
