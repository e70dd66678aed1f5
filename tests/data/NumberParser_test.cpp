/*
 * Pins down how numbers are read from the text of table cells. parseNumber is given whole cells,
 * where it skips leading text, ignores what follows the number and throws if there is none.
 * parseDecimal is given a position that it moves forward, and it returns 0 instead of throwing
 * when it finds no digits.
 */
#include "data/NumberParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using veltrane::InvalidConversionException;
using veltrane::parseDecimal;
using veltrane::parseNumber;

namespace {

double parse(const std::string& cell) {
    return parseNumber(cell.data(), static_cast<unsigned>(cell.size()));
}

struct Case {
    const char* cell;
    double expected;
};

class ParseNumberValues : public ::testing::TestWithParam<Case> {};

TEST_P(ParseNumberValues, GivesTheFirstNumberOfTheCell) {
    const Case c = GetParam();
    EXPECT_DOUBLE_EQ(parse(c.cell), c.expected) << "cell [" << c.cell << "]";
}

// The exponent may itself be a decimal, so 1e0.5 is 10 to the power 0.5, while 1e without digits
// counts as 1. A comma ends the number: 12,5 gives 12.
INSTANTIATE_TEST_SUITE_P(
    Cells, ParseNumberValues,
    ::testing::Values(Case{"12.5", 12.5}, Case{"-0.25", -0.25}, Case{"+3", 3.0}, Case{".5", 0.5},
                      Case{"-.5", -0.5}, Case{"5.", 5.0}, Case{"1.5e3", 1500.0},
                      Case{"1.5E3", 1500.0}, Case{"1.5e+3", 1500.0}, Case{"2.5e-2", 0.025},
                      Case{"1e", 1.0}, Case{"1e0", 1.0}, Case{"3E+007", 30000000.0},
                      Case{"abc12.5xyz", 12.5}, Case{"m/z=1.5", 1.5}, Case{"  7", 7.0},
                      Case{"12,5", 12.0}, Case{"1.5 2.5", 1.5}, Case{"1-2", 1.0},
                      Case{"1e0.5", std::sqrt(10.0)}, Case{"e5", 5.0}, Case{"+.5", 0.5},
                      Case{"-7e-1", -0.7}, Case{"0", 0.0}));

TEST(ParseNumber, CellsWithoutANumberThrow) {
    for (const char* cell : {"", "-", "+", ".", "-a", "-.", "+.", "abc", "-.x"})
        EXPECT_THROW(parse(cell), InvalidConversionException) << "cell [" << cell << "]";
}

TEST(ParseNumber, LongDigitRunsAreCorrectlyRounded) {
    // Values as a table writes them with %.10g and more: each must read back to the double
    // the standard conversion gives, not one ulp off.
    for (const char* cell :
         {"1008.599221", "1000.015047", "9999.734225", "0.1", "123456789012345678901234",
          "3.14159265358979323846264338327950288", "1e-320", "1e400"}) {
        // Exact equality is needed here, since EXPECT_DOUBLE_EQ would accept a result a few ulps
        // off. The last two cells cover a subnormal value and an overflow to infinity.
        EXPECT_EQ(parse(cell), std::strtod(cell, nullptr)) << cell;
    }
}

TEST(ParseDecimal, LeavesPositionOnTheFirstUnconsumedByte) {
    const std::string text = "-12.75abc";
    unsigned position = 0;
    EXPECT_DOUBLE_EQ(parseDecimal(text.data(), static_cast<unsigned>(text.size()), position),
                     -12.75);
    EXPECT_EQ(position, 6u);

    unsigned untouched = 3;
    EXPECT_EQ(parseDecimal(text.data(), 0, untouched), 0.0);
    EXPECT_EQ(untouched, 3u);

    const std::string sign = "-x";
    unsigned afterSign = 0;
    // The sign is consumed even though no digit follows, so the position ends at 1.
    EXPECT_EQ(parseDecimal(sign.data(), 2, afterSign), 0.0);
    EXPECT_EQ(afterSign, 1u);
}

}  // namespace
