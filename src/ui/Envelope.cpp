#include "ui/Envelope.h"

#include <algorithm>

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
        const int column = width > 0.0 ? std::min(columns - 1, static_cast<int>((x[k] - xFrom) / width))
                                       : 0;
        const double columnEnd = width > 0.0 ? xFrom + (column + 1) * width : xTo;
        std::size_t lo = k;
        std::size_t hi = k;
        for (++k; k < end && x[k] <= xTo && (x[k] < columnEnd || column == columns - 1); ++k) {
            if (y[k] < y[lo]) lo = k;
            if (y[k] > y[hi]) hi = k;
        }
        emit(std::min(lo, hi));
        if (lo != hi) emit(std::max(lo, hi));
    }
    while (k < end) emit(k++);
}

}  // namespace veltrane
