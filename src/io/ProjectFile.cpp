#include "io/ProjectFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "data/Progress.h"
#include "io/ExportWriter.h"
#include "io/ImportLineReader.h"
#include "io/ProjectHistory.h"
#include "io/ProjectLabels.h"
#include "io/SafeReplace.h"
#include "io/TextImport.h"
#include "io/ZipArchive.h"

namespace veltrane {

namespace {

// Deflate level of the project entry: level 1 packs the number tables nearly as tightly as
// the default level at a fraction of the time.
constexpr int kProjectCompressionLevel = 1;
// The entry's text is handed to the archive in stretches of about this size.
constexpr std::size_t kChunkBytes = std::size_t{1} << 16;

// Every value of a project takes at most 25 characters (the exact text of a double) and a
// separator, a comma or a line break. Beyond a fixed allowance for names and descriptions, an
// entry that inflates to more than this many bytes per separator is not a project but a bomb,
// and reading stops there; so does a line longer than any record (a description of megabytes)
// or table row can be.
constexpr std::uint64_t kBytesPerSeparator = 32;
constexpr std::uint64_t kTextAllowance = std::uint64_t{64} << 20;
constexpr std::size_t kRecordLimit = std::size_t{4} << 20;

// The text of a project data file, produced a stretch at a time: the signature, the metadata
// blocks and, for a whole project, the table. Every line ends in CR LF.
class ProjectText {
public:
    ProjectText(const SpectrumSet& set, bool withTable, const AxisTitles& titles)
        : set_(set), withTable_(withTable), titles_(titles) {}

    // Appends the next stretch to `out`; false once everything was produced.
    bool next(std::string& out) {
        while (out.size() < kChunkBytes) {
            if (!step(out)) return false;
        }
        return true;
    }

private:
    enum class Stage { kSignature, kSpectrum, kAverage, kTitles, kTableHeader, kRows, kDone };

    void endLine(std::string& out) { out += "\r\n"; }
    void integer(std::string& out, long long v) { out += std::to_string(v); }

    void header(std::string& out, char tag, std::string_view name, const Spectrum& s) {
        out.push_back(tag);
        out += encodeField(name);
        out.push_back(',');
        integer(out, s.classLabel);
        out.push_back(',');
        integer(out, s.position);
        out.push_back(',');
        out += encodeField(s.description);
        endLine(out);
    }

    // A run of tagged values, as many as fit in the stretch; true when the run is complete.
    bool values(std::string& out, char tag, const std::vector<double>& v) {
        for (; item_ < v.size() && out.size() < kChunkBytes; ++item_) {
            out.push_back(tag);
            appendNumber(out, v[item_], NumberStyle::Exact);
            endLine(out);
        }
        if (item_ < v.size()) return false;
        item_ = 0;
        return true;
    }

    bool peaks(std::string& out, const std::vector<Peak>& list) {
        for (; item_ < list.size() && out.size() < kChunkBytes; ++item_) {
            const Peak& p = list[item_];
            out.push_back('p');
            integer(out, p.index);
            for (const double v : {p.height, p.x, p.amplitude, p.shape, p.centre, p.width}) {
                out.push_back(',');
                appendNumber(out, v, NumberStyle::Exact);
            }
            out.push_back(',');
            integer(out, p.modelType);
            endLine(out);
        }
        if (item_ < list.size()) return false;
        item_ = 0;
        return true;
    }

    // One block of a spectrum or the average: header, baseline, (intensities,) peaks. Returns
    // true when the block is complete.
    bool block(std::string& out, char tag, std::string_view name, const Spectrum& s,
               bool withIntensities) {
        if (part_ == 0) {
            header(out, tag, name, s);
            part_ = 1;
        }
        if (part_ == 1) {
            if (!values(out, 'b', s.baseline)) return false;
            part_ = 2;
        }
        if (part_ == 2) {
            if (withIntensities && !values(out, 'i', s.intensities)) return false;
            part_ = 3;
        }
        if (!peaks(out, s.peaks)) return false;
        part_ = 0;
        return true;
    }

    bool step(std::string& out) {
        switch (stage_) {
            case Stage::kSignature:
                out += kProjectSignature;
                endLine(out);
                stage_ = Stage::kSpectrum;
                return true;
            case Stage::kSpectrum:
                if (index_ < set_.spectra.size()) {
                    const Spectrum& s = set_.spectra[index_];
                    if (block(out, '+', s.name, s, false)) ++index_;
                    return true;
                }
                stage_ = Stage::kAverage;
                return true;
            case Stage::kAverage:
                if (set_.hasAverage() && !block(out, 'a', "Average", set_.average, true))
                    return true;
                stage_ = Stage::kTitles;
                return true;
            case Stage::kTitles:
                // Only titles a file gave are written: a project of the default titles is laid
                // out as before. Older readers pass over the record (see kProjectTitlesTag).
                if (!titles_.isDefault()) {
                    out.push_back(kProjectTitlesTag);
                    out += encodeField(titles_.x);
                    out.push_back(',');
                    out += encodeField(titles_.y);
                    endLine(out);
                }
                stage_ = withTable_ ? Stage::kTableHeader : Stage::kDone;
                return true;
            case Stage::kTableHeader:
                out += "m/z,";
                for (std::size_t j = 0; j < set_.spectra.size(); ++j) {
                    if (j > 0) out.push_back(',');
                    out += headerCell(set_.spectra[j].name);
                }
                endLine(out);
                stage_ = Stage::kRows;
                index_ = 0;
                return true;
            case Stage::kRows:
                if (index_ < set_.xAxis.size()) {
                    // The same table as the single-file export, with every digit of the data.
                    appendNumber(out, set_.xAxis[index_], NumberStyle::Exact);
                    for (const Spectrum& s : set_.spectra) {
                        out.push_back(',');
                        appendNumber(out,
                                     index_ < s.intensities.size() ? s.intensities[index_] : 0.0,
                                     NumberStyle::Exact);
                    }
                    endLine(out);
                    ++index_;
                    return true;
                }
                stage_ = Stage::kDone;
                return false;
            case Stage::kDone:
                return false;
        }
        return false;
    }

    const SpectrumSet& set_;
    bool withTable_;
    AxisTitles titles_;
    Stage stage_ = Stage::kSignature;
    std::size_t index_ = 0;  // spectrum, or table row
    int part_ = 0;           // within a block: header, baseline, intensities, peaks
    std::size_t item_ = 0;   // within a run of values or peaks
};

// Passes an archive member through while it looks like a project: at most kBytesPerSeparator
// bytes per comma or line break beyond kTextAllowance. Past that the read fails.
class BoundedSource final : public LineSource {
public:
    explicit BoundedSource(std::unique_ptr<LineSource> inner) : inner_(std::move(inner)) {}

    std::ptrdiff_t read(char* into, std::size_t bytes) override {
        const std::ptrdiff_t got = inner_->read(into, bytes);
        if (got <= 0) return got;
        const char* p = into;
        const char* const end = into + got;
        for (; p != end; ++p) separators_ += (*p == ',') | (*p == '\n');
        bytes_ += static_cast<std::uint64_t>(got);
        if (bytes_ > kTextAllowance + kBytesPerSeparator * separators_) return -1;
        return got;
    }
    bool rewind() override {
        bytes_ = separators_ = 0;
        return inner_->rewind();
    }
    [[nodiscard]] std::int64_t size() const override { return inner_->size(); }
    // A refusal is no system fault: the inner source has failed in nothing then.
    [[nodiscard]] int osError() const override { return inner_->osError(); }

private:
    std::unique_ptr<LineSource> inner_;
    std::uint64_t bytes_ = 0;
    std::uint64_t separators_ = 0;
};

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

// The lines of the metadata, one at a time.
class Records {
public:
    explicit Records(LineReader& reader) : reader_(reader) { advance(); }
    [[nodiscard]] bool atEnd() const { return atEnd_; }
    [[nodiscard]] std::string_view line() const { return line_; }
    [[nodiscard]] bool startsWith(char tag) const {
        return !atEnd_ && !line_.empty() && line_[0] == tag;
    }
    void advance() { atEnd_ = !reader_.next(line_); }

private:
    LineReader& reader_;
    std::string_view line_;
    bool atEnd_ = false;
};

void readValues(Records& in, char tag, std::vector<double>& values) {
    for (; in.startsWith(tag); in.advance()) values.push_back(parseDouble(in.line().substr(1)));
}

void readPeaks(Records& in, std::vector<Peak>& peaks) {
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
    if (needsIntensities ? s.intensities.size() != n
                         : (!s.intensities.empty() && s.intensities.size() != n))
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

// The metadata from the start of `reader`: 1 read, -1 no signature, 0 a read error.
struct TooManySpectra {};

int readMetadata(SpectrumSet& set, LineReader& reader, AxisTitles* titles) {
    Records in(reader);
    if (in.atEnd() || in.line() != kProjectSignature) return reader.failed() ? 0 : -1;
    in.advance();
    while (in.startsWith('+')) {
        // A header of three bytes makes a spectrum of some hundred: a few kilobytes of packed
        // empty headers would otherwise ask for gigabytes.
        if (set.spectra.size() >= kMaxProjectSpectra) throw TooManySpectra();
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
    if (titles != nullptr) {
        *titles = AxisTitles();
        if (in.startsWith(kProjectTitlesTag)) {
            const std::string_view record = in.line().substr(1);
            const std::size_t comma = record.find(',');
            titles->x = decodeField(record.substr(0, comma));
            if (comma != std::string_view::npos) titles->y = decodeField(record.substr(comma + 1));
        }
    }
    if (reader.failed()) return 0;
    set.commitLoaded();
    return 1;
}

// The name a save writes under before the project is complete: "<file>.saving-" and six
// characters, beside the file (libzip adds "." and six more to it while it writes, and makes
// that file itself). Another writer of the same file holds its own name and the folder's lock,
// which keeps each from removing the other's.
std::string unusedTemporaryName(const std::string& target) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporaryNameFor(target);
        struct stat info {};
        if (::lstat(name.c_str(), &info) != 0 && errno == ENOENT) return name;
    }
    return {};
}

// A device or pipe opened as it is: never created, never truncated, never made the controlling
// terminal.
int openForWritingThrough(const std::string& target) {
    return ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
}

}  // namespace

int saveProjectData(const SpectrumSet& set, const std::string& dataPath) {
    if (set.empty()) return 0;
    FileWriter out;
    if (!out.open(dataPath, false)) return 0;
    ProjectText text(set, false, AxisTitles());
    std::string chunk;
    for (bool more = true; more;) {
        chunk.clear();
        more = text.next(chunk);
        out.put(chunk);
    }
    return out.close() ? 1 : 0;
}

int loadProjectData(SpectrumSet& set, const std::string& dataPath) {
    LineReader reader;
    if (!reader.open(dataPath)) return 0;
    try {
        const int result = readMetadata(set, reader, nullptr);
        return result;
    } catch (const std::bad_alloc&) {
        clearSet(set);
        return 0;
    } catch (const TooManySpectra&) {
        clearSet(set);
        return 0;
    }
}

FileResult saveProject(const SpectrumSet& set, const std::string& archivePath,
                       const AxisTitles& titles, const std::string* history) {
    if (set.empty()) return 0;
    const std::string target = replacementTarget(archivePath);
    if (target.empty()) return 0;
    const std::string entryName = std::filesystem::path(archivePath).filename().string();
    if (entryName.empty()) return 0;
    ProjectText text(set, true, titles);
    const auto produce = [&](std::string& chunk) { return text.next(chunk); };
    ZipTextMember historyMember{kProjectHistoryMember, history ? *history : std::string()};
    const ZipTextMember* extra = history ? &historyMember : nullptr;
    int error = 0;
    if (isSpecialFile(target)) {
        // A device or a pipe is written through, never replaced by a file of that name.
        struct stat info {};
        if (::stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {0, EISDIR};
        const int fd = openForWritingThrough(target);
        if (fd < 0) return {0, errno};
        const bool written =
            writeStreamedZipTo(fd, entryName, kProjectCompressionLevel, produce, &error, extra);
        if (::close(fd) != 0 && written) return {0, errno};
        return written ? FileResult(1) : FileResult{0, error};
    }
    const WriteGuard guard(target);
    const std::string temporary = unusedTemporaryName(target);
    if (temporary.empty()) return 0;
    const bool written = writeStreamedZip(temporary, entryName, kProjectCompressionLevel, produce,
                                          &error, extra);
    if (!written) return {0, error};
    if (!replaceWith(temporary, target)) {
        error = errno;
        ::unlink(temporary.c_str());
        return {0, error};
    }
    return 1;
}

bool packProject(const std::string& dataPath) {
    std::string archivePath = dataPath;
    if (!archivePath.empty() && archivePath.back() == 'z') archivePath.pop_back();
    const std::string entryName = std::filesystem::path(archivePath).filename().string();
    const bool packed = !entryName.empty() && writeSingleEntryZip(archivePath, dataPath, entryName,
                                                                  kProjectCompressionLevel);
    ::unlink(dataPath.c_str());
    return packed;
}

FileResult openProject(SpectrumSet& set, const std::string& archivePath, AxisTitles* titles,
                       std::string* fault) {
    if (!set.empty()) return 0;
    std::string ignored;
    std::string& why = fault ? *fault : ignored;
    why.clear();
    int osError = 0;
    std::string member;
    std::unique_ptr<LineSource> entry = openFirstZipEntry(archivePath, &osError, &member);
    if (!entry) {
        if (osError == 0) why = "it is not a project: no ZIP archive with a member could be read";
        return {0, osError};
    }
    const std::string where = "its member " + member + " ";
    LineReader reader;
    reader.open(std::make_unique<BoundedSource>(std::move(entry)));
    bool ok = false;
    try {
        reader.setLineLimit(kRecordLimit);
        const int metadata = readMetadata(set, reader, titles);
        if (metadata == -1) why = where + "does not start with a project's first line";
        if (metadata == 1) {
            // A table row holds an x value and one value per spectrum; the header row the names.
            reader.setLineLimit(kRecordLimit + kBytesPerSeparator * (set.spectra.size() + 1));
            // A project holds at least one spectrum: the program never saves an empty set, and
            // an axis without spectra is no state the rest of the program knows.
            // The members beside the data entry before the table, whose load commits the
            // state Undo all returns to: the labels and the centroid flags belong to it.
            if (!set.spectra.empty()) readProjectLabels(archivePath, set);
            if (set.spectra.empty())
                why = where + "holds no spectrum";
            else if (loadTextTable(set, reader, true, true) != kImportDone)
                why = where + "holds a table that is damaged or does not fit its spectra";
            else if (!projectFitsAxis(set))
                why = where + "holds a baseline, average or peak beyond its x axis";
            else
                ok = true;
        }
    } catch (const OperationCancelled&) {
        // The person stopped it: no fault of the file, so the caller must hear it as such.
        clearSet(set);
        throw;
    } catch (const std::bad_alloc&) {
        why = where + "does not fit in memory";
    } catch (const TooManySpectra&) {
        why = where + "holds more than 1000000 spectra, the limit";
    } catch (...) {
        ok = false;
    }
    if (ok) return 1;
    // The reader's own faults say more than what it made of the bytes it had.
    if (reader.lineTooLong())
        why = where + "holds a record longer than its limit";
    else if (reader.failed() && reader.osError() == 0)
        why = where + "is damaged (its compressed data do not inflate)";
    if (why.empty()) why = where + "is damaged";
    clearSet(set);
    return {0, reader.osError()};
}

}  // namespace veltrane
