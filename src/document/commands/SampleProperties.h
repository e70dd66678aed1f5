#pragma once

// The "Sample properties" flow that a panel's button opens.

namespace veltrane {

class CVeltraneDoc;

// Runs the dialog for the spectrum at `panel` (a position, or kAveragePanel) and applies it:
// rename, class, description and line type; a move to the typed position ("New position does
// not exist" when it lies outside the set); then baseline subtraction and smoothing of that
// spectrum without an undo snapshot, refreshing its peak heights. For the average only the
// clipboard choice acts. Copying a picture of the panel is the view's own business and is left
// to the panel that opened the dialog; returns whether that copy was asked for.
bool runSampleProperties(CVeltraneDoc& doc, int panel);

}  // namespace veltrane
