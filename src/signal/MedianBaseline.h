#pragma once

// Running median of a half window, used as a baseline and for local noise levels.

#include <cstdint>
#include <span>
#include <vector>

namespace veltrane {

// Work areas of a running median. One per thread: a call only touches its own.
struct MedianWork {
    // One block of 2h + 1 points sorted into a doubly linked list (see the implementation).
    struct BlockList {
        struct Item {
            std::uint64_t key;  // orders as the value does
            int index;          // point within the block
        };
        int len = 0;
        std::vector<double> value;  // by node: 0 and len + 1 sentinels, 1 .. len ascending
        std::vector<int> next;
        std::vector<int> prev;
        std::vector<int> node;  // node of each point of the block
        std::vector<Item> order;
        std::vector<Item> spare;
        std::vector<std::uint32_t> histogram;
    };
    BlockList blocks[2];       // the window's older and newer block
    std::vector<double> ends;  // the values the end rule takes its medians of
};

// out[i] = median of v[i - h .. i + h] for h <= i < n - h, with h = halfWindow reduced to
// (n - 1) / 2 when the window would not fit. The h points at each end follow Tukey's end rule,
// as R's runmed(endrule = "median") does: with k the running medians (the end points kept as
// they are), point j < h takes the median of k[0 .. 2j], and the end point itself
// median(v[0], out[1], out[1] + 2 (out[1] - out[2])); the right end mirrors it. The
// extrapolation is evaluated in that form, not as 3 out[1] - 2 out[2], which rounds differently
// (in the last bit, about one time in ten on real data). h <= 0 copies the data.
// Each block of 2h + 1 points is sorted once and the window walks two sorted lists: O(n log h),
// and no allocation once the work areas have grown.
void runningMedian(std::span<const double> v, int halfWindow, std::vector<double>& out,
                   MedianWork& work);

// The running median of the intensities as a baseline.
inline void medianBaseline(std::span<const double> intensities, int halfWindow,
                           std::vector<double>& baseline, MedianWork& work) {
    runningMedian(intensities, halfWindow, baseline, work);
}

}  // namespace veltrane
