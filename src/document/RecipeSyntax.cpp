#include "document/RecipeSyntax.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "io/formats/ByteStream.h"

namespace veltrane {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool needsQuotes(const std::string& word) {
    if (word.empty() || word.front() == '#') return true;
    for (char c : word)
        if (isBlank(c) || c == '"' || c == '\'') return true;
    return false;
}

}  // namespace

RecipeWords splitRecipeLine(const std::string& line) {
    RecipeWords result;
    std::size_t i = 0;
    const std::size_t n = line.size();
    for (;;) {
        while (i < n && isBlank(line[i])) ++i;
        // '#' is tested only where a word starts, so a#b stays one word.
        if (i == n || line[i] == '#') return result;
        std::string word;
        // A word may mix quoted and plain parts ("--lower=""1 000" is unusual but harmless); it
        // ends at the first blank outside quotes.
        while (i < n && !isBlank(line[i])) {
            const char c = line[i];
            if (c == '"' || c == '\'') {
                const std::size_t close = line.find(c, i + 1);
                if (close == std::string::npos) {
                    // The words found so far are dropped, so only `error` tells this result from
                    // that of a blank line.
                    result.words.clear();
                    result.error = std::string("unterminated quote ") + c;
                    return result;
                }
                word.append(line, i + 1, close - i - 1);
                i = close + 1;
            } else {
                word += c;
                ++i;
            }
        }
        result.words.push_back(std::move(word));
    }
}

std::string joinRecipeLine(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty()) line += ' ';
        if (!needsQuotes(word)) {
            line += word;
            continue;
        }
        // A word holding double quotes goes in single quotes; one holding both kinds is written
        // in parts, each in the quotes it does not contain.
        std::string part;
        // For a"b'c the first part is 'a"b' and, once the ' is met, the second is "'c"; with no
        // blank between them the splitter joins them again.
        char quote = word.find('"') == std::string::npos ? '"' : '\'';
        for (char c : word) {
            if (c == quote) {
                line += quote + part + quote;
                part.clear();
                quote = quote == '"' ? '\'' : '"';
            }
            part += c;
        }
        line += quote + part + quote;
    }
    return line;
}

namespace {

// Digits and an empty key do not qualify, so {1} and {} pass through unchanged while {nmae} is
// reported.
bool isPlaceholderName(const std::string& key) {
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    });
}

}  // namespace

std::string expandRecipePlaceholders(const std::string& value,
                                     const std::optional<RecipeInput>& input, std::string& error) {
    std::string out;
    std::size_t i = 0;
    while (i < value.size()) {
        const std::size_t open = value.find('{', i);
        if (open == std::string::npos) break;
        const std::size_t close = value.find('}', open + 1);
        if (close == std::string::npos) break;
        const std::string key = value.substr(open + 1, close - open - 1);
        out.append(value, i, open - i);
        i = close + 1;
        if (key == "name" || key == "dir") {
            if (!input) {
                if (error.empty())
                    error = "{" + key +
                            "} needs an input read before it (import-file, import-folder or open)";
                continue;
            }
            // Inserted text goes to `out` and is not searched again, so braces in a file name stay
            // literal.
            out += key == "name" ? input->name : input->dir;
        } else if (isPlaceholderName(key)) {
            if (error.empty()) error = "unknown placeholder {" + key + "} (use {name} or {dir})";
        } else {
            out.append(value, open, close + 1 - open);
        }
    }
    // `i` stands after the last closed brace, so an unclosed '{' is copied with the rest.
    out.append(value, i, std::string::npos);
    return out;
}

RecipeInput describeRecipeInput(const std::string& path) {
    std::filesystem::path p(path);
    // "data/" names the folder data, as "data" does.
    if (!p.has_filename() && p.has_parent_path()) p = p.parent_path();
    RecipeInput input;
    // A name the system refuses (longer than a file name may be, say) is no folder; the step
    // that reads it says what is wrong with it.
    std::error_code ec;
    input.name = std::filesystem::is_directory(p, ec) ? p.filename().string() : p.stem().string();
    input.dir = p.has_parent_path() ? p.parent_path().string() : ".";
    return input;
}

int readRecipeText(const std::string& path, std::string& text) {
    // Looked at before the open, which would wait on a pipe for a writer.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        return kRecipeNotRegular;
    FileStream in;
    if (!in.open(path)) return in.osError();
    try {
        text.clear();
        std::array<char, 65536> block{};
        for (std::size_t got; (got = in.read(block.data(), block.size())) > 0;) {
            text.append(block.data(), got);
            if (text.size() > kRecipeBytes) {
                text.clear();
                return kRecipeTooLarge;
            }
        }
    } catch (const FormatError& e) {
        return e.osError() != 0 ? e.osError() : EIO;
    }
    return 0;
}

std::string recipeReadReason(int reason) {
    if (reason == kRecipeNotRegular) return "it is not a regular file";
    if (reason == kRecipeTooLarge) return "it is larger than 1 MB, the limit for a recipe";
    return std::strerror(reason);
}

}  // namespace veltrane
