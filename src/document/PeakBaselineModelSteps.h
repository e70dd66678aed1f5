#pragma once

// The baseline, peak and model steps that the document's own flows (average spectrum, undo)
// call. Their bodies belong with the peak, baseline and model operations and stay empty until
// those exist; each says what it must do. Replace a body, keep the signature.

namespace veltrane {

class CVeltraneDoc;
struct Spectrum;

// Estimates the average's baseline the way the shown baselines were made: with the method
// remembered in settings.methods.shownBaseline, else with settings.baselineWindow (called when
// showBaseline is set, after a new average was built), with the temporary peaks the set's
// baselines were estimated with, so its baseline does not depend on the order of the two.
void estimateAverageBaseline(CVeltraneDoc& doc);
// The same for one spectrum, and for the whole set and its average.
void estimateShownBaseline(const CVeltraneDoc& doc, Spectrum& spectrum);
void estimateShownBaselines(CVeltraneDoc& doc);

// Seats copies of the first spectrum's peaks on the average, each near its index on the
// average (setPeaksFrom). The caller appends the manual peaks and redraws.
void seatFirstSpectrumPeaksOnAverage(CVeltraneDoc& doc);

// Fits the peak models of the average with settings.modelType over the unrestricted range
// (x limits 2147483647.0 and -2147483648.0).
void fitAverageModels(CVeltraneDoc& doc);

// Picks the peaks of the set again the way the current peaks were made (the document's
// `picking`) and re-seats them on every spectrum, as Undo Process does after restoring data.
void repickPeaks(CVeltraneDoc& doc);

}  // namespace veltrane
