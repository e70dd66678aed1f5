#include "io/ColumnStorage.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include <sys/mman.h>

#include "data/Parallel.h"
#include "data/Storage.h"

#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25  // Linux 6.1; older kernels refuse it and nothing changes
#endif

namespace veltrane {

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
// Columns further apart than this are not treated as one stretch: collapsing the memory between
// them into huge pages would populate whatever lies there.
constexpr std::uintptr_t kNearby = 64 * 1024;
// Collapsing is split into pieces of this size so that all workers take part.
constexpr std::uintptr_t kCollapsePiece = 16 * kHugePage;

void collapse(std::uintptr_t begin, std::uintptr_t end) {
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = end & ~(kHugePage - 1);
    if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_COLLAPSE);
}

template <class T>
void reserveOne(std::vector<T>& v, std::size_t n) {
    if (v.capacity() >= n) return;
    std::vector<T> fresh;
    fresh.reserve(n);
    const auto begin = reinterpret_cast<std::uintptr_t>(fresh.data());
    collapse(begin, begin + n * sizeof(T));
    prefaultStorage(fresh.data(), n * sizeof(T));
    fresh.assign(v.begin(), v.end());
    v.swap(fresh);
}

}  // namespace

void reserveBlock(std::vector<double>& v, std::size_t n) { reserveOne(v, n); }
void reserveBlock(std::vector<char>& v, std::size_t n) { reserveOne(v, n); }

void reserveColumns(std::vector<std::vector<double>>& columns, std::size_t rows) {
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> spans;
    spans.reserve(columns.size());
    for (auto& c : columns) {
        if (c.capacity() >= rows) continue;
        c.reserve(rows);
        const auto begin = reinterpret_cast<std::uintptr_t>(c.data());
        spans.emplace_back(begin, begin + rows * sizeof(double));
    }
    // Stretches of neighbouring columns; the whole huge pages inside them are collapsed (their
    // few bytes already written, such as allocator headers, are kept by the kernel).
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> pieces;
    for (std::size_t k = 0; k < spans.size();) {
        std::uintptr_t end = spans[k].second;
        std::size_t j = k + 1;
        while (j < spans.size() && spans[j].first <= end + kNearby) end = std::max(end, spans[j++].second);
        const std::uintptr_t first = (spans[k].first + kHugePage - 1) & ~(kHugePage - 1);
        const std::uintptr_t last = end & ~(kHugePage - 1);
        for (std::uintptr_t p = first; p < last; p += kCollapsePiece)
            pieces.emplace_back(p, std::min(last, p + kCollapsePiece));
        k = j;
    }
    parallelFor(pieces.size(), [&](std::size_t i, unsigned) {
        (void)madvise(reinterpret_cast<void*>(pieces[i].first), pieces[i].second - pieces[i].first, MADV_COLLAPSE);
    });
    // Whatever is not in a huge page now is populated page by page, still in one call each.
    parallelFor(columns.size(), [&](std::size_t k, unsigned) {
        if (columns[k].capacity() > columns[k].size())
            prefaultStorage(columns[k].data() + columns[k].size(),
                            (columns[k].capacity() - columns[k].size()) * sizeof(double));
    });
}

}  // namespace veltrane
