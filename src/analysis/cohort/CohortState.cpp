/*
 * Reads class and group labels off the spectra, one entry per spectrum in set order, and builds
 * the matrix of the stored bins.
 */
#include "analysis/cohort/CohortState.h"

namespace veltrane::cohort {

// Never empty, so a spectrum without a text label still counts as classed, for example as "0".
std::string spectrumClass(const Spectrum& s) {
    return s.classText.empty() ? std::to_string(s.classLabel) : s.classText;
}

std::vector<std::string> spectrumClasses(const SpectrumSet& set) {
    std::vector<std::string> out;
    for (const Spectrum& s : set.spectra) out.push_back(spectrumClass(s));
    return out;
}

std::vector<std::string> spectrumGroups(const SpectrumSet& set) {
    std::vector<std::string> out;
    for (const Spectrum& s : set.spectra) out.push_back(s.group);
    return out;
}

PeakMatrix cohortMatrix(const CohortState& state, const SpectrumSet& set, bool fillFromSet) {
    PeakMatrix m = intensityMatrix(state.bins);
    if (fillFromSet) fillFromSpectra(m, set);
    return m;
}

}  // namespace veltrane::cohort
