/*
 * Reduces long curves to what a pixel grid can show, in two independent ways. minMaxEnvelope thins
 * one curve to a few points per column that can still be drawn as a line, while CurveDensity adds
 * many curves up into a count per pixel. Both find the visible range by binary search, so x has to
 * be ascending. A CurveDensity is built for one grid, fed through add and read through counts; in
 * between it stores steps along each column, which makes a tall stroke as cheap to record as a
 * short one.
 */
#include "ui/Envelope.h"

#include <algorithm>
#include <cmath>

namespace veltrane {

void minMaxEnvelope(std::span<const double> x, std::span<const double> y, double xFrom,
                    double xTo, int columns, std::vector<double>& outX, std::vector<double>& outY) {
    outX.clear();
    outY.clear();
    const std::size_t n = std::min(x.size(), y.size());
    if (n == 0) return;
    if (xTo < xFrom) std::swap(xFrom, xTo);
    const auto xs = x.first(n);
    std::size_t first = static_cast<std::size_t>(std::lower_bound(xs.begin(), xs.end(), xFrom) - xs.begin());
    std::size_t end = static_cast<std::size_t>(std::upper_bound(xs.begin(), xs.end(), xTo) - xs.begin());
    if (first > 0) --first;  // the neighbour outside the left edge
    if (end < n) ++end;      // and the right one
    const auto emit = [&](std::size_t k) {
        outX.push_back(x[k]);
        outY.push_back(y[k]);
    };
    columns = std::max(columns, 1);
    // With about two points per column or fewer, thinning would gain nothing.
    if (end - first <= 2 * static_cast<std::size_t>(columns) + 2) {
        for (std::size_t k = first; k < end; ++k) emit(k);
        return;
    }
    outX.reserve(2 * static_cast<std::size_t>(columns) + 2);
    outY.reserve(outX.capacity());
    const double width = (xTo - xFrom) / columns;
    std::size_t k = first;
    // Points left of the range (the neighbour) and right of it go out as they are.
    while (k < end && x[k] < xFrom) emit(k++);
    while (k < end && x[k] <= xTo) {
        // A point exactly at xTo divides out to one past the last column and is capped: over 0 to
        // 10 in 5 columns, x = 10 gives 5 and goes to column 4. A range of zero width puts its
        // points in column 0.
        const int column = width > 0.0 ? std::min(columns - 1, static_cast<int>((x[k] - xFrom) / width))
                                       : 0;
        const double columnEnd = width > 0.0 ? xFrom + (column + 1) * width : xTo;
        std::size_t lo = k;
        std::size_t hi = k;
        // Point k already stands as both extremes, so the outer loop advances even if rounding
        // places it at columnEnd. The last column ignores columnEnd and runs to xTo.
        for (++k; k < end && x[k] <= xTo && (x[k] < columnEnd || column == columns - 1); ++k) {
            if (y[k] < y[lo]) lo = k;
            if (y[k] > y[hi]) hi = k;
        }
        // Index order keeps outX ascending; a flat column has lo == hi and gives one point.
        emit(std::min(lo, hi));
        if (lo != hi) emit(std::max(lo, hi));
    }
    while (k < end) emit(k++);
}

}  // namespace veltrane

namespace veltrane {

// steps_ is sized from columns_ and rows_, so those two must stay declared before it in the class.
CurveDensity::CurveDensity(int columns, int rows, double xFrom, double xTo, double yFrom,
                           double yTo)
    : columns_(std::max(columns, 1)),
      rows_(std::max(rows, 1)),
      xFrom_(std::min(xFrom, xTo)),
      xTo_(std::max(xFrom, xTo)),
      yFrom_(std::min(yFrom, yTo)),
      yTo_(std::max(yFrom, yTo)),
      steps_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_ + 1), 0) {}

int CurveDensity::rowOf(double y) const {
    if (!(yTo_ > yFrom_)) return rows_ / 2;
    // With y from 0 to 10 in 5 rows, 7 gives 1.5 and so row 1, while 0 gives 5 and is clamped to
    // row 4. Values beyond the range land in the top or bottom row.
    const double r = (yTo_ - y) * rows_ / (yTo_ - yFrom_);
    return static_cast<int>(std::clamp(std::floor(r), 0.0, static_cast<double>(rows_ - 1)));
}

// Records a stroke with two writes, whatever its height: in 4 rows, a stroke over rows 1 to 3 adds
// 0, +1, 0, 0, -1. The extra step per column takes the -1 of a stroke that reaches the bottom row.
void CurveDensity::mark(int column, int row1, int row2) {
    if (row2 < row1) std::swap(row1, row2);
    std::int32_t* s = steps_.data() + static_cast<std::size_t>(column) * (rows_ + 1);
    ++s[row1];
    --s[row2 + 1];
}

void CurveDensity::add(std::span<const double> x, std::span<const double> y) {
    const std::size_t n = std::min(x.size(), y.size());
    ++curves_;
    if (n == 0) return;
    const auto xs = x.first(n);
    std::size_t from = static_cast<std::size_t>(std::lower_bound(xs.begin(), xs.end(), xFrom_) - xs.begin());
    std::size_t to = static_cast<std::size_t>(std::upper_bound(xs.begin(), xs.end(), xTo_) - xs.begin());
    // The points just outside the range carry the line to its edges.
    if (from > 0) --from;
    if (to < n) ++to;
    const double width = (xTo_ - xFrom_) / columns_;
    // Gives -1 left of the grid and columns_ right of it; clamping before the cast keeps a far-off
    // x within int.
    const auto columnOf = [&](double xv) {
        if (!(width > 0.0)) return 0;
        return static_cast<int>(std::clamp(std::floor((xv - xFrom_) / width), -1.0,
                                           static_cast<double>(columns_)));
    };
    // The rows one column holds so far; written out when the line moves on to the next.
    int column = -1;
    int lo = 0;
    int hi = 0;
    // Merges the pieces that fall in one column, so a curve zigzagging there counts once per
    // pixel, not once per segment. This relies on columns arriving in ascending order.
    const auto take = [&](int c, double ya, double yb) {
        if (c != column) {
            if (column >= 0) mark(column, lo, hi);
            column = c;
            lo = rows_;
            hi = -1;
        }
        const int ra = rowOf(ya);
        const int rb = rowOf(yb);
        lo = std::min({lo, ra, rb});
        hi = std::max({hi, ra, rb});
    };
    for (std::size_t i = from; i < to; ++i) {
        if (!std::isfinite(y[i])) continue;
        const int cq = columnOf(x[i]);
        // The test for the first point comes first, so that y[i - 1] is not read before the start
        // of the data.
        if (i == from || !std::isfinite(y[i - 1])) {
            // A point without a line into it marks its own pixel.
            if (cq >= 0 && cq < columns_) take(cq, y[i], y[i]);
            continue;
        }
        // The segment from the previous point, column by column: the part of it over each.
        const double xp = x[i - 1];
        const double yp = y[i - 1];
        const double dx = x[i] - xp;
        const auto at = [&](double t) { return dx > 0.0 ? yp + (y[i] - yp) * ((t - xp) / dx) : y[i]; };
        // From (1, 0) to (5, 8) with columns 2 wide starting at 0, column 0 gets y from 0 to 2,
        // column 1 from 2 to 6 and column 2 from 6 to 8.
        for (int j = std::max(columnOf(xp), 0); j <= std::min(cq, columns_ - 1); ++j) {
            const double a = std::max(xp, xFrom_ + j * width);
            const double b = std::min(x[i], xFrom_ + (j + 1) * width);
            take(j, at(a), at(std::max(a, b)));
        }
    }
    // The last column is still pending, since take writes one out when the next begins.
    if (column >= 0) mark(column, lo, hi);
}

// A running sum down each column turns the steps back into counts. steps_ lies column by column
// and the result row by row, hence the two index formulas.
std::vector<std::uint32_t> CurveDensity::counts() const {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), 0);
    for (int c = 0; c < columns_; ++c) {
        const std::int32_t* s = steps_.data() + static_cast<std::size_t>(c) * (rows_ + 1);
        std::int64_t running = 0;
        for (int r = 0; r < rows_; ++r) {
            running += s[r];
            out[static_cast<std::size_t>(r) * columns_ + c] = static_cast<std::uint32_t>(std::max<std::int64_t>(running, 0));
        }
    }
    return out;
}

}  // namespace veltrane
