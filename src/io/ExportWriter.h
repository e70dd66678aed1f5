#pragma once

// Text output shared by the table exports and the project file: locale-independent number
// text, a buffered file writer that remembers whether anything failed, and the escapes that
// keep a free-text field on one line.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "io/SafeReplace.h"

namespace veltrane {

// How a double becomes text: a number of significant digits, or the exact text.
struct NumberStyle {
    // 1 to 17: at most that many significant digits, the shorter of fixed and exponent
    // notation, no trailing zeros (the printf %g form). 0: the shortest text that reads back to
    // the same double (1000.0152839999999 stays exact).
    int digits = 6;

    // The tables' default, 6 digits: 100, 100.25, 12345.7, 1.23457e+06, 1e-05.
    static const NumberStyle Table;
    static const NumberStyle Exact;

    // "full" or a number of digits from 1 to 17, as --digits takes it; nullopt for anything else.
    [[nodiscard]] static std::optional<NumberStyle> parse(std::string_view text);
    bool operator==(const NumberStyle&) const = default;
};
inline constexpr NumberStyle NumberStyle::Table{6};
inline constexpr NumberStyle NumberStyle::Exact{0};

// Appends the text of `value` in the given style; no locale is consulted, the decimal
// separator is always ".".
void appendNumber(std::string& out, double value, NumberStyle style);
[[nodiscard]] std::string formatNumber(double value, NumberStyle style);

// Streams text into a file through a fixed 64 KiB buffer, so memory does not depend on the
// size of the table. Any failure (open, write, flush, close) makes close() return false, and
// error() tells the operating system's reason for the first one.
//
// A new or truncated file is written under a temporary name beside it and renamed into place
// by close() only when every byte reached the disk: a failed or killed write never leaves a
// truncated file, and an existing file stays as it was until then (see SafeReplace.h). Devices
// and pipes are written in place, and so is a file whose folder takes no new file.
class FileWriter {
public:
    FileWriter() = default;
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;
    // A writer never closed abandons its temporary file.
    ~FileWriter();

    // Creates or truncates the file, or appends to it. False when it cannot be opened.
    bool open(const std::string& path, bool append);
    [[nodiscard]] bool isOpen() const { return file_ != nullptr; }

    void put(std::string_view text);
    void put(char c);
    void number(double value, NumberStyle style);
    void integer(long long value);
    void endLine() { put("\r\n"); }

    // Flushes and closes (renaming the temporary file into place); true only when every byte
    // reached the file.
    bool close();

    // The errno of the first failure, 0 when none (or when the system gave no reason).
    [[nodiscard]] int error() const { return error_; }

private:
    void fail();
    void flush();
    void abandon();

    std::FILE* file_ = nullptr;
    std::string buffer_;
    std::string temporary_;  // empty when writing in place
    WriteGuard guard_;       // held while the temporary file waits for its rename
    std::string target_;
    bool failed_ = false;
    int error_ = 0;
};

// A table-header cell: line breaks inside a name would start a new table row, so CR and LF
// become "%0D" and "%0A". Every other byte, commas included, is written as it is.
[[nodiscard]] std::string headerCell(std::string_view name);

// A spectrum name as a cell of an exported table: written as it is, unless it holds a byte the
// table reader splits cells or rows at (comma, space, tab, CR, LF) or a double quote; then it
// is quoted as RFC 4180 quotes it ("A1,42x42" becomes "\"A1,42x42\"", a quote is doubled). The
// table reader reads the quoted name back.
[[nodiscard]] std::string tableNameCell(std::string_view name);

// A free-text field of a project record (name, description). Commas and line breaks would
// split the record, so they become "%2C", "%0A" and "%0D"; a "%" that would otherwise read as
// one of these four codes becomes "%25". Text without such bytes is written unchanged.
[[nodiscard]] std::string encodeField(std::string_view text);
// Inverse of encodeField; text from files written without the escapes reads back unchanged
// unless it happens to hold one of the four codes literally.
[[nodiscard]] std::string decodeField(std::string_view text);

// atof/atoi for file text in the "C" locale whatever the process locale is: leading blanks
// and a "+" are skipped, anything after the number is ignored, no number gives 0.
[[nodiscard]] double parseDouble(std::string_view text);
[[nodiscard]] int parseInt(std::string_view text);

}  // namespace veltrane
