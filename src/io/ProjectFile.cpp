#include "io/ProjectFile.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "io/Export.h"
#include "io/ExportWriter.h"
#include "io/TextImport.h"
#include "io/ZipArchive.h"

namespace veltrane {

namespace {

// Deflate level of the project entry: level 1 packs the number tables nearly as tightly as
// the default level at a fraction of the time.
constexpr int kProjectCompressionLevel = 1;

void writeHeader(FileWriter& out, char tag, std::string_view name, const Spectrum& s) {
    out.put(tag);
    out.put(encodeField(name));
    out.put(',');
    out.integer(s.classLabel);
    out.put(',');
    out.integer(s.position);
    out.put(',');
    out.put(encodeField(s.description));
    out.endLine();
}

void writeValues(FileWriter& out, char tag, const std::vector<double>& values) {
    for (const double v : values) {
        out.put(tag);
        out.number(v, NumberStyle::Exact);
        out.endLine();
    }
}

void writePeaks(FileWriter& out, const std::vector<Peak>& peaks) {
    for (const Peak& p : peaks) {
        out.put('p');
        out.integer(p.index);
        for (const double v : {p.height, p.x, p.amplitude, p.shape, p.centre, p.width}) {
            out.put(',');
            out.number(v, NumberStyle::Exact);
        }
        out.put(',');
        out.integer(p.modelType);
        out.endLine();
    }
}

// The pieces of a record after its tag, split at ",", empty pieces kept so that every field
// stays in its place. With a limit, the last piece takes the rest of the line.
std::vector<std::string_view> splitFields(std::string_view record, std::size_t limit = 0) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = record.find(',', start);
        if (comma == std::string_view::npos || (limit != 0 && fields.size() + 1 == limit)) {
            fields.push_back(record.substr(start));
            return fields;
        }
        fields.push_back(record.substr(start, comma - start));
        start = comma + 1;
    }
}

std::string_view fieldAt(const std::vector<std::string_view>& fields, std::size_t k) {
    return k < fields.size() ? fields[k] : std::string_view();
}

void readHeader(std::string_view line, Spectrum& s) {
    const auto fields = splitFields(line.substr(1), 4);
    s.name = decodeField(fieldAt(fields, 0));
    s.classLabel = parseInt(fieldAt(fields, 1));
    s.position = parseInt(fieldAt(fields, 2));
    s.description = decodeField(fieldAt(fields, 3));
}

Peak readPeak(std::string_view line) {
    const auto f = splitFields(line.substr(1));
    Peak p;
    p.index = parseInt(fieldAt(f, 0));
    p.height = parseDouble(fieldAt(f, 1));
    p.x = parseDouble(fieldAt(f, 2));
    p.amplitude = parseDouble(fieldAt(f, 3));
    p.shape = parseDouble(fieldAt(f, 4));
    p.centre = parseDouble(fieldAt(f, 5));
    p.width = parseDouble(fieldAt(f, 6));
    p.modelType = parseInt(fieldAt(f, 7));
    p.modelled = p.amplitude != 0.0;
    return p;
}

class LineReader {
public:
    explicit LineReader(const std::string& path) : in_(path, std::ios::binary) { advance(); }
    [[nodiscard]] bool opened() const { return opened_; }
    [[nodiscard]] bool atEnd() const { return atEnd_; }
    [[nodiscard]] const std::string& line() const { return line_; }
    [[nodiscard]] bool startsWith(char tag) const { return !atEnd_ && !line_.empty() && line_[0] == tag; }
    void advance() {
        opened_ = opened_ || in_.is_open();
        if (!std::getline(in_, line_)) {
            atEnd_ = true;
            line_.clear();
            return;
        }
        if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    }

private:
    std::ifstream in_;
    std::string line_;
    bool opened_ = false;
    bool atEnd_ = false;
};

void readValues(LineReader& in, char tag, std::vector<double>& values) {
    for (; in.startsWith(tag); in.advance()) values.push_back(parseDouble(std::string_view(in.line()).substr(1)));
}

void readPeaks(LineReader& in, std::vector<Peak>& peaks) {
    for (; in.startsWith('p'); in.advance()) peaks.push_back(readPeak(in.line()));
}

void clearSet(SpectrumSet& set) {
    set.clearSavedStates();
    set.spectra.clear();
    set.average = Spectrum();
    set.xAxis.clear();
    set.rebindAxes();
}

bool fitsAxis(const Spectrum& s, std::size_t n, bool needsIntensities) {
    if (needsIntensities ? s.intensities.size() != n : (!s.intensities.empty() && s.intensities.size() != n))
        return false;
    if (!s.baseline.empty() && s.baseline.size() != n) return false;
    for (const Peak& p : s.peaks)
        if (p.index < 0 || static_cast<std::size_t>(p.index) >= n) return false;
    return true;
}

bool projectFitsAxis(const SpectrumSet& set) {
    const std::size_t n = set.xAxis.size();
    for (const Spectrum& s : set.spectra)
        if (!fitsAxis(s, n, true)) return false;
    return fitsAxis(set.average, n, false);
}

std::string temporaryFolder() {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec || !std::filesystem::is_directory(folder, ec)) folder = "/tmp";
    return folder.string();
}

}  // namespace

int saveProjectData(const SpectrumSet& set, const std::string& dataPath) {
    if (set.empty()) return 0;
    FileWriter out;
    if (!out.open(dataPath, false)) return 0;
    out.put(kProjectSignature);
    out.endLine();
    for (const Spectrum& s : set.spectra) {
        writeHeader(out, '+', s.name, s);
        writeValues(out, 'b', s.baseline);
        writePeaks(out, s.peaks);
    }
    if (set.hasAverage()) {
        writeHeader(out, 'a', "Average", set.average);
        writeValues(out, 'b', set.average.baseline);
        writeValues(out, 'i', set.average.intensities);
        writePeaks(out, set.average.peaks);
    }
    return out.close() ? 1 : 0;
}

int loadProjectData(SpectrumSet& set, const std::string& dataPath) {
    LineReader in(dataPath);
    if (!in.opened()) return 0;
    if (in.atEnd() || in.line() != kProjectSignature) return -1;
    in.advance();
    while (in.startsWith('+')) {
        Spectrum s;
        readHeader(in.line(), s);
        in.advance();
        readValues(in, 'b', s.baseline);
        readPeaks(in, s.peaks);
        s.axis = &set.xAxis;
        set.spectra.push_back(std::move(s));
    }
    if (in.startsWith('a')) {
        Spectrum average;
        readHeader(in.line(), average);
        average.name = "Average";
        average.sourceCount = -1;
        in.advance();
        readValues(in, 'b', average.baseline);
        readValues(in, 'i', average.intensities);
        readPeaks(in, average.peaks);
        average.axis = &set.xAxis;
        set.average = std::move(average);
    }
    set.commitLoaded();
    return 1;
}

bool saveProject(const SpectrumSet& set, const std::string& archivePath) {
    if (set.empty()) return false;
    const std::string dataPath = archivePath + "z";
    const bool dataPathExisted = ::access(dataPath.c_str(), F_OK) == 0;
    if (saveProjectData(set, dataPath) != 1) {
        // Remove only what this save created; anything that was there before (a folder of
        // that name, say) is left alone.
        if (!dataPathExisted) ::unlink(dataPath.c_str());
        return false;
    }
    if (exportSingleFile(set, dataPath, true, NumberStyle::Exact) != kExportWritten) {
        ::unlink(dataPath.c_str());
        return false;
    }
    return packProject(dataPath);
}

bool packProject(const std::string& dataPath) {
    std::string archivePath = dataPath;
    if (!archivePath.empty() && archivePath.back() == 'z') archivePath.pop_back();
    const std::string entryName = std::filesystem::path(archivePath).filename().string();
    const bool packed = !entryName.empty() &&
                        writeSingleEntryZip(archivePath, dataPath, entryName, kProjectCompressionLevel);
    ::unlink(dataPath.c_str());
    return packed;
}

std::string unpackProject(const std::string& archivePath) {
    std::string pattern = temporaryFolder() + "/stqXXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return {};
    const bool extracted = extractFirstZipEntry(archivePath, fd);
    const bool closed = ::close(fd) == 0;
    if (!extracted || !closed) {
        ::unlink(pattern.c_str());
        return {};
    }
    return pattern;
}

bool openProject(SpectrumSet& set, const std::string& archivePath) {
    if (!set.empty()) return false;
    const std::string temporary = unpackProject(archivePath);
    if (temporary.empty()) return false;
    struct Remove {
        const std::string& path;
        ~Remove() { ::unlink(path.c_str()); }
    } removeTemporary{temporary};

    bool ok = false;
    try {
        ok = loadProjectData(set, temporary) == 1 && loadTextFile(set, temporary, true, true) == 1 &&
             projectFitsAxis(set);
    } catch (...) {
        ok = false;
    }
    if (!ok) clearSet(set);
    return ok;
}

}  // namespace veltrane
