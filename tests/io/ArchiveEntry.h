#pragma once

// Entries of a project archive, read with libzip itself rather than the program's own reader,
// so that a test sees what another program would find in the file; empty when the file is no
// archive or has no such entry.

#include <zip.h>

#include <string>

namespace veltrane::testing {

namespace detail {

// `open` picks the entry of the opened archive.
template <typename Open>
std::string readArchiveEntry(const std::string& path, Open open) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive) return {};
    std::string text;
    if (zip_file_t* entry = open(archive)) {
        char chunk[4096];
        zip_int64_t n = 0;
        while ((n = zip_fread(entry, chunk, sizeof chunk)) > 0)
            text.append(chunk, static_cast<std::size_t>(n));
        zip_fclose(entry);
    }
    zip_discard(archive);
    return text;
}

}  // namespace detail

// The first entry: the project data.
[[nodiscard]] inline std::string firstArchiveEntry(const std::string& path) {
    return detail::readArchiveEntry(path, [](zip_t* a) { return zip_fopen_index(a, 0, 0); });
}

// The entry of that name.
[[nodiscard]] inline std::string archiveMember(const std::string& path, const char* name) {
    return detail::readArchiveEntry(path, [name](zip_t* a) { return zip_fopen(a, name, 0); });
}

}  // namespace veltrane::testing
