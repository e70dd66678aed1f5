/*
 * Picks labels greedily: boxes are visited from the tallest peak down, and one is kept only if it
 * overlaps none kept before it.
 */
#include "ui/PeakLabelLayout.h"

#include <algorithm>
#include <numeric>

namespace veltrane {

namespace {
// Not consulted by visiblePeakLabels; callers test it first.
bool thinning = true;
}  // namespace

bool peakLabelThinning() { return thinning; }
void setPeakLabelThinning(bool on) { thinning = on; }

std::vector<bool> visiblePeakLabels(std::span<const PeakLabelBox> boxes) {
    std::vector<std::size_t> order(boxes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return boxes[a].height > boxes[b].height;
    });
    std::vector<bool> shown(boxes.size(), false);
    std::vector<QRectF> placed;
    for (const std::size_t i : order) {
        const QRectF& r = boxes[i].rect;
        // Only kept labels block: with heights 3, 2, 1, if the second overlaps both others and
        // those two are apart, flags are true, false, true.
        const bool collides = std::any_of(placed.begin(), placed.end(),
                                          [&](const QRectF& p) { return p.intersects(r); });
        if (collides) continue;
        shown[i] = true;
        placed.push_back(r);
    }
    return shown;
}

}  // namespace veltrane
