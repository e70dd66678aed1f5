#include "data/SpectrumList.h"

#include <gtest/gtest.h>

using namespace veltrane;

namespace {

struct ListCase {
    const char* text;
    int count;
    std::optional<std::vector<int>> expected;
};

class SpectrumListParsing : public ::testing::TestWithParam<ListCase> {};

TEST_P(SpectrumListParsing, GivesNumbersInWrittenOrderOrRefuses) {
    const auto& c = GetParam();
    EXPECT_EQ(parseSpectrumList(c.text, c.count), c.expected) << "text: " << c.text;
}

using V = std::vector<int>;
INSTANTIATE_TEST_SUITE_P(
    Cases, SpectrumListParsing,
    ::testing::Values(
        ListCase{"1,3,5-12", 12, V{1, 3, 5, 6, 7, 8, 9, 10, 11, 12}},
        ListCase{"1,3,5-6", 6, V{1, 3, 5, 6}}, ListCase{"3,3", 6, V{3, 3}},
        ListCase{"1,1-2", 6, V{1, 1, 2}},  // duplicates stay
        ListCase{"5-3", 6, V{}},           // a reversed range is nothing, not an error
        ListCase{"", 6, V{}}, ListCase{",,2,,", 6, V{2}},  // empty items skipped
        ListCase{" 2 , 4x, 5 - 6", 6, V{2, 4, 5, 6}},      // atoi reading: blanks, trailing junk
        ListCase{"2\r\n,3", 6, V{2, 3}},                   // line breaks of the multi-line edit
        ListCase{"--2", 6, V{}},  // parts "", "2" -> only a = 2, b missing = 0
        ListCase{"2-", 6, V{}}, ListCase{"0", 6, std::nullopt},  // 0 and text without digits
        ListCase{"abc", 6, std::nullopt}, ListCase{"7", 6, std::nullopt},
        ListCase{"1,5-7", 6, std::nullopt}, ListCase{"0-2", 6, std::nullopt},
        ListCase{"1-2000000000", 6, std::nullopt},          // refused without expanding it
        ListCase{"99999999999999999999", 6, std::nullopt},  // no overflow back into range
        ListCase{"1", 0, std::nullopt}));

TEST(SpectrumListRemoval, LaterNumbersShiftDownAfterEachRemoval) {
    struct Case {
        V numbers;
        V positions;
    } cases[] = {
        {{1, 3, 5, 6}, {0, 1, 2, 2}},  // on six spectra keeps those numbered 2 and 4
        {{3, 3}, {2, 2}},              // the third, then the one that moved into its place
        {{6, 1, 2}, {5, 0, 0}},        // smaller numbers are not shifted
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(removalOrder(c.numbers), c.positions);
}

TEST(SpectrumListRemoval, RemovesTheSpectraThatCarriedTheNumbers) {
    std::vector<int> ids = {1, 2, 3, 4, 5, 6};
    for (int p : removalOrder({1, 3, 5, 6})) ids.erase(ids.begin() + p);
    EXPECT_EQ(ids, (V{2, 4}));
    ids = {1, 2, 3, 4, 5, 6};
    for (int p : removalOrder({3, 3})) ids.erase(ids.begin() + p);
    EXPECT_EQ(ids, (V{1, 2, 5, 6}));
}

}  // namespace
