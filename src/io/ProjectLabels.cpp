/*
 * Turns the text classes, groups and centroid flags of a set into short line-based texts, stores
 * them as extra members of the project's archive, and puts them back when a project is read.
 * Writing builds both texts before it touches the archive; reading hands each member's text to its
 * apply function, where a member that is absent or unreadable arrives as empty text and changes
 * nothing. Lines refer to spectra by their place in the set, counted from 1, so the spectra must
 * already exist in saved order when labels are applied.
 */
#include "io/ProjectLabels.h"

#include <zip.h>

#include <cstdlib>
#include <sstream>

#include "io/ExportWriter.h"

namespace veltrane {

std::string projectLabelsText(const SpectrumSet& set) {
    std::ostringstream out;
    bool any = false;
    for (std::size_t i = 0; i < set.spectra.size(); ++i) {
        const Spectrum& s = set.spectra[i];
        if (s.classText.empty() && s.group.empty()) continue;
        // The heading comes only with the first labelled spectrum, so a set without labels gives
        // an empty text and no member.
        if (!any) out << "# Veltrane spectrum labels: number,class,group\n";
        any = true;
        out << i + 1 << ',' << encodeField(s.classText) << ',' << encodeField(s.group) << '\n';
    }
    return out.str();
}

void applyProjectLabels(SpectrumSet& set, const std::string& text) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // getline removes only the LF; a CR left here would become part of the last field.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::size_t a = line.find(',');
        if (a == std::string::npos) continue;
        const std::size_t b = line.find(',', a + 1);
        // Text without a leading number converts to 0, which the range check below drops.
        const long number = std::strtol(line.substr(0, a).c_str(), nullptr, 10);
        if (number < 1 || static_cast<std::size_t>(number) > set.spectra.size()) continue;
        Spectrum& s = set.spectra[static_cast<std::size_t>(number - 1)];
        // Without a second comma the class runs to the end of the line and the group is emptied:
        // "2,control" gives spectra[1] the class "control" and no group.
        s.classText = decodeField(line.substr(a + 1, b == std::string::npos ? b : b - a - 1));
        s.group = b == std::string::npos ? std::string() : decodeField(line.substr(b + 1));
    }
}

std::string projectCentroidText(const SpectrumSet& set) {
    std::string out;
    for (std::size_t i = 0; i < set.spectra.size(); ++i) {
        if (!set.spectra[i].centroid) continue;
        if (out.empty()) out = "# Veltrane centroid spectra: number\n";
        out += std::to_string(i + 1) + '\n';
    }
    return out;
}

void applyProjectCentroid(SpectrumSet& set, const std::string& text) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        char* end = nullptr;
        const long number = std::strtol(line.c_str(), &end, 10);
        // No digits were converted when end has not moved. A trailing CR needs no removal, because
        // strtol stops at it.
        if (end == line.c_str() || number < 1 ||
            static_cast<std::size_t>(number) > set.spectra.size())
            continue;
        set.spectra[static_cast<std::size_t>(number - 1)].centroid = true;
    }
}

bool writeProjectLabels(const std::string& archivePath, const SpectrumSet& set) {
    const std::string labels = projectLabelsText(set);
    const std::string centroid = projectCentroidText(set);
    if (labels.empty() && centroid.empty()) return true;
    int error = 0;
    zip_t* archive = zip_open(archivePath.c_str(), 0, &error);
    if (!archive) return false;
    // libzip reads the buffers only in zip_close, so they must live until then.
    const auto add = [&](const char* name, const std::string& text) {
        if (text.empty()) return true;
        zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
        if (!source) return false;
        if (zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            // libzip takes over the source only when the add succeeds, so after a failure it is
            // still ours to free.
            zip_source_free(source);
            return false;
        }
        return true;
    };
    if (!add(kProjectLabelsMember, labels) || !add(kProjectCentroidMember, centroid) ||
        zip_close(archive) != 0) {
        // A failed zip_close leaves the archive open; discarding it drops the changes and frees
        // the handle.
        zip_discard(archive);
        return false;
    }
    return true;
}

namespace {

// The text of a member after the data entry, when the archive has one of that name that reads
// whole; empty otherwise.
std::string readMember(zip_t* archive, const char* name) {
    const zip_int64_t index = zip_name_locate(archive, name, 0);
    // The data entry is always the first: a member of that name elsewhere is ours.
    if (index <= 0) return {};
    zip_file_t* member = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
    if (!member) return {};
    std::string read;
    char buffer[16384];
    zip_int64_t n = 0;
    // A line per spectrum; a member far larger is none of ours.
    while ((n = zip_fread(member, buffer, sizeof buffer)) > 0 && read.size() < (64u << 20))
        read.append(buffer, static_cast<std::size_t>(n));
    // n is 0 only at the member's end. A read error leaves it negative and the size limit leaves
    // it positive, and a partial text is dropped in both cases.
    if (zip_fclose(member) != 0 || n != 0) return {};
    return read;
}

}  // namespace

void readProjectLabels(const std::string& archivePath, SpectrumSet& set) {
    int error = 0;
    zip_t* archive = zip_open(archivePath.c_str(), ZIP_RDONLY, &error);
    if (!archive) return;
    applyProjectLabels(set, readMember(archive, kProjectLabelsMember));
    applyProjectCentroid(set, readMember(archive, kProjectCentroidMember));
    zip_discard(archive);
}

}  // namespace veltrane
