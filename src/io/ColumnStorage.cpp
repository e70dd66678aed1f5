/*
 * Reserves storage ahead of large writes and has it populated, either for one vector or for a
 * group of columns together.
 */
#include "io/ColumnStorage.h"

#include "data/Storage.h"

namespace veltrane {

namespace {

template <class T>
void reserveOne(std::vector<T>& v, std::size_t n) {
    if (v.capacity() >= n) return;
    std::vector<T> fresh;
    fresh.reserve(n);
    // Populating comes before the copy, which would otherwise touch the fresh pages first. The
    // copy fits the reserved room, so nothing is reallocated.
    populateBlock(fresh.data(), n * sizeof(T));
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
