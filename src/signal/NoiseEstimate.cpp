#include "signal/NoiseEstimate.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace veltrane {

namespace {

// Median of the values (reorders them); an even count gives the mean of the middle two.
double medianInPlace(std::vector<double>& values) {
    const std::size_t n = values.size();
    const auto upper = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(values.begin(), upper, values.end());
    if (n % 2 == 1) return *upper;
    const double below = *std::max_element(values.begin(), upper);
    return (below + *upper) / 2.0;
}

}  // namespace

double madNoise(std::span<const double> v, std::vector<double>& scratch) {
    if (v.empty()) return 0.0;
    scratch.assign(v.begin(), v.end());
    const double centre = medianInPlace(scratch);
    for (std::size_t i = 0; i < v.size(); ++i) scratch[i] = std::abs(v[i] - centre);
    return kMadScale * medianInPlace(scratch);
}

void runningMadNoise(std::span<const double> v, int halfWindow, std::vector<double>& noise,
                     MedianWork& work, std::vector<double>& scratch) {
    runningMedian(v, halfWindow, scratch, work);
    for (std::size_t i = 0; i < v.size(); ++i) scratch[i] = std::abs(v[i] - scratch[i]);
    runningMedian(scratch, halfWindow, noise, work);
    for (double& level : noise) level *= kMadScale;
}

void estimateNoise(std::span<const double> v, NoiseMethod method, int halfWindow,
                   std::vector<double>& noise, MedianWork& work, std::vector<double>& scratch) {
    if (method == NoiseMethod::kRunningMad) {
        runningMadNoise(v, halfWindow, noise, work, scratch);
        return;
    }
    noise.assign(v.size(), madNoise(v, scratch));
}

}  // namespace veltrane
