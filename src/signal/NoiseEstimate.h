#pragma once

// Noise levels of a spectrum from the median absolute deviation (MAD).

#include <span>
#include <vector>

#include "signal/MedianBaseline.h"

namespace veltrane {

// The MAD's factor that makes it estimate the standard deviation of normal noise.
inline constexpr double kMadScale = 1.4826;

enum class NoiseMethod {
    kMad,         // one level for the whole spectrum
    kRunningMad,  // a level per point from a window around it
};

// 1.4826 * median(|v - median(v)|), the median of an even count being the mean of the two
// middle values. 0 for empty data. `scratch` is a work buffer. O(n).
[[nodiscard]] double madNoise(std::span<const double> v, std::vector<double>& scratch);

// Per point: 1.4826 * the running median (half window h) of |v - m|, where m is the running
// median of v with the same half window; both use the end rule of runningMedian.
// O(n log h).
void runningMadNoise(std::span<const double> v, int halfWindow, std::vector<double>& noise,
                     MedianWork& work, std::vector<double>& scratch);

// The noise of every point by either method (kMad repeats its one level).
void estimateNoise(std::span<const double> v, NoiseMethod method, int halfWindow,
                   std::vector<double>& noise, MedianWork& work, std::vector<double>& scratch);

}  // namespace veltrane
