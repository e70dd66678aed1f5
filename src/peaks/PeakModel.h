#pragma once

// Peak models: analytic shapes of unit area fitted to clusters of overlapping peaks, so that a
// peak's fitted amplitude is its area. The average spectrum is fitted from scratch; every
// spectrum is then refitted from the average's models, peak by peak (peak i of a spectrum
// belongs to peak i of the average).

#include <climits>
#include <memory>
#include <vector>

#include "data/Peak.h"
#include "data/Spectrum.h"
#include "data/SpectrumSet.h"

namespace veltrane {

// Type codes held in Peak::modelType. kModelAuto is only a request: it fits the four shapes and
// keeps the best per cluster; it is never stored in a peak.
enum ModelType : int {
    kModelGaussian = 0,
    kModelLorentzian = 1,
    kModelPseudoVoigt = 2,
    kModelLogNormal = 3,
    kModelAuto = 4,
};

// At most this many peaks are fitted together, and at most this many points of extent used.
inline constexpr int kMaxClusterPeaks = 5;
inline constexpr int kMaxFitExtent = 5000;
// The x limits that let fitClusterModels take every cluster.
inline constexpr double kWidestUpperX = INT_MAX;
inline constexpr double kWidestLowerX = INT_MIN;

// Model value of the peak at x, by its modelType (A = amplitude, c = centre, w = width):
//   0  A G(x),  G = exp(-(x-c)^2 / (2 sigma^2)) / (sigma sqrt(2 pi)),  sigma = |w| / 2.35482
//   1  A L(x),  L = (|w| / (2 pi)) / ((w/2)^2 + (x-c)^2)
//   2  A ((1 - eta) G + eta L), eta = shape
//   3  A N(x),  N = exp(-ln((x-c)/s)^2 / (2 tau^2)) / (tau (x-c) sqrt(2 pi)) for x > c, else 0,
//      s = width (scale), tau = exp(-|shape|); 0 everywhere when s <= 0
// Each shape integrates to 1. An amplitude of 0 gives 0 everywhere.
[[nodiscard]] double peakModelValue(const Peak& peak, double x);

// Rebuilds spectrum.peakGroups (indices into peaks, at most kMaxClusterPeaks each). Peaks join
// the open cluster while the signal between them stays above a tenth of the taller one (above
// the baseline, zeros when empty), they lie within 5 % in x and the joining peak is at least
// twice the baseline. Returns false when the spectrum has no peaks.
bool groupPeaks(Spectrum& spectrum);

// The points one cluster fit uses from the index range [left, right) of a spectrum with a
// baseline: narrowed to kMaxFitExtent points around its middle, then every step-th point with
// step = floor(n / 100) for n > 100 points (else 1), each as x and intensity above the baseline
// (0 where the intensity or the difference is negative). Returns false, and fits nothing,
// when the range holds fewer than 6 points.
bool clusterFitPoints(const Spectrum& spectrum, int left, int right, std::vector<double>& xs,
                      std::vector<double>& ys);

// The buffers a run of fits works in. Reusing one across spectra saves their allocation;
// one per thread, as the fits write into it.
class ModelFitScratch {
public:
    ModelFitScratch();
    ~ModelFitScratch();
    ModelFitScratch(ModelFitScratch&&) noexcept;
    ModelFitScratch& operator=(ModelFitScratch&&) noexcept;

    struct Work;
    std::unique_ptr<Work> work;
};

// From-scratch fit of every cluster whose first peak lies in [lowerX, upperX), with the given
// type code (kModelAuto: codes 0 to 3 from the same start, and each cluster keeps the one with
// the smallest fit error among those whose peaks pass isModelPlausible, or the smallest error of
// all when none passes). Numbers the peaks,
// gives the spectrum a zero baseline when it has none, narrows the widths of peaks in clusters
// of two (x 0.8) or more (x 0.9) and stores the fitted parameters in the peaks. Uses the peaks'
// extents and width estimates (computePeakExtents). The spectrum's axis must be set.
// The symmetric shapes are fitted with a signed width, and a negative width flips the fitted
// curve; such a peak reports the width's magnitude and carries the sign in its amplitude, so
// that peakModelValue reproduces the fitted curve (this holds for refitModelsFrom too).
void fitClusterModels(Spectrum& spectrum, int modelType, double upperX = kWidestUpperX,
                      double lowerX = kWidestLowerX);
// The same working in the caller's buffers; the result is the same.
void fitClusterModels(Spectrum& spectrum, int modelType, ModelFitScratch& scratch,
                      double upperX = kWidestUpperX, double lowerX = kWidestLowerX);

// Refits every cluster of target starting from the models of source's peak with the same
// ordinal (and over source's extents). A refitted peak whose model is implausible
// (isModelPlausible) is marked not modelled with amplitude 0. target's peaks without a partner
// in source (more peaks than source) are not fitted: they are marked not modelled with
// amplitude 0. source and target may be the same spectrum.
void refitModelsFrom(const Spectrum& source, Spectrum& target);

// The same working in the caller's buffers; the result is the same.
void refitModelsFrom(const Spectrum& source, Spectrum& target, ModelFitScratch& scratch);

// A fitted model is implausible when its area (the amplitude) is not positive, or when it
// overshoots the data by half again: its value at the centre (log-normal: at c + s, and the
// peak must lie right of c) is not below 1.5 x (height - baseline at the peak's index).
[[nodiscard]] bool isModelPlausible(const Spectrum& target, const Peak& peak, int modelType);

// Fills spectrum.modelCurve with baseline + the sum of the models of the peaks standing above
// the baseline, one value per axis point. Does nothing when the spectrum has no peaks or its
// first peak is not modelled. O(points x peaks).
void computeModelCurve(Spectrum& spectrum);

// The whole modelling run on a set: makes sure peaks exist and are parallel (picking them with
// window 21, cutoff 0.5, height ratio 2 when needed), fits the average from scratch (a
// temporary mean when there is no average; it is emptied again afterwards) and refits every
// spectrum from it. Progress: "Initializing...", then "Modeling peaks". No undo snapshot.
void modelPeaks(SpectrumSet& set, int modelType);

// The share of a peak's model area given as a percentage (single precision, as entered):
// percent x amplitude x 0.01. An unmodelled peak has amplitude 0.
[[nodiscard]] inline double peakArea(const Peak& peak, float percent) {
    return static_cast<double>(percent) * peak.amplitude * 0.01;
}

}  // namespace veltrane
