#pragma once

// Storage for the columns of a large table about to be written: the importers know how many
// values each spectrum gets before they write the first one.

#include <cstddef>
#include <vector>

namespace veltrane {

// Reserves room for `rows` values in every column (keeping their contents) and has the kernel
// populate the new storage before it is written. Touching fresh memory page by page is what
// costs most when a large table is read (far more than the parsing, on virtual machines in
// particular), so where the columns lie next to each other in memory their storage is backed by
// huge pages as well. Only a hint to the kernel: the values are not affected, and nothing
// happens beyond the reservation where it is not supported.
void reserveColumns(std::vector<std::vector<double>>& columns, std::size_t rows);

// Room for n elements in one vector, kept contents included, its new storage populated the same
// way: for the large work buffers of the importers.
void reserveBlock(std::vector<double>& v, std::size_t n);
void reserveBlock(std::vector<char>& v, std::size_t n);

}  // namespace veltrane
