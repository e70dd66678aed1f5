#pragma once

#include <cstddef>
#include <vector>

namespace veltrane {

// Faulting fresh memory in one page at a time is costly (on virtual machines especially); for
// the large per-spectrum vectors it is far cheaper to have the kernel populate a new block in
// one call before it is written. Small blocks are left alone.
void prefaultStorage(void* data, std::size_t bytes);

// Makes room for n values, populating new storage at once; keeps the contents when the
// capacity already suffices, else leaves the vector empty.
void reservePopulated(std::vector<double>& v, std::size_t n);

// dst = src, keeping dst's storage when it is large enough and populating new storage at once.
void copyInto(std::vector<double>& dst, const std::vector<double>& src);

// Resizes to n values of `fill`, populating new storage at once.
void assignFilled(std::vector<double>& v, std::size_t n, double fill);

}  // namespace veltrane
