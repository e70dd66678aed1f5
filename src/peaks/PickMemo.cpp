/*
 * Reduces the inputs of a pick to a 128-bit key and swaps a repeated pick for the lists its
 * earlier run left. Each spectrum gets its own key from a Hasher in parallel, and pickFingerprint
 * folds these in set order after the parameters, the axis and the average. memoizedPick takes the
 * key before it runs the pick, because the pick rewrites the peak lists that are hashed. The set
 * holds a single memo, so a pick with another key replaces the stored outcome.
 */
#include "peaks/PickMemo.h"

#include <bit>
#include <cstring>
#include <vector>

#include "data/Parallel.h"

namespace veltrane {

namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ULL;

// Multiplying by an odd constant and rotating are both reversible modulo 2^64, so for a given acc
// two different words never give the same result.
std::uint64_t round(std::uint64_t acc, std::uint64_t word) {
    return std::rotl(acc + word * kPrime2, 31) * kPrime1;
}

std::uint64_t avalanche(std::uint64_t h) {
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    h *= kPrime3;
    h ^= h >> 32;
    return h;
}

// Compares by bit pattern, without tolerance: 0.0 and -0.0 count as different values.
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Four independent lanes, so the multiplications of neighbouring words overlap.
class Hasher {
public:
    void add(std::uint64_t word) {
        lanes_[count_ & 3] = round(lanes_[count_ & 3], word);
        ++count_;
    }
    // The length goes in first, so values moving from one list to the next change the key. Full
    // blocks of four bypass count_: 10 values advance it by 3, one for the length and two for the
    // tail.
    void add(std::span<const double> values) {
        add(values.size());
        std::size_t i = 0;
        for (; i + 4 <= values.size(); i += 4) {
            lanes_[0] = round(lanes_[0], bits(values[i]));
            lanes_[1] = round(lanes_[1], bits(values[i + 1]));
            lanes_[2] = round(lanes_[2], bits(values[i + 2]));
            lanes_[3] = round(lanes_[3], bits(values[i + 3]));
        }
        for (; i < values.size(); ++i) add(bits(values[i]));
    }
    void add(std::span<const int> values) {
        add(values.size());
        // Going through uint32_t avoids sign extension: -1 enters as 0xFFFFFFFF.
        for (int v : values) add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(v)));
    }
    void add(const Peak& p) {
        for (double v : {p.x, p.height, p.amplitude, p.centre, p.width, p.shape, p.fitError,
                         p.footHeight})
            add(bits(v));
        for (std::int32_t v : {p.index, p.modelType, p.leftExtent, p.rightExtent, p.ordinal})
            add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(v)));
        add(p.modelled ? 1U : 0U);
    }
    void add(const Spectrum& s) {
        add(s.intensities);
        add(s.baseline);
        add(s.manualPeaks);
        add(s.peaks.size());
        for (const Peak& p : s.peaks) add(p);
    }
    void addLastPick(const Spectrum& s) {
        add(bits(s.lastPickCutoff));
        add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(s.lastPickWindow)));
        add(bits(s.lastPickHeightRatio));
    }
    // Two words from all four lanes, each folded in its own order.
    [[nodiscard]] std::array<std::uint64_t, 2> key() const {
        std::uint64_t a = count_ * kPrime3;
        std::uint64_t b = ~count_ * kPrime1;
        for (int k = 0; k < 4; ++k) {
            a = round(a, lanes_[k]);
            b = round(b, lanes_[3 - k] ^ kPrime3);
        }
        return {avalanche(a), avalanche(b)};
    }

private:
    // Different starting values make a word's effect depend on its lane; the unsigned arithmetic
    // wraps by definition.
    std::uint64_t lanes_[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
    std::uint64_t count_ = 0;
};

PickMemo::Lists listsOf(const Spectrum& s) {
    return {s.peaks, s.manualPeaks, s.lastPickCutoff, s.lastPickWindow, s.lastPickHeightRatio};
}

// A pick leaves the spectra's last-pick settings alone and sets only the average's.
void restore(Spectrum& s, const PickMemo::Lists& lists, bool lastPick) {
    s.peaks = lists.peaks;
    s.manualPeaks = lists.manualPeaks;
    if (!lastPick) return;
    s.lastPickCutoff = lists.lastPickCutoff;
    s.lastPickWindow = lists.lastPickWindow;
    s.lastPickHeightRatio = lists.lastPickHeightRatio;
}

}  // namespace

std::array<std::uint64_t, 2> pickFingerprint(const SpectrumSet& set,
                                             std::span<const double> parameters,
                                             bool withAverageLastPick) {
    std::vector<std::array<std::uint64_t, 2>> keys(set.spectra.size());
    parallelFor(set.spectra.size(), [&](std::size_t k, unsigned) {
        Hasher h;
        h.add(set.spectra[k]);
        // Each task writes only its own slot, so the workers need no lock.
        keys[k] = h.key();
    });
    Hasher whole;
    whole.add(parameters);
    whole.add(set.xAxis);
    whole.add(set.average);
    // Kept settings must count as input, since a hit overwrites them with the stored ones.
    if (withAverageLastPick) whole.addLastPick(set.average);
    whole.add(set.spectra.size());
    for (const auto& key : keys) {
        whole.add(key[0]);
        whole.add(key[1]);
    }
    return whole.key();
}

void memoizedPick(SpectrumSet& set, std::span<const double> parameters,
                  bool overwritesAverageLastPick, const std::function<void()>& pick) {
    if (set.wholeSet != nullptr || !set.hasAverage() || set.empty()) {
        set.pickMemo.valid = false;
        pick();
        return;
    }
    const std::array<std::uint64_t, 2> before = pickFingerprint(set, parameters, !overwritesAverageLastPick);
    PickMemo& memo = set.pickMemo;
    // The size test keeps memo.spectra[k] in bounds even if two keys collide.
    if (memo.valid && memo.key == before && memo.spectra.size() == set.spectra.size()) {
        for (std::size_t k = 0; k < set.spectra.size(); ++k) restore(set.spectra[k], memo.spectra[k], false);
        restore(set.average, memo.average, true);
        return;
    }
    // Stays invalid until the lists and the key are all stored, so an exception on the way cannot
    // leave a partly filled memo that looks usable.
    memo.valid = false;
    pick();
    memo.spectra.clear();
    memo.spectra.reserve(set.spectra.size());
    for (const Spectrum& s : set.spectra) memo.spectra.push_back(listsOf(s));
    memo.average = listsOf(set.average);
    memo.key = before;
    memo.valid = true;
}

}  // namespace veltrane
