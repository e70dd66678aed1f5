#include "document/PeakBaselineModelSteps.h"

#include "document/CVeltraneDoc.h"

namespace veltrane {

void estimateAverageBaseline(CVeltraneDoc&) {}

void seatFirstSpectrumPeaksOnAverage(CVeltraneDoc&) {}

void fitAverageModels(CVeltraneDoc&) {}

void repickPeaks(CVeltraneDoc&) {}

}  // namespace veltrane
