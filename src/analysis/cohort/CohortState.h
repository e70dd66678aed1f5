#pragma once

// What a document keeps of its cohort analysis between commands: the peaks of every spectrum
// found on its own, and their bins once binned.

#include <string>
#include <vector>

#include "analysis/cohort/PeakMatrix.h"
#include "analysis/cohort/QualityControl.h"
#include "data/SpectrumSet.h"

namespace veltrane::cohort {

struct CohortState {
    std::vector<PeakList> peaks;  // per spectrum, in spectrum order; empty until detected
    BinnedPeaks bins;
    bool binned = false;  // bins hold the current peaks' bins
    // The last quality control, one row per spectrum (the Spectra dock shows its flags), and
    // the names it was made for: a set whose spectra changed shows none.
    std::vector<QcRow> qc;
    std::vector<std::string> qcNames;

    void clear() { *this = CohortState(); }
    // The quality row of spectrum i while it belongs to the set as it is, else null.
    [[nodiscard]] const QcRow* qcOf(const SpectrumSet& set, std::size_t i) const {
        if (qc.size() != set.spectra.size() || i >= qc.size() || qcNames[i] != set.spectra[i].name)
            return nullptr;
        return &qc[i];
    }
    // The set's snapshot count when the peaks were detected: every operation that changes the
    // spectra records a snapshot, so a count that moved on means peaks of other data.
    unsigned long detectedAt = 0;

    // Whether the peaks (and bins) still belong to the set: one list per spectrum, detected on
    // the spectra as they are.
    [[nodiscard]] bool fits(const SpectrumSet& set) const {
        return !peaks.empty() && peaks.size() == set.spectra.size() &&
               set.snapshotCount() == detectedAt;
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
