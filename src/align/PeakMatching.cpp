/*
 * Slides the stretch around a spectrum peak, valley to valley, until the peak lands on the index
 * of an average peak. alignByPeakMatching checks the set, records the snapshot, picks the
 * average's peaks if it has none, and runs SpectrumMatcher::align on the spectra in parallel. For
 * an average peak in range, align chooses a spectrum peak, finds the valleys beside it, prepares
 * the gap values and hands the stretch to the segment moves. The search runs forwards through both
 * peak lists, so they must be sorted by x.
 */
#include "align/PeakMatching.h"

#include <cmath>
#include <cstdlib>

#include "align/SegmentMoves.h"
#include "data/Parallel.h"
#include "data/Progress.h"
#include "peaks/PeakDetection.h"

namespace veltrane {

namespace {

constexpr double kNoMatch = 999999.0;

// Lists one worker reuses from match to match and from spectrum to spectrum.
struct MatchScratch {
    std::vector<double> carry;
    std::vector<double> fill;
};

// valleyFill into a reused list.
void fillNextToValley(const std::vector<double>& I, int centre, int count,
                      std::vector<double>& out) {
    out.clear();
    const int n = static_cast<int>(I.size());
    if (count <= 0) return;
    if (centre < 0 || centre >= n) {
        out.assign(static_cast<std::size_t>(count), 0.0);
        return;
    }
    // The valley point belongs to the left half, which also takes the extra value of an odd count.
    // Centre 100 and count 7 give points 100, 99, 98, 97, then 101, 102, 103.
    const int left = (count + 1) / 2;
    const int right = count / 2;
    if (centre - count - 1 < 0 || centre + right > n - 1) {
        out.assign(static_cast<std::size_t>(count), I[static_cast<std::size_t>(centre)]);
        return;
    }
    for (int i = 0; i < left; ++i) out.push_back(I[static_cast<std::size_t>(centre - i)]);
    for (int i = 1; i <= right; ++i) out.push_back(I[static_cast<std::size_t>(centre + i)]);
}

struct SpectrumMatcher {
    const SpectrumSet& set;
    const Spectrum& avg;
    int maxShift;
    int fromIndex;
    int toIndex;

    // Reads only the average and the axis, and writes only `s`, so spectra can be matched on
    // several threads at once.
    void align(Spectrum& s, double from, double to, MatchScratch& scratch) const {
        std::vector<double>& I = s.intensities;
        const auto& sp = s.peaks;
        const int np = static_cast<int>(sp.size());
        const int na = static_cast<int>(avg.peaks.size());
        const int size = static_cast<int>(I.size());
        const std::vector<double>& x = set.xAxis;
        // Moves forwards only: a failed match leaves it on the candidate, which the next average
        // peak may still take, and a move puts it past the peak, so no peak is moved twice.
        int searchStart = 0;
        int lastAligned = -1;
        std::vector<double>& carry = scratch.carry;
        std::vector<double>& fill = scratch.fill;
        carry.clear();

        for (int j = 0; j < na; ++j) {
            const Peak& ap = avg.peaks[static_cast<std::size_t>(j)];
            if (ap.x < from || ap.x > to) continue;

            double best = kNoMatch;
            int v = searchStart;
            for (int k = searchStart; k < np; ++k) {
                const double d = sp[static_cast<std::size_t>(k)].x - ap.x;
                // In a sorted list the distance falls and then rises, so the first rise ends the
                // search. Of two equally near peaks the later one wins.
                if (std::fabs(d) > std::fabs(best)) break;
                best = d;
                v = k;
            }
            searchStart = v;

            const bool valid = v < np;
            // A peak nearer to the next average peak is left for that one: with average peaks at
            // 1000 and 1004, a spectrum peak at 1003 is refused at 1000 because 3 > 1.
            const bool refused =
                j + 1 < na && valid &&
                std::fabs(best) > std::fabs(sp[static_cast<std::size_t>(v)].x -
                                            avg.peaks[static_cast<std::size_t>(j + 1)].x);
            double limit = 1.0;
            int p = 0;
            if (valid) {
                p = sp[static_cast<std::size_t>(v)].index;
                const long far = static_cast<long>(p) + maxShift;
                if (far >= 0 && far < static_cast<long>(x.size()))
                    limit = std::fabs(x[static_cast<std::size_t>(far)] -
                                      sp[static_cast<std::size_t>(v)].x);
            }
            if (!valid || best == kNoMatch || best == 0.0 || !(limit > std::fabs(best)) ||
                refused) {
                carry.clear();
                continue;
            }

            const int q = ap.index;
            const int d = std::abs(q - p);
            // The neighbours' indices date from before the moves, while the intensities searched
            // already contain the earlier ones.
            const int leftBound = v == 0 ? fromIndex : sp[static_cast<std::size_t>(v - 1)].index;
            const int rightBound =
                v == np - 1 ? toIndex : sp[static_cast<std::size_t>(v + 1)].index;
            const int jv = findValley(s, leftBound, p);
            const int kv = findValley(s, p, rightBound);
            // Valleys only fail on peak records that do not fit the data; leave such a stretch.
            if (jv < 0 || kv < 0 || jv >= size || kv >= size) {
                carry.clear();
                continue;
            }

            if (best < 0) {
                // The carry is valid only between directly neighbouring spectrum peaks that both
                // move right; a skipped peak makes it stale.
                if (v != lastAligned + 1) carry.clear();
                const double valley = I[static_cast<std::size_t>(jv)];
                // The valley's surroundings are copied only for a gap of 6 points or more at a
                // floor of at most 1.0, with another peak beyond; otherwise the valley value is
                // repeated.
                if (v != 0 && d >= 6 && valley <= 1.0)
                    fillNextToValley(I, jv, d, fill);
                else
                    fill.assign(static_cast<std::size_t>(d), valley);
                // The sign of best comes from x and this test from the indices; the stretch moves
                // only when both agree on the direction.
                if (p < q)
                    moveStretchRight(I, jv, kv, p, q, fill, carry);
                else
                    carry.clear();
            } else {
                const double valley = I[static_cast<std::size_t>(kv)];
                if (v != np - 1 && d >= 6 && valley <= 1.0)
                    fillNextToValley(I, kv, d, fill);
                else
                    fill.assign(static_cast<std::size_t>(d), valley);
                if (p > q) moveStretchLeft(I, jv, kv, p, q, fill);
                carry.clear();
            }
            // Restores the axis length before the next valley search reads the list.
            I.resize(x.size(), 0.0);
            lastAligned = v;
            searchStart = v + 1;
        }
        I.resize(x.size(), 0.0);
    }
};

}  // namespace

int findValley(const Spectrum& spectrum, int start, int end) {
    const auto& I = spectrum.intensities;
    if (I.empty() || start < 0 || end > static_cast<int>(I.size())) return -1;
    if (start >= end) return start;
    int best = start;
    // With equal minima the later one wins, so on a flat floor the left valley lies close to the
    // peak and the right valley far from it.
    for (int i = start + 1; i < end; ++i)
        if (I[static_cast<std::size_t>(i)] <= I[static_cast<std::size_t>(best)]) best = i;
    return best;
}

std::vector<double> valleyFill(const Spectrum& spectrum, int centre, int count) {
    std::vector<double> out;
    fillNextToValley(spectrum.intensities, centre, count, out);
    return out;
}

AlignStatus alignByPeakMatching(SpectrumSet& set, int maxShift, int window, double cutoff,
                                double heightRatio, double from, double to) {
    return alignByPeakMatching(set, maxShift, PickOptions{window, cutoff, heightRatio}, from, to);
}

AlignStatus alignByPeakMatching(SpectrumSet& set, int maxShift, const PeakPicking& picking,
                                double from, double to) {
    if (set.spectra.empty() || set.xAxis.empty()) return AlignStatus::NoSpectra;
    if (!set.hasAverage()) return AlignStatus::NoAverage;
    set.recordSnapshot(kProcessPeakMatching);
    if (set.average.peaks.empty()) pickPeaks(set, picking);

    ProgressScope progress(set.progress(), "Aligning peaks", static_cast<int>(set.spectra.size()));
    const SpectrumMatcher matcher{set, set.average, maxShift, set.indexOfX(from), set.indexOfX(to)};
    const std::size_t count = set.spectra.size();
    std::vector<MatchScratch> scratch(parallelWorkers(count));
    parallelFor(
        count,
        [&](std::size_t i, unsigned worker) {
            matcher.align(set.spectra[i], from, to, scratch[worker]);
        },
        [&](std::size_t finished) {
            for (std::size_t k = 0; k < finished; ++k) progress.step();
        });
    return AlignStatus::Done;
}

}  // namespace veltrane
