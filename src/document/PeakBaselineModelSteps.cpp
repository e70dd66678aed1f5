#include "document/PeakBaselineModelSteps.h"

#include "document/CVeltraneDoc.h"
#include "peaks/PeakDetection.h"
#include "peaks/PeakModel.h"

namespace veltrane {

void estimateAverageBaseline(CVeltraneDoc&) {}

void seatFirstSpectrumPeaksOnAverage(CVeltraneDoc&) {}

void fitAverageModels(CVeltraneDoc& doc) {
    Spectrum& average = doc.set.average;
    if (!average.hasIntensities() || average.peaks.empty()) return;
    // Peaks freshly seated on the average have no extents yet, and a fit without extents has
    // no data points: measure them first, as a modelling run does.
    computePeakExtents(average);
    fitClusterModels(average, doc.settings.modelType, kWidestUpperX, kWidestLowerX);
}

void repickPeaks(CVeltraneDoc&) {}

}  // namespace veltrane
