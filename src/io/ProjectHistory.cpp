/*
 * Keeps a text as an extra member of an existing project archive, beside the project data that
 * openProject takes from the first entry, and reads it back.
 */
#include "io/ProjectHistory.h"

#include <zip.h>

namespace veltrane {

bool writeProjectHistory(const std::string& archivePath, const std::string& text) {
    int error = 0;
    zip_t* archive = zip_open(archivePath.c_str(), 0, &error);
    if (!archive) return false;
    // libzip reads the buffer only in zip_close, so it must live until then.
    zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
    if (!source) {
        zip_discard(archive);
        return false;
    }
    // A successful add hands the source to the archive, so it is freed here only on failure.
    if (zip_file_add(archive, kProjectHistoryMember, source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) <
        0) {
        zip_source_free(source);
        zip_discard(archive);
        return false;
    }
    // The file changes only here; a failed close leaves the archive open, still to be discarded.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return false;
    }
    return true;
}

std::optional<std::string> readProjectHistory(const std::string& archivePath) {
    int error = 0;
    zip_t* archive = zip_open(archivePath.c_str(), ZIP_RDONLY, &error);
    if (!archive) return std::nullopt;
    std::optional<std::string> text;
    const zip_int64_t index = zip_name_locate(archive, kProjectHistoryMember, 0);
    // Index 0 is the project data and -1 means not found.
    if (index > 0) {
        if (zip_file_t* member = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0)) {
            std::string read;
            char buffer[16384];
            zip_int64_t n = 0;
            while ((n = zip_fread(member, buffer, sizeof buffer)) > 0)
                read.append(buffer, static_cast<std::size_t>(n));
            // After an error n is -1, so a partial text is dropped; an empty member gives an empty
            // string, not nullopt.
            if (zip_fclose(member) == 0 && n == 0) text = std::move(read);
        }
    }
    zip_discard(archive);
    return text;
}

}  // namespace veltrane
