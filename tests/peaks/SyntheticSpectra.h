#pragma once

// Small synthetic spectra for the smoothing, denoising, baseline and peak tests: Gaussian
// bumps on a chosen background over a chosen axis, and a progress bar that records its calls.

#include <cmath>
#include <string>
#include <vector>

#include "data/Parallel.h"
#include "data/Progress.h"
#include "data/SpectrumSet.h"
#include "support/SetBuilder.h"
#include "support/RecordingProgressBar.h"

namespace veltrane::testing {

struct Bump {
    double centre;
    double height;
    double sigma;
};

inline std::vector<double> uniformAxis(int n, double start = 1000.0, double step = 1.0) {
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = start + step * i;
    return x;
}

inline std::vector<double> bumps(const std::vector<double>& x, const std::vector<Bump>& peaks,
                                 double background = 0.0) {
    std::vector<double> y(x.size(), background);
    for (std::size_t i = 0; i < x.size(); ++i)
        for (const auto& b : peaks) {
            const double z = (x[i] - b.centre) / b.sigma;
            y[i] += b.height * std::exp(-0.5 * z * z);
        }
    return y;
}

// A set over `axis` holding one spectrum per intensity vector, axes bound and positions set.
inline void fillSet(SpectrumSet& set, std::vector<double> axis,
                    const std::vector<std::vector<double>>& spectra) {
    fillSet(set, {.axis = std::move(axis),
                  .spectra = spectra,
                  .names = numberedNames(spectra.size()),
                  .average = {}});
}

using RecordingProgress = veltrane::testing::RecordingProgressBar;

// Fills a set with `spectra` over `axis` (the average a copy of the first), runs `operation` on
// it with the given number of threads, and returns every spectrum's intensities followed by the
// average's: what the thread-count tests compare. `steps` receives the progress steps taken.
template <class Operation>
std::vector<std::vector<double>> intensitiesAfter(unsigned threads, const std::vector<double>& axis,
                                                  const std::vector<std::vector<double>>& spectra,
                                                  Operation operation, int& steps) {
    SpectrumSet set;
    RecordingProgress bar;
    set.setProgressBar(&bar);
    fillSet(set, axis, spectra);
    set.average.intensities = spectra.front();
    setParallelThreads(threads);
    operation(set);
    setParallelThreads(0);
    steps = bar.steps;
    std::vector<std::vector<double>> out;
    for (const auto& s : set.spectra) out.push_back(s.intensities);
    out.push_back(set.average.intensities);
    return out;
}

}  // namespace veltrane::testing
