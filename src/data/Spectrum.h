#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/Peak.h"

namespace veltrane {

// Defaults for the peak-picking parameters a spectrum records before its first automatic pick;
// they match the document's own defaults.
inline constexpr double kDefaultPickCutoff = 0.5;
inline constexpr int kDefaultPickWindow = 21;
inline constexpr double kDefaultPickHeightRatio = 1.5;

// One sample: intensities over the owning set's x axis plus the results of processing.
//
// Copy construction copies every field. Assignment to an existing spectrum copies every field
// except the four caches (modelCurve, peakGroups, correlations, meanCorrelation), which keep the
// target's values; every reader of a cache rebuilds it first.
class Spectrum {
public:
    Spectrum() = default;
    Spectrum(const Spectrum&) = default;
    Spectrum(Spectrum&&) noexcept = default;
    Spectrum& operator=(const Spectrum& other);
    Spectrum& operator=(Spectrum&& other) noexcept;
    virtual ~Spectrum() = default;

    std::vector<double> intensities;
    std::vector<double> baseline;               // empty when none has been estimated
    const std::vector<double>* axis = nullptr;  // the owning set's xAxis; never owned
    std::vector<double> modelCurve;             // cache: baseline + sum of peak models
    std::vector<int> manualPeaks;               // point indices of hand-placed peaks
    std::vector<Peak> peaks;                    // ascending x
    std::string name;
    std::string description;
    int classLabel = 0;
    // The class as text ("control") and the group (the patient of technical replicates, say)
    // of a cohort analysis; empty until given. While classText is empty the integer classLabel
    // stands for the class, so projects from before text labels keep their classes.
    std::string classText;
    std::string group;
    int position = 0;
    double lastPickCutoff = kDefaultPickCutoff;
    int lastPickWindow = kDefaultPickWindow;
    double lastPickHeightRatio = kDefaultPickHeightRatio;
    int sourceCount = -1;  // in an average: number of spectra averaged
    int lineType = 0;      // 0 solid, 1 dots, 2 dashes, 3 dash-dot, 4 dash-dot-dot
    double tic = 0.0;
    std::vector<double> correlations;  // cache: correlation with every spectrum of the set
    double meanCorrelation = 0.0;      // cache
    double normFactor = 0.0;
    // A peak list (a centroid spectrum as its file gave it): its values are peaks at their own
    // points, with nothing measured between them, so re-sampling never interpolates it.
    bool centroid = false;
    // A centroid spectrum's own m/z values, as its file gave them (shared by the spectra of a
    // file that share them); null when not known. A peak of intensity 0 is one of its points
    // too, which its values alone, 0 between peaks, cannot tell.
    std::shared_ptr<const std::vector<double>> ownPoints;
    // Cache: groups of overlapping peaks fitted together. Held as indices into `peaks` rather
    // than references so that a copied spectrum never points into another spectrum's list.
    std::vector<std::vector<int>> peakGroups;

    [[nodiscard]] bool hasIntensities() const { return !intensities.empty(); }
    [[nodiscard]] std::size_t size() const { return intensities.size(); }
};

}  // namespace veltrane
