#include "data/SpectrumSet.h"

#include <algorithm>
#include <unordered_map>

#include "data/Storage.h"

namespace veltrane {

SpectrumSet::SpectrumSet() : fftWork(4 * kFftWorkLength, 0.0) {}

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

std::vector<int> SpectrumSet::currentIndexOfLoaded() const {
    std::unordered_map<const double*, int> where;
    where.reserve(spectra.size());
    for (std::size_t j = 0; j < spectra.size(); ++j)
        if (!spectra[j].intensities.empty()) where.emplace(spectra[j].intensities.data(), static_cast<int>(j));
    std::vector<int> index(loadedSpectra.size(), -1);
    for (std::size_t k = 0; k < index.size() && k < loadedKeys_.size(); ++k) {
        const auto found = loadedKeys_[k] ? where.find(loadedKeys_[k]) : where.end();
        if (found != where.end()) index[k] = found->second;
    }
    return index;
}

const std::vector<double>* SpectrumSet::loadedValuesOf(std::size_t k) const {
    if (loadedValues_ != LoadedValues::kInPrevious) return &loadedSpectra[k].intensities;
    const int j = k < loadedInPrevious_.size() ? loadedInPrevious_[k] : -1;
    if (j < 0 || static_cast<std::size_t>(j) >= previousSpectra.size()) return nullptr;
    return &previousSpectra[static_cast<std::size_t>(j)].intensities;
}

// Moves the loaded values out of the state that holds them; only called when that state is
// about to be overwritten.
void SpectrumSet::takeLoadedValuesFrom(std::vector<Spectrum>& holder) {
    const std::vector<int> index =
        loadedValues_ == LoadedValues::kInCurrent ? currentIndexOfLoaded() : loadedInPrevious_;
    for (std::size_t k = 0; k < loadedSpectra.size() && k < index.size(); ++k) {
        const int j = index[k];
        if (j >= 0 && static_cast<std::size_t>(j) < holder.size())
            loadedSpectra[k].intensities = std::move(holder[static_cast<std::size_t>(j)].intensities);
    }
    loadedValues_ = LoadedValues::kOwn;
    loadedKeys_.clear();
    loadedInPrevious_.clear();
}

void SpectrumSet::recordSnapshot(int kind) {
    if (loadedValues_ == LoadedValues::kInPrevious) takeLoadedValuesFrom(previousSpectra);
    std::vector<int> inCurrent;
    if (loadedValues_ == LoadedValues::kInCurrent) inCurrent = currentIndexOfLoaded();
    copySpectra(previousSpectra, spectra);
    previousAverage = average;
    previousXAxis = xAxis;
    lastProcess = kind;
    if (loadedValues_ == LoadedValues::kInCurrent) {
        // The snapshot is an exact copy in the same order, so the loaded values live on there.
        loadedInPrevious_ = std::move(inCurrent);
        loadedKeys_.clear();
        loadedValues_ = LoadedValues::kInPrevious;
    }
    rebindAxes();
}

int SpectrumSet::undoProcess() {
    if (loadedValues_ == LoadedValues::kInCurrent) takeLoadedValuesFrom(spectra);
    copySpectra(spectra, previousSpectra);
    average = previousAverage;
    xAxis = previousXAxis;
    rebindAxes();
    return lastProcess;
}

void SpectrumSet::commitLoaded() {
    // Every field but the intensities is copied; those stay where they are.
    if (loadedSpectra.size() > spectra.size())
        loadedSpectra.erase(loadedSpectra.begin() + static_cast<std::ptrdiff_t>(spectra.size()), loadedSpectra.end());
    loadedSpectra.reserve(spectra.size());
    loadedKeys_.assign(spectra.size(), nullptr);
    for (std::size_t k = 0; k < spectra.size(); ++k) {
        Spectrum& s = spectra[k];
        std::vector<double> values;
        values.swap(s.intensities);
        try {
            if (k == loadedSpectra.size()) loadedSpectra.emplace_back();
            loadedSpectra[k] = s;
        } catch (...) {
            values.swap(s.intensities);
            throw;
        }
        values.swap(s.intensities);
        std::vector<double>().swap(loadedSpectra[k].intensities);
        if (!s.intensities.empty()) loadedKeys_[k] = s.intensities.data();
    }
    loadedInPrevious_.clear();
    loadedValues_ = LoadedValues::kInCurrent;
    loadedAverage = average;
    loadedXAxis = xAxis;
    rebindAxes();
}

void SpectrumSet::undoAll() {
    if (loadedValues_ == LoadedValues::kInCurrent) {
        // Same storage before and after, so the loaded values stay in the current state.
        const std::vector<int> index = currentIndexOfLoaded();
        std::vector<std::vector<double>> values(loadedSpectra.size());
        for (std::size_t k = 0; k < values.size(); ++k)
            if (index[k] >= 0) values[k] = std::move(spectra[static_cast<std::size_t>(index[k])].intensities);
        copySpectra(spectra, loadedSpectra);
        for (std::size_t k = 0; k < values.size(); ++k) spectra[k].intensities = std::move(values[k]);
    } else {
        copySpectra(spectra, loadedSpectra);
        if (loadedValues_ == LoadedValues::kInPrevious)
            for (std::size_t k = 0; k < spectra.size(); ++k)
                if (const std::vector<double>* v = loadedValuesOf(k)) copyInto(spectra[k].intensities, *v);
    }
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
    loadedValues_ = LoadedValues::kOwn;
    loadedKeys_.clear();
    loadedInPrevious_.clear();
}

std::vector<Spectrum> SpectrumSet::loadedState() const {
    std::vector<Spectrum> state = loadedSpectra;
    if (loadedValues_ == LoadedValues::kInCurrent) {
        const std::vector<int> index = currentIndexOfLoaded();
        for (std::size_t k = 0; k < state.size(); ++k)
            if (index[k] >= 0) state[k].intensities = spectra[static_cast<std::size_t>(index[k])].intensities;
    } else if (loadedValues_ == LoadedValues::kInPrevious) {
        for (std::size_t k = 0; k < state.size(); ++k)
            if (const std::vector<double>* v = loadedValuesOf(k)) state[k].intensities = *v;
    }
    return state;
}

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

std::vector<double> SpectrumSet::computeMeanSpectrum() {
    // The old average is saved with its own count: an undo followed by a merge weights it by
    // the number of spectra it really holds.
    previousAverage = average;
    average.sourceCount = static_cast<int>(spectra.size());
    std::vector<double> m(spectra.front().intensities.size(), 0.0);
    for (const auto& s : spectra) {
        const std::size_t n = std::min(m.size(), s.intensities.size());
        for (std::size_t k = 0; k < n; ++k) m[k] += s.intensities[k];
    }
    const double count = static_cast<double>(spectra.size());
    for (double& v : m) v /= count;
    average.intensities = m;
    average.axis = &xAxis;
    if (loadedAverage.intensities.empty()) loadedAverage = average;
    if (previousAverage.intensities.empty()) previousAverage = average;
    previousAverage.axis = &xAxis;
    loadedAverage.axis = &xAxis;
    return m;
}

}  // namespace veltrane
