#pragma once

// Morphological baselines: running minimum and maximum over a flat window, and the TopHat
// background (the opening, an erosion followed by a dilation).

#include <span>
#include <vector>

namespace veltrane {

// Work areas of the running extremes. One per thread: a call only touches its own.
struct SlidingWork {
    std::vector<double> padded, prefix, suffix, eroded;
};

// out[i] = min (or max) of v[j] for |j - i| <= halfWindow, the window cut at the ends of the
// data (a point near an end looks only at the points that exist). Half windows below 0 count
// as 0. Van Herk / Gil-Werman: about three comparisons per point whatever the window,
// O(n) time and O(n + window) memory.
void slidingMinimum(std::span<const double> v, int halfWindow, std::vector<double>& out,
                    SlidingWork& work);
void slidingMaximum(std::span<const double> v, int halfWindow, std::vector<double>& out,
                    SlidingWork& work);

// The opening of the intensities with a flat window of 2 * halfWindow + 1 points: the running
// maximum of the running minimum, both with windows cut at the ends. Never above the data.
void topHatBaseline(std::span<const double> intensities, int halfWindow,
                    std::vector<double>& baseline, SlidingWork& work);

}  // namespace veltrane
