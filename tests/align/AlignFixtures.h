#pragma once

// Small sets for the alignment tests.

#include <cmath>
#include <random>
#include <vector>

#include "data/SpectrumSet.h"
#include "support/SetBuilder.h"

namespace veltrane::testing {

// A set over x = 0, 1, ..., n-1 (or the given axis) holding the given spectra, with the given
// average (empty for none).
inline void fillSet(SpectrumSet& set, const std::vector<std::vector<double>>& spectra,
                    const std::vector<double>& average, std::vector<double> axis = {}) {
    fillSet(set, {.axis = std::move(axis), .spectra = spectra, .names = {}, .average = average});
}

inline double gaussian(double x, double centre, double width) {
    const double d = (x - centre) / width;
    return std::exp(-0.5 * d * d);
}

// Sum of Gaussian peaks (height, centre, width) on n points plus a constant floor.
struct Bump {
    double height;
    double centre;
    double width;
};
inline std::vector<double> peaksSignal(int n, const std::vector<Bump>& bumps, double floor = 0.0,
                                       double offset = 0.0) {
    std::vector<double> v(static_cast<std::size_t>(n), floor);
    for (int i = 0; i < n; ++i)
        for (const Bump& b : bumps)
            v[static_cast<std::size_t>(i)] += b.height * gaussian(i, b.centre + offset, b.width);
    return v;
}

inline std::vector<double> randomValues(std::mt19937& rng, int n, double lo = 0.0,
                                        double hi = 1.0) {
    std::uniform_real_distribution<double> dist(lo, hi);
    std::vector<double> v(static_cast<std::size_t>(n));
    for (double& x : v) x = dist(rng);
    return v;
}

}  // namespace veltrane::testing
