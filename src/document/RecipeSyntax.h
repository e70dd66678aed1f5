#pragma once

// The text form of a recipe line: one command-line step with its options, words separated by
// blanks, a word holding blanks (or starting with '#', or empty) written in quotes, and '#' at
// the start of a word beginning a comment. The document writes its history in this form and
// the command-line tool reads it back, so the two must agree on every word.

#include <optional>
#include <string>
#include <vector>

namespace veltrane {

struct RecipeWords {
    std::vector<std::string> words;  // empty for a blank or comment-only line
    std::string error;               // what is wrong with the line, or empty
};

// Splits one line into its words: double or single quotes group blanks into a word and are
// removed; a quote of the other kind inside them is an ordinary character.
[[nodiscard]] RecipeWords splitRecipeLine(const std::string& line);

// A recipe is a few lines; a larger file is no recipe (and /dev/zero would fill the memory).
inline constexpr std::size_t kRecipeBytes = std::size_t{1} << 20;
inline constexpr int kRecipeNotRegular = -1;  // a device or a pipe
inline constexpr int kRecipeTooLarge = -2;    // more than kRecipeBytes

// The whole of a (small) recipe file into `text`: 0, the errno of the open or read that failed,
// kept as it happened (a folder opens, and only its read fails), kRecipeNotRegular or
// kRecipeTooLarge.
[[nodiscard]] int readRecipeText(const std::string& path, std::string& text);

// What a failed readRecipeText says: the system's reason or the recipe's own fault.
[[nodiscard]] std::string recipeReadReason(int reason);

// The line that splitRecipeLine reads back as `words`.
[[nodiscard]] std::string joinRecipeLine(const std::vector<std::string>& words);

// What {name} and {dir} stand for in a recipe's values: the input the recipe runs on.
struct RecipeInput {
    std::string name;  // the file name without folder and extension; a folder's own name
    std::string dir;   // the folder holding it ("." for a bare file name)
};
[[nodiscard]] RecipeInput describeRecipeInput(const std::string& path);

// Replaces {name} and {dir}; an unknown {word} sets `error` (most likely a typing error that
// would otherwise end up in a file name), other braces stay as they are. Without an input,
// {name} and {dir} set `error` too.
[[nodiscard]] std::string expandRecipePlaceholders(const std::string& value,
                                                   const std::optional<RecipeInput>& input,
                                                   std::string& error);

}  // namespace veltrane
