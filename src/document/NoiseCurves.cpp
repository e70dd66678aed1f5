/*
 * Keeps a noise curve for the spectra of a set and for its average, and makes again only those
 * whose intensities changed. update() hashes the intensities, estimates the curves with a
 * differing hash in parallel, then handles the average; a new method or window drops all curves
 * first. of() hands out the curve of a panel and builds the points of a flat line on first request
 * in drawn_, which it writes although const, so its calls must not overlap.
 */
#include "document/NoiseCurves.h"

#include <cstring>

#include "data/Parallel.h"
#include "data/Progress.h"

namespace veltrane {

namespace {

// FNV-1a over the values' bits and their count: tells a changed spectrum from an unchanged
// one without keeping a copy of every spectrum.
std::uint64_t fingerprintOf(const std::vector<double>& v) {
    // Two spectra of equal length that differ in a single value get different prints, since the
    // xor and the odd multiplier both keep distinct states distinct.
    std::uint64_t h = 1469598103934665603ull ^ v.size();
    for (double x : v) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &x, sizeof bits);
        h = (h ^ bits) * 1099511628211ull;
    }
    return h;
}

}  // namespace

struct NoiseCurves::Work {
    MedianWork median;
    std::vector<double> scratch;
};

// Writes only to c and work, so calls may run side by side when each has its own of both. The
// caller sets made and fingerprint.
void NoiseCurves::estimate(const Spectrum& s, Curve& c, Work& work) const {
    c.length = s.intensities.size();
    c.flat = method_ == NoiseMethod::kMad;
    if (c.flat) {
        c.level = madNoise(s.intensities, work.scratch);
        // Swapping with an empty vector frees the memory, where clear() would keep the capacity.
        std::vector<double>().swap(c.values);
    } else {
        estimateNoise(s.intensities, method_, halfWindow_, c.values, work.median, work.scratch);
    }
}

bool NoiseCurves::update(const SpectrumSet& set, NoiseMethod method, int halfWindow) {
    bool changed = false;
    if (method != method_ || halfWindow != halfWindow_) {
        changed = !spectra_.empty() || average_.made;
        clear();
        method_ = method;
        halfWindow_ = halfWindow;
    }
    const std::size_t count = set.spectra.size();
    // Curves are matched by position: after the first of three spectra is removed, both remaining
    // slots hold prints of their former neighbours and are made again. Slots added at the end
    // start unmade.
    if (spectra_.size() != count) {
        changed = true;
        spectra_.resize(count);
    }
    // Every spectrum is read after every command while the noise is shown: on all cores.
    std::vector<std::uint64_t> prints(count);
    parallelFor(count, [&](std::size_t k, unsigned) {
        prints[k] = fingerprintOf(set.spectra[k].intensities);
    });
    std::vector<std::size_t> stale;
    for (std::size_t k = 0; k < count; ++k)
        if (!spectra_[k].made || spectra_[k].fingerprint != prints[k]) stale.push_back(k);
    if (!stale.empty()) {
        changed = true;
        ProgressScope progress(set.progress(), "Estimating noise", static_cast<int>(stale.size()));
        std::vector<Work> work(parallelWorkers(stale.size()));
        parallelFor(
            stale.size(),
            [&](std::size_t j, unsigned worker) {
                const std::size_t k = stale[j];
                Curve& c = spectra_[k];
                // A curve is marked made only once its values are whole: a cancelled run
                // leaves the rest to be made the next time.
                c.made = false;
                estimate(set.spectra[k], c, work[worker]);
                c.fingerprint = prints[k];
                c.made = true;
            },
            [&progress](std::size_t finished) {
                for (std::size_t k = 0; k < finished; ++k) progress.step();
            });
    }
    if (set.average.hasIntensities()) {
        // The call stands left of the || so that it runs even when changed is already true.
        changed =
            updateOne(set.average, average_, fingerprintOf(set.average.intensities)) || changed;
    } else if (average_.made) {
        average_ = {};
        changed = true;
    }
    // of() checks only the length of a drawn line, so one with an old level would otherwise stay.
    if (changed) drawn_.clear();
    return changed;
}

bool NoiseCurves::updateOne(const Spectrum& s, Curve& c, std::uint64_t fingerprint) {
    if (c.made && c.fingerprint == fingerprint) return false;
    Work work;
    estimate(s, c, work);
    c.fingerprint = fingerprint;
    c.made = true;
    return true;
}

void NoiseCurves::clear() {
    spectra_.clear();
    average_ = {};
    drawn_.clear();
}

const std::vector<double>* NoiseCurves::of(const SpectrumSet& set, int panel) const {
    const Curve* c = nullptr;
    if (panel == -1)
        c = &average_;
    else if (panel >= 0 && static_cast<std::size_t>(panel) < spectra_.size())
        c = &spectra_[static_cast<std::size_t>(panel)];
    const std::size_t n = set.xAxis.size();
    if (!c || !c->made || n == 0 || c->length != n) return nullptr;
    if (!c->flat) return &c->values;
    std::vector<double>& line = drawn_[panel];
    // A new map entry is empty and n is not 0, so it is filled here. Inserting into the map leaves
    // the lines of other panels where they are.
    if (line.size() != n) line.assign(n, c->level);
    return &line;
}

std::size_t NoiseCurves::storedValues() const {
    std::size_t n = average_.values.size();
    for (const Curve& c : spectra_) n += c.values.size();
    for (const auto& [panel, line] : drawn_) n += line.size();
    return n;
}

}  // namespace veltrane
