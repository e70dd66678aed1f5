#pragma once

// The one way tests fill a set: an axis, one spectrum per intensity vector in order (positions
// 0, 1, ... and axes bound, as an import leaves them), names and an average when a test needs
// them. Fixtures wrap it with their own signals; anything more particular (peaks, baselines)
// is set on the filled set afterwards.

#include <string>
#include <utility>
#include <vector>

#include "data/SpectrumSet.h"

namespace veltrane::testing {

struct SetContents {
    std::vector<double> axis;  // empty: 0, 1, ..., n - 1 over the first spectrum's length
    std::vector<std::vector<double>> spectra;
    std::vector<std::string> names;  // empty: names left empty; else one per spectrum
    std::vector<double> average;     // empty: no average
};

// "<prefix>1", "<prefix>2", ..., "<prefix>n".
inline std::vector<std::string> numberedNames(std::size_t n, const std::string& prefix = "") {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < n; ++i) {
        // Appended rather than prefix + ...: GCC 12 warns falsely on that form at -O3.
        std::string name = prefix;
        name += std::to_string(i + 1);
        names.push_back(std::move(name));
    }
    return names;
}

// n points from `start`, `step` apart.
inline std::vector<double> evenAxis(std::size_t n, double start = 0, double step = 1) {
    std::vector<double> axis(n);
    for (std::size_t i = 0; i < n; ++i) axis[i] = start + step * static_cast<double>(i);
    return axis;
}

// Replaces the set's spectra, axis and average with `contents`; the undo and loaded states are
// left as they were.
inline void fillSet(SpectrumSet& set, SetContents contents) {
    if (contents.axis.empty()) {
        const std::size_t n =
            contents.spectra.empty() ? contents.average.size() : contents.spectra.front().size();
        contents.axis = evenAxis(n);
    }
    set.xAxis = std::move(contents.axis);
    set.spectra.clear();
    for (std::size_t i = 0; i < contents.spectra.size(); ++i) {
        Spectrum s;
        s.intensities = std::move(contents.spectra[i]);
        s.position = static_cast<int>(i);
        if (i < contents.names.size()) s.name = contents.names[i];
        set.spectra.push_back(std::move(s));
    }
    set.average = Spectrum();
    set.average.intensities = std::move(contents.average);
    set.rebindAxes();
}

}  // namespace veltrane::testing
