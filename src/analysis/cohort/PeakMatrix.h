#pragma once

// The peak matrix of a cohort: peaks found on every spectrum on its own, grouped into bins by
// relative m/z distance across spectra, filtered by how often a bin occurs, and laid out as a
// spectra x bins table of intensities.

#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "data/SpectrumSet.h"
#include "peaks/SnrPeakDetection.h"

namespace veltrane::cohort {

// The peaks of one spectrum, ascending m/z; the three vectors run parallel.
struct PeakList {
    std::vector<double> mz;
    std::vector<double> intensity;
    std::vector<double> snr;  // intensity over the noise level at the peak
};

// The S/N peaks of one spectrum on its own: the noise of `options` estimated on y, and the
// points that snrPeakIndices keeps (the leftmost largest value of its +-halfWindow window,
// above snr * noise). x and y have equal lengths.
[[nodiscard]] PeakList detectSnrPeaks(std::span<const double> x, std::span<const double> y,
                                      const SnrPeakOptions& options);

// detectSnrPeaks on every spectrum of the set, in spectrum order (in parallel; the result does
// not depend on the number of threads). The set is not changed.
[[nodiscard]] std::vector<PeakList> detectSnrPeaksEach(const SpectrumSet& set,
                                                       const SnrPeakOptions& options);

enum class BinMethod {
    // Peaks sorted by m/z are split recursively at the largest gap between neighbours until
    // every group lies within the tolerance of its mean m/z (|mz - mean| / mean <= tolerance)
    // and holds at most one peak of each spectrum. The bin's m/z is the group's mean.
    kStrict,
    // The same groups without the one-peak-per-spectrum rule. A group's bin holds each
    // spectrum's highest peak there (the first of equal heights), at the mean m/z of those
    // highest peaks; a spectrum's lower peaks of the group keep their own m/z, each a bin of
    // its own (peaks of equal m/z share one), as binPeaks(method = "relaxed") leaves them.
    kRelaxed,
    // Each peak goes to the nearest of the given m/z values when it lies within the tolerance
    // of it (else it is dropped); of a spectrum's peaks at one value the nearest counts. The
    // bins are the given values, all of them, so new data get the same columns.
    kReference,
};

struct BinnedPeak {
    int bin = 0;
    double intensity = 0.0;
};

// Peaks grouped into bins: the bins' m/z, ascending, and per spectrum its peaks as (bin,
// intensity), ascending bin, at most one per bin.
struct BinnedPeaks {
    std::vector<double> mz;
    std::vector<std::vector<BinnedPeak>> spectra;
};

// Groups the peak lists (one per spectrum) into bins. tolerance > 0; `reference` (ascending)
// is used by kReference only. Throws std::invalid_argument for a tolerance that is not
// positive, or a reference that is empty or not ascending. O(N log N + N * depth) for N peaks.
[[nodiscard]] BinnedPeaks binPeaks(std::span<const PeakList> lists, double tolerance,
                                   BinMethod method, std::span<const double> reference = {});

// How many spectra hold a peak in each bin.
[[nodiscard]] std::vector<std::size_t> binCounts(const BinnedPeaks& binned);

// Keeps the bins present in at least minFrequency of the spectra (count >= minFrequency * n).
// With `classes` (one label per spectrum, else empty) a bin is kept when it reaches that
// frequency among the spectra of at least one class. The kept bins are renumbered in order.
[[nodiscard]] BinnedPeaks filterBins(const BinnedPeaks& binned, double minFrequency,
                                     std::span<const std::string> classes = {});

// Spectra as rows, bins as columns, row-major. A cell without a peak is NaN until filled.
struct PeakMatrix {
    std::vector<double> mz;  // the columns' m/z
    std::size_t rows = 0;
    std::vector<double> values;

    [[nodiscard]] std::size_t cols() const { return mz.size(); }
    [[nodiscard]] double at(std::size_t r, std::size_t c) const { return values[r * cols() + c]; }
    double& at(std::size_t r, std::size_t c) { return values[r * cols() + c]; }
    [[nodiscard]] std::span<const double> row(std::size_t r) const {
        return std::span<const double>(values).subspan(r * cols(), cols());
    }
};

inline constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

[[nodiscard]] PeakMatrix intensityMatrix(const BinnedPeaks& binned);

// Fills the empty cells of row r with the spectrum's intensity at the column's m/z, linearly
// interpolated on its axis x (ascending, as long as y); a column outside the axis stays empty.
void fillRowFromSpectrum(PeakMatrix& matrix, std::size_t r, std::span<const double> x,
                         std::span<const double> y);

// The same for every row, row k from spectrum k of the set.
void fillFromSpectra(PeakMatrix& matrix, const SpectrumSet& set);

}  // namespace veltrane::cohort
