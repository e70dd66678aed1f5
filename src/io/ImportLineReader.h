#pragma once

// Fast line and cell access for the text importers: big block reads, lines handed out as views
// into the block (no per-line allocation, any line length), cells split and converted in place.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/NumberParser.h"

namespace veltrane {

// Where a LineReader's bytes come from: a file, or a member of an archive inflated as it is read.
class LineSource {
public:
    virtual ~LineSource() = default;
    // Up to `bytes` bytes into `into`: the number read, 0 at the end, -1 on an error.
    virtual std::ptrdiff_t read(char* into, std::size_t bytes) = 0;
    // Back to the first byte; false when that is not possible.
    virtual bool rewind() = 0;
    // The number of bytes, when known (it sizes the buffers); -1 otherwise.
    [[nodiscard]] virtual std::int64_t size() const { return -1; }
    // A regular file's descriptor, which lets the lines be counted by several workers; -1
    // otherwise.
    [[nodiscard]] virtual int descriptor() const { return -1; }
    // The operating system's reason (an errno value) why the last read or rewind failed, or 0
    // when the fault lay in the data (a damaged archive, say).
    [[nodiscard]] virtual int osError() const { return 0; }
};

// Hands out the lines of a file one by one: LF or CR LF ends a line (the CR before the LF is not
// part of it), a last line without a break is a line too. A line longer than the block grows
// the buffer, so lines are always whole, up to the line limit. A view stays valid until the
// next call of next().
//
// The byte right after every line handed out is readable and is a CR or an LF (a last line
// without a break is followed by an LF the reader puts there), so number scanners can stop on
// it without checking the end of the line.
//
// Buffers are sized to the file: a small file costs a small buffer, so a reader is cheap to open.
class LineReader {
public:
    LineReader() = default;
    ~LineReader() = default;
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // False when the file cannot be opened for reading.
    bool open(const std::string& path);
    // Reads from `source` (never null).
    void open(std::unique_ptr<LineSource> source);
    [[nodiscard]] bool isOpen() const { return source_ != nullptr; }

    // A line longer than `bytes` ends the reading as if the file ended there, and failed() then
    // says so: a file that is nothing like a table cannot make the reader hold it whole.
    void setLineLimit(std::size_t bytes) { lineLimit_ = bytes; }
    [[nodiscard]] std::size_t lineLimit() const { return lineLimit_; }
    // True after a read error or a line beyond the limit.
    [[nodiscard]] bool failed() const { return readError_ || tooLong_; }
    [[nodiscard]] bool lineTooLong() const { return tooLong_; }
    // The operating system's reason why open() or a read failed, taken as it happened (see
    // FileResult); 0 when nothing failed or the fault lay in the data.
    [[nodiscard]] int osError() const { return osError_; }
    // Bytes of the file before the next line next() hands out.
    [[nodiscard]] std::uint64_t offset() const { return consumed_ - (end_ - begin_); }

    // Counts the lines from the start of the file and rewinds, for a progress range.
    std::int64_t countLines();
    // The size of the file as the last countLines() found it.
    [[nodiscard]] std::uint64_t countedBytes() const { return counted_; }
    // The size the source says it has (0 when it cannot say), without reading it.
    [[nodiscard]] std::uint64_t sourceBytes() const {
        const std::int64_t size = source_ ? source_->size() : -1;
        return size > 0 ? static_cast<std::uint64_t>(size) : 0;
    }

    // The next line, or false at the end of the file (or on a read error, or a line beyond the
    // limit).
    bool next(std::string_view& line);

    // The next stretch of whole lines (about `bytes` of them, or one longer line whole), each
    // line still ending in its LF except a last one without a break; false at the end of the
    // file. Blocks alternate between two buffers: a block stays valid, and may be read by other
    // threads, until the second call after the one that returned it, so the next block can be
    // read while this one is parsed. next() must not be called after nextBlock().
    bool nextBlock(std::string_view& block, std::size_t bytes);

private:
    std::int64_t countLinesInOrder();
    // Back to the start of the file after counting, with nothing buffered.
    void rewindForReading();
    bool fill();
    // Reads into [at, at + bytes) until that is full or the source ends; the bytes read.
    std::size_t readInto(char* at, std::size_t bytes);
    // The buffer size that holds `wanted` bytes, or the rest of the file when that is less.
    [[nodiscard]] std::size_t roomFor(std::size_t wanted, std::size_t held) const;
    void markEnd() { buffer_[end_] = '\n'; }

    std::unique_ptr<LineSource> source_;
    std::vector<char> buffer_;
    std::vector<char> spare_;  // the other buffer of block mode
    std::size_t begin_ = 0;    // first byte not yet handed out
    std::size_t end_ = 0;      // end of the bytes read
    std::size_t scan_ = 0;     // bytes from begin_ already known to hold no LF
    std::uint64_t consumed_ = 0;
    std::uint64_t counted_ = 0;
    std::size_t lineLimit_ = SIZE_MAX;
    bool eof_ = false;
    bool readError_ = false;
    bool tooLong_ = false;
    int osError_ = 0;
};

inline bool isCellSeparator(char c) { return c == ',' || c == '\t' || c == ' '; }
inline bool startsNumeric(char c) { return (c >= '0' && c <= '9') || c == '-'; }

// Moves `p` past a run of separators; returns false when the line ends there.
inline bool skipSeparators(const char*& p, const char* end) {
    while (p != end && isCellSeparator(*p)) ++p;
    return p != end;
}

// The cell starting at `p` (not a separator); leaves `p` on the byte after it.
inline std::string_view takeCell(const char*& p, const char* end) {
    const char* begin = p;
    while (p != end && !isCellSeparator(*p)) ++p;
    return {begin, static_cast<std::size_t>(p - begin)};
}

namespace detail {
// Exactly representable powers of ten: with a mantissa below 2^53 one multiplication or division
// by them is a single correctly rounded operation.
inline constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
}  // namespace detail

// Reads the plain forms tables hold ([-]digits[.digits][e[+-]digits], up to 19 digits, exponent
// within the exact powers of ten) starting at `p`, correctly rounded. Returns false for any other
// form; otherwise leaves `stop` on the first byte after the number.
inline bool parsePlainNumber(const char* p, const char* end, const char*& stop, double& value) {
    const bool negative = p != end && *p == '-';
    if (negative) ++p;
    std::uint64_t mantissa = 0;
    int digits = 0;
    int exponent = 0;
    const char* const intStart = p;
    while (p != end && static_cast<unsigned char>(*p - '0') < 10) {
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p++ - '0');
        ++digits;
    }
    if (p == intStart) return false;
    if (p != end && *p == '.') {
        ++p;
        while (p != end && static_cast<unsigned char>(*p - '0') < 10) {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p++ - '0');
            ++digits;
            --exponent;
        }
    }
    if (digits > 19 || mantissa > (std::uint64_t{1} << 53)) return false;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negativeExponent = p != end && *p == '-';
        if (p != end && (*p == '-' || *p == '+')) ++p;
        int e = 0;
        const char* const expStart = p;
        while (p != end && static_cast<unsigned char>(*p - '0') < 10 && e < 1000)
            e = e * 10 + (*p++ - '0');
        if (p == expStart) return false;
        exponent += negativeExponent ? -e : e;
    }
    if (exponent < -22 || exponent > 22) return false;
    double v = static_cast<double>(mantissa);
    v = exponent < 0 ? v / detail::kExactPowers[-exponent] : v * detail::kExactPowers[exponent];
    value = negative ? -v : v;
    stop = p;
    return true;
}

// The value parseNumber gives for a cell: the plain forms directly, every other form through
// parseNumber. Throws InvalidConversionException like parseNumber.
inline double parseCell(std::string_view cell) {
    const char* const end = cell.data() + cell.size();
    const char* stop = nullptr;
    double v = 0.0;
    if (parsePlainNumber(cell.data(), end, stop, v) && stop == end) return v;
    return parseNumber(cell.data(), static_cast<unsigned>(cell.size()));
}

// parseCell for a cell its number must fill: false when the cell holds anything besides the
// number ("1abc", "1e5e5", "1.2.3", "--1"), which parseCell would drop without a word, or no
// number at all.
inline bool parseWholeCell(std::string_view cell, double& value) {
    const char* const end = cell.data() + cell.size();
    const char* stop = nullptr;
    if (parsePlainNumber(cell.data(), end, stop, value) && stop == end) return true;
    unsigned start = 0;
    unsigned last = 0;
    try {
        value = parseNumber(cell.data(), static_cast<unsigned>(cell.size()), start, last);
    } catch (const InvalidConversionException&) {
        return false;
    }
    return start == 0 && last == cell.size();
}

// Converts the cell starting at `p` (not a separator) as parseCell does and leaves `p` after it,
// reading the bytes of a plain number only once.
inline double takeNumber(const char*& p, const char* end) {
    const char* stop = nullptr;
    double v = 0.0;
    if (parsePlainNumber(p, end, stop, v) && (stop == end || isCellSeparator(*stop))) {
        p = stop;
        return v;
    }
    return parseCell(takeCell(p, end));
}

// The common form of a number ([-]digits[.digits], up to 19 digits) at `p` in a line
// LineReader handed out, whatever follows it: on success sets `value`, moves `p` past the number
// and returns true; otherwise leaves both alone and returns false. Relies on the CR or LF after
// the line to stop the digit scans, so it needs no bounds checks.
// (Reading eight digits at a time was tried: the branch per digit is cheaper on real tables,
// whose numbers are of much the same length from cell to cell.)
inline bool scanPlainNumber(const char*& p, double& value) {
    const char* q = p;
    const bool negative = *q == '-';
    q += negative ? 1 : 0;
    const char* const intStart = q;
    std::uint64_t mantissa = 0;
    unsigned digit = 0;
    while ((digit = static_cast<unsigned char>(*q - '0')) < 10) {
        mantissa = mantissa * 10 + digit;
        ++q;
    }
    const std::ptrdiff_t integer = q - intStart;
    std::ptrdiff_t fraction = 0;
    if (*q == '.') {
        const char* const fractionStart = ++q;
        while ((digit = static_cast<unsigned char>(*q - '0')) < 10) {
            mantissa = mantissa * 10 + digit;
            ++q;
        }
        fraction = q - fractionStart;
    }
    if (integer == 0 || integer + fraction > 19 || mantissa > (std::uint64_t{1} << 53))
        return false;
    // At most 19 fraction digits: the power is exact, so the division rounds correctly.
    const double v = static_cast<double>(mantissa) / detail::kExactPowers[fraction];
    value = negative ? -v : v;
    p = q;
    return true;
}

// scanPlainNumber for a number that fills its cell: the line or a separator follows it.
inline bool takePlainLineNumber(const char*& p, const char* end, double& value) {
    const char* q = p;
    if (!scanPlainNumber(q, value) || (q != end && !isCellSeparator(*q))) return false;
    p = q;
    return true;
}

// takeNumber for the lines LineReader hands out: the common form without bounds checks, every
// other form through takeNumber; the value is the same either way.
inline double takeLineNumber(const char*& p, const char* end) {
    double value = 0.0;
    if (takePlainLineNumber(p, end, value)) return value;
    return takeNumber(p, end);
}

// The C library's atof and atoi without the locale: leading white space, an optional sign,
// as many characters as form a number, 0 when none do.
double plainAtof(std::string_view text);
// plainAtof, also giving the bytes of `text` the number took (white space before it included);
// 0 when no number was read.
double plainAtof(std::string_view text, std::size_t& used);
int plainAtoi(std::string_view text);

// True when `c` is a letter, digit, punctuation or white space of the C locale: the test that
// tells a text table from a binary file or one starting with a byte-order mark.
bool isTextByte(char c);

}  // namespace veltrane
