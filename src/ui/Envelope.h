#pragma once

// Curves of many thousand points each, a thousand of them in one graph, are drawn as what a
// screen can show of them: per pixel column the lowest and the highest point.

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
