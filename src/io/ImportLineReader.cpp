#include "io/ImportLineReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "data/Parallel.h"
#include "io/ColumnStorage.h"

namespace veltrane {

namespace {
constexpr std::size_t kBlockSize = std::size_t{1} << 20;
// Room after the bytes read for the LF that ends an unterminated last line.
constexpr std::size_t kPad = 64;
// The stretch of a file one worker counts the lines of.
constexpr std::int64_t kCountStretch = std::int64_t{16} << 20;
}  // namespace

namespace {

// A file read with plain read(2) calls: the reads are block sized already, so a stream's own
// buffer would only add a copy.
class FileSource final : public LineSource {
public:
    explicit FileSource(int fd) : fd_(fd) {
        struct stat info {};
        if (::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode))
            size_ = static_cast<std::int64_t>(info.st_size);
        skipByteOrderMark();
    }
    ~FileSource() override { ::close(fd_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::ptrdiff_t read(char* into, std::size_t bytes) override {
        for (;;) {
            const ssize_t got = ::read(fd_, into, bytes);
            if (got >= 0) return got;
            if (errno != EINTR) {
                error_ = errno;
                return -1;
            }
        }
    }
    bool rewind() override {
        if (::lseek(fd_, 0, SEEK_SET) == 0) {
            skipByteOrderMark();
            return true;
        }
        error_ = errno;
        return false;
    }
    [[nodiscard]] std::int64_t size() const override { return size_; }
    [[nodiscard]] int descriptor() const override { return size_ >= 0 ? fd_ : -1; }
    [[nodiscard]] int osError() const override { return error_; }

private:
    // Spreadsheets save "CSV UTF-8" with a byte order mark before the first cell; it is no
    // part of the table. (It holds no line break, so counting lines from the start is right.)
    void skipByteOrderMark() {
        char head[3];
        if (size_ >= 3 && ::pread(fd_, head, 3, 0) == 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0)
            ::lseek(fd_, 3, SEEK_SET);
    }

    int fd_;
    std::int64_t size_ = -1;
    int error_ = 0;
};

}  // namespace

bool LineReader::open(const std::string& path) {
    source_.reset();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        osError_ = errno;
        return false;
    }
    struct stat info {};
    // A folder opens but cannot be read as a file.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        osError_ = EISDIR;
        return false;
    }
    open(std::make_unique<FileSource>(fd));
    return true;
}

void LineReader::open(std::unique_ptr<LineSource> source) {
    source_ = std::move(source);
    consumed_ = 0;
    readError_ = tooLong_ = false;
    osError_ = 0;
    // Kept across files when the reader is reused, so a folder of many files does not pay for a
    // fresh block each time; a first small file gets a small one.
    const std::size_t wanted = roomFor(kBlockSize, 0) + kPad;
    if (buffer_.size() < wanted) buffer_.resize(wanted);
    begin_ = end_ = scan_ = 0;
    eof_ = false;
    markEnd();
}

std::size_t LineReader::roomFor(std::size_t wanted, std::size_t held) const {
    const std::int64_t size = source_ ? source_->size() : -1;
    // A file that grew while it is read is treated as one of unknown size.
    if (size < 0 || consumed_ > static_cast<std::uint64_t>(size)) return std::max(wanted, held + 1);
    const auto left = static_cast<std::uint64_t>(size) > consumed_
                          ? static_cast<std::uint64_t>(size) - consumed_
                          : 0;
    // One byte more than the rest of the file, so that its end is seen in the same read.
    const std::uint64_t rest = held + left + 1;
    return static_cast<std::size_t>(std::min<std::uint64_t>(std::max(wanted, held + 1), rest));
}

std::size_t LineReader::readInto(char* at, std::size_t bytes) {
    std::size_t total = 0;
    while (total < bytes && !eof_) {
        const std::ptrdiff_t got = source_->read(at + total, bytes - total);
        if (got <= 0) {
            if (got < 0) {
                readError_ = true;
                osError_ = source_->osError();
            }
            eof_ = true;
            break;
        }
        total += static_cast<std::size_t>(got);
        consumed_ += static_cast<std::uint64_t>(got);
    }
    return total;
}

std::int64_t LineReader::countLines() {
    if (!source_) return 0;
    // Stretches of a regular file are counted by all workers, each reading with its own buffer
    // at its own offset; the file position is not used.
    const int fd = source_->descriptor();
    if (fd < 0) return countLinesInOrder();
    const std::int64_t size = source_->size();
    const std::size_t chunk = std::max<std::size_t>(buffer_.size() - kPad, 1);
    const std::size_t stretches =
        static_cast<std::size_t>((size + kCountStretch - 1) / kCountStretch);
    std::vector<std::vector<char>> buffers(parallelWorkers(stretches));
    std::vector<std::int64_t> counts(stretches, 0);
    std::vector<char> failed(stretches, 0);
    parallelFor(stretches, [&](std::size_t k, unsigned worker) {
        std::vector<char>& own = worker == 0 ? buffer_ : buffers[worker];
        if (own.size() < chunk) own.resize(chunk);
        std::int64_t at = static_cast<std::int64_t>(k) * kCountStretch;
        const std::int64_t stop = std::min(size, at + kCountStretch);
        std::int64_t lines = 0;
        while (at < stop) {
            const auto want = static_cast<std::size_t>(
                std::min<std::int64_t>(stop - at, static_cast<std::int64_t>(chunk)));
            const ssize_t got = pread(fd, own.data(), want, at);
            if (got <= 0) {
                failed[k] = got < 0 && errno == EINTR ? 0 : 1;
                if (failed[k]) break;
                continue;
            }
            const char* p = own.data();
            const char* const end = p + got;
            while ((p = static_cast<const char*>(
                        std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
                ++lines;
                ++p;
            }
            at += got;
        }
        counts[k] = lines;
    });
    std::int64_t lines = 0;
    for (std::size_t k = 0; k < stretches && !failed[k]; ++k) lines += counts[k];
    char last = '\n';
    if (size > 0 && pread(fd, &last, 1, size - 1) != 1) last = '\n';
    if (last != '\n') ++lines;
    counted_ = static_cast<std::uint64_t>(size);
    rewindForReading();
    return lines;
}

void LineReader::rewindForReading() {
    if (!source_->rewind()) {
        readError_ = true;
        osError_ = source_->osError();
    }
    consumed_ = 0;
    begin_ = end_ = scan_ = 0;
    eof_ = readError_;
    markEnd();
}

std::int64_t LineReader::countLinesInOrder() {
    std::int64_t lines = 0;
    char last = '\n';
    // The buffer is sized to what the source says it holds, which an archive may understate.
    std::vector<char> chunk(std::max<std::size_t>(buffer_.size() - kPad, std::size_t{1} << 16));
    for (;;) {
        const std::size_t got = readInto(chunk.data(), chunk.size());
        if (got == 0) break;
        const char* p = chunk.data();
        const char* const end = p + got;
        while ((p = static_cast<const char*>(
                    std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
            ++lines;
            ++p;
        }
        last = end[-1];
    }
    if (last != '\n') ++lines;
    counted_ = consumed_;
    const bool error = readError_;
    rewindForReading();
    readError_ = readError_ || error;
    eof_ = readError_;
    return lines;
}

bool LineReader::fill() {
    if (eof_) return false;
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ + kPad == buffer_.size()) {
        // A line longer than the buffer.
        if (end_ >= lineLimit_) {
            tooLong_ = true;
            eof_ = true;
            return false;
        }
        buffer_.resize(roomFor(2 * end_, end_) + kPad);
    }
    const std::size_t got = readInto(buffer_.data() + end_, buffer_.size() - kPad - end_);
    end_ += got;
    markEnd();
    return got > 0;
}

bool LineReader::next(std::string_view& line) {
    if (!source_ || tooLong_) return false;
    for (;;) {
        const char* const base = buffer_.data();
        const void* lf = std::memchr(base + begin_ + scan_, '\n', end_ - begin_ - scan_);
        if (lf) {
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lf) - base);
            std::size_t stop = at;
            if (stop > begin_ && base[stop - 1] == '\r') --stop;
            if (stop - begin_ > lineLimit_) {
                tooLong_ = true;
                return false;
            }
            line = std::string_view(base + begin_, stop - begin_);
            begin_ = at + 1;
            scan_ = 0;
            return true;
        }
        scan_ = end_ - begin_;
        if (!fill()) {
            if (begin_ == end_ || tooLong_) return false;
            if (end_ - begin_ > lineLimit_) {
                tooLong_ = true;
                return false;
            }
            line = std::string_view(buffer_.data() + begin_, end_ - begin_);
            begin_ = end_;
            scan_ = 0;
            return true;
        }
    }
}

bool LineReader::nextBlock(std::string_view& block, std::size_t bytes) {
    if (!source_ || tooLong_) return false;
    // The bytes not handed out yet move to the other buffer, which is filled behind them; the
    // block returned last time stays untouched where it is.
    const std::size_t pending = end_ - begin_;
    const std::size_t room = roomFor(std::max(bytes, kBlockSize), pending);
    if (spare_.size() < room + kPad) {
        reserveBlock(spare_, room + kPad);
        spare_.resize(room + kPad);
    }
    if (pending > 0) std::memcpy(spare_.data(), buffer_.data() + begin_, pending);
    std::size_t filled = pending;
    std::size_t lineEnd = 0;   // just past the last LF in the bytes held
    std::size_t searched = 0;  // bytes before it hold no LF
    for (;;) {
        if (!eof_ && filled + kPad < spare_.size())
            filled += readInto(spare_.data() + filled, spare_.size() - kPad - filled);
        const void* lf = filled > searched
                             ? memrchr(spare_.data() + searched, '\n', filled - searched)
                             : nullptr;
        if (lf)
            lineEnd = static_cast<std::size_t>(static_cast<const char*>(lf) - spare_.data()) + 1;
        if (lf || eof_) break;
        searched = filled;
        if (filled >= lineLimit_) {
            // One line longer than the limit: nothing of it is handed out.
            tooLong_ = true;
            begin_ = end_ = 0;
            return false;
        }
        spare_.resize(roomFor(2 * filled, filled) + kPad);  // one line longer than the whole buffer
    }
    if (filled == 0) {
        begin_ = end_ = 0;
        return false;
    }
    if (lineEnd == 0) {
        // The last line, without a break.
        if (filled > lineLimit_) {
            tooLong_ = true;
            begin_ = end_ = 0;
            return false;
        }
        lineEnd = filled;
    }
    buffer_.swap(spare_);
    begin_ = lineEnd;
    end_ = filled;
    scan_ = 0;
    markEnd();
    block = std::string_view(buffer_.data(), lineEnd);
    return true;
}

namespace {

// Skips white space and a leading "+", as strtod does before the digits.
const char* numberStart(std::string_view text, const char*& end) {
    const char* p = text.data();
    end = p + text.size();
    while (p != end && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (p != end && *p == '+' && p + 1 != end && *(p + 1) != '-') ++p;
    return p;
}

}  // namespace

double plainAtof(std::string_view text) {
    std::size_t used = 0;
    return plainAtof(text, used);
}

double plainAtof(std::string_view text, std::size_t& used) {
    const char* end = nullptr;
    const char* p = numberStart(text, end);
    double value = 0.0;
    const auto result = std::from_chars(p, end, value, std::chars_format::general);
    used = result.ec == std::errc::invalid_argument
               ? 0
               : static_cast<std::size_t>(result.ptr - text.data());
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value untouched on overflow; atof gives infinity or zero.
        const char* e = p;
        while (e != end && *e != 'e' && *e != 'E') ++e;
        const bool tiny = e != end && e + 1 != end && e[1] == '-';
        const double magnitude = tiny ? 0.0 : HUGE_VAL;
        return (p != end && *p == '-') ? -magnitude : magnitude;
    }
    return result.ec == std::errc() ? value : 0.0;
}

int plainAtoi(std::string_view text) {
    const char* end = nullptr;
    const char* p = numberStart(text, end);
    long long value = 0;
    const auto result = std::from_chars(p, end, value);
    if (result.ec != std::errc()) return 0;
    return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}

bool isTextByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) return false;
    return std::isalnum(u) || std::ispunct(u) || std::isspace(u);
}

}  // namespace veltrane
