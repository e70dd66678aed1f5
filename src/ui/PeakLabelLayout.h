#pragma once

// Which peak labels a graph draws: a label is drawn only where it does not overlap the label of
// a higher peak, so that at any zoom the labels stay readable and the tallest peaks keep theirs;
// as one zooms in the labels move apart and the hidden ones appear.

#include <QRectF>
#include <span>
#include <vector>

namespace veltrane {

struct PeakLabelBox {
    QRectF rect;    // the label's rectangle in pixels
    double height;  // the peak's height in data units; higher peaks win
};

// One flag per box, in the order given: true where the label is drawn. Equal heights: the one
// listed first wins. O(n log n + n k) for k labels drawn.
[[nodiscard]] std::vector<bool> visiblePeakLabels(std::span<const PeakLabelBox> boxes);

// Whether the graphs thin their peak labels (a preference; on by default).
[[nodiscard]] bool peakLabelThinning();
void setPeakLabelThinning(bool on);

}  // namespace veltrane
