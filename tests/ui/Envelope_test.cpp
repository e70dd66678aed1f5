#include "ui/Envelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

}  // namespace
}  // namespace veltrane
