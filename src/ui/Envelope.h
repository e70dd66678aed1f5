#pragma once

// Curves of many thousand points each, a thousand of them in one graph, are drawn as what a
// screen can show of them: per pixel column the lowest and the highest point.

#include <cstdint>
#include <span>
#include <vector>

namespace veltrane {

// The min/max envelope of the curve (x ascending, y of the same length or longer) over
// [xFrom, xTo] split into `columns` equal columns: per column its lowest and highest point, in
// the order they occur, plus the nearest point outside each end so that the line reaches the
// edges. Fewer points than 2 x columns + 2 come back unchanged (within the range and its two
// neighbours). O(points in the range); `outX` and `outY` are replaced.
void minMaxEnvelope(std::span<const double> x, std::span<const double> y, double xFrom,
                    double xTo, int columns, std::vector<double>& outX, std::vector<double>& outY);

}  // namespace veltrane

namespace veltrane {

// How many curves cross each pixel of a graph. A thousand overlapping spectra drawn as curves
// are a thousand tall zigzag strokes per pixel column, which took tens of seconds to paint and
// showed nothing but ink; counted per pixel they are one picture in which the common shape
// and the outliers both show. Rows run from yTo (row 0, the top) down to yFrom.
class CurveDensity {
public:
    CurveDensity(int columns, int rows, double xFrom, double xTo, double yFrom, double yTo);

    // Adds one curve (x ascending, y at least as long) as the straight line through its points:
    // each column gets the rows that the part of the line over it covers, from the points just
    // outside the range on. Non-finite values break the line. O(points in the range + columns).
    void add(std::span<const double> x, std::span<const double> y);

    [[nodiscard]] int columns() const { return columns_; }
    [[nodiscard]] int rows() const { return rows_; }
    [[nodiscard]] std::uint32_t curves() const { return curves_; }
    // The count of every pixel, row by row from the top.
    [[nodiscard]] std::vector<std::uint32_t> counts() const;

private:
    [[nodiscard]] int rowOf(double y) const;
    void mark(int column, int row1, int row2);

    int columns_;
    int rows_;
    double xFrom_;
    double xTo_;
    double yFrom_;
    double yTo_;
    std::uint32_t curves_ = 0;
    // Per column, rows + 1 steps: +1 where a stroke starts, -1 below where it ends.
    std::vector<std::int32_t> steps_;
};

}  // namespace veltrane
