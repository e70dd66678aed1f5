#pragma once

// What a document keeps of its cohort analysis between commands: the peaks of every spectrum
// found on its own, and their bins once binned.

#include <string>
#include <vector>

#include "analysis/cohort/PeakMatrix.h"
#include "data/SpectrumSet.h"

namespace veltrane::cohort {

struct CohortState {
    std::vector<PeakList> peaks;  // per spectrum, in spectrum order; empty until detected
    BinnedPeaks bins;
    bool binned = false;  // bins hold the current peaks' bins

    void clear() { *this = CohortState(); }
    // Whether the peaks (and bins) still belong to the set: one list per spectrum.
    [[nodiscard]] bool fits(const SpectrumSet& set) const {
        return !peaks.empty() && peaks.size() == set.spectra.size();
    }
};

// A spectrum's class: its text label, else its integer label as text.
[[nodiscard]] std::string spectrumClass(const Spectrum& s);
[[nodiscard]] std::vector<std::string> spectrumClasses(const SpectrumSet& set);
[[nodiscard]] std::vector<std::string> spectrumGroups(const SpectrumSet& set);

// The matrix of the current bins, filled from the spectra (kFillSpectra) or left with empty
// cells.
[[nodiscard]] PeakMatrix cohortMatrix(const CohortState& state, const SpectrumSet& set,
                                      bool fillFromSet);

}  // namespace veltrane::cohort
