/*
 * Checks how a recipe line is split into words and how words are joined into a line again. The two
 * directions have to agree: whatever joinRecipeLine writes, splitRecipeLine must read back as the
 * same words without an error.
 */
#include "document/RecipeSyntax.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

using Words = std::vector<std::string>;

TEST(RecipeSyntax, SplitsWordsQuotesAndComments) {
    struct Case {
        std::string line;
        Words words;
    };
    // A # opens a comment at the start of a word but not inside one, so a#b.csv stays whole.
    // Quotes may cover part of a word, keep the other kind of quote as text, and make an empty
    // word when nothing is between them.
    const Case cases[] = {
        {"", {}},
        {"   \t", {}},
        {"# a comment", {}},
        {"smooth --width 8", {"smooth", "--width", "8"}},
        {"  tic\t--lower 1500  # from the first peak on\r", {"tic", "--lower", "1500"}},
        {"export-single \"my data.csv\"", {"export-single", "my data.csv"}},
        {"export-single 'say \"hi\".csv'", {"export-single", "say \"hi\".csv"}},
        {"export-single a#b.csv", {"export-single", "a#b.csv"}},
        {"set-properties 1 --name \"\"", {"set-properties", "1", "--name", ""}},
        {"export-single dir/\"a b\"/c.csv", {"export-single", "dir/a b/c.csv"}},
    };
    for (const Case& c : cases) {
        const RecipeWords r = splitRecipeLine(c.line);
        EXPECT_EQ(r.error, "") << c.line;
        EXPECT_EQ(r.words, c.words) << c.line;
    }
    // On an error no words are returned, not even the complete ones before the open quote.
    const RecipeWords open = splitRecipeLine("export-single \"a.csv");
    EXPECT_TRUE(open.words.empty());
    EXPECT_EQ(open.error, "unterminated quote \"");
}

TEST(RecipeSyntax, JoinedLinesReadBackAsTheSameWords) {
    // Besides the plain line, the words here would be split, lost or misread if written bare: a
    // space, an empty word, a leading #, both kinds of quote, a tab.
    const Words cases[] = {
        {"smooth", "--width", "8"},
        {"export-single", "my data.csv"},
        {"set-properties", "1", "--name", ""},
        {"set-properties", "1", "--description", "#1 of 3"},
        {"set-properties", "1", "--description", "it's \"fine\""},
        {"set-properties", "1", "--description", "tab\there"},
    };
    for (const Words& words : cases) {
        const std::string line = joinRecipeLine(words);
        const RecipeWords back = splitRecipeLine(line);
        EXPECT_EQ(back.error, "") << line;
        EXPECT_EQ(back.words, words) << line;
    }
    EXPECT_EQ(joinRecipeLine({"smooth", "--width", "8"}), "smooth --width 8");
}

}  // namespace
}  // namespace veltrane
