/*
 * Turns the spectra of a cohort into a table of peak intensities, stage by stage. Peaks are
 * detected per spectrum, pooled into bins by splitting at gaps or by matching a reference list,
 * thinned out by frequency and laid out as a matrix, whose empty cells can then be interpolated
 * from the spectra. A spectrum is known throughout by its position alone, so peak lists, class
 * labels, matrix rows and the spectra used for filling must keep one order. Bin numbers are valid
 * only with the m/z vector of the same result, as filtering renumbers them.
 */
#include "analysis/cohort/PeakMatrix.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <stdexcept>

#include "data/Parallel.h"

namespace veltrane::cohort {

namespace {

// Buffers that one worker reuses from spectrum to spectrum, to spare allocations. Two threads must
// not share one, since each detection overwrites the noise it then reads.
struct Work {
    std::vector<double> noise;
    std::vector<double> scratch;
    MedianWork median;
};

// The noise has to be estimated first: the peak search and the stored ratio both read it from the
// work buffers. A peak of 1200 over a noise of 300 gets the ratio 4. If x and y differ in length,
// the surplus of the longer one is ignored.
PeakList detectWith(std::span<const double> x, std::span<const double> y,
                    const SnrPeakOptions& options, Work& work) {
    PeakList list;
    const std::size_t n = std::min(x.size(), y.size());
    if (n == 0) return list;
    const std::span<const double> v = y.first(n);
    estimateNoise(v, options.noise, options.noiseHalfWindow, work.noise, work.median, work.scratch);
    for (int i : snrPeakIndices(v, work.noise, options.halfWindow, options.snr)) {
        const auto k = static_cast<std::size_t>(i);
        list.mz.push_back(x[k]);
        list.intensity.push_back(v[k]);
        list.snr.push_back(v[k] / work.noise[k]);
    }
    return list;
}

// Every peak of every spectrum, sorted by m/z; equal m/z keep spectrum order.
struct FlatPeak {
    double mz;
    double intensity;
    int spectrum;
};

// Pools the lists and tags each peak with the position of its list. The stable sort makes the
// order of equal m/z reproducible, which later decides ties between equally high peaks.
std::vector<FlatPeak> flatten(std::span<const PeakList> lists) {
    std::vector<FlatPeak> all;
    std::size_t total = 0;
    for (const PeakList& l : lists) total += l.mz.size();
    all.reserve(total);
    for (std::size_t s = 0; s < lists.size(); ++s)
        for (std::size_t i = 0; i < lists[s].mz.size(); ++i)
            all.push_back({lists[s].mz[i], lists[s].intensity[i], static_cast<int>(s)});
    std::stable_sort(all.begin(), all.end(),
                     [](const FlatPeak& a, const FlatPeak& b) { return a.mz < b.mz; });
    return all;
}

// The mean with a correction pass, so a tight group of large values keeps its last digits.
double meanOf(std::span<const FlatPeak> g) {
    double sum = 0.0;
    for (const FlatPeak& p : g) sum += p.mz;
    const double n = static_cast<double>(g.size());
    const double first = sum / n;
    // The differences from the first estimate are small, so their sum loses far fewer digits than
    // the sum of the m/z values; its mean corrects that estimate.
    double residual = 0.0;
    for (const FlatPeak& p : g) residual += p.mz - first;
    return first + residual / n;
}

// The leftmost largest gap of a range in O(log n): a segment tree over the gaps between
// neighbouring peaks. Splitting a large group one bin at a time would otherwise scan it again
// for every bin it gives off.
class LargestGap {
public:
    // Leaf i sits at size_ + i and node k covers nodes 2k and 2k + 1. Peaks at 100, 101, 105 and
    // 106 give the gaps 1, 4, 1 and a root holding index 1. The fourth leaf stays kNone. With
    // fewer than two peaks there are no gaps and the tree is all kNone.
    explicit LargestGap(const std::vector<FlatPeak>& all) {
        n_ = all.size() > 1 ? all.size() - 1 : 0;
        size_ = 1;
        while (size_ < n_) size_ *= 2;
        gap_.assign(n_, 0.0);
        for (std::size_t i = 0; i < n_; ++i) gap_[i] = all[i + 1].mz - all[i].mz;
        tree_.assign(2 * size_, kNone);
        for (std::size_t i = 0; i < n_; ++i) tree_[size_ + i] = i;
        // Runs downwards so that both children are ready before their parent. Node 0 is unused.
        for (std::size_t k = size_ - 1; k >= 1; --k)
            tree_[k] = better(tree_[2 * k], tree_[2 * k + 1]);
    }
    // The gap index in [from, to] (gap i lies between peaks i and i + 1).
    [[nodiscard]] std::size_t query(std::size_t from, std::size_t to) const {
        // Nodes gathered from the left and the right end are kept apart because better() settles
        // ties by argument order. For the gaps 1, 4, 1, query(0, 2) takes leaf 6 and then node 2
        // from the right, and returns index 1.
        std::size_t left = kNone, right = kNone;
        for (std::size_t l = from + size_, r = to + size_ + 1; l < r; l /= 2, r /= 2) {
            if (l & 1) left = better(left, tree_[l++]);
            if (r & 1) right = better(tree_[--r], right);
        }
        return better(left, right);
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // The larger gap; of equal gaps the left one (a is always left of b).
    [[nodiscard]] std::size_t better(std::size_t a, std::size_t b) const {
        if (a == kNone) return b;
        if (b == kNone) return a;
        return gap_[b] > gap_[a] ? b : a;
    }
    std::size_t n_ = 0, size_ = 1;
    std::vector<double> gap_;
    std::vector<std::size_t> tree_;
};

// Splits from one group of all peaks downwards. With a tolerance of 0.002, peaks at 1000, 1001 and
// 1010 have the mean 1003.67, from which 1010 is 0.0063 away, so the group is cut at the gap of 9.
// The pair left of it has the mean 1000.5, deviates by 0.0005 and becomes a bin.
BinnedPeaks binByGaps(std::span<const PeakList> lists, double tolerance, bool strict) {
    const std::vector<FlatPeak> all = flatten(lists);
    const LargestGap gaps(all);
    // Prefix sums in extended precision: the mean of any group in O(1) for the tolerance test.
    std::vector<long double> prefix(all.size() + 1, 0.0L);
    for (std::size_t i = 0; i < all.size(); ++i) prefix[i + 1] = prefix[i] + all[i].mz;
    // Groups as [begin, end) of `all`; a bin is closed when its group passes, else the group is
    // split after its largest gap (the first of equal gaps). The groups are handled from the
    // left, so the bins come out in ascending m/z.
    struct Bin {
        std::size_t begin, end;
        double mz;
    };
    std::vector<Bin> bins;
    std::vector<std::size_t> seen(lists.size(), 0);  // stamp per spectrum for the duplicate test
    // Raising the stamp invalidates all marks at once, without clearing the vector for every
    // group. It is raised before each use, so the initial 0 never counts as a mark.
    std::size_t stamp = 0;
    std::vector<std::pair<std::size_t, std::size_t>> stack;
    if (!all.empty()) stack.emplace_back(0, all.size());
    while (!stack.empty()) {
        const auto [b, e] = stack.back();
        stack.pop_back();
        const std::span<const FlatPeak> g(all.data() + b, e - b);
        // A single peak always forms a bin. Taking it out here also guarantees the split below at
        // least two peaks, so that e - 2 is not less than b.
        if (g.size() == 1) {
            bins.push_back({b, e, g.front().mz});
            continue;
        }
        const double quick =
            static_cast<double>((prefix[e] - prefix[b]) / static_cast<long double>(g.size()));
        // Sorted, so the extremes are the two ends.
        bool pass = std::abs(g.front().mz - quick) / quick <= tolerance &&
                    std::abs(g.back().mz - quick) / quick <= tolerance;
        double mean = quick;
        if (pass) {
            // The walk over the group is made only after the cheap test has passed. The corrected
            // mean then decides, and it becomes the bin's m/z.
            mean = meanOf(g);
            pass = std::abs(g.front().mz - mean) / mean <= tolerance &&
                   std::abs(g.back().mz - mean) / mean <= tolerance;
        }
        if (pass && strict) {
            ++stamp;
            // Two peaks of one spectrum fail the group even within the tolerance, and it is split
            // further.
            for (const FlatPeak& p : g) {
                auto& mark = seen[static_cast<std::size_t>(p.spectrum)];
                if (mark == stamp) {
                    pass = false;
                    break;
                }
                mark = stamp;
            }
        }
        if (pass) {
            bins.push_back({b, e, mean});
            continue;
        }
        // Gaps b to e - 2 are those inside the group. Gap cut lies between peaks cut and cut + 1,
        // so both parts hold at least one peak and the splitting ends.
        const std::size_t cut = gaps.query(b, e - 2);
        // Right part first onto the stack, so the left part is handled next.
        stack.emplace_back(cut + 1, e);
        stack.emplace_back(b, cut + 1);
    }

    BinnedPeaks out;
    // Sized by the input lists, so a spectrum without peaks keeps an empty row and the positions
    // still match.
    out.spectra.resize(lists.size());
    if (strict) {
        out.mz.reserve(bins.size());
        // Going through the bins in ascending order fills each spectrum's row in ascending order
        // too.
        for (std::size_t k = 0; k < bins.size(); ++k) {
            out.mz.push_back(bins[k].mz);
            for (std::size_t i = bins[k].begin; i < bins[k].end; ++i)
                out.spectra[static_cast<std::size_t>(all[i].spectrum)].push_back(
                    {static_cast<int>(k), all[i].intensity});
        }
        return out;
    }
    // Relaxed: the highest peak of each spectrum in a group (the first of equal heights) moves
    // to the mean m/z of those highest peaks; the lower ones keep their own m/z, which makes
    // them bins of their own (one per distinct m/z).
    std::vector<FlatPeak> moved;
    std::vector<std::size_t> slot(lists.size(), 0);  // a spectrum's place in `top`
    for (const Bin& bin : bins) {
        const std::span<const FlatPeak> g(all.data() + bin.begin, bin.end - bin.begin);
        ++stamp;
        std::vector<std::size_t> top;  // index in g of each spectrum's highest
        for (std::size_t i = 0; i < g.size(); ++i) {
            const auto sp = static_cast<std::size_t>(g[i].spectrum);
            if (seen[sp] != stamp) {
                seen[sp] = stamp;
                // The slot of a spectrum is valid only while its mark equals the current stamp, so
                // slots left from earlier groups need no reset.
                slot[sp] = top.size();
                top.push_back(i);
            } else if (g[i].intensity > g[top[slot[sp]]].intensity) {
                top[slot[sp]] = i;
            }
        }
        // A replacement can put a later index in an earlier place, and the walk below needs them
        // ascending. Peaks of spectra A, B, A with heights 1, 5, 3 give 0, 1, then 2, 1, sorted to
        // 1, 2.
        std::sort(top.begin(), top.end());
        std::vector<FlatPeak> highest;
        for (std::size_t t : top) highest.push_back(g[t]);
        // If A has peaks at 1000 (height 5) and 1000.4 (height 9) and B has one at 1000.2, the
        // highest ones move to 1000.3 and A's lower peak stays a bin at 1000.
        const double mean = meanOf(highest);
        for (std::size_t i = 0, t = 0; i < g.size(); ++i) {
            FlatPeak p = g[i];
            if (t < top.size() && top[t] == i) {
                p.mz = mean;
                ++t;
            }
            moved.push_back(p);
        }
    }
    // Moving peaks to the mean can carry them past the lower peaks of their group, so the order is
    // restored before bins are numbered.
    std::stable_sort(moved.begin(), moved.end(),
                     [](const FlatPeak& a, const FlatPeak& b) { return a.mz < b.mz; });
    for (const FlatPeak& p : moved) {
        // Exact comparison is enough here, since the moved peaks of a group were all given the
        // same double.
        if (out.mz.empty() || out.mz.back() != p.mz) out.mz.push_back(p.mz);
        auto& row = out.spectra[static_cast<std::size_t>(p.spectrum)];
        const int k = static_cast<int>(out.mz.size() - 1);
        // Peaks of one spectrum with equal m/z meet in one bin, where the higher counts; this
        // keeps at most one entry per bin.
        if (!row.empty() && row.back().bin == k)
            row.back().intensity = std::max(row.back().intensity, p.intensity);
        else
            row.push_back({k, p.intensity});
    }
    return out;
}

// The columns are the whole reference, even where no peak falls, and a peak near none of its
// values is dropped. Only the reference values on either side of a peak can be the nearest.
BinnedPeaks binOnReference(std::span<const PeakList> lists, double tolerance,
                           std::span<const double> reference) {
    BinnedPeaks out;
    out.mz.assign(reference.begin(), reference.end());
    out.spectra.resize(lists.size());
    for (std::size_t s = 0; s < lists.size(); ++s) {
        // Per bin: the nearest peak so far as (distance, intensity).
        std::map<int, std::pair<double, double>> nearest;
        for (std::size_t i = 0; i < lists[s].mz.size(); ++i) {
            const double mz = lists[s].mz[i];
            const auto above = std::lower_bound(reference.begin(), reference.end(), mz);
            int best = -1;
            double bestDistance = 0.0;
            for (auto it : {above - 1, above}) {
                if (it < reference.begin() || it >= reference.end()) continue;
                const double d = std::abs(mz - *it);
                // The distance is relative to the reference value, not to the peak: 0.002 allows 2
                // on either side of 1000.
                if (d / *it > tolerance) continue;
                // On equal distance the lower value wins, as it is tried first: a peak at 1001
                // between 1000 and 1002 goes to 1000.
                if (best < 0 || d < bestDistance) {
                    best = static_cast<int>(it - reference.begin());
                    bestDistance = d;
                }
            }
            if (best < 0) continue;
            const auto [it, added] = nearest.try_emplace(best, bestDistance, lists[s].intensity[i]);
            // At equal distance the spectrum's earlier peak stays.
            if (!added && bestDistance < it->second.first)
                it->second = {bestDistance, lists[s].intensity[i]};
        }
        // The map is walked in key order, which gives the ascending bins that BinnedPeaks
        // promises.
        for (const auto& [bin, peak] : nearest) out.spectra[s].push_back({bin, peak.second});
    }
    return out;
}

}  // namespace

PeakList detectSnrPeaks(std::span<const double> x, std::span<const double> y,
                        const SnrPeakOptions& options) {
    Work work;
    return detectWith(x, y, options, work);
}

std::vector<PeakList> detectSnrPeaksEach(const SpectrumSet& set, const SnrPeakOptions& options) {
    std::vector<PeakList> lists(set.spectra.size());
    // One set of buffers per worker, and a result slot per spectrum allocated beforehand, so the
    // threads write to separate places and need no lock.
    std::vector<Work> work(parallelWorkers(lists.size()));
    parallelFor(lists.size(), [&](std::size_t k, unsigned worker) {
        lists[k] = detectWith(set.xAxis, set.spectra[k].intensities, options, work[worker]);
    });
    return lists;
}

BinnedPeaks binPeaks(std::span<const PeakList> lists, double tolerance, BinMethod method,
                     std::span<const double> reference) {
    // Written as a negation so that NaN is refused too.
    if (!(tolerance > 0.0) || !std::isfinite(tolerance))
        throw std::invalid_argument("The tolerance must be a positive number.");
    if (method == BinMethod::kReference) {
        if (reference.empty()) throw std::invalid_argument("The reference holds no m/z values.");
        // The binary search needs ascending values, and the relative distance divides by them, so
        // zero is refused.
        for (std::size_t i = 0; i < reference.size(); ++i)
            if (!std::isfinite(reference[i]) || reference[i] <= 0.0 ||
                (i > 0 && !(reference[i - 1] < reference[i])))
                throw std::invalid_argument(
                    "The reference m/z values must be positive and strictly ascending.");
        return binOnReference(lists, tolerance, reference);
    }
    return binByGaps(lists, tolerance, method == BinMethod::kStrict);
}

std::vector<std::size_t> binCounts(const BinnedPeaks& binned) {
    std::vector<std::size_t> counts(binned.mz.size(), 0);
    for (const auto& row : binned.spectra)
        for (const BinnedPeak& p : row) ++counts[static_cast<std::size_t>(p.bin)];
    return counts;
}

BinnedPeaks filterBins(const BinnedPeaks& binned, double minFrequency,
                       std::span<const std::string> classes) {
    const std::size_t nBins = binned.mz.size();
    std::vector<char> keep(nBins, 0);
    // Only ever sets marks, so calling it once per class keeps a bin that reaches the frequency in
    // any of them. At 0.5, a bin in 2 of 4 spectra of one class and 0 of 6 of another is kept by
    // class, but dropped without classes, where 5 of 10 are needed.
    const auto passes = [&](const std::vector<std::size_t>& counts, std::size_t n) {
        for (std::size_t b = 0; b < nBins; ++b)
            if (static_cast<double>(counts[b]) >= minFrequency * static_cast<double>(n))
                keep[b] = 1;
    };
    if (classes.empty()) {
        passes(binCounts(binned), binned.spectra.size());
    } else {
        if (classes.size() != binned.spectra.size())
            throw std::invalid_argument("Every spectrum needs a class.");
        std::map<std::string, std::pair<std::vector<std::size_t>, std::size_t>> perClass;
        for (std::size_t s = 0; s < classes.size(); ++s) {
            // The first spectrum of a class creates its entry with a count of zero; for later ones
            // the resize changes nothing.
            auto& [counts, n] = perClass[classes[s]];
            counts.resize(nBins, 0);
            ++n;
            for (const BinnedPeak& p : binned.spectra[s]) ++counts[static_cast<std::size_t>(p.bin)];
        }
        for (const auto& [name, entry] : perClass) passes(entry.first, entry.second);
    }
    // Dropped bins stay at -1. Kept ones are numbered in their old order, so the rows remain
    // ascending without a sort.
    std::vector<int> renumber(nBins, -1);
    BinnedPeaks out;
    for (std::size_t b = 0; b < nBins; ++b) {
        if (!keep[b]) continue;
        renumber[b] = static_cast<int>(out.mz.size());
        out.mz.push_back(binned.mz[b]);
    }
    out.spectra.resize(binned.spectra.size());
    for (std::size_t s = 0; s < binned.spectra.size(); ++s)
        for (const BinnedPeak& p : binned.spectra[s])
            if (const int to = renumber[static_cast<std::size_t>(p.bin)]; to >= 0)
                out.spectra[s].push_back({to, p.intensity});
    return out;
}

PeakMatrix intensityMatrix(const BinnedPeaks& binned) {
    PeakMatrix m;
    // The m/z values must be set before the cells are allocated, because cols() is their number.
    m.mz = binned.mz;
    m.rows = binned.spectra.size();
    m.values.assign(m.rows * m.cols(), kMissing);
    for (std::size_t r = 0; r < m.rows; ++r)
        for (const BinnedPeak& p : binned.spectra[r])
            m.at(r, static_cast<std::size_t>(p.bin)) = p.intensity;
    return m;
}

// Cells that already hold a peak intensity are left alone. A column outside the axis stays NaN,
// and principalComponents refuses a matrix that still has one.
void fillRowFromSpectrum(PeakMatrix& matrix, std::size_t r, std::span<const double> x,
                         std::span<const double> y) {
    const std::size_t n = std::min(x.size(), y.size());
    if (n == 0) return;
    for (std::size_t c = 0; c < matrix.cols(); ++c) {
        double& cell = matrix.at(r, c);
        if (!std::isnan(cell)) continue;
        const double at = matrix.mz[c];
        if (!(at >= x[0] && at <= x[n - 1])) continue;
        // The range check above ensures that a point at or beyond the column exists, so hi is less
        // than n.
        const auto hi = static_cast<std::size_t>(
            std::lower_bound(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n), at) -
            x.begin());
        // Besides sparing the interpolation, this handles hi = 0, which can only be an exact hit
        // on the first point; below, hi - 1 is therefore a valid index.
        if (x[hi] == at) {
            cell = y[hi];
            continue;
        }
        const std::size_t lo = hi - 1;
        // Between 10 at m/z 1000.0 and 20 at 1000.5, a column at 1000.2 gets 10 + 10 * 0.4 = 14.
        cell = y[lo] + (y[hi] - y[lo]) * ((at - x[lo]) / (x[hi] - x[lo]));
    }
}

void fillFromSpectra(PeakMatrix& matrix, const SpectrumSet& set) {
    // Surplus rows or spectra are ignored. Each task writes to its own row only, so the rows can
    // be filled in parallel.
    const std::size_t rows = std::min(matrix.rows, set.spectra.size());
    parallelFor(rows, [&](std::size_t r, unsigned) {
        fillRowFromSpectrum(matrix, r, set.xAxis, set.spectra[r].intensities);
    });
}

}  // namespace veltrane::cohort
