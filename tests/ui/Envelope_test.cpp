#include "ui/Envelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace veltrane {
namespace {

TEST(MinMaxEnvelope, KeepsEachColumnsExtremesInOrderAndTheNeighboursOfTheRange) {
    // 1000 points of a sine with one spike; 10 columns over x 100..899.
    std::vector<double> x(1000), y(1000);
    for (int i = 0; i < 1000; ++i) {
        x[std::size_t(i)] = i;
        y[std::size_t(i)] = std::sin(i * 0.05);
    }
    y[433] = 50.0;
    std::vector<double> ex, ey;
    minMaxEnvelope(x, y, 100.0, 899.0, 10, ex, ey);
    ASSERT_LE(ex.size(), 2u * 10 + 2);
    EXPECT_TRUE(std::is_sorted(ex.begin(), ex.end()));
    EXPECT_DOUBLE_EQ(ex.front(), 99.0);  // the line reaches the left edge
    EXPECT_DOUBLE_EQ(ex.back(), 900.0);
    // The spike survives; every column keeps its lowest and highest point.
    EXPECT_DOUBLE_EQ(*std::max_element(ey.begin(), ey.end()), 50.0);
    for (int column = 0; column < 10; ++column) {
        double lo = 1e9, hi = -1e9;
        for (int i = 100 + column * 80; i < 180 + column * 80 && i <= 899; ++i) {
            lo = std::min(lo, y[std::size_t(i)]);
            hi = std::max(hi, y[std::size_t(i)]);
        }
        EXPECT_NE(std::find(ey.begin(), ey.end(), lo), ey.end()) << column;
        EXPECT_NE(std::find(ey.begin(), ey.end(), hi), ey.end()) << column;
    }
}

TEST(MinMaxEnvelope, FewPointsAndEmptyInputPassThrough) {
    const std::vector<double> x = {1, 2, 3, 4, 5};
    const std::vector<double> y = {5, 4, 3, 2, 1};
    std::vector<double> ex{7}, ey{7};
    minMaxEnvelope(x, y, 2.0, 4.0, 100, ex, ey);
    EXPECT_EQ(ex, (std::vector<double>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ey, (std::vector<double>{5, 4, 3, 2, 1}));
    minMaxEnvelope({}, {}, 0.0, 1.0, 10, ex, ey);
    EXPECT_TRUE(ex.empty());
    EXPECT_TRUE(ey.empty());
}

// Counts of a 4 x 5 grid over x 0..4, y 0..5 (row 0 is y 4..5), printed one row per string.
std::vector<std::string> picture(const CurveDensity& d) {
    const std::vector<std::uint32_t> counts = d.counts();
    std::vector<std::string> rows;
    for (int r = 0; r < d.rows(); ++r) {
        std::string line;
        for (int c = 0; c < d.columns(); ++c) line += char('0' + counts[std::size_t(r * d.columns() + c)]);
        rows.push_back(line);
    }
    return rows;
}

TEST(CurveDensity, EachCurveMarksThePixelsItsLineCrosses) {
    const std::vector<double> x = {0.5, 1.5, 2.5, 3.5};
    struct Case {
        const char* what;
        std::vector<std::vector<double>> curves;
        std::vector<std::string> expected;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"a flat line, twice", {{0.5, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}},
         {"0000", "0000", "0000", "0000", "2222"}},
        // y = x and y = 4 - x: each column holds the rows of its own stretch of each line.
        {"crossing lines", {{0.5, 1.5, 2.5, 3.5}, {3.5, 2.5, 1.5, 0.5}},
         {"0000", "1001", "1111", "0220", "1111"}},
        {"a gap in the data breaks the line", {{0.5, nan, 4.5, 4.5}},
         {"0011", "0000", "0000", "0000", "1000"}},
        {"values beyond the range stay at its edges", {{-9.0, 99.0, 2.5, 2.5}},
         {"1110", "1010", "1011", "1000", "1000"}},
    };
    for (const Case& c : cases) {
        CurveDensity d(4, 5, 0.0, 4.0, 0.0, 5.0);
        for (const auto& y : c.curves) d.add(x, y);
        EXPECT_EQ(picture(d), c.expected) << c.what;
        EXPECT_EQ(d.curves(), c.curves.size());
    }
}

TEST(CurveDensity, ALineWithoutPointsInTheRangeIsDrawnThroughIt) {
    // y = x + 0.5 from x 0 to x 4, seen over x 1..3 in columns of 0.5.
    CurveDensity d(4, 5, 1.0, 3.0, 0.0, 5.0);
    d.add(std::vector<double>{0.0, 4.0}, std::vector<double>{0.5, 4.5});
    EXPECT_EQ(picture(d), (std::vector<std::string>{"0000", "0001", "0111", "1100", "0000"}));
}

}  // namespace
}  // namespace veltrane
