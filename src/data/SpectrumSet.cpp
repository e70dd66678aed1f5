#include "data/SpectrumSet.h"

#include <algorithm>

#include "data/Storage.h"

namespace veltrane {

SpectrumSet::SpectrumSet() = default;

void SpectrumSet::rebindAxes() {
    for (auto* list : {&spectra, &previousSpectra, &loadedSpectra})
        for (auto& s : *list) s.axis = &xAxis;
    for (auto* s : {&average, &previousAverage, &loadedAverage}) s->axis = &xAxis;
}

namespace {

// dst = src spectrum by spectrum with the assignment's rules (a target keeps its caches), so
// existing storage is reused; new intensity and baseline storage is populated at once.
void copySpectra(std::vector<Spectrum>& dst, const std::vector<Spectrum>& src) {
    if (dst.size() > src.size()) dst.erase(dst.begin() + static_cast<std::ptrdiff_t>(src.size()), dst.end());
    dst.reserve(src.size());
    while (dst.size() < src.size()) dst.emplace_back();
    // All new storage first, so that it lies together and is populated in a few calls.
    std::vector<StorageRoom> rooms;
    rooms.reserve(2 * src.size());
    for (std::size_t k = 0; k < src.size(); ++k) {
        rooms.push_back({&dst[k].intensities, src[k].intensities.size()});
        rooms.push_back({&dst[k].baseline, src[k].baseline.size()});
    }
    reservePopulated(rooms);
    for (std::size_t k = 0; k < src.size(); ++k) dst[k] = src[k];
}

}  // namespace

void SpectrumSet::recordSnapshot(int kind) {
    copySpectra(previousSpectra, spectra);
    previousAverage = average;
    previousXAxis = xAxis;
    lastProcess = kind;
    ++snapshots_;
    rebindAxes();
}

int SpectrumSet::undoProcess() {
    copySpectra(spectra, previousSpectra);
    average = previousAverage;
    xAxis = previousXAxis;
    rebindAxes();
    return lastProcess;
}

void SpectrumSet::commitLoaded() {
    // A copy of its own: an edit of the current values in place, with or without a snapshot,
    // can never reach the state Undo all returns to.
    copySpectra(loadedSpectra, spectra);
    loadedAverage = average;
    loadedXAxis = xAxis;
    rebindAxes();
}

void SpectrumSet::undoAll() {
    copySpectra(spectra, loadedSpectra);
    average = loadedAverage;
    xAxis = loadedXAxis;
    rebindAxes();
}

void SpectrumSet::clearSavedStates() {
    previousSpectra.clear();
    loadedSpectra.clear();
    previousAverage = Spectrum();
    loadedAverage = Spectrum();
    previousXAxis.clear();
    loadedXAxis.clear();
}

std::vector<Spectrum> SpectrumSet::loadedState() const { return loadedSpectra; }

int SpectrumSet::indexOfX(double x) const {
    if (x < xAxis.front()) return 0;
    if (x > xAxis.back()) return static_cast<int>(xAxis.size()) - 1;
    // Same answer as scanning forward while x > xAxis[i], in logarithmic time.
    return static_cast<int>(std::lower_bound(xAxis.begin(), xAxis.end(), x) - xAxis.begin());
}

bool SpectrumSet::removeSpectrum(int i) {
    if (i < 0 || i >= static_cast<int>(spectra.size())) return false;
    recordSnapshot(kProcessRemoveSpectrum);
    spectra.erase(spectra.begin() + i);
    for (std::size_t k = static_cast<std::size_t>(i); k < spectra.size(); ++k)
        spectra[k].position = static_cast<int>(k);
    return true;
}

bool SpectrumSet::moveSpectrum(int from, int to) {
    const int n = static_cast<int>(spectra.size());
    if (from < 0 || from >= n || to < 0 || to >= n) return false;
    recordSnapshot(kProcessMoveSpectrum);
    Spectrum moved(spectra[static_cast<std::size_t>(from)]);
    spectra.erase(spectra.begin() + from);
    spectra.insert(spectra.begin() + to, std::move(moved));
    for (std::size_t k = 0; k < spectra.size(); ++k) spectra[k].position = static_cast<int>(k);
    return true;
}

const WholeSetTotals::Result* WholeSetTotals::next(bool tic, const std::function<void()>& share) {
    const std::size_t k = asked++;
    if (k < known.size()) {
        if (known[k].tic == tic) return &known[k];
        diverged = true;
        return nullptr;
    }
    if (k == known.size() && !collected) {
        collected = true;
        collectedTic = tic;
        share();
    }
    return nullptr;
}

void addToSum(std::vector<double>& sum, const std::vector<double>& intensities) {
    const std::size_t n = std::min(sum.size(), intensities.size());
    for (std::size_t k = 0; k < n; ++k) sum[k] += intensities[k];
}

void divideSum(std::vector<double>& sum, std::size_t count) {
    const double c = static_cast<double>(count);
    for (double& v : sum) v /= c;
}

std::vector<double> SpectrumSet::computeMeanSpectrum() {
    // The old average is saved with its own count: an undo followed by a merge weights it by
    // the number of spectra it really holds.
    previousAverage = average;
    std::vector<double> m;
    const WholeSetTotals::Result* whole =
        wholeSet ? wholeSet->next(false, [this] { wholeSet->addToMean(spectra); }) : nullptr;
    if (whole) {
        average.sourceCount = whole->meanCount;
        m = whole->mean;
    } else {
        average.sourceCount = static_cast<int>(spectra.size());
        m.assign(spectra.front().intensities.size(), 0.0);
        for (const auto& s : spectra) addToSum(m, s.intensities);
        divideSum(m, spectra.size());
    }
    average.intensities = m;
    average.axis = &xAxis;
    if (loadedAverage.intensities.empty()) loadedAverage = average;
    if (previousAverage.intensities.empty()) previousAverage = average;
    previousAverage.axis = &xAxis;
    loadedAverage.axis = &xAxis;
    return m;
}

}  // namespace veltrane
