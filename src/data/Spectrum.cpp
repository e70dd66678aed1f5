/*
 * Implements both assignments of Spectrum through one shared field list that leaves the target's
 * caches alone.
 */
#include "data/Spectrum.h"

#include <utility>

namespace veltrane {

namespace {

// An lvalue source is copied, an rvalue gives up its vectors and strings member by member. A field
// added to Spectrum must be added here too, or assignment silently leaves the target's old value.
template <typename Source>
void assignExceptCaches(Spectrum& target, Source&& source) {
    target.intensities = std::forward<Source>(source).intensities;
    target.baseline = std::forward<Source>(source).baseline;
    // Only the pointer is taken, so a target in another set must have its axis bound again, as
    // SpectrumSet::rebindAxes does.
    target.axis = source.axis;
    target.manualPeaks = std::forward<Source>(source).manualPeaks;
    target.peaks = std::forward<Source>(source).peaks;
    target.name = std::forward<Source>(source).name;
    target.description = std::forward<Source>(source).description;
    target.classLabel = source.classLabel;
    target.classText = std::forward<Source>(source).classText;
    target.group = std::forward<Source>(source).group;
    target.position = source.position;
    target.lastPickCutoff = source.lastPickCutoff;
    target.lastPickWindow = source.lastPickWindow;
    target.lastPickHeightRatio = source.lastPickHeightRatio;
    target.sourceCount = source.sourceCount;
    target.lineType = source.lineType;
    target.tic = source.tic;
    target.normFactor = source.normFactor;
    target.centroid = source.centroid;
    target.ownPoints = source.ownPoints;
}

}  // namespace

Spectrum& Spectrum::operator=(const Spectrum& other) {
    if (this != &other) assignExceptCaches(*this, other);
    return *this;
}

Spectrum& Spectrum::operator=(Spectrum&& other) noexcept {
    // Moving a vector onto itself could lose its contents.
    if (this != &other) assignExceptCaches(*this, std::move(other));
    return *this;
}

}  // namespace veltrane
