#pragma once

// The range a graph shows, the ranges it showed before and the first range set since the last
// reset: the zoom bookkeeping shared by the spectrum panels and the combined graph.

#include <vector>

namespace veltrane {

struct GraphRange {
    double xMin = 0.0;
    double xMax = 0.0;
    double yMin = 0.0;
    double yMax = 0.0;
};

struct ZoomState {
    double xMin = 0.0;
    double xMax = 0.0;
    double yMin = 0.0;
    double yMax = 0.0;
    std::vector<GraphRange> rangeHistory;  // most recent at the back
    // -1.0 in fullXMin: no full range since the last reset.
    double fullXMin = -1.0;
    double fullXMax = -1.0;
    double fullYMin = -1.0;
    double fullYMax = -1.0;

    [[nodiscard]] GraphRange current() const { return {xMin, xMax, yMin, yMax}; }
    [[nodiscard]] GraphRange fullRange() const { return {fullXMin, fullXMax, fullYMin, fullYMax}; }
    [[nodiscard]] bool hasFullRange() const { return fullXMin != -1.0; }

    // The first range after a reset becomes the full range; the range that stood before is
    // pushed (the first push after a reset stores a range that undo never shows again).
    void pushRange(const GraphRange& r) {
        if (!hasFullRange()) setFull(r);
        rangeHistory.push_back(current());
        setCurrent(r);
    }
    // One step back; false (nothing changes) with fewer than two entries.
    bool popRange() {
        if (rangeHistory.size() < 2) return false;
        setCurrent(rangeHistory.back());
        rangeHistory.pop_back();
        return true;
    }
    // The full range becomes current and the only entry of the history.
    void resetToFull() {
        setCurrent(fullRange());
        rangeHistory.assign(1, fullRange());
    }
    void clearZoom() {
        fullXMin = fullXMax = fullYMin = fullYMax = -1.0;
        rangeHistory.clear();
    }
    void setCurrent(const GraphRange& r) {
        xMin = r.xMin;
        xMax = r.xMax;
        yMin = r.yMin;
        yMax = r.yMax;
    }

private:
    void setFull(const GraphRange& r) {
        fullXMin = r.xMin;
        fullXMax = r.xMax;
        fullYMin = r.yMin;
        fullYMax = r.yMax;
    }
};

}  // namespace veltrane
