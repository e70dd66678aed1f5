#include "data/Storage.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "data/Parallel.h"

#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25  // Linux 6.1; older kernels refuse it and nothing changes
#endif

namespace veltrane {

namespace {
constexpr std::size_t kPage = 4096;
constexpr std::size_t kWorthIt = 16 * kPage;
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
// Blocks further apart than this are not treated as one stretch: collapsing the memory between
// them into huge pages would populate whatever lies there.
constexpr std::uintptr_t kNearby = 64 * 1024;
// Collapsing is split into pieces of this size so that all workers take part.
constexpr std::uintptr_t kCollapsePiece = 16 * kHugePage;
}  // namespace

void prefaultStorage(void* data, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    if (bytes < kWorthIt) return;
    const auto begin =
        (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~std::uintptr_t{kPage - 1};
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~std::uintptr_t{kPage - 1};
    // Only a hint: on failure (older kernel) the pages are simply faulted in on first write.
    if (end > begin)
        (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

void populateBlock(void* data, std::size_t bytes) {
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
    if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_COLLAPSE);
    prefaultStorage(data, bytes);
}

void reservePopulated(std::vector<double>& v, std::size_t n) {
    if (v.capacity() >= n) return;
    std::vector<double> fresh;
    fresh.reserve(n);
    populateBlock(fresh.data(), n * sizeof(double));
    v.swap(fresh);
}

void reservePopulated(std::span<const StorageRoom> rooms) {
    // Small sets (most imports of a few spectra) only need the room: no block reaches the size
    // worth a populate call, and all of them together not a huge page.
    std::size_t total = 0;
    std::size_t largest = 0;
    for (const StorageRoom& room : rooms) {
        if (room.values->capacity() >= room.size) continue;
        total += room.size * sizeof(double);
        largest = std::max(largest, room.size * sizeof(double));
    }
    if (total < kHugePage && largest < kWorthIt) {
        for (const StorageRoom& room : rooms) room.values->reserve(room.size);
        return;
    }
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> spans;
    std::vector<const StorageRoom*> grown;
    for (const StorageRoom& room : rooms) {
        if (room.values->capacity() >= room.size) continue;
        room.values->reserve(room.size);
        const auto begin = reinterpret_cast<std::uintptr_t>(room.values->data());
        spans.emplace_back(begin, begin + room.size * sizeof(double));
        grown.push_back(&room);
    }
    if (grown.empty()) return;
    // Stretches of neighbouring blocks; the whole huge pages inside them are collapsed (the few
    // bytes already written there, such as allocator headers, are kept by the kernel).
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> pieces;
    for (std::size_t k = 0; k < spans.size();) {
        std::uintptr_t end = spans[k].second;
        std::size_t j = k + 1;
        while (j < spans.size() && spans[j].first <= end + kNearby)
            end = std::max(end, spans[j++].second);
        const std::uintptr_t first = (spans[k].first + kHugePage - 1) & ~(kHugePage - 1);
        const std::uintptr_t last = end & ~(kHugePage - 1);
        for (std::uintptr_t p = first; p < last; p += kCollapsePiece)
            pieces.emplace_back(p, std::min(last, p + kCollapsePiece));
        k = j;
    }
    parallelFor(pieces.size(), [&](std::size_t i, unsigned) {
        (void)madvise(reinterpret_cast<void*>(pieces[i].first), pieces[i].second - pieces[i].first,
                      MADV_COLLAPSE);
    });
    // Whatever is not in a huge page now is populated page by page, still in one call each.
    parallelFor(grown.size(), [&](std::size_t k, unsigned) {
        std::vector<double>& v = *grown[k]->values;
        if (v.capacity() > v.size())
            prefaultStorage(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(double));
    });
}

void copyInto(std::vector<double>& dst, const std::vector<double>& src) {
    if (&dst == &src) return;
    reservePopulated(dst, src.size());
    dst.assign(src.begin(), src.end());
}

void assignFilled(std::vector<double>& v, std::size_t n, double fill) {
    reservePopulated(v, n);
    v.assign(n, fill);
}

}  // namespace veltrane
