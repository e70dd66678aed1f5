#include "io/formats/ByteStream.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace veltrane {

namespace {

constexpr std::size_t kArchiveBlock = std::size_t{1} << 16;

// The errno of the system call that failed inside libarchive, or 0 when the fault lay in the
// data. libarchive says a damaged or unknown format with EILSEQ, a misuse with EINVAL and any
// other fault of its own with -1 (its platform header, which it does not install, names them);
// no read, open or stat of a file fails with those.
int archiveOsError(archive* a) {
    const int error = archive_errno(a);
    return error <= 0 || error == EILSEQ || error == EINVAL ? 0 : error;
}

class ArchiveEntrySource final : public ByteStream {
public:
    // `fault`: where the bytes under the archive keep a fault of their own (see GzipFeed).
    ArchiveEntrySource(archive* a, const std::optional<FormatError>* fault)
        : archive_(a), fault_(fault) {}
    std::size_t read(char* buffer, std::size_t n) override {
        const la_ssize_t got = archive_read_data(archive_, buffer, n);
        if (got < 0) {
            if (fault_ != nullptr && fault_->has_value()) throw **fault_;
            throw FormatError(std::string("the compressed data are damaged (") +
                                  archive_error_string(archive_) + ")",
                              archiveOsError(archive_));
        }
        consumed_ += static_cast<std::uint64_t>(got);
        return static_cast<std::size_t>(got);
    }

private:
    archive* archive_;
    const std::optional<FormatError>* fault_;
};

// A gzip file (one member or several) inflated by zlib, which checks every member's CRC-32 and
// length against its trailer: the archive library reads past a wrong checksum without a word,
// and a damaged file would import as if it were sound.
class GzipSource final : public ByteStream {
public:
    ~GzipSource() override {
        if (started_) inflateEnd(&z_);
    }

    bool open(const std::string& path) {
        if (!file_.open(path)) return false;
        z_ = {};
        started_ = inflateInit2(&z_, 15 + 16) == Z_OK;
        return started_;
    }
    [[nodiscard]] int osError() const { return file_.osError(); }

    std::size_t read(char* buffer, std::size_t n) override {
        if (done_ || n == 0) return 0;
        const auto want = static_cast<uInt>(std::min<std::size_t>(n, UINT_MAX));
        z_.next_out = reinterpret_cast<Bytef*>(buffer);
        z_.avail_out = want;
        while (z_.avail_out == want && !done_) {
            if (z_.avail_in == 0) {
                const std::size_t got = file_.read(in_.data(), in_.size());
                if (got == 0) {
                    if (inMember_) throw FormatError("the compressed data end early");
                    done_ = true;
                    break;
                }
                z_.next_in = reinterpret_cast<Bytef*>(in_.data());
                z_.avail_in = static_cast<uInt>(got);
            }
            if (!inMember_ && members_ > 0 && z_.next_in[0] != 0x1f) {
                // Padding after the last member, as some writers leave it: not data.
                done_ = true;
                break;
            }
            inMember_ = true;
            const int status = inflate(&z_, Z_NO_FLUSH);
            if (status == Z_STREAM_END) {
                // Another member may follow.
                inMember_ = false;
                ++members_;
                inflateReset(&z_);
            } else if (status == Z_DATA_ERROR) {
                const std::string why = z_.msg ? z_.msg : "bad data";
                if (why == "incorrect data check")
                    throw FormatError(
                        "its gzip checksum (CRC-32) does not match the data: the file is damaged");
                if (why == "incorrect length check")
                    throw FormatError(
                        "its gzip length does not match the data: the file is damaged");
                throw FormatError("the compressed data are damaged (" + why + ")");
            } else if (status != Z_OK && status != Z_BUF_ERROR) {
                throw FormatError("the compressed data cannot be inflated");
            }
        }
        const std::size_t got = want - z_.avail_out;
        consumed_ += got;
        return got;
    }

private:
    FileStream file_;
    z_stream z_{};
    bool started_ = false;
    bool inMember_ = false;
    bool done_ = false;
    int members_ = 0;
    std::array<char, kArchiveBlock> in_{};
};

// A gzip-compressed archive (.tar.gz) is inflated by GzipSource and only its inner format is
// left to the archive library, so that the checksum is verified there too. A fault of the
// inflation is kept here and thrown again once the library has returned (never through it).
struct GzipFeed {
    GzipSource gzip;
    std::array<char, kArchiveBlock> block{};
    std::optional<FormatError> fault;

    // Inflates what is left after the archive's end, so that the trailer is checked as well.
    void drain() {
        while (gzip.read(block.data(), block.size()) > 0) {
        }
    }
};

la_ssize_t feedGzip(archive* a, void* data, const void** buffer) {
    auto* feed = static_cast<GzipFeed*>(data);
    try {
        const std::size_t got = feed->gzip.read(feed->block.data(), feed->block.size());
        *buffer = feed->block.data();
        return static_cast<la_ssize_t>(got);
    } catch (const FormatError& e) {
        feed->fault = e;
        archive_set_error(a, EILSEQ, "%s", e.what());
        return ARCHIVE_FATAL;
    }
}

struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

using FilterSupport = int (*)(archive*);

// The decompression filters libarchive decodes itself. For lrzip, grzip, lzop and the like, or
// a filter built without its library, it would start the program of that name from PATH on the
// input's bytes, the input choosing which: those are never enabled. A filter that libarchive
// can only run as a program says so by ARCHIVE_WARN when it is enabled, tried on a spare handle.
const std::vector<FilterSupport>& builtInFilters() {
    static const std::vector<FilterSupport> filters = [] {
        std::vector<FilterSupport> usable;
        for (const FilterSupport support :
             {archive_read_support_filter_gzip, archive_read_support_filter_bzip2,
              archive_read_support_filter_xz, archive_read_support_filter_lzma,
              archive_read_support_filter_zstd, archive_read_support_filter_compress}) {
            archive* probe = archive_read_new();
            if (support(probe) == ARCHIVE_OK) usable.push_back(support);
            archive_read_free(probe);
        }
        return usable;
    }();
    return filters;
}

// `raw`: a compressed single file rather than an archive of several. On failure `osError`
// receives the system's reason, when it gave one.
ArchivePtr openArchive(const std::string& path, bool raw, int& osError) {
    ArchivePtr a(archive_read_new());
    for (const auto support : builtInFilters()) support(a.get());
    if (raw) {
        archive_read_support_format_raw(a.get());
    } else {
        archive_read_support_format_tar(a.get());
        archive_read_support_format_zip(a.get());
        archive_read_support_format_7zip(a.get());
    }
    if (archive_read_open_filename(a.get(), path.c_str(), kArchiveBlock) != ARCHIVE_OK) {
        osError = archiveOsError(a.get());
        return nullptr;
    }
    return a;
}

// The archive inside a gzip file, read from `feed` (opened on the file). Null when it cannot be
// started; the fault, if the inflation gave one, is in the feed.
ArchivePtr openGzipArchive(GzipFeed& feed) {
    ArchivePtr a(archive_read_new());
    archive_read_support_format_tar(a.get());
    archive_read_support_format_zip_streamable(a.get());
    if (archive_read_open(a.get(), &feed, nullptr, feedGzip, nullptr) != ARCHIVE_OK) return nullptr;
    return a;
}

std::string withoutCompressionSuffix(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const char* suffix : {".gz", ".bz2", ".xz", ".zst", ".Z", ".GZ", ".BZ2", ".XZ"}) {
        const std::string s(suffix);
        if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0) {
            name.resize(name.size() - s.size());
            break;
        }
    }
    return name;
}

}  // namespace

std::string ByteStream::readAll() {
    std::string text;
    std::array<char, 65536> block{};
    for (std::size_t got; (got = read(block.data(), block.size())) > 0;)
        text.append(block.data(), got);
    return text;
}

FileStream::~FileStream() {
    if (file_) std::fclose(file_);
}

bool FileStream::open(const std::string& path) {
    if (file_) std::fclose(file_);
    file_ = std::fopen(path.c_str(), "rb");
    error_ = file_ ? 0 : errno;
    consumed_ = 0;
    return file_ != nullptr;
}

std::size_t FileStream::read(char* buffer, std::size_t n) {
    const std::size_t got = std::fread(buffer, 1, n, file_);
    if (got < n && std::ferror(file_)) throw FormatError("the file cannot be read", errno);
    consumed_ += got;
    return got;
}

std::string fileHead(const std::string& path, std::size_t n) {
    FileStream source;
    if (!source.open(path)) return {};
    std::string head(n, '\0');
    std::size_t total = 0;
    try {
        for (std::size_t got; total < n && (got = source.read(head.data() + total, n - total)) > 0;)
            total += got;
    } catch (const FormatError&) {
        return {};
    }
    head.resize(total);
    return head;
}

bool isPacked(std::string_view head) {
    auto startsWith = [&](std::string_view magic) { return head.substr(0, magic.size()) == magic; };
    if (startsWith("\x1f\x8b") || startsWith("BZh") ||
        startsWith(std::string_view("\xfd"
                                    "7zXZ\0",
                                    6)) ||
        startsWith("PK\x03\x04") || startsWith("PK\x05\x06") || startsWith("7z\xbc\xaf\x27\x1c") ||
        startsWith("\x28\xb5\x2f\xfd"))
        return true;
    return head.size() >= 262 && head.substr(257, 5) == "ustar";
}

struct PackedFiles::State {
    std::string path;
    std::unique_ptr<GzipFeed> feed;
    ArchivePtr a;
    std::optional<GzipSource> single;  // a gzip file that holds no archive: one file
    std::optional<ArchiveEntrySource> entry;
    archive_entry* header = nullptr;
    int status = ARCHIVE_FATAL;
    bool raw = false;
    bool started = false;
    bool done = false;
    std::uint64_t declared = 0;  // the sizes the files met so far declare
    std::uint64_t limit = 0;
};

PackedFiles::PackedFiles(const std::string& path) : s_(std::make_unique<State>()) {
    // An archive of several files is tried first; a compressed single file is recognised by
    // none of the archive formats and is then read as one raw stream.
    State& s = *s_;
    s.path = path;
    {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(path, ec);
        s.limit =
            (ec ? 0 : static_cast<std::uint64_t>(size)) * kPackedRatio + kPackedAllowanceBytes;
    }
    int osError = 0;
    const bool gzipped = fileHead(path, 2) == "\x1f\x8b";
    if (gzipped) {
        s.feed = std::make_unique<GzipFeed>();
        if (!s.feed->gzip.open(path))
            throw FormatError("the file cannot be opened as a compressed file",
                              s.feed->gzip.osError());
        s.a = openGzipArchive(*s.feed);
    } else {
        s.a = openArchive(path, false, osError);
    }
    s.status = s.a ? archive_read_next_header(s.a.get(), &s.header) : ARCHIVE_FATAL;
    // A fault of the gzip layer under the archive's first header is the file's fault, whatever
    // it holds.
    if (s.status == ARCHIVE_FATAL && s.feed && s.feed->fault) throw *s.feed->fault;
    if (s.status == ARCHIVE_FATAL && gzipped) {
        s.a.reset();
        s.feed.reset();
        s.single.emplace();
        if (!s.single->open(path))
            throw FormatError("the file cannot be opened as a compressed file",
                              s.single->osError());
        return;
    }
    if (s.status == ARCHIVE_FATAL) {
        s.a = openArchive(path, true, osError);
        if (!s.a) throw FormatError("the file cannot be opened as a compressed file", osError);
        s.status = archive_read_next_header(s.a.get(), &s.header);
        s.raw = true;
    }
}

PackedFiles::~PackedFiles() = default;

bool PackedFiles::next(std::string& name, ByteStream*& content) {
    State& s = *s_;
    if (s.done) return false;
    if (s.single) {
        if (s.started) {
            s.done = true;
            return false;
        }
        s.started = true;
        name = withoutCompressionSuffix(s.path);
        content = &*s.single;
        return true;
    }
    for (;;) {
        if (s.started) s.status = archive_read_next_header(s.a.get(), &s.header);
        s.started = true;
        if (s.status != ARCHIVE_OK && s.status != ARCHIVE_WARN) break;
        if (!s.raw && archive_entry_filetype(s.header) != AE_IFREG) continue;
        const char* entryName = archive_entry_pathname(s.header);
        name = s.raw ? withoutCompressionSuffix(s.path) : std::string(entryName ? entryName : "");
        if (!s.raw && archive_entry_size_is_set(s.header) && archive_entry_size(s.header) > 0) {
            s.declared += static_cast<std::uint64_t>(archive_entry_size(s.header));
            if (s.declared > s.limit)
                throw FormatError("its files unpack to more than " + std::to_string(kPackedRatio) +
                                  " times its own size, the limit (at " + name + ")");
        }
        s.entry.emplace(s.a.get(), s.feed ? &s.feed->fault : nullptr);
        content = &*s.entry;
        return true;
    }
    s.done = true;
    if (s.feed && s.feed->fault) throw *s.feed->fault;
    if (s.status == ARCHIVE_EOF && s.feed) s.feed->drain();
    if (s.status != ARCHIVE_EOF)
        throw FormatError(std::string("the archive is damaged (") +
                              (archive_error_string(s.a.get()) ? archive_error_string(s.a.get())
                                                               : "unknown fault") +
                              ")",
                          archiveOsError(s.a.get()));
    return false;
}

void PackedFiles::stop() {
    if (!s_->done && s_->feed) s_->feed->drain();
    s_->done = true;
}

void forEachPackedFile(
    const std::string& path,
    const std::function<bool(const std::string& name, ByteStream& content)>& each) {
    PackedFiles files(path);
    std::string name;
    ByteStream* content = nullptr;
    while (files.next(name, content))
        if (!each(name, *content)) {
            files.stop();
            return;
        }
}

}  // namespace veltrane
