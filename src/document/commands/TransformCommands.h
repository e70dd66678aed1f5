#pragma once

// Flows of the spectrum-editing commands that the view's tools reuse.

namespace veltrane {

class CVeltraneDoc;

// The crop tool's rubber band over the point indices [first, end): crops when it spans more
// than 2 points (end - first > 2) and refreshes the panels as Crop from... does. Returns
// whether it cropped; the view switches its crop tool off then.
bool cropToSelection(CVeltraneDoc& doc, int first, int end);

}  // namespace veltrane
