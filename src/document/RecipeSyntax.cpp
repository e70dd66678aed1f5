#include "document/RecipeSyntax.h"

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
        if (i == n || line[i] == '#') return result;
        std::string word;
        // A word may mix quoted and plain parts ("--lower=""1 000" is unusual but harmless); it
        // ends at the first blank outside quotes.
        while (i < n && !isBlank(line[i])) {
            const char c = line[i];
            if (c == '"' || c == '\'') {
                const std::size_t close = line.find(c, i + 1);
                if (close == std::string::npos) {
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

}  // namespace veltrane
