#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace veltrane {

// Faulting fresh memory in one page at a time is costly (on virtual machines especially); for
// the large per-spectrum vectors it is far cheaper to have the kernel populate a new block in
// one call before it is written. Small blocks are left alone.
void prefaultStorage(void* data, std::size_t bytes);

// The same for a new block about to be written whole: the huge pages lying entirely inside it
// are backed by huge pages first (far cheaper still on virtual machines), the rest is populated
// page by page in one call. Only hints: nothing changes where the kernel does not support them.
void populateBlock(void* data, std::size_t bytes);

// Makes room for n values, populating new storage at once; keeps the contents when the
// capacity already suffices, else leaves the vector empty.
void reservePopulated(std::vector<double>& v, std::size_t n);

// Room for many vectors about to be written, e.g. every spectrum of a set.
struct StorageRoom {
    std::vector<double>* values;
    std::size_t size;
};

// Reserves every room (keeping contents) and has the kernel populate all new storage before it
// is written. New blocks that lie next to each other in memory are backed by huge pages as well,
// which on virtual machines costs a small fraction of faulting them in page by page. Only hints
// to the kernel: values are not affected, and nothing happens beyond the reservation where the
// kernel does not support them.
void reservePopulated(std::span<const StorageRoom> rooms);

// dst = src, keeping dst's storage when it is large enough and populating new storage at once.
void copyInto(std::vector<double>& dst, const std::vector<double>& src);

// Resizes to n values of `fill`, populating new storage at once.
void assignFilled(std::vector<double>& v, std::size_t n, double fill);

}  // namespace veltrane
