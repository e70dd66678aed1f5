#include "io/ImportLineReader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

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

LineReader::~LineReader() {
    if (file_) std::fclose(file_);
}

bool LineReader::open(const std::string& path) {
    if (file_) std::fclose(file_);
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) return false;
    // The reads are block sized already; the stream's own buffer would only add a copy.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    // Kept across files when the reader is reused, so a folder of many files does not pay for a
    // fresh block each time.
    if (buffer_.size() < kBlockSize + kPad) buffer_.resize(kBlockSize + kPad);
    begin_ = end_ = scan_ = 0;
    eof_ = false;
    markEnd();
    return true;
}

std::int64_t LineReader::countLines() {
    if (!file_) return 0;
    // Stretches of the file are counted by all workers, each reading with its own buffer at its
    // own offset; the stream's position is not used.
    const int fd = fileno(file_);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return countLinesInOrder();
    const auto size = static_cast<std::int64_t>(info.st_size);
    const std::size_t chunk = buffer_.size() - kPad;
    const std::size_t stretches = static_cast<std::size_t>((size + kCountStretch - 1) / kCountStretch);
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
            const auto want = static_cast<std::size_t>(std::min<std::int64_t>(stop - at, static_cast<std::int64_t>(chunk)));
            const ssize_t got = pread(fd, own.data(), want, at);
            if (got <= 0) {
                failed[k] = got < 0 && errno == EINTR ? 0 : 1;
                if (failed[k]) break;
                continue;
            }
            const char* p = own.data();
            const char* const end = p + got;
            while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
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
    rewindForReading();
    return lines;
}

void LineReader::rewindForReading() {
    std::rewind(file_);
    begin_ = end_ = scan_ = 0;
    eof_ = false;
    markEnd();
}

std::int64_t LineReader::countLinesInOrder() {
    std::int64_t lines = 0;
    char last = '\n';
    for (;;) {
        const std::size_t got = std::fread(buffer_.data(), 1, buffer_.size() - kPad, file_);
        if (got == 0) break;
        const char* p = buffer_.data();
        const char* const end = p + got;
        while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
            ++lines;
            ++p;
        }
        last = end[-1];
    }
    if (last != '\n') ++lines;
    rewindForReading();
    return lines;
}

bool LineReader::fill() {
    if (eof_) return false;
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ + kPad == buffer_.size()) buffer_.resize(2 * buffer_.size() - kPad);  // a line longer than a block
    const std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - kPad - end_, file_);
    if (got == 0) eof_ = true;
    end_ += got;
    markEnd();
    return got > 0;
}

bool LineReader::next(std::string_view& line) {
    if (!file_) return false;
    for (;;) {
        const char* const base = buffer_.data();
        const void* lf = std::memchr(base + begin_ + scan_, '\n', end_ - begin_ - scan_);
        if (lf) {
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lf) - base);
            std::size_t stop = at;
            if (stop > begin_ && base[stop - 1] == '\r') --stop;
            line = std::string_view(base + begin_, stop - begin_);
            begin_ = at + 1;
            scan_ = 0;
            return true;
        }
        scan_ = end_ - begin_;
        if (!fill()) {
            if (begin_ == end_) return false;
            line = std::string_view(buffer_.data() + begin_, end_ - begin_);
            begin_ = end_;
            scan_ = 0;
            return true;
        }
    }
}

bool LineReader::nextBlock(std::string_view& block, std::size_t bytes) {
    if (!file_) return false;
    // The bytes not handed out yet move to the other buffer, which is filled behind them; the
    // block returned last time stays untouched where it is.
    const std::size_t pending = end_ - begin_;
    const std::size_t room = std::max({bytes, pending + 1, kBlockSize});
    if (spare_.size() < room + kPad) {
        reserveBlock(spare_, room + kPad);
        spare_.resize(room + kPad);
    }
    if (pending > 0) std::memcpy(spare_.data(), buffer_.data() + begin_, pending);
    std::size_t filled = pending;
    std::size_t lineEnd = 0;  // just past the last LF in the bytes held
    for (;;) {
        if (!eof_ && filled + kPad < spare_.size()) {
            const std::size_t got = std::fread(spare_.data() + filled, 1, spare_.size() - kPad - filled, file_);
            if (got == 0) eof_ = true;
            filled += got;
        }
        const void* lf = filled > 0 ? memrchr(spare_.data(), '\n', filled) : nullptr;
        if (lf) lineEnd = static_cast<std::size_t>(static_cast<const char*>(lf) - spare_.data()) + 1;
        if (lf || eof_) break;
        spare_.resize(2 * spare_.size());  // one line longer than the whole buffer
    }
    if (filled == 0) {
        begin_ = end_ = 0;
        return false;
    }
    if (lineEnd == 0) lineEnd = filled;  // the last line, without a break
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
    const char* end = nullptr;
    const char* p = numberStart(text, end);
    double value = 0.0;
    const auto result = std::from_chars(p, end, value, std::chars_format::general);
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
