/*
 * Validates one spectrum in place and puts its points in ascending m/z order. Lengths are compared
 * first, so one index can serve both arrays; then every value must be finite, and only after that
 * are the points sorted, because a NaN would break the ordering the sort relies on.
 */
#include <algorithm>
#include <cmath>
#include <numeric>

#include "io/formats/SpectrumReaders.h"

namespace veltrane {

void checkSpectrum(ReadSpectrum& s, const std::string& what) {
    if (s.mz.size() != s.intensity.size())
        throw FormatError("the m/z and intensity arrays of " + what + " differ in length (" +
                          std::to_string(s.mz.size()) + " and " +
                          std::to_string(s.intensity.size()) + " values)");
    for (std::size_t i = 0; i < s.mz.size(); ++i) {
        if (!std::isfinite(s.mz[i]))
            throw FormatError(what + " has a non-finite m/z value at point " +
                              std::to_string(i + 1));
        if (!std::isfinite(s.intensity[i]))
            throw FormatError(what + " has a non-finite intensity at point " +
                              std::to_string(i + 1));
    }
    if (std::is_sorted(s.mz.begin(), s.mz.end())) return;
    // Sorting indices keeps each intensity with its m/z. Equal m/z values stay in file order and
    // are not merged: m/z 5, 3, 5 gives the order 1, 0, 2.
    std::vector<std::size_t> order(s.mz.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return s.mz[a] < s.mz[b]; });
    std::vector<double> mz(order.size()), y(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        mz[i] = s.mz[order[i]];
        y[i] = s.intensity[order[i]];
    }
    s.mz.swap(mz);
    s.intensity.swap(y);
}

}  // namespace veltrane
