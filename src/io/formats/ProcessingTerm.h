#pragma once

// The PSI-MS terms an mzML export names its data processing methods by: what other tools check
// each processing method for. A command's registration names the term of its step; a step
// without one, or an entry that is no step, is a "data processing action".

namespace veltrane {

struct ProcessingTerm {
    const char* accession = "MS:1000543";
    const char* name = "data processing action";
};

namespace mzml {
inline constexpr ProcessingTerm kSmoothing{"MS:1000592", "smoothing"};
inline constexpr ProcessingTerm kBaselineReduction{"MS:1000593", "baseline reduction"};
inline constexpr ProcessingTerm kIntensityNormalization{"MS:1001484", "intensity normalization"};
inline constexpr ProcessingTerm kPeakPicking{"MS:1000035", "peak picking"};
inline constexpr ProcessingTerm kMzCalibration{"MS:1001485", "m/z calibration"};
inline constexpr ProcessingTerm kDataFiltering{"MS:1001486", "data filtering"};
}  // namespace mzml

}  // namespace veltrane
