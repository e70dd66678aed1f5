#include "data/Storage.h"

#include <cstdint>

#include <sys/mman.h>

namespace veltrane {

namespace {
constexpr std::size_t kPage = 4096;
constexpr std::size_t kWorthIt = 16 * kPage;
}  // namespace

void prefaultStorage(void* data, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    if (bytes < kWorthIt) return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~std::uintptr_t{kPage - 1};
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~std::uintptr_t{kPage - 1};
    // Only a hint: on failure (older kernel) the pages are simply faulted in on first write.
    if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

void reservePopulated(std::vector<double>& v, std::size_t n) {
    if (v.capacity() >= n) return;
    std::vector<double> fresh;
    fresh.reserve(n);
    prefaultStorage(fresh.data(), n * sizeof(double));
    v.swap(fresh);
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
