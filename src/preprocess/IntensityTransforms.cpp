/*
 * Rewrites intensity values in place, carrying baselines and peak heights along in the transforms
 * that need them to match. The set-level functions share one order: return on an empty set, record
 * the undo snapshot, then change the data, so the snapshot must stay ahead of the first write.
 * Most of them treat each spectrum independently through a value map. TIC normalisation is the
 * exception, since its factors depend on a mean over the whole set and it therefore runs in two
 * passes.
 */
#include "preprocess/IntensityTransforms.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/Parallel.h"

namespace veltrane {

namespace {

// Called once a height has been mapped, so that an amplitude from before the transform is not left
// beside the new height.
void forgetModel(Peak& p) {
    p.modelled = false;
    p.amplitude = 0.0;
}

template <typename Map>
void mapValues(std::vector<double>& values, Map map) {
    for (double& v : values) v = map(v);
}

// Applies v -> (v - a) / b to a spectrum; false (and nothing changed) for a constant one.
bool mapToUnitRange(Spectrum& s) {
    // An empty spectrum counts as done, so it is not reported among the constant ones.
    if (s.intensities.empty()) return true;
    const double a = *std::min_element(s.intensities.begin(), s.intensities.end());
    double b = 0.0;
    for (double v : s.intensities) b = std::max(b, v - a);
    if (!(b > 0.0)) return false;
    // Intensities 2, 4, 10 give a = 2 and b = 8 and become 0, 0.25, 1. Baseline values and peak
    // heights were not part of the search for a and b, so they can land outside 0..1.
    const auto map = [a, b](double v) { return (v - a) / b; };
    mapValues(s.intensities, map);
    for (Peak& p : s.peaks) {
        p.height = map(p.height);
        forgetModel(p);
    }
    mapValues(s.baseline, map);
    return true;
}

}  // namespace

std::vector<int> normalizeTic(SpectrumSet& set, std::size_t first, std::size_t last) {
    std::vector<int> unchanged;
    if (set.spectra.empty()) return unchanged;
    set.recordSnapshot(kProcessTic);
    const std::size_t count = set.spectra.size();
    // Two steps per spectrum, one for the summing pass and one for the scaling pass.
    ProgressScope progress(set.progress(), "Normalizing Spectra", static_cast<int>(2 * count));

    // Per-spectrum mean over the range; 0 marks a spectrum without a usable factor. The
    // spectra are independent (each sum runs in its own order), so any worker takes any.
    const auto stepProgress = [&progress](std::size_t finished) {
        for (std::size_t k = 0; k < finished; ++k) progress.step();
    };
    std::vector<double> perPoint(count, 0.0);
    parallelFor(
        count,
        [&](std::size_t i, unsigned) {
            Spectrum& s = set.spectra[i];
            // A range starting at or beyond the end of the data sums to 0, which leaves the
            // spectrum unscaled.
            const std::size_t end = std::min(last, s.intensities.size());
            double sum = 0.0;
            for (std::size_t j = first; j < end; ++j) sum += s.intensities[j];
            s.tic = sum;
            // The divisor is the full number of points, not the length of the range. With 10
            // points each, sums of 100 and 300 give means 10 and 30 and a target of 20; the
            // factors 2 and 2/3 bring both sums to 200. Each worker writes only its own spectrum
            // and its own slot, so no lock is needed.
            if (sum != 0.0 && std::isfinite(sum) && !s.intensities.empty())
                perPoint[i] = sum / static_cast<double>(s.intensities.size());
        },
        stepProgress);
    // This sits between the passes because it needs every mean of this set and must settle the
    // target before any scaling. The callback appends the means in spectrum order, zeros included;
    // without a result from next, the target comes from this set alone.
    WholeSetTotals* whole = set.wholeSet;
    const WholeSetTotals::Result* known =
        whole ? whole->next(true,
                            [&] {
                                whole->ticMeans.insert(whole->ticMeans.end(), perPoint.begin(),
                                                       perPoint.end());
                            })
              : nullptr;
    const double target = known ? known->ticTarget : ticTargetOf(perPoint);
    parallelFor(
        count,
        [&](std::size_t i, unsigned) {
            Spectrum& s = set.spectra[i];
            if (perPoint[i] == 0.0) return;
            const double f = target / perPoint[i];
            s.normFactor = f;
            mapValues(s.intensities, [f](double v) { return v * f; });
            mapValues(s.baseline, [f](double v) { return v * f; });
            for (Peak& p : s.peaks) {
                p.height *= f;
                forgetModel(p);
            }
        },
        stepProgress);
    // Collected after the parallel work, so the positions come out in spectrum order whichever
    // worker finished first.
    for (std::size_t i = 0; i < count; ++i)
        if (perPoint[i] == 0.0) unchanged.push_back(set.spectra[i].position);
    return unchanged;
}

double ticTargetOf(const std::vector<double>& perPointMeans) {
    // The same sum, in the same order, as normalizeTic's own.
    double sumOfMeans = 0.0;
    std::size_t usable = 0;
    for (double m : perPointMeans) {
        // Unusable spectra are left out of both the sum and the count: means 10, 0, 30 give 20,
        // not 13.3.
        if (m == 0.0) continue;
        sumOfMeans += m;
        ++usable;
    }
    return usable ? sumOfMeans / static_cast<double>(usable) : 0.0;
}

RelativeResult toRelativeIntensities(SpectrumSet& set) {
    RelativeResult result;
    if (set.spectra.empty()) return result;
    set.recordSnapshot(kProcessRelative);
    for (Spectrum& s : set.spectra)
        if (!mapToUnitRange(s)) result.unchanged.push_back(s.position);
    // Stays false when there is no average, so true can only mean a constant one.
    if (set.hasAverage()) result.averageUnchanged = !mapToUnitRange(set.average);
    return result;
}

void shiftToPositive(Spectrum& s) {
    if (s.intensities.empty()) return;
    const double m = *std::min_element(s.intensities.begin(), s.intensities.end());
    if (!(m < 0.0)) return;
    // The smallest intensity lands on 0: -3 and 1 become 0 and 4. Baseline and heights move by the
    // same amount, so their distance from the data is kept.
    const double shift = -m;
    mapValues(s.intensities, [shift](double v) { return v + shift; });
    mapValues(s.baseline, [shift](double v) { return v + shift; });
    for (Peak& p : s.peaks) p.height += shift;
}

void rescaleToPositive(SpectrumSet& set) {
    if (set.spectra.empty()) return;
    set.recordSnapshot(kProcessManualRemoveOrRescale);
    if (set.hasAverage()) shiftToPositive(set.average);
    // Each spectrum is shifted by its own minimum, so offsets between spectra can change.
    for (Spectrum& s : set.spectra) shiftToPositive(s);
}

void clampNegative(Spectrum& s) {
    // An exact 0 stays 0 and so ends up just below a value that was negative before.
    mapValues(s.intensities, [](double v) { return v < 0.0 ? kClampedNegative : v; });
}

void removeNegative(SpectrumSet& set) {
    if (set.spectra.empty()) return;
    set.recordSnapshot(kProcessRemoveNegative);
    if (set.hasAverage()) clampNegative(set.average);
    for (Spectrum& s : set.spectra) clampNegative(s);
}

void powerTransform(Spectrum& s, double exponent) {
    if (exponent == 0.0) return;
    // Values at or below 0 bypass std::pow, which would give NaN for a negative value with a
    // fractional exponent and infinity for 0 with a negative one. With exponent 0.5, 9 becomes 3
    // and -4 stays -4.
    const auto power = [exponent](double v) { return v > 0.0 ? std::pow(v, exponent) : v; };
    mapValues(s.intensities, power);
    mapValues(s.baseline, power);
    for (Peak& p : s.peaks) {
        p.height = power(p.height);
        forgetModel(p);
    }
}

void scaleByPower(SpectrumSet& set, double exponent) {
    // Exponent 0 is tested here as well as in powerTransform, so that a call without effect leaves
    // no undo step.
    if (set.spectra.empty() || exponent == 0.0) return;
    set.recordSnapshot(kProcessScale);
    for (Spectrum& s : set.spectra) powerTransform(s, exponent);
    if (set.hasAverage()) powerTransform(set.average, exponent);
}

double smallestLogArgument(const SpectrumSet& set, double offset) {
    double smallest = std::numeric_limits<double>::infinity();
    // Covers the same three groups of values that logTransform maps; extend both together. With
    // offset 1, a smallest value of -0.5 gives 0.5 and is allowed, while -1 gives 0 and is not.
    const auto see = [&](const Spectrum& s) {
        for (const double v : s.intensities) smallest = std::min(smallest, v + offset);
        for (const double v : s.baseline) smallest = std::min(smallest, v + offset);
        for (const Peak& p : s.peaks) smallest = std::min(smallest, p.height + offset);
    };
    for (const Spectrum& s : set.spectra) see(s);
    if (set.hasAverage()) see(set.average);
    return smallest;
}

void logTransform(SpectrumSet& set, double base, double offset) {
    if (set.spectra.empty()) return;
    set.recordSnapshot(kProcessScale);
    // The base must be positive and not 1, whose logarithm is 0. With base 10 and offset 1, 99
    // becomes log(100) / log(10) = 2. Nothing is checked here: an argument of 0 would give minus
    // infinity and a negative one NaN.
    const double scale = 1.0 / std::log(base);
    const auto logOf = [offset, scale](double v) { return std::log(v + offset) * scale; };
    const auto transform = [&](Spectrum& s) {
        mapValues(s.intensities, logOf);
        mapValues(s.baseline, logOf);
        for (Peak& p : s.peaks) {
            p.height = logOf(p.height);
            forgetModel(p);
        }
    };
    for (Spectrum& s : set.spectra) transform(s);
    if (set.hasAverage()) transform(set.average);
}

}  // namespace veltrane
