#include "signal/MedianBaseline.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace veltrane {

namespace {

// The window of k = 2h + 1 points always spans at most two consecutive blocks of k points: the
// older block A loses one point per step while the newer block B gains one. Each block is
// sorted once and held as a doubly linked list in sorted order (node r + 1 for rank r, node 0
// and node len + 1 the sentinels at -inf and +inf). B is built whole, then emptied point by
// point from its last index back to its first, so that adding its points in index order undoes
// those removals in reverse and every re-link is O(1). Two cursors a (in A) and b (in B) split
// the window into the h smallest values, before the cursors, and the rest; a step moves them
// by a few nodes, and the median is the smaller of the two values at the cursors. Per point
// that is the block's sort, O(log k), with no data-dependent walk through a heap: several
// times faster than a double heap for the half windows baselines use, and exactly the same
// order statistic.

using Lists = MedianWork::BlockList;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Unsigned keys that order as the values do (negative values with all bits flipped, the others
// with the sign bit set).
std::uint64_t orderKey(double v) {
    std::uint64_t u = 0;
    std::memcpy(&u, &v, sizeof u);
    return u ^ ((u >> 63) != 0 ? ~std::uint64_t{0} : std::uint64_t{1} << 63);
}

// Sorts v[0 .. n) into the block's list. Long blocks by a byte-wise radix sort (no
// comparisons, so no mispredicted branches; bytes shared by every key are skipped), short ones
// by comparison.
void buildBlock(Lists& l, const double* v, int n) {
    const auto count = static_cast<std::size_t>(n);
    l.len = n;
    l.order.resize(count);
    l.spare.resize(count);
    constexpr int kRadixFrom = 64;
    constexpr unsigned kUnsortedBytes = 3;
    if (n < kRadixFrom) {
        for (int i = 0; i < n; ++i) l.order[static_cast<std::size_t>(i)] = {orderKey(v[i]), i};
        std::sort(l.order.begin(), l.order.end(),
                  [](const auto& x, const auto& y) { return x.key < y.key; });
    } else {
        l.histogram.assign(8 * 256, 0);
        for (int i = 0; i < n; ++i) {
            const std::uint64_t key = orderKey(v[i]);
            l.order[static_cast<std::size_t>(i)] = {key, i};
            for (unsigned d = kUnsortedBytes; d < 8; ++d)
                ++l.histogram[d * 256 + ((key >> (8 * d)) & 0xFF)];
        }
        // The three lowest bytes are left to the insertion pass below: keys that agree above
        // them are rare and next to each other by then, so it rarely moves anything.
        Lists::Item* from = l.order.data();
        Lists::Item* to = l.spare.data();
        for (unsigned d = kUnsortedBytes; d < 8; ++d) {
            std::uint32_t* h = l.histogram.data() + d * 256;
            const unsigned shift = 8 * d;
            if (h[(from[0].key >> shift) & 0xFF] == static_cast<std::uint32_t>(n)) continue;
            std::uint32_t sum = 0;
            for (unsigned c = 0; c < 256; ++c) {
                const std::uint32_t here = h[c];
                h[c] = sum;
                sum += here;
            }
            for (std::size_t i = 0; i < count; ++i)
                to[h[(from[i].key >> shift) & 0xFF]++] = from[i];
            std::swap(from, to);
        }
        if (from != l.order.data()) std::copy(from, from + n, l.order.data());
        for (std::size_t i = 1; i < count; ++i) {
            const Lists::Item item = l.order[i];
            std::size_t j = i;
            for (; j > 0 && item.key < l.order[j - 1].key; --j) l.order[j] = l.order[j - 1];
            l.order[j] = item;
        }
    }
    l.value.resize(count + 2);
    l.next.resize(count + 2);
    l.prev.resize(count + 2);
    l.node.resize(count);
    l.value[0] = -kInfinity;
    l.value[count + 1] = kInfinity;
    for (std::size_t r = 0; r < count; ++r) {
        const int i = l.order[r].index;
        l.value[r + 1] = v[i];
        l.node[static_cast<std::size_t>(i)] = static_cast<int>(r) + 1;
    }
    for (int q = 0; q <= n + 1; ++q) {
        l.next[static_cast<std::size_t>(q)] = q + 1;
        l.prev[static_cast<std::size_t>(q)] = q - 1;
    }
}

void unlink(Lists& l, int q) {
    const auto at = static_cast<std::size_t>(q);
    l.next[static_cast<std::size_t>(l.prev[at])] = l.next[at];
    l.prev[static_cast<std::size_t>(l.next[at])] = l.prev[at];
}

void relink(Lists& l, int q) {
    const auto at = static_cast<std::size_t>(q);
    l.next[static_cast<std::size_t>(l.prev[at])] = q;
    l.prev[static_cast<std::size_t>(l.next[at])] = q;
}

// out[h + t] for every window start t, 0 <= t <= n - k.
void interiorMedians(std::span<const double> v, int h, std::vector<double>& out, MedianWork& work) {
    const std::size_t n = v.size();
    const auto k = static_cast<std::size_t>(2 * h + 1);
    Lists* older = &work.blocks[0];
    Lists* newer = &work.blocks[1];
    buildBlock(*older, v.data(), static_cast<int>(k));
    int a = h + 1;  // nodes 1 .. h are the h smallest
    int small = h;  // window values before the cursors
    out[static_cast<std::size_t>(h)] = older->value[static_cast<std::size_t>(a)];
    for (std::size_t start = 0; start + k < n; start += k) {
        Lists& A = *older;
        Lists& B = *newer;
        const int len = static_cast<int>(std::min(k, n - start - k));
        buildBlock(B, v.data() + start + k, len);
        for (int i = len - 1; i >= 0; --i) unlink(B, B.node[static_cast<std::size_t>(i)]);
        int b = len + 1;  // B is empty: its cursor is the end
        const double* av = A.value.data();
        const double* bv = B.value.data();
        const int* an = A.next.data();
        const int* ap = A.prev.data();
        const int* bn = B.next.data();
        const int* bp = B.prev.data();
        for (int u = 0; u < len; ++u) {
            const int x = A.node[static_cast<std::size_t>(u)];
            if (x < a)
                --small;
            else if (x == a)
                a = an[a];
            unlink(A, x);
            const int y = B.node[static_cast<std::size_t>(u)];
            relink(B, y);
            if (y < b) ++small;
            // Back to h values before the cursors, none of them above a value after them.
            for (;;) {
                if (small < h) {
                    if (av[a] <= bv[b])
                        a = an[a];
                    else
                        b = bn[b];
                    ++small;
                } else if (small > h) {
                    if (av[ap[a]] >= bv[bp[b]])
                        a = ap[a];
                    else
                        b = bp[b];
                    --small;
                } else if (av[ap[a]] > bv[b]) {
                    a = ap[a];
                    b = bn[b];
                } else if (bv[bp[b]] > av[a]) {
                    b = bp[b];
                    a = an[a];
                } else {
                    break;
                }
            }
            out[start + static_cast<std::size_t>(h + 1 + u)] = std::min(av[a], bv[b]);
        }
        // The window has moved wholly into B, which becomes the older block.
        std::swap(older, newer);
        a = b;
    }
}

double medianOfThree(double a, double b, double c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// Points 1 .. h-1 from one end: medians of the growing odd spans of the kept values,
// `at(j)` addressing point j counted from that end. Each span adds two values to the sorted
// ones before it; point j is overwritten only after every value read later (from 2j + 1 on).
template <typename At>
void smoothEnd(std::size_t h, std::vector<double>& sorted, At at) {
    if (h < 2) return;
    sorted.assign(1, at(0));
    const auto insert = [&sorted](double value) {
        sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), value), value);
    };
    for (std::size_t j = 1; j < h; ++j) {
        insert(at(2 * j - 1));
        insert(at(2 * j));
        at(j) = sorted[j];
    }
}

}  // namespace

void runningMedian(std::span<const double> v, int halfWindow, std::vector<double>& out,
                   MedianWork& work) {
    const std::size_t n = v.size();
    out.assign(v.begin(), v.end());
    if (n < 3 || halfWindow <= 0) return;
    const int h = std::min(halfWindow, static_cast<int>((n - 1) / 2));
    const auto hs = static_cast<std::size_t>(h);

    interiorMedians(v, h, out, work);

    smoothEnd(hs, work.ends, [&out](std::size_t j) -> double& { return out[j]; });
    smoothEnd(hs, work.ends, [&out, n](std::size_t j) -> double& { return out[n - 1 - j]; });
    out[0] = medianOfThree(v[0], out[1], out[1] + 2.0 * (out[1] - out[2]));
    out[n - 1] = medianOfThree(v[n - 1], out[n - 2], out[n - 2] + 2.0 * (out[n - 2] - out[n - 3]));
}

}  // namespace veltrane
