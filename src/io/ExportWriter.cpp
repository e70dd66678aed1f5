/*
 * Turns numbers and names into text that does not depend on the locale, and streams that text into
 * a file. Everything FileWriter is given gathers in one string, which goes to the file when it
 * fills and once more in close(). A failure on the way is only remembered, so a caller may write a
 * whole table unchecked and look at the result of close(). Until that call a new file exists only
 * under its temporary name, and the destructor deletes it if close() never ran.
 */
#include "io/ExportWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>

#include "io/SafeReplace.h"

namespace veltrane {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

// The four escape codes of encodeField, each "%" followed by two characters.
bool isEscapeCode(std::string_view text, std::size_t percentAt) {
    // The last character of the code must still lie inside the text: "%2C" passes with size 3,
    // "%2" does not.
    if (percentAt + 2 >= text.size()) return false;
    const std::string_view code = text.substr(percentAt + 1, 2);
    return code == "2C" || code == "0A" || code == "0D" || code == "25";
}

// std::from_chars accepts neither leading blanks nor a "+", so both are removed before parsing.
std::string_view skipLeadingBlanks(std::string_view text) {
    std::size_t k = 0;
    while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
    text.remove_prefix(k);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    return text;
}

}  // namespace

void appendNumber(std::string& out, double value, NumberStyle style) {
    // Even 17 digits with sign, point and exponent take about 24 characters, so the conversion
    // always fits and its error code needs no check.
    std::array<char, 64> text{};
    const auto result = style.digits > 0
                            ? std::to_chars(text.data(), text.data() + text.size(), value,
                                            std::chars_format::general, style.digits)
                            : std::to_chars(text.data(), text.data() + text.size(), value);
    out.append(text.data(), result.ptr);
}

std::optional<NumberStyle> NumberStyle::parse(std::string_view text) {
    if (text == "full") return NumberStyle::Exact;
    int digits = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), digits);
    // The number must use up the whole text, so "6x" is refused. "0" is refused too: exact output
    // is asked for with "full".
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || digits < 1 ||
        digits > 17)
        return std::nullopt;
    return NumberStyle{digits};
}

std::string formatNumber(double value, NumberStyle style) {
    std::string out;
    appendNumber(out, value, style);
    return out;
}

FileWriter::~FileWriter() { abandon(); }

void FileWriter::abandon() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

void FileWriter::fail() {
    // A later failure does not replace the first reason, unless that one was recorded without an
    // errno.
    if (!failed_ || error_ == 0) error_ = errno;
    failed_ = true;
}

bool FileWriter::open(const std::string& path, bool append) {
    if (file_) close();
    failed_ = false;
    error_ = 0;
    buffer_.clear();
    // The spare 256 bytes let a short piece cross the flush threshold without making the string
    // grow.
    buffer_.reserve(kBufferSize + 256);
    temporary_.clear();
    target_ = replacementTarget(path);
    if (!append && !isSpecialFile(target_)) {
        guard_ = WriteGuard(target_);
        std::string name;
        const int fd = createTemporaryFor(target_, name);
        if (fd >= 0) {
            file_ = ::fdopen(fd, "wb");
            if (file_) {
                // Set only once the stream exists: a non-empty name is what tells close() to
                // rename and abandon() to delete.
                temporary_ = std::move(name);
            } else {
                ::close(fd);
                ::unlink(name.c_str());
            }
        }
    }
    // Reached when appending, for special files, and when no temporary file could be opened; the
    // target is then written directly.
    if (!file_) file_ = std::fopen(path.c_str(), append ? "ab" : "wb");
    if (!file_) fail();
    return file_ != nullptr;
}

void FileWriter::put(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= kBufferSize) flush();
}

void FileWriter::put(char c) {
    buffer_.push_back(c);
    if (buffer_.size() >= kBufferSize) flush();
}

void FileWriter::number(double value, NumberStyle style) {
    appendNumber(buffer_, value, style);
    if (buffer_.size() >= kBufferSize) flush();
}

void FileWriter::integer(long long value) {
    std::array<char, 24> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    put(std::string_view(text.data(), static_cast<std::size_t>(result.ptr - text.data())));
}

void FileWriter::flush() {
    if (buffer_.empty()) return;
    if (!file_ || failed_) {
        // After a failure further text is dropped, and the buffer is still emptied so that it
        // cannot grow with the table.
        failed_ = true;
    } else if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
        fail();
    }
    buffer_.clear();
}

bool FileWriter::close() {
    if (!file_) return false;
    flush();
    if (std::fflush(file_) != 0 || std::ferror(file_)) fail();
    // Buffered data can fail as late as here, so the rename waits for the result.
    if (std::fclose(file_) != 0) fail();
    file_ = nullptr;
    if (!temporary_.empty()) {
        if (!failed_ && !replaceWith(temporary_, target_)) fail();
        if (failed_) ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    guard_ = WriteGuard();
    return !failed_;
}

std::string headerCell(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out.push_back(c);
    }
    return out;
}

std::string tableNameCell(std::string_view name) {
    if (name.find_first_of(std::string_view(",\" \t\r\n", 6)) == std::string_view::npos)
        return std::string(name);
    std::string out;
    out.reserve(name.size() + 2);
    out.push_back('"');
    for (const char c : name) {
        // A name such as a"b comes out as "a""b".
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string encodeField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // A "%" is escaped only before a code: "50%" stays, while "%2C" becomes "%252C", which
    // decodeField turns back into "%2C".
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (c == ',')
            out += "%2C";
        else if (c == '\n')
            out += "%0A";
        else if (c == '\r')
            out += "%0D";
        else if (c == '%' && isEscapeCode(text, k))
            out += "%25";
        else
            out.push_back(c);
    }
    return out;
}

std::string decodeField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '%' && isEscapeCode(text, k)) {
            const std::string_view code = text.substr(k + 1, 2);
            out.push_back(code == "2C" ? ',' : code == "0A" ? '\n' : code == "0D" ? '\r' : '%');
            // Jumps over the code, so a decoded "%" is not read again together with the characters
            // after it.
            k += 2;
        } else {
            out.push_back(text[k]);
        }
    }
    return out;
}

double parseDouble(std::string_view text) {
    text = skipLeadingBlanks(text);
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // A value outside the range of double also gives 0.
    return result.ec == std::errc() ? value : 0.0;
}

int parseInt(std::string_view text) {
    text = skipLeadingBlanks(text);
    int value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing stops at the first character that is no digit, so "3.7" gives 3; "3000000000" does
    // not fit an int and gives 0.
    return result.ec == std::errc() ? value : 0;
}

}  // namespace veltrane
