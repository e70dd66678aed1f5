#include "io/ColumnStorage.h"

#include <cstdint>

#include <sys/mman.h>

#include "data/Storage.h"

#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25  // Linux 6.1; older kernels refuse it and nothing changes
#endif

namespace veltrane {

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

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
    std::vector<StorageRoom> rooms;
    rooms.reserve(columns.size());
    for (auto& c : columns) rooms.push_back({&c, rows});
    reservePopulated(rooms);
}

}  // namespace veltrane
