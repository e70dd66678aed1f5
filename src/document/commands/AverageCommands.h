#pragma once

// Flows around the average spectrum that other commands reuse: TIC normalisation rebuilds the
// average with the Generate flow, and Import Average shows and equips its average the same way.

namespace veltrane {

class CVeltraneDoc;

// The whole Generate average spectrum flow (command 178) on a document with spectra.
void generateAverageSpectrum(CVeltraneDoc& doc);

// Shows the average in the average panel (created if needed) with the first spectrum panel's
// full and current x range, each with y limits by the panel limit rule.
void showAverageInPanel(CVeltraneDoc& doc);

// When the first spectrum has peaks: seats them on the average, appends its manual peaks and
// labels the average panel; fits the average's models when peaksModelled is set and, unless
// `alwaysFit`, the average's first peak is not modelled yet.
void carryPeaksToAverage(CVeltraneDoc& doc, bool alwaysFit);

}  // namespace veltrane
