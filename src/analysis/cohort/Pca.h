#pragma once

// Principal component analysis of a peak matrix: the columns centred (and scaled to unit
// variance by default), then the singular value decomposition of the result.

#include <cstddef>
#include <vector>

#include "analysis/cohort/PeakMatrix.h"

namespace veltrane::cohort {

struct PcaOptions {
    int components = 2;  // how many scores and loadings to keep (capped at the rank bound)
    bool scale = true;   // divide each centred column by its standard deviation (n - 1)
};

struct PcaResult {
    std::size_t rows = 0;
    std::size_t components = 0;
    std::vector<double> sdev;       // every component: singular value / sqrt(rows - 1)
    std::vector<double> explained;  // every component: its share of the total variance
    std::vector<double> scores;     // rows x components, row-major
    std::vector<double> loadings;   // bins x components, row-major; unit columns
    std::vector<double> center;     // per bin
    std::vector<double> scale;      // per bin (1 without scaling)

    [[nodiscard]] double score(std::size_t r, std::size_t c) const {
        return scores[r * components + c];
    }
    [[nodiscard]] double loading(std::size_t b, std::size_t c) const {
        return loadings[b * components + c];
    }
};

// Each component's sign is chosen so that its largest loading (by magnitude) is positive.
// Throws std::invalid_argument with the message to show for fewer than two rows, no bins,
// an empty (NaN) cell, or, when scaling, a constant column.
[[nodiscard]] PcaResult principalComponents(const PeakMatrix& matrix, const PcaOptions& options);

}  // namespace veltrane::cohort
