#include "ui/PeakLabelLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace veltrane {
namespace {

// Labels 40 pixels wide and 12 high, centred on their peak's column.
PeakLabelBox at(double column, double height) {
    return {QRectF(column - 20.0, 100.0, 40.0, 12.0), height};
}

TEST(PeakLabelLayout, AHigherPeaksLabelWinsEachCollision) {
    struct Case {
        const char* name;
        std::vector<PeakLabelBox> boxes;
        std::vector<bool> shown;
    };
    const Case cases[] = {
        {"apart", {at(0, 5), at(50, 1)}, {true, true}},
        {"overlap, higher second", {at(0, 1), at(30, 5)}, {false, true}},
        {"overlap, higher first", {at(0, 5), at(30, 1)}, {true, false}},
        // The lowest of three loses to the middle one only; the middle one loses to the top,
        // so the lowest shows again: a hidden label hides nothing.
        {"chain", {at(0, 9), at(30, 5), at(60, 1)}, {true, false, true}},
        {"touching edges do not collide", {at(0, 2), at(40.5, 1)}, {true, true}},
        {"equal heights: the first wins", {at(0, 3), at(10, 3)}, {true, false}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(visiblePeakLabels(c.boxes), c.shown) << c.name;
}

TEST(PeakLabelLayout, ZoomingInSpreadsTheLabelsUntilAllShow) {
    // Peaks at x = 100, 101, 102 with heights 9, 5, 3; label width 40 px.
    const double xs[] = {100, 101, 102};
    const double hs[] = {9, 5, 3};
    const auto shownAt = [&](double pixelsPerUnit) {
        std::vector<PeakLabelBox> boxes;
        for (int i = 0; i < 3; ++i) boxes.push_back(at(xs[i] * pixelsPerUnit, hs[i]));
        int n = 0;
        for (bool s : visiblePeakLabels(boxes)) n += s ? 1 : 0;
        return n;
    };
    EXPECT_EQ(shownAt(10.0), 1);  // 10 px apart: only the tallest
    EXPECT_EQ(shownAt(25.0), 2);  // 25 px: the lowest clears the highest, the middle one not
    EXPECT_EQ(shownAt(45.0), 3);
}

}  // namespace
}  // namespace veltrane
