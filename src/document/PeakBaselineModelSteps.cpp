#include "document/PeakBaselineModelSteps.h"

#include "document/CVeltraneDoc.h"
#include "peaks/PeakDetection.h"
#include "peaks/PeakModel.h"
#include "preprocess/Baseline.h"
#include "preprocess/BaselineMethods.h"

namespace veltrane {

void estimateShownBaseline(const CVeltraneDoc& doc, Spectrum& spectrum) {
    if (const auto& method = doc.settings.methods.shownBaseline)
        methodBaseline(spectrum.intensities, *method, spectrum.baseline);
    else
        estimateBaseline(spectrum, doc.settings.baselineWindow);
}

// Must choose between method and window just as estimateShownBaseline() does, or the set and a
// single spectrum would get different kinds of baseline.
void estimateShownBaselines(CVeltraneDoc& doc) {
    if (const auto& method = doc.settings.methods.shownBaseline)
        calculateMethodBaselines(doc.set, *method);
    else
        calculateBaselines(doc.set, doc.settings.baselineWindow);
}

void estimateAverageBaseline(CVeltraneDoc& doc) {
    if (!doc.set.hasAverage()) return;
    if (doc.settings.methods.shownBaseline)
        estimateShownBaseline(doc, doc.set.average);
    else
        calculateAverageBaseline(doc.set, doc.settings.baselineWindow);
}

// Does nothing without a spectrum or an average; front() needs the first check.
void seatFirstSpectrumPeaksOnAverage(CVeltraneDoc& doc) {
    if (doc.set.empty() || !doc.set.hasAverage()) return;
    setPeaksFrom(doc.set.average, doc.set.spectra.front().peaks);
}

// An average without intensities or peaks is left as it is.
void fitAverageModels(CVeltraneDoc& doc) {
    Spectrum& average = doc.set.average;
    if (!average.hasIntensities() || average.peaks.empty()) return;
    // Peaks freshly seated on the average have no extents yet, and a fit without extents has
    // no data points: measure them first, as a modelling run does.
    computePeakExtents(average);
    fitClusterModels(average, doc.settings.modelType, kWidestUpperX, kWidestLowerX);
}

void repickPeaks(CVeltraneDoc& doc) {
    pickPeaks(doc.set, doc.settings.picking());
}

}  // namespace veltrane
