/*
 * Evaluates peak models, splits a spectrum's peaks into clusters and runs the modelling of a whole
 * set. modelPeaks first secures an average and equally long peak lists, then fits the average, and
 * only then refits each spectrum in parallel from that finished average. Checking a fit and
 * drawing the summed curve both go through peakModelValue, so they agree on the shapes. Heights
 * are measured above the baseline, which counts as zero wherever a spectrum has none.
 */
#include "peaks/PeakModel.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "data/Parallel.h"
#include "peaks/ModelShapes.h"
#include "peaks/PeakDetection.h"

namespace veltrane {
namespace {

double baselineAt(const Spectrum& spectrum, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= spectrum.baseline.size()) return 0.0;
    return spectrum.baseline[static_cast<std::size_t>(index)];
}

}  // namespace

// Amplitude is the area factor on unit-area shapes. The shape field is read per type: as the
// mixing weight for a pseudo-Voigt and as k for a log-normal, whose width serves as the scale s
// and whose centre is the point where the curve starts.
double peakModelValue(const Peak& peak, double x) {
    if (peak.amplitude == 0.0) return 0.0;
    const double dx = x - peak.centre;
    const double w = std::abs(peak.width);
    switch (peak.modelType) {
        case kModelGaussian:
            return peak.amplitude * shapes::gaussian(dx, w);
        case kModelLorentzian:
            return peak.amplitude * shapes::lorentzian(dx, w);
        case kModelPseudoVoigt:
            return peak.amplitude * shapes::pseudoVoigt(dx, w, peak.shape);
        case kModelLogNormal:
            // A scale that is not positive describes no curve (the logarithm is undefined).
            if (peak.width <= 0.0) return 0.0;
            return peak.amplitude * shapes::logNormal(dx, peak.width, peak.shape);
        default:
            return 0.0;
    }
}

// Needs the peaks in x order, because each one is compared only with the last peak of the open
// group. Every peak lands in exactly one group, and groups hold consecutive positions in the peak
// list.
bool groupPeaks(Spectrum& spectrum) {
    spectrum.peakGroups.clear();
    const std::vector<Peak>& peaks = spectrum.peaks;
    if (peaks.empty()) return false;
    const std::vector<double> noAxis;
    const std::vector<double>& x = spectrum.axis ? *spectrum.axis : noAxis;
    const int n = static_cast<int>(std::min(spectrum.intensities.size(), x.size()));

    std::vector<int> open = {0};
    for (int pi = 1; pi < static_cast<int>(peaks.size()); ++pi) {
        const Peak& q = peaks[static_cast<std::size_t>(open.back())];
        const Peak& p = peaks[static_cast<std::size_t>(pi)];
        const double aboveQ = q.height - baselineAt(spectrum, q.index);
        const double aboveP = p.height - baselineAt(spectrum, p.index);
        const double taller = aboveQ > aboveP ? aboveQ : aboveP;

        // The valley test: the signal must stay above a tenth of the taller peak all the way
        // from q to p, and p must lie within 5 % of x beyond q.
        int k = q.index;
        // With peaks 100 and 40 above the baseline, every point before p must stay above 10; with
        // q at x = 1000 those points must also lie below 1050. Any failure stops k short of
        // p.index, which separates the two peaks.
        while (k < p.index && k >= 0 && k < n &&
               spectrum.intensities[static_cast<std::size_t>(k)] - baselineAt(spectrum, k) >
                   0.1 * taller &&
               x[static_cast<std::size_t>(k)] < 1.05 * q.x)
            ++k;
        const bool joins = k == p.index && static_cast<int>(open.size()) < kMaxClusterPeaks &&
                           p.height >= 2.0 * baselineAt(spectrum, p.index);
        if (joins) {
            open.push_back(pi);
        } else {
            spectrum.peakGroups.push_back(std::move(open));
            // Reassigning gives the moved-from vector a defined content again, with this peak
            // opening the next group.
            open = {pi};
        }
    }
    spectrum.peakGroups.push_back(std::move(open));
    return true;
}

bool isModelPlausible(const Spectrum& target, const Peak& peak, int modelType) {
    // The amplitude is the model's area: a peak has none below zero, whatever the shape.
    if (!(peak.amplitude > 0.0)) return false;
    Peak model = peak;
    model.modelType = modelType;
    // A peak of height 120 on a baseline of 20 allows a model value below 150.
    const double limit = 1.5 * (peak.height - baselineAt(target, peak.index));
    // A log-normal is zero at its centre, so it is tested one scale further on, where the
    // logarithm vanishes. The peak's own point must lie right of the centre, since the curve is
    // zero elsewhere.
    if (modelType == kModelLogNormal)
        return peakModelValue(model, peak.centre + peak.width) < limit && peak.x > peak.centre;
    return peakModelValue(model, peak.centre) < limit;
}

void computeModelCurve(Spectrum& spectrum) {
    // Returning here keeps the previous curve; a missing axis, by contrast, leaves it empty. The
    // first peak's flag speaks for the whole list.
    if (spectrum.peaks.empty() || !spectrum.peaks.front().modelled) return;
    spectrum.modelCurve.clear();
    if (spectrum.axis == nullptr) return;
    const std::vector<double>& x = *spectrum.axis;

    std::vector<const Peak*> standing;
    for (const Peak& p : spectrum.peaks) {
        if (p.height > baselineAt(spectrum, p.index) && p.amplitude != 0.0) standing.push_back(&p);
    }
    // A Gaussian is exactly 0 in double precision beyond about 38.6 sigma; skipping it there
    // saves most of the work on long axes without changing a single value.
    std::vector<double> gaussianReach(standing.size(), INFINITY);
    for (std::size_t k = 0; k < standing.size(); ++k) {
        if (standing[k]->modelType == kModelGaussian)
            gaussianReach[k] = 40.0 * std::abs(standing[k]->width) / shapes::kFwhmPerSigma;
    }

    spectrum.modelCurve.resize(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        double value = baselineAt(spectrum, static_cast<int>(i));
        for (std::size_t k = 0; k < standing.size(); ++k) {
            if (std::abs(x[i] - standing[k]->centre) > gaussianReach[k]) continue;
            value += peakModelValue(*standing[k], x[i]);
        }
        spectrum.modelCurve[i] = value;
    }
}

void modelPeaks(SpectrumSet& set, int modelType) {
    if (set.spectra.empty()) return;
    const bool averageGenerated = !set.hasAverage();
    // Must come before any pick: pickPeaks empties the peaks of an average it had to create
    // itself, but keeps those of one already holding intensities.
    if (averageGenerated) set.computeMeanSpectrum();

    constexpr int kWindow = 21;
    constexpr double kCutoff = 0.5;
    constexpr double kHeightRatio = 2.0;
    Spectrum& first = set.spectra.front();
    if (first.peaks.empty()) {
        pickPeaks(set, kWindow, true, kCutoff, kHeightRatio);
    } else {
        if (averageGenerated) {
            const std::vector<Peak> firstPeaks = first.peaks;
            setPeaksFrom(set.average, firstPeaks);
        }
        bool unequal = false;
        // One spectrum with a different peak count breaks the position-by-position match between
        // lists, so the whole set is picked again.
        for (const Spectrum& s : set.spectra) unequal |= s.peaks.size() != first.peaks.size();
        if (unequal) pickPeaks(set, kWindow, true, kCutoff, kHeightRatio);
    }

    {
        ProgressScope progress(set.progress(), "Initializing...",
                               static_cast<int>(set.spectra.size()) + 1);
        // One scratch per worker keeps threads apart; the first also serves the average, which is
        // finished before the workers start.
        std::vector<ModelFitScratch> scratch(parallelWorkers(set.spectra.size()));
        if (set.hasAverage()) {
            // Peaks placed by setPeaksFrom span a single point until this measures their extents
            // and starting widths.
            computePeakExtents(set.average);
            fitClusterModels(set.average, modelType, scratch[0], kWidestUpperX, kWidestLowerX);
            refitModelsFrom(set.average, set.average, scratch[0]);
        }
        progress.setCaption("Modeling peaks");
        if (set.hasAverage()) {
            refitModelsFrom(set.average, set.average, scratch[0]);
            progress.step();
        }
        // Each spectrum is refitted on its own from the (read-only) average.
        const Spectrum& average = set.average;
        parallelFor(
            set.spectra.size(),
            [&](std::size_t k, unsigned worker) {
                refitModelsFrom(average, set.spectra[k], scratch[worker]);
            },
            [&](std::size_t finished) {
                for (std::size_t k = 0; k < finished; ++k) progress.step();
            });
    }

    if (averageGenerated) {
        // The temporary mean goes together with its peaks and fits; the results remain in the
        // spectra.
        set.average = Spectrum();
        set.average.axis = &set.xAxis;
    }
}

}  // namespace veltrane
