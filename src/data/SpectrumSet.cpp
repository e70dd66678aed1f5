#include "data/SpectrumSet.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <stdexcept>

#include "data/Parallel.h"
#include "data/Storage.h"

namespace veltrane {

SpectrumSet::SpectrumSet() = default;

void SpectrumSet::rebindAxes() {
    for (auto* list : {&spectra, &previousSpectra, &loaded_})
        for (auto& s : *list) s.axis = &xAxis;
    for (auto* s : {&average, &previousAverage, &loadedAverage}) s->axis = &xAxis;
}

namespace {

// dst = src spectrum by spectrum with the assignment's rules (a target keeps its caches), so
// existing storage is reused; new intensity and baseline storage is populated at once.
void copySpectra(std::vector<Spectrum>& dst, const std::vector<Spectrum>& src) {
    if (dst.size() > src.size())
        dst.erase(dst.begin() + static_cast<std::ptrdiff_t>(src.size()), dst.end());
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
    for (std::size_t k = 0; k < src.size(); ++k) {
        // Storage the copy leaves unused is returned, rather than kept for a later copy: a
        // snapshot that once held every baseline would otherwise hold their room for good.
        if (src[k].baseline.empty()) std::vector<double>().swap(dst[k].baseline);
        dst[k] = src[k];
    }
}

// The per-point values of a spectrum, as they go to a spill file, in this order.
std::array<std::vector<double>*, 4> pointValues(Spectrum& s) {
    return {&s.intensities, &s.baseline, &s.modelCurve, &s.correlations};
}

// A copy of every field but the per-point values, which are moved aside meanwhile so that they
// are not copied.
Spectrum withoutPointValues(Spectrum& s) {
    std::array<std::vector<double>, 4> aside;
    const auto values = pointValues(s);
    for (std::size_t i = 0; i < 4; ++i) aside[i] = std::move(*values[i]);
    Spectrum copy(s);
    for (std::size_t i = 0; i < 4; ++i) *values[i] = std::move(aside[i]);
    return copy;
}

// The spectra without their point values, which a temporary file holds instead.
std::vector<Spectrum> skeletonsOf(std::vector<Spectrum>& spectra) {
    std::vector<Spectrum> skeletons;
    skeletons.reserve(spectra.size());
    for (auto& s : spectra) skeletons.push_back(withoutPointValues(s));
    return skeletons;
}

// Puts a state read back from a temporary file in place of the current spectra.
void adoptRestored(std::vector<Spectrum>& spectra, std::vector<Spectrum> restored) {
    if (spectra.size() > restored.size())
        spectra.erase(spectra.begin() + static_cast<std::ptrdiff_t>(restored.size()),
                      spectra.end());
    spectra.reserve(restored.size());
    while (spectra.size() < restored.size()) spectra.emplace_back();
    // Assignment, as for a copy from memory: the current spectra keep their caches.
    for (std::size_t k = 0; k < restored.size(); ++k) spectra[k] = std::move(restored[k]);
}

}  // namespace

void SpectrumSet::recordSnapshot(int kind) {
    previousValuesDropped_ = !keepUndoValues;
    if (previousValuesDropped_) {
        previousFile_.close();
        previousStored_.clear();
        std::vector<Spectrum> skeletons = skeletonsOf(spectra);
        previousSpectra.swap(skeletons);
    } else if (!spillPrevious()) {
        copySpectra(previousSpectra, spectra);
    }
    previousAverage = average;
    previousXAxis = xAxis;
    lastProcess = kind;
    ++snapshots_;
    rebindAxes();
}

void SpectrumSet::recordSnapshotTakingBaselines(int kind) {
    std::vector<std::vector<double>> baselines(spectra.size());
    for (std::size_t k = 0; k < spectra.size(); ++k) baselines[k].swap(spectra[k].baseline);
    recordSnapshot(kind);
    for (std::size_t k = 0; k < spectra.size(); ++k)
        previousSpectra[k].baseline = std::move(baselines[k]);
}

int SpectrumSet::undoProcess() {
    if (previousValuesDropped_)
        throw std::runtime_error("the data before the last process were not kept");
    // previousSpectra is open to every caller: a list changed since the file was written (emptied,
    // say) is no longer the one the file belongs to.
    if (previousFile_.isOpen() && previousStored_.size() != previousSpectra.size()) {
        previousFile_.close();
        previousStored_.clear();
    }
    if (previousFile_.isOpen()) {
        // Read whole before anything changes, so a failed read leaves the current data intact.
        std::vector<Spectrum> restored = readPrevious();
        adoptRestored(spectra, std::move(restored));
    } else {
        copySpectra(spectra, previousSpectra);
    }
    average = previousAverage;
    xAxis = previousXAxis;
    rebindAxes();
    return lastProcess;
}

void SpectrumSet::commitLoaded() {
    std::size_t bytes = 0;
    for (auto& s : spectra)
        for (const auto* v : pointValues(s)) bytes += v->size() * sizeof(double);
    loadedValuesDropped_ = !keepLoadedValues;
    if (loadedValuesDropped_) {
        loadedFile_.close();
        stored_.clear();
        std::vector<Spectrum> skeletons = skeletonsOf(spectra);
        loaded_.swap(skeletons);
    } else if (bytes < spill_.minimumBytes || !spillLoaded()) {
        // From a file back to memory: the spectra kept without their values take them again.
        loadedFile_.close();
        stored_.clear();
        // A copy of its own: an edit of the current values in place, with or without a
        // snapshot, can never reach the state Undo all returns to.
        copySpectra(loaded_, spectra);
    }
    loadedAverage = average;
    loadedXAxis = xAxis;
    rebindAxes();
}

bool SpectrumSet::spillLoaded() {
    if (!loadedFile_.isOpen()) {
        stored_.clear();
        if (!loadedFile_.open(spill_.folder)) return false;
    }
    // The spectra are laid out one after the other. An import commits after every file, so most
    // spectra are already in the file from the commit before: those found there unchanged, at
    // the same place, are not written again.
    std::vector<Stored> layout(spectra.size());
    std::uint64_t at = 0;
    for (std::size_t k = 0; k < spectra.size(); ++k) {
        Stored& place = layout[k];
        place.at = at;
        const auto values = pointValues(spectra[k]);
        for (std::size_t i = 0; i < 4; ++i) place.sizes[i] = values[i]->size();
        const bool samePlace = k < stored_.size() && stored_[k].at == at &&
                               std::equal(place.sizes, place.sizes + 4, stored_[k].sizes);
        for (const auto* v : values) {
            if (!(samePlace && loadedFile_.holds(at, *v)) && !loadedFile_.write(at, *v)) {
                // The file now holds neither state: forgotten, and the caller keeps the values
                // in memory.
                dropLoaded();
                return false;
            }
            at += v->size();
        }
    }
    if (!loadedFile_.resize(at)) {
        dropLoaded();
        return false;
    }
    stored_ = std::move(layout);
    std::vector<Spectrum> skeletons = skeletonsOf(spectra);
    loaded_.swap(skeletons);
    return true;
}

bool SpectrumSet::spillPrevious() {
    std::size_t bytes = 0;
    for (const auto& s : spectra) bytes += (s.intensities.size() + s.baseline.size()) * sizeof(double);
    if (bytes < spill_.minimumBytes ||
        (!previousFile_.isOpen() && !previousFile_.open(spill_.folder))) {
        previousFile_.close();
        previousStored_.clear();
        return false;
    }
    std::vector<Stored> layout(spectra.size());
    std::uint64_t at = 0;
    for (std::size_t k = 0; k < spectra.size(); ++k) {
        layout[k].at = at;
        layout[k].sizes[0] = spectra[k].intensities.size();
        layout[k].sizes[1] = spectra[k].baseline.size();
        at += layout[k].sizes[0] + layout[k].sizes[1];
    }
    // The spectra are independent: written by every worker (the file's writes are positioned).
    std::atomic<bool> written{true};
    parallelFor(spectra.size(), [&](std::size_t k, unsigned) {
        if (!previousFile_.write(layout[k].at, spectra[k].intensities) ||
            !previousFile_.write(layout[k].at + layout[k].sizes[0], spectra[k].baseline))
            written = false;
    });
    if (!written || !previousFile_.resize(at)) {
        // Kept in memory instead.
        previousFile_.close();
        previousStored_.clear();
        return false;
    }
    previousStored_ = std::move(layout);
    std::vector<Spectrum> skeletons = skeletonsOf(spectra);
    previousSpectra.swap(skeletons);
    return true;
}

std::vector<Spectrum> SpectrumSet::readPrevious() const {
    // The skeletons, with the baselines an operation handed over in memory
    // (recordSnapshotTakingBaselines), which the file does not hold.
    std::vector<Spectrum> out(previousSpectra);
    std::vector<StorageRoom> rooms;
    rooms.reserve(2 * out.size());
    for (std::size_t k = 0; k < out.size(); ++k) {
        rooms.push_back({&out[k].intensities, previousStored_[k].sizes[0]});
        if (previousStored_[k].sizes[1] > 0)
            rooms.push_back({&out[k].baseline, previousStored_[k].sizes[1]});
    }
    reservePopulated(rooms);
    std::atomic<bool> read{true};
    parallelFor(out.size(), [&](std::size_t k, unsigned) {
        const Stored& place = previousStored_[k];
        out[k].intensities.resize(place.sizes[0]);
        bool ok = previousFile_.read(place.at, out[k].intensities);
        if (place.sizes[1] > 0) {
            out[k].baseline.resize(place.sizes[1]);
            ok = ok && previousFile_.read(place.at + place.sizes[0], out[k].baseline);
        }
        if (!ok) read = false;
    });
    if (!read)
        throw std::runtime_error(
            "the data before the last process could not be read back from the temporary folder");
    return out;
}

void SpectrumSet::dropLoaded() {
    loadedFile_.close();
    stored_.clear();
    // Emptied for good: values of an earlier state may still hold storage here.
    std::vector<Spectrum>().swap(loaded_);
}

std::vector<Spectrum> SpectrumSet::readLoaded(bool withCaches) const {
    std::vector<Spectrum> out(loaded_);
    std::vector<StorageRoom> rooms;
    rooms.reserve(2 * out.size());
    for (std::size_t k = 0; k < out.size(); ++k) {
        rooms.push_back({&out[k].intensities, stored_[k].sizes[0]});
        rooms.push_back({&out[k].baseline, stored_[k].sizes[1]});
    }
    reservePopulated(rooms);
    for (std::size_t k = 0; k < out.size(); ++k) {
        std::uint64_t at = stored_[k].at;
        const auto values = pointValues(out[k]);
        for (std::size_t i = 0; i < 4; ++i) {
            const std::size_t n = stored_[k].sizes[i];
            if (i < 2 || withCaches) {
                values[i]->resize(n);
                if (!loadedFile_.read(at, *values[i]))
                    throw std::runtime_error(
                        "the data as loaded could not be read back from the temporary folder");
            }
            at += n;
        }
    }
    return out;
}

void SpectrumSet::undoAll() {
    if (loadedValuesDropped_) throw std::runtime_error("the data as loaded were not kept");
    if (loadedFile_.isOpen()) {
        // Read whole before anything changes, so a failed read leaves the current data intact.
        std::vector<Spectrum> restored = readLoaded(false);
        adoptRestored(spectra, std::move(restored));
    } else {
        copySpectra(spectra, loaded_);
    }
    average = loadedAverage;
    xAxis = loadedXAxis;
    rebindAxes();
}

void SpectrumSet::clearSavedStates() {
    previousSpectra.clear();
    previousValuesDropped_ = false;
    previousFile_.close();
    previousStored_.clear();
    loadedValuesDropped_ = false;
    dropLoaded();
    previousAverage = Spectrum();
    loadedAverage = Spectrum();
    previousXAxis.clear();
    loadedXAxis.clear();
}

std::vector<Spectrum> SpectrumSet::loadedState() const {
    if (loadedValuesDropped_) throw std::runtime_error("the data as loaded were not kept");
    return loadedFile_.isOpen() ? readLoaded(true) : loaded_;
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

bool SpectrumSet::removeSpectra(const std::vector<int>& positions) {
    if (positions.empty()) return true;  // nothing to take out, nothing to undo
    int count = static_cast<int>(spectra.size());
    for (const int i : positions) {
        if (i < 0 || i >= count) return false;
        --count;
    }
    recordSnapshot(kProcessRemoveSpectrum);
    for (const int i : positions) spectra.erase(spectra.begin() + i);
    for (std::size_t k = 0; k < spectra.size(); ++k) spectra[k].position = static_cast<int>(k);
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
        if (known[k].tic == tic && !known[k].gathered) return &known[k];
        diverged = true;
        return nullptr;
    }
    if (k == known.size() && !collected) {
        collected = true;
        collectedTic = tic;
        share();
        if (stopAtShare) throw ShareTaken{};
    }
    return nullptr;
}

const WholeSetTotals::Result* WholeSetTotals::nextGathered(const std::function<void()>& share) {
    const std::size_t k = asked++;
    if (k < known.size()) {
        if (known[k].gathered) return &known[k];
        diverged = true;
        return nullptr;
    }
    if (k == known.size() && !collected) {
        collected = true;
        collectedGathered = true;
        share();
        if (stopAtShare) throw ShareTaken{};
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
        // Stretches of points are independent: each point still sums the spectra in their
        // order, as addToSum does, so the mean is the same at any thread count. A stretch of
        // the sum stays in cache while every spectrum is added to it.
        constexpr std::size_t kStretch = 4096;
        const std::size_t stretches = (m.size() + kStretch - 1) / kStretch;
        parallelFor(stretches, [&](std::size_t piece, unsigned) {
            const std::size_t begin = piece * kStretch;
            const std::size_t end = std::min(m.size(), begin + kStretch);
            for (const auto& s : spectra) {
                const std::size_t stop = std::min(end, s.intensities.size());
                for (std::size_t k = begin; k < stop; ++k) m[k] += s.intensities[k];
            }
        });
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
