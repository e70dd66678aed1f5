#include "io/formats/SpectrumImport.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>

#include "data/Parallel.h"
#include "io/ImportLineReader.h"
#include "io/TextImport.h"
#include "io/formats/ByteStream.h"
#include "io/formats/SpectrumReaders.h"

namespace veltrane {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kHeadBytes = 4096;
constexpr int kByteProgressRange = 1000;

std::string fileName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string titleOf(const std::string& path) {
    std::string name = fileName(path);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

// A format that stores every spectrum's m/z gives each spectrum its own axis: two are one
// only when every value is equal. (The tables' looser rule, same count and ends within 0.1,
// would move a spectrum's points onto another spectrum's m/z.)
bool identicalAxis(std::span<const double> a, std::span<const double> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

std::string lowerExtension(const std::string& path) {
    const std::string name = fileName(path);
    const std::size_t dot = name.find_last_of('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// The name of the first element of an XML text, or empty when the text does not start as XML.
std::string rootElement(std::string_view head) {
    std::size_t p = 0;
    if (head.substr(0, 3) == "\xef\xbb\xbf") p = 3;
    while (p < head.size()) {
        while (p < head.size() && std::isspace(static_cast<unsigned char>(head[p]))) ++p;
        if (p >= head.size() || head[p] != '<') return {};
        if (head.substr(p, 4) == "<!--") {
            const std::size_t end = head.find("-->", p);
            if (end == std::string_view::npos) return {};
            p = end + 3;
        } else if (head.substr(p, 2) == "<?" || head.substr(p, 2) == "<!") {
            // A document type with an internal subset ends at "]>".
            const std::size_t bracket = head.find('[', p);
            std::size_t end = head.find('>', p);
            if (head.substr(p, 9) == "<!DOCTYPE" && bracket < end) {
                end = head.find("]>", bracket);
                if (end != std::string_view::npos) ++end;
            }
            if (end == std::string_view::npos) return {};
            p = end + 1;
        } else {
            std::size_t end = p + 1;
            while (end < head.size() && !std::isspace(static_cast<unsigned char>(head[end])) &&
                   head[end] != '>' && head[end] != '/')
                ++end;
            std::string name(head.substr(p + 1, end - p - 1));
            const std::size_t colon = name.find(':');
            return colon == std::string::npos ? name : name.substr(colon + 1);
        }
    }
    return {};
}

// The spectra of one file, not yet in the set. An axis is kept only where a spectrum's own
// differs from the one before it, so a file of spectra on one axis holds it once.
struct PendingFile {
    struct Item {
        std::string name;
        std::vector<double> values;
        std::size_t axis = 0;
        bool centroid = false;
    };
    std::vector<std::shared_ptr<const std::vector<double>>> axes;
    std::vector<Item> items;
    SkippedSpectra skipped;
    std::string error;          // the fault, already naming the file
    int osError = 0;            // the system's reason for it, when a system call failed
    std::string intensityUnit;  // as the first spectrum that names one gives it

    void add(ReadSpectrum& s) {
        if (intensityUnit.empty()) intensityUnit = s.intensityUnit;
        if (s.sameMzAsBefore && !axes.empty()) {
            items.push_back(
                {std::move(s.name), std::move(s.intensity), axes.size() - 1, s.centroid});
            return;
        }
        if (axes.empty() || !identicalAxis(s.mz, *axes.back()))
            axes.push_back(std::make_shared<const std::vector<double>>(std::move(s.mz)));
        items.push_back({std::move(s.name), std::move(s.intensity), axes.size() - 1, s.centroid});
    }
};

// A table found inside a compressed file or archive: held in memory (never written to disk)
// and read by the table reader through a memory file's path, made only while it is read, so
// that an archive of thousands of tables never holds a descriptor per table.
struct MemoryTable {
    std::string name;
    mutable std::string data;  // until path() moves it into the memory file
    MemoryTable() = default;
    MemoryTable(const MemoryTable&) = delete;
    MemoryTable& operator=(const MemoryTable&) = delete;
    MemoryTable(MemoryTable&& o) noexcept
        : name(std::move(o.name)), data(std::move(o.data)), fd_(o.fd_) {
        o.fd_ = -1;
    }
    MemoryTable& operator=(MemoryTable&& o) noexcept {
        std::swap(name, o.name);
        std::swap(data, o.data);
        std::swap(fd_, o.fd_);
        return *this;
    }
    ~MemoryTable() { close(); }
    // The memory file's path, made on first use; close() gives its descriptor back.
    [[nodiscard]] std::string path() const {
        if (fd_ < 0) {
            fd_ = memfd_create("veltrane-table", MFD_CLOEXEC);
            if (fd_ < 0)
                throw FormatError(name + " cannot be held in memory (" + std::strerror(errno) + ")",
                                  errno);
            for (std::size_t done = 0; done < data.size();) {
                const ssize_t n = write(fd_, data.data() + done, data.size() - done);
                if (n <= 0) {
                    const int error = errno;
                    close();
                    throw FormatError(
                        name + " cannot be held in memory (" + std::strerror(error) + ")", error);
                }
                done += static_cast<std::size_t>(n);
            }
            // The memory file holds it now.
            std::string().swap(data);
        }
        return "/proc/self/fd/" + std::to_string(fd_);
    }
    void close() const {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    mutable int fd_ = -1;
};

// A member held in memory unpacks to at most this: a few bytes of an archive can say gigabytes.
constexpr std::size_t kMemberBytes = kPackedMemberBytes;

// Up to `limit` bytes of the member into `t.data`; false (with what was read dropped) when the
// member holds more.
bool readUpTo(MemoryTable& t, ByteStream& content, std::size_t limit) {
    std::vector<char> block(std::size_t{1} << 16);
    for (std::size_t got; (got = content.read(block.data(), block.size())) > 0;) {
        // Checked before the bytes are added, so the text never grows past the limit.
        if (t.data.size() + got > limit) {
            std::string().swap(t.data);
            return false;
        }
        t.data.append(block.data(), got);
    }
    return true;
}

MemoryTable tableInMemory(const std::string& name, ByteStream& content) {
    MemoryTable t;
    t.name = name;
    if (!readUpTo(t, content, kMemberBytes))
        throw FormatError(name +
                          " unpacks to more than 512 MB, the limit for a file held "
                          "from an archive");
    return t;
}

// What the tables of one archive may unpack to together: kPackedTableRatio times the archive's
// size, beyond the first kHeldTableBytes. Deflate (zip, gz) never packs more than about 1030 to
// 1, so only a bzip2, xz or zstd stream of nothing but repeats goes beyond, where a few bytes
// could be read for hours.
struct TableBudget {
    std::uint64_t limit = 0;
    std::uint64_t used = 0;
    // False, with `fault` phrased, once `bytes` more of table `name` go beyond the limit.
    bool take(std::uint64_t bytes, const std::string& name, std::string& fault) {
        used += bytes;
        if (used <= limit) return true;
        fault = "its tables unpack to more than " + std::to_string(kPackedTableRatio) +
                " times its own size, the limit (at " + name + ")";
        return false;
    }
};

// A table an archive holds: in memory when it is small; else read from the archive itself when
// the table reader comes to it (`index`: its place among the archive's files), so that memory
// follows the table's values, not what its member unpacks to.
struct PackedTable {
    MemoryTable held;
    std::string name;
    std::string archive;
    std::size_t index = 0;
    bool streamed = false;
    std::shared_ptr<TableBudget> budget;  // the archive's, shared by its streamed tables
};

// The bytes of a table read from its archive: the archive is opened again and walked to the
// table, and again when the table reader rewinds for its second reading. A fault of the
// archive is kept for the message.
class PackedTableSource final : public LineSource {
public:
    PackedTableSource(const PackedTable& table, std::string& fault)
        : archive_(table.archive),
          index_(table.index),
          name_(table.name),
          budget_(table.budget),
          fault_(fault) {}
    std::ptrdiff_t read(char* into, std::size_t bytes) override {
        if (content_ == nullptr && !open()) return -1;
        try {
            const std::size_t got = content_->read(into, bytes);
            // The first reading counts against the archive's budget; the second reads the same.
            if (!rewound_ && budget_ && !budget_->take(got, name_, fault_)) return -1;
            return static_cast<std::ptrdiff_t>(got);
        } catch (const FormatError& e) {
            keep(e);
            return -1;
        }
    }
    bool rewind() override {
        rewound_ = true;
        return open();
    }
    [[nodiscard]] int osError() const override { return osError_; }

private:
    bool open() {
        content_ = nullptr;
        files_.reset();
        try {
            files_ = std::make_unique<PackedFiles>(archive_);
            std::string name;
            for (std::size_t k = 0; k <= index_; ++k)
                if (!files_->next(name, content_)) {
                    content_ = nullptr;
                    fault_ = "the archive changed while it was read";
                    return false;
                }
            return true;
        } catch (const FormatError& e) {
            keep(e);
            content_ = nullptr;
            return false;
        }
    }
    void keep(const FormatError& e) {
        fault_ = e.what();
        osError_ = e.osError();
    }

    std::string archive_;
    std::size_t index_;
    std::string name_;
    std::shared_ptr<TableBudget> budget_;
    std::string& fault_;
    bool rewound_ = false;
    std::unique_ptr<PackedFiles> files_;
    ByteStream* content_ = nullptr;
    int osError_ = 0;
};

// What loading one packed table gave: the result, the archive's fault when the bytes could not
// be had (already phrased), and the table reader's fault.
struct PackedTableLoad {
    FileResult result;
    std::string archiveFault;
    std::string tableFault;
};

PackedTableLoad loadPackedTable(SpectrumSet& set, const PackedTable& table, IRescaleAsker* asker,
                                AxisTitles* titles) {
    PackedTableLoad load{.result = kImportDone, .archiveFault = {}, .tableFault = {}};
    if (!table.streamed) {
        std::string tablePath;
        try {
            tablePath = table.held.path();
        } catch (const FormatError& e) {
            load.archiveFault = e.what();
            load.result = {kImportNotSpectra, e.osError()};
            return load;
        }
        load.result =
            loadTextFile(set, tablePath, set.xAxis.empty(), false, asker, titles, &load.tableFault);
        table.held.close();
        return load;
    }
    std::string fault;
    auto source = std::make_unique<PackedTableSource>(table, fault);
    LineReader reader;
    reader.open(std::move(source));
    reader.setLineLimit(kTableLineBytes);
    const int r =
        loadTextTable(set, reader, set.xAxis.empty(), false, asker, titles, &load.tableFault);
    if (r == kImportCannotOpen && !fault.empty()) {
        load.archiveFault = table.budget && table.budget->used > table.budget->limit
                                ? fault
                                : table.name + ": " + fault;
        load.result = {kImportNotSpectra, reader.osError()};
    } else {
        load.result = {r, r == kImportCannotOpen ? reader.osError() : 0};
    }
    return load;
}

// Reads one file (or a file inside an archive) of a known format, handing its spectra to
// `sink` one at a time.
void readFormat(SpectrumFormat format, ByteStream& source, const ReadInput& input,
                const std::string& sampleRoot, const SpectrumSink& sink, SkippedSpectra& skipped) {
    switch (format) {
        case SpectrumFormat::kMzml:
            readMzml(source, input, sink, skipped);
            break;
        case SpectrumFormat::kMzxml:
            readMzxml(source, input, sink, skipped);
            break;
        case SpectrumFormat::kCiphergen:
            readCiphergen(source, input, sink);
            break;
        case SpectrumFormat::kMmass:
            readMmass(source, input, sink);
            break;
        case SpectrumFormat::kFlex: {
            std::string fid = input.path;
            if (fileName(fid) != "fid") fid = (fs::path(fid).parent_path() / "fid").string();
            readFlex(fid, sampleRoot, sink);
            break;
        }
        default:
            break;
    }
}

void readFormat(SpectrumFormat format, ByteStream& source, const ReadInput& input,
                const std::string& sampleRoot, PendingFile& out) {
    readFormat(
        format, source, input, sampleRoot, [&](ReadSpectrum& s) { out.add(s); }, out.skipped);
}

// Hands out a head already read from a stream before the rest of that stream.
class Replay final : public ByteStream {
public:
    Replay(std::string head, ByteStream& rest) : head_(std::move(head)), rest_(rest) {}
    std::size_t read(char* buffer, std::size_t n) override {
        std::size_t got = 0;
        if (at_ < head_.size()) {
            got = std::min(n, head_.size() - at_);
            std::copy_n(head_.data() + at_, got, buffer);
            at_ += got;
        } else {
            got = rest_.read(buffer, n);
        }
        consumed_ += got;
        return got;
    }

private:
    std::string head_;
    std::size_t at_ = 0;
    ByteStream& rest_;
};

std::string folderOf(const std::string& member) {
    const std::size_t slash = member.find_last_of('/');
    return slash == std::string::npos ? std::string() : member.substr(0, slash);
}

std::string withoutExtension(const std::string& member) {
    const std::size_t dot = member.find_last_of('.');
    const std::size_t slash = member.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return member;
    return member.substr(0, dot);
}

// The members of an archive that only make sense together: an imzML with its .ibd, a flex fid
// with the acqus (or acqu) of its folder. Archives store them in any order, so a half that
// comes first waits, in memory, for the other; nothing is unpacked to disk.
class PackedPairs {
public:
    PackedPairs(PendingFile& out, std::vector<PackedTable>& tables) : out_(out), tables_(tables) {}

    // Takes the member when it is one half of a pair; false leaves it to the other readers.
    bool take(const std::string& name, const std::string& head, SpectrumFormat format,
              ByteStream& content) {
        const std::string file = fileName(name);
        const std::string ext = lowerExtension(name);
        if (file == "acqus" || file == "acqu") {
            Replay all(head, content);
            // A parameter file is a few kilobytes; a huge one is no acqus.
            std::string text = readLimited(all, kParameterLimit, name);
            Flex& f = flex_[folderOf(name)];
            (file == "acqus" ? f.acqus : f.acqu) = std::move(text);
            if (file == "acqus" && f.fidWaiting) decodeFid(folderOf(name), f);
            return true;
        }
        if (file == "fid") {
            Replay all(head, content);
            Flex& f = flex_[folderOf(name)];
            if (f.acqus) {
                decode(folderOf(name), *f.acqus, "acqus", all);
                f.decoded = true;
            } else {
                f.fid = std::move(tableInMemory(name, all).data);
                f.fidWaiting = true;
            }
            return true;
        }
        if (ext == "ibd") {
            Replay all(head, content);
            binaries_.erase(withoutExtension(name));
            const MemoryTable& binary =
                binaries_.emplace(withoutExtension(name), tableInMemory(name, all)).first->second;
            for (auto it = waiting_.begin(); it != waiting_.end();)
                if (withoutExtension(it->name) == withoutExtension(name)) {
                    readImzml(*it, binary);
                    it = waiting_.erase(it);
                } else {
                    ++it;
                }
            return true;
        }
        if (format == SpectrumFormat::kMzml && ext == "imzml") {
            Replay all(head, content);
            const auto binary = binaries_.find(withoutExtension(name));
            if (binary != binaries_.end()) {
                readImzml(name, all, binary->second);
            } else {
                waiting_.push_back(tableInMemory(name, all));
            }
            return true;
        }
        return false;
    }

    // After the last member: the halves still waiting for theirs, and the acquisitions' other
    // files (processed data, method files), which are no tables.
    void finish() {
        if (!waiting_.empty())
            throw FormatError(waiting_.front().name + ": its binary data file " +
                              fileName(withoutExtension(waiting_.front().name)) +
                              ".ibd is not in the archive");
        // Flex acquisitions in the order of their folders' paths, as a folder on disk is read.
        PendingFile flexSpectra;
        std::vector<std::string> folders;
        for (auto& [folder, f] : flex_)
            if (f.fidWaiting || f.decoded) folders.push_back(folder);
        for (const std::string& folder : folders) {
            Flex& f = flex_[folder];
            if (f.fidWaiting) {
                if (!f.acqus && !f.acqu)
                    throw FormatError((folder.empty() ? "" : folder + "/") +
                                      "fid: the folder holds no acqus or acqu file beside the fid");
                decodeFid(folder, f);
            }
        }
        // An acquisition at the archive's root makes the whole archive that acquisition.
        std::erase_if(tables_, [&](const PackedTable& t) {
            for (const std::string& folder : folders)
                if (folder.empty() || t.name.rfind(folder + "/", 0) == 0) return true;
            return false;
        });
        std::stable_sort(flexOrder_.begin(), flexOrder_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [folder, spectrum] : flexOrder_) out_.add(spectrum);
    }

private:
    static constexpr std::size_t kParameterLimit = std::size_t{16} << 20;

    struct Flex {
        std::optional<std::string> acqus, acqu;
        std::string fid;
        bool fidWaiting = false;
        bool decoded = false;
    };

    static std::string readLimited(ByteStream& source, std::size_t limit, const std::string& name) {
        std::string text;
        std::vector<char> block(std::size_t{1} << 16);
        for (std::size_t got; (got = source.read(block.data(), block.size())) > 0;) {
            text.append(block.data(), got);
            if (text.size() > limit)
                throw FormatError(name + " is far too large for acquisition parameters");
        }
        return text;
    }

    struct Bytes final : ByteStream {
        std::string_view data;
        std::size_t read(char* buffer, std::size_t n) override {
            const std::size_t got = std::min(n, data.size());
            std::copy_n(data.data(), got, buffer);
            data.remove_prefix(got);
            consumed_ += got;
            return got;
        }
    };

    void decodeFid(const std::string& folder, Flex& f) {
        Bytes bytes;
        bytes.data = f.fid;
        if (f.acqus)
            decode(folder, *f.acqus, "acqus", bytes);
        else
            decode(folder, *f.acqu, "acqu", bytes);
        f.fid.clear();
        f.fid.shrink_to_fit();
        f.fidWaiting = false;
        f.decoded = true;
    }

    // Named by the acquisition's folder path inside the archive, as the folders below a chosen
    // folder name them on disk.
    void decode(const std::string& folder, const std::string& parameters, const char* file,
                ByteStream& fid) {
        const std::string where = folder.empty() ? std::string() : folder + "/";
        try {
            const FlexParameters p = readFlexParameters(parameters, file);
            decodeFlex(p, fid, folder,
                       [&](ReadSpectrum& s) { flexOrder_.emplace_back(folder, std::move(s)); });
        } catch (const FormatError& e) {
            throw FormatError(where + "fid: " + e.what(), e.osError());
        }
    }

    void readImzml(const std::string& name, ByteStream& xml, const MemoryTable& binary) {
        ReadInput input{.path = {},
                        .title = titleOf(name),
                        .progress = {},
                        .binaryPath = binary.path(),
                        .binaryName = fileName(binary.name)};
        try {
            readFormat(SpectrumFormat::kMzml, xml, input, {}, out_);
        } catch (const FormatError& e) {
            throw FormatError(name + ": " + e.what(), e.osError());
        }
    }

    void readImzml(const MemoryTable& document, const MemoryTable& binary) {
        Bytes xml;
        xml.data = document.data;
        readImzml(document.name, xml, binary);
    }

    PendingFile& out_;
    std::vector<PackedTable>& tables_;
    std::map<std::string, Flex> flex_;
    std::vector<std::pair<std::string, ReadSpectrum>> flexOrder_;
    std::map<std::string, MemoryTable> binaries_;
    std::vector<MemoryTable> waiting_;  // imzML documents whose .ibd has not come yet
};

// Reads every file a compressed file or archive holds: spectrum formats into `out`, tables
// into memory for the table reader.
void readPacked(const std::string& path, PendingFile& out, std::vector<PackedTable>& tables) {
    PackedPairs pairs(out, tables);
    auto budget = std::make_shared<TableBudget>();
    {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(path, ec);
        budget->limit = (ec ? 0 : static_cast<std::uint64_t>(size)) * kPackedTableRatio +
                        std::uint64_t{kHeldTableBytes};
    }
    std::size_t index = 0;  // of the member among the archive's files
    forEachPackedFile(path, [&](const std::string& name, ByteStream& content) {
        const std::size_t member = index++;
        std::string head(kHeadBytes, '\0');
        std::size_t got = 0;
        for (std::size_t n;
             got < head.size() && (n = content.read(head.data() + got, head.size() - got)) > 0;)
            got += n;
        head.resize(got);
        const SpectrumFormat format = detectFormat(head, name);
        if (pairs.take(name, head, format, content)) return true;
        // A table cache is a run's own temporary file, never a member of an archive.
        if (format == SpectrumFormat::kFlex || format == SpectrumFormat::kPacked ||
            format == SpectrumFormat::kTableCache || format == SpectrumFormat::kTableSlice)
            return true;
        // The head was consumed already: it is handed out again before the rest.
        Replay replay(std::move(head), content);
        if (format == SpectrumFormat::kTable) {
            PackedTable& t = tables.emplace_back();
            t.name = t.held.name = name;
            t.budget = budget;
            if (!readUpTo(t.held, replay, kHeldTableBytes)) {
                t.streamed = true;
                t.archive = path;
                t.index = member;
            } else if (std::string fault; !budget->take(t.held.data.size(), name, fault)) {
                throw FormatError(fault);
            }
            return true;
        }
        ReadInput input{.path = {}, .title = titleOf(name), .progress = {}};
        try {
            readFormat(format, replay, input, {}, out);
        } catch (const FormatError& e) {
            throw FormatError(name + ": " + e.what(), e.osError());
        }
        return true;
    });
    pairs.finish();
}

// Answers the reconciliation dialog once per import, whichever reader asks first.
class AskOnce final : public IRescaleAsker {
public:
    explicit AskOnce(IRescaleAsker* asker) : asker_(asker) {}
    bool ask(AxisReconcileChoice& dialog) override {
        if (!asked_) {
            confirmed_ = asker_ ? asker_->ask(dialog) : true;
            answer_ = dialog;
            asked_ = true;
            return confirmed_;
        }
        dialog.choice = answer_.choice;
        dialog.step = answer_.step;
        dialog.from = std::min(dialog.from, answer_.from);
        dialog.to = std::max(dialog.to, answer_.to);
        return confirmed_;
    }
    [[nodiscard]] bool asked() const { return asked_; }

private:
    IRescaleAsker* asker_;
    bool asked_ = false;
    bool confirmed_ = true;
    AxisReconcileChoice answer_;
};

// Merges the pending spectra from item `first` of file `file` on, and the set, onto the union
// of all their axes in one pass: merging them one by one would re-sample the whole set once
// for every spectrum.
void mergeRemaining(SpectrumSet& set, std::vector<PendingFile>& files, std::size_t file,
                    std::size_t first) {
    std::vector<MergedSpectrum> added;
    for (std::size_t f = file; f < files.size(); ++f)
        for (std::size_t k = f == file ? first : 0; k < files[f].items.size(); ++k) {
            const PendingFile::Item& item = files[f].items[k];
            added.push_back({*files[f].axes[item.axis], item.values, item.centroid});
        }
    std::vector<std::vector<double>> values = mergeAxes(set, added);
    added.clear();
    std::size_t next = 0;
    for (std::size_t f = file; f < files.size(); ++f) {
        for (std::size_t k = f == file ? first : 0; k < files[f].items.size(); ++k) {
            PendingFile::Item& item = files[f].items[k];
            Spectrum s;
            s.name = std::move(item.name);
            s.position = static_cast<int>(set.spectra.size());
            s.axis = &set.xAxis;
            s.centroid = item.centroid;
            if (item.centroid) s.ownPoints = files[f].axes[item.axis];
            s.intensities = std::move(values[next++]);
            std::vector<double>().swap(item.values);
            set.spectra.push_back(std::move(s));
        }
        files[f].items.clear();
        files[f].axes.clear();
    }
}

// Adds the pending spectra to the set in order, reconciling axes as the tables of a folder
// are. On kImportGridRefused the set is as it was.
int addPending(SpectrumSet& set, std::vector<PendingFile>& files, AskOnce& asker) {
    const std::size_t before = set.spectra.size();
    const bool hadAxis = !set.xAxis.empty();
    AxisReconcileChoice answer;
    bool haveAnswer = false;
    for (std::size_t f = 0; f < files.size(); ++f) {
        PendingFile& file = files[f];
        for (std::size_t k = 0; k < file.items.size(); ++k) {
            PendingFile::Item& item = file.items[k];
            const std::vector<double>& xs = *file.axes[item.axis];
            Spectrum s;
            s.position = static_cast<int>(set.spectra.size());
            s.axis = &set.xAxis;
            s.centroid = item.centroid;
            if (item.centroid) s.ownPoints = file.axes[item.axis];
            if (set.xAxis.empty()) {
                set.xAxis = xs;
                s.intensities = std::move(item.values);
            } else if (identicalAxis(xs, set.xAxis)) {
                s.intensities = std::move(item.values);
            } else {
                if (!haveAnswer) {
                    answer.from = std::min(xs.front(), set.xAxis.front());
                    answer.to = std::max(xs.back(), set.xAxis.back());
                    if (!asker.ask(answer)) answer.choice = kRescaleInterpolate;
                    haveAnswer = true;
                    if (answer.choice == kRescaleGrid &&
                        buildGrid(answer.from, answer.to, answer.step).empty()) {
                        // Only plain additions happened before the first question.
                        set.spectra.resize(before);
                        if (!hadAxis) set.xAxis.clear();
                        return kImportGridRefused;
                    }
                }
                if (answer.choice == kRescaleMerge) {
                    try {
                        mergeRemaining(set, files, f, k);
                    } catch (const std::bad_alloc&) {
                        // Only plain additions happened before the first question.
                        set.spectra.resize(before);
                        if (!hadAxis) set.xAxis.clear();
                        set.rebindAxes();
                        return kImportOutOfMemory;
                    }
                    set.rebindAxes();
                    return kImportDone;
                }
                if (answer.choice == kRescaleGrid) {
                    answer.from = std::min(answer.from, xs.front());
                    answer.to = std::max(answer.to, xs.back());
                    rebinSpectra(set, buildGrid(answer.from, answer.to, answer.step),
                                 static_cast<int>(set.spectra.size()));
                    s.intensities = rebinSpectrum(set, xs, item.values);
                } else {
                    s.intensities = interpolateSpectrum(set, xs, item.values,
                                                        static_cast<int>(set.spectra.size()));
                }
            }
            s.name = std::move(item.name);
            set.spectra.push_back(std::move(s));
        }
        file.items.clear();
        file.axes.clear();
    }
    set.rebindAxes();
    return kImportDone;
}

std::string skippedNote(const SkippedSpectra& skipped) {
    std::string note;
    if (skipped.higherMsLevel > 0)
        note += std::to_string(skipped.higherMsLevel) +
                (skipped.higherMsLevel == 1 ? " spectrum" : " spectra") +
                " of MS level 2 or higher skipped.";
    if (skipped.tooShort > 0) {
        if (!note.empty()) note += "\n";
        note += std::to_string(skipped.tooShort) +
                (skipped.tooShort == 1 ? " spectrum" : " spectra") +
                " with fewer than three points skipped.";
    }
    return note;
}

void addSkipped(SkippedSpectra& total, const SkippedSpectra& more) {
    total.higherMsLevel += more.higherMsLevel;
    total.tooShort += more.tooShort;
}

// Reads one file of any new format, packed or not, catching its fault into `out.error`.
void readFile(const std::string& path, SpectrumFormat format, const std::string& sampleRoot,
              PendingFile& out, std::vector<PackedTable>& tables, const ByteProgress& progress) {
    try {
        if (format == SpectrumFormat::kPacked) {
            readPacked(path, out, tables);
        } else if (format == SpectrumFormat::kFlex) {
            FileStream unused;  // the flex reader opens its two files itself
            readFormat(format, unused, {.path = path, .title = titleOf(path), .progress = {}},
                       sampleRoot, out);
        } else {
            FileStream source;
            if (!source.open(path))
                throw FormatError("the file cannot be opened", source.osError());
            readFormat(format, source, {.path = path, .title = titleOf(path), .progress = progress},
                       sampleRoot, out);
        }
    } catch (const FormatError& e) {
        out.error = "Error reading file " + fileName(path) + ": " + e.what();
        out.osError = e.osError();
    } catch (const std::bad_alloc&) {
        out.error = "Error reading file " + fileName(path) + ": not enough memory for its spectra";
    }
}

void collectFolders(const fs::path& dir, std::vector<fs::path>& out) {
    std::vector<fs::path> children;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), stop; !ec && it != stop; it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec)) children.push_back(it->path());
    std::sort(children.begin(), children.end());
    for (const auto& child : children) collectFolders(child, out);
    out.push_back(dir);
}

bool isFormatCandidate(const std::string& name) {
    if (name == "fid") return true;
    const std::string ext = lowerExtension(name);
    for (const char* e : {"mzml", "imzml", "mzxml", "msd", "xml", "gz", "bz2", "xz", "zip", "tar",
                          "tgz", "tbz2", "7z"})
        if (ext == e) return true;
    return false;
}

// A folder's files: an acquisition's fid is known by its name alone (thousands of them in a
// cohort, each of which would otherwise be opened once more).
SpectrumFormat formatOf(const std::string& path) {
    if (fileName(path) == "fid") return SpectrumFormat::kFlex;
    return detectFormat(fileHead(path, kHeadBytes), path);
}

}  // namespace

SpectrumFormat detectFormat(std::string_view head, const std::string& path) {
    if (isPacked(head)) return SpectrumFormat::kPacked;
    if (isTableCache(head)) return SpectrumFormat::kTableCache;
    if (isTableSlice(head)) return SpectrumFormat::kTableSlice;
    const std::string root = rootElement(head);
    if (root == "mzML" || root == "indexedmzML") return SpectrumFormat::kMzml;
    if (root == "mzXML" || root == "msRun") return SpectrumFormat::kMzxml;
    if (root == "mSD") return SpectrumFormat::kMmass;
    if (root == "spectrum") return SpectrumFormat::kCiphergen;
    const std::string name = fileName(path);
    if (name == "fid" || name == "acqus" || name == "acqu") return SpectrumFormat::kFlex;
    if (!root.empty() || head.empty()) {
        const std::string ext = lowerExtension(path);
        if (ext == "mzml" || ext == "imzml") return SpectrumFormat::kMzml;
        if (ext == "mzxml") return SpectrumFormat::kMzxml;
        if (ext == "msd") return SpectrumFormat::kMmass;
    }
    return SpectrumFormat::kTable;
}

SpectrumFormat detectFileFormat(const std::string& path) {
    return detectFormat(fileHead(path, kHeadBytes), path);
}

AxisTitles spectrumAxisTitles(const std::string& intensityUnit) {
    AxisTitles titles;
    if (!intensityUnit.empty()) titles.y += " (" + intensityUnit + ")";
    return titles;
}

FileResult importSpectrumFile(SpectrumSet& set, const std::string& path, bool firstLoad,
                              IRescaleAsker* asker, std::string& note, AxisTitles* titles) {
    note.clear();
    // A device or a pipe would be read for ever (/dev/zero) or waited on.
    if (isDeviceOrPipe(path)) {
        note = "Error reading file " + fileName(path) + ": it is not a regular file";
        return kImportNotSpectra;
    }
    {
        FileStream probe;
        if (!probe.open(path)) return {kImportCannotOpen, probe.osError()};
    }
    const SpectrumFormat format = detectFormat(fileHead(path, kHeadBytes), path);
    if (format == SpectrumFormat::kTable) {
        std::string fault;
        const FileResult r = loadTextFile(set, path, firstLoad, false, asker, titles, &fault);
        if (!fault.empty()) note = "Error reading file " + fileName(path) + ": " + fault;
        return r;
    }
    if (format == SpectrumFormat::kTableCache || format == SpectrumFormat::kTableSlice) {
        // A cache keeps the values only: its set has the default titles.
        const int r = format == SpectrumFormat::kTableCache
                          ? loadTableCache(set, path, firstLoad, asker, &note)
                          : loadTableSlice(set, path, firstLoad, asker, &note);
        if (r == kImportDone && titles != nullptr) *titles = AxisTitles();
        return r;
    }
    AxisTitles found;

    std::vector<PendingFile> files(1);
    std::vector<PackedTable> tables;
    {
        std::error_code ec;
        const auto size = static_cast<double>(fs::file_size(path, ec));
        ProgressScope bar(set.progress(), "Loading from file", kByteProgressRange);
        int shown = 0;
        const ByteProgress progress = [&](std::uint64_t bytes) {
            const int now =
                size > 0 ? static_cast<int>(std::min(1.0, static_cast<double>(bytes) / size) *
                                            kByteProgressRange)
                         : 0;
            for (; shown < now; ++shown) bar.step();
        };
        readFile(path, format, {}, files[0], tables, progress);
    }
    if (!files[0].error.empty()) {
        note = files[0].error;
        return {kImportNotSpectra, files[0].osError};
    }
    const SkippedSpectra skipped = files[0].skipped;
    const std::size_t before = set.spectra.size();
    AskOnce once(asker);
    // A table that fails after others of the archive were read takes them out again when the
    // set was empty before (each table read commits its own load).
    const bool wasEmpty = set.spectra.empty() && set.xAxis.empty();
    const auto dropEarlierTables = [&] {
        if (!wasEmpty || set.spectra.empty()) return;
        set.spectra.clear();
        set.xAxis.clear();
        set.commitLoaded();
    };
    for (const PackedTable& table : tables) {
        const std::size_t first = set.spectra.size();
        AxisTitles tableTitles;
        const PackedTableLoad load = loadPackedTable(set, table, &once, &tableTitles);
        if (!load.archiveFault.empty()) {
            note = "Error reading file " + fileName(path) + ": " + load.archiveFault;
            dropEarlierTables();
            return load.result;
        }
        const FileResult r = load.result;
        if (r != kImportDone) {
            dropEarlierTables();
            if (r == kImportNotSpectra)
                note = "Error reading file " + fileName(path) + ": " + table.name +
                       " is not a spectrum table" +
                       (load.tableFault.empty() ? "" : " (" + load.tableFault + ")");
            return r;
        }
        if (&table == &tables.front()) found = tableTitles;
        nameImportedSpectra(set, first, table.name);
    }
    if (set.spectra.size() == before && files[0].items.empty()) {
        note = "Error reading file " + fileName(path) + ": it holds no spectrum to import";
        const std::string detail = skippedNote(skipped);
        if (!detail.empty()) note += " (" + detail + ")";
        return kImportNotSpectra;
    }
    // Spectra of the format name the axes rather than a table packed beside them.
    if (!files[0].items.empty()) found = spectrumAxisTitles(files[0].intensityUnit);
    const int r = addPending(set, files, once);
    if (r != kImportDone) return r;
    set.commitLoaded();
    note = skippedNote(skipped);
    if (titles != nullptr) *titles = found;
    return kImportDone;
}

std::vector<std::string> listFormatFiles(const std::string& folder) {
    std::string root = folder;
    while (root.size() > 1 && (root.back() == '/' || root.back() == '\\')) root.pop_back();
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return {};
    std::vector<fs::path> folders;
    collectFolders(root, folders);
    std::vector<std::string> paths;
    for (const auto& dir : folders) {
        std::vector<std::string> names;
        for (fs::directory_iterator it(dir, ec), stop; !ec && it != stop; it.increment(ec)) {
            std::string name = it->path().filename().string();
            if (it->is_regular_file(ec) && isFormatCandidate(name))
                names.push_back(std::move(name));
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::string path = (dir / name).string();
            const SpectrumFormat format = formatOf(path);
            // A flex acquisition counts once, by its fid; a .xml that is none of the formats
            // is not a spectrum file.
            if (format == SpectrumFormat::kTable) continue;
            if (format == SpectrumFormat::kFlex && name != "fid") continue;
            paths.push_back(path);
        }
    }
    return paths;
}

FileResult importSpectrumFolder(SpectrumSet& set, const std::string& folder, IRescaleAsker* asker,
                                std::string& note) {
    note.clear();
    const std::vector<std::string> formatFiles = listFormatFiles(folder);
    if (formatFiles.empty()) return loadFolder(set, folder, asker, &note);

    std::string root = folder;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    std::vector<PendingFile> files(formatFiles.size());
    std::vector<std::vector<PackedTable>> tables(formatFiles.size());
    {
        ProgressScope bar(set.progress(), "Loading from folder",
                          static_cast<int>(std::min<std::size_t>(formatFiles.size(), INT_MAX)));
        std::size_t stepped = 0;
        std::shared_ptr<const std::vector<double>> shared;
        // A batch at a time, so that the axes of a batch can be shared before the next one is
        // read: the acquisitions of a folder mostly share their axis, and keeping one copy per
        // file would double the memory of the import.
        const std::size_t batch =
            std::max<std::size_t>(64, 8 * parallelWorkers(formatFiles.size()));
        for (std::size_t first = 0; first < formatFiles.size(); first += batch) {
            const std::size_t count = std::min(batch, formatFiles.size() - first);
            parallelFor(
                count,
                [&](std::size_t i, unsigned) {
                    const std::string& path = formatFiles[first + i];
                    readFile(path, formatOf(path), root, files[first + i], tables[first + i], {});
                },
                [&](std::size_t finished) {
                    for (std::size_t k = 0; k < finished; ++k, ++stepped) {
                        bar.step();
                        if (stepped < formatFiles.size())
                            bar.setCaption("Loading from " + titleOf(formatFiles[stepped]));
                    }
                });
            for (std::size_t i = first; i < first + count; ++i)
                for (auto& axis : files[i].axes) {
                    if (shared && identicalAxis(*axis, *shared))
                        axis = shared;
                    else if (!shared)
                        shared = axis;
                }
        }
    }
    SkippedSpectra skipped;
    for (const PendingFile& file : files) {
        if (!file.error.empty()) {
            note = file.error;
            return {kImportNotSpectra, file.osError};
        }
        addSkipped(skipped, file.skipped);
    }
    AskOnce once(asker);
    if (!listSpectrumFiles(folder).empty()) {
        const FileResult r = loadFolder(set, folder, &once, &note);
        if (r != kImportDone && r != kImportDoesNotFit) return r;
    }
    for (auto& inFile : tables)
        for (const PackedTable& table : inFile) {
            const std::size_t first = set.spectra.size();
            const PackedTableLoad load = loadPackedTable(set, table, &once, nullptr);
            if (!load.archiveFault.empty()) {
                note = "Error reading file " + table.name + ": " + load.archiveFault;
                return load.result;
            }
            const FileResult r = load.result;
            if (r != kImportDone) return r;
            nameImportedSpectra(set, first, table.name);
        }
    const int r = addPending(set, files, once);
    if (r != kImportDone) return r;
    if (set.spectra.empty()) return kImportDoesNotFit;
    set.commitLoaded();
    note = skippedNote(skipped);
    return kImportDone;
}

int writeSpectrumCache(const std::string& path, const std::string& cachePath, std::size_t& spectra,
                       std::string& note) {
    spectra = 0;
    note.clear();
    const SpectrumFormat format = detectFileFormat(path);
    if (format == SpectrumFormat::kTable) {
        const int r = writeTableCache(path, cachePath);
        const std::int64_t n = r == kImportDone ? tableCacheSpectra(cachePath) : 0;
        if (r != kImportDone) return r;
        if (n <= 0) {
            std::error_code ec;
            fs::remove(cachePath, ec);
            return n < 0 ? kImportCannotWrite : kImportNotSpectra;
        }
        spectra = static_cast<std::size_t>(n);
        return kImportDone;
    }
    if (format == SpectrumFormat::kTableCache || format == SpectrumFormat::kTableSlice)
        return kImportNotSpectra;  // a run's own temporary file is never an input
    // Formats whose reader hands spectra over one at a time go straight into the cache, as long
    // as they keep to the first spectrum's axis (an import then moves their values as they are).
    if (format != SpectrumFormat::kPacked) {
        bool written = true;
        {
            TableCacheWriter out(cachePath);
            std::vector<double> axis;
            bool oneAxis = true;
            PendingFile probe;  // only its fault and skipped spectra
            const SpectrumSink sink = [&](ReadSpectrum& s) {
                if (!oneAxis || !written) return;
                if (out.spectra() == 0) {
                    axis = std::move(s.mz);
                } else if (!s.sameMzAsBefore && !identicalAxis(s.mz, axis)) {
                    oneAxis = false;
                    return;
                }
                written = out.add(s.name, s.intensity);
            };
            try {
                if (format == SpectrumFormat::kFlex) {
                    FileStream unused;  // the flex reader opens its two files itself
                    readFormat(format, unused,
                               {.path = path, .title = titleOf(path), .progress = {}}, {}, sink,
                               probe.skipped);
                } else {
                    FileStream source;
                    if (!source.open(path)) return kImportCannotOpen;
                    readFormat(format, source,
                               {.path = path, .title = titleOf(path), .progress = {}}, {}, sink,
                               probe.skipped);
                }
            } catch (const FormatError&) {
                return kImportNotSpectra;  // the import of the file itself says what is wrong
            } catch (const std::bad_alloc&) {
                return kImportOutOfMemory;
            }
            if (!written) return kImportCannotWrite;
            if (oneAxis && out.spectra() > 0) {
                spectra = out.spectra();
                note = skippedNote(probe.skipped);
                return out.finish(axis, note) ? kImportDone : kImportCannotWrite;
            }
            if (out.spectra() == 0) return kImportNotSpectra;
        }
    }
    // Spectra on several axes, or an archive: the set a whole import gives (reconciled as the
    // dialog's defaults do), written from there. No worse than importing the file whole.
    SpectrumSet set;
    const int r = importSpectrumFile(set, path, true, nullptr, note);
    if (r != kImportDone) return r;
    if (set.spectra.empty()) return kImportNotSpectra;
    TableCacheWriter out(cachePath);
    for (const Spectrum& s : set.spectra)
        if (!out.add(s.name, s.intensities)) return kImportCannotWrite;
    spectra = set.spectra.size();
    return out.finish(set.xAxis, note) ? kImportDone : kImportCannotWrite;
}

}  // namespace veltrane
