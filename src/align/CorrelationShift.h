#pragma once

// Best lag between a stretch of one spectrum and the same stretch of the reference, by
// circular cross-correlation through a real FFT in the set's work area.

#include <span>
#include <vector>

#include "data/SpectrumSet.h"

namespace veltrane {

// Returns the number of points by which spectrum `spectrumNumber` (0-based) must move over the
// index range [start, end) to best match the reference (the set's average): positive towards
// higher indices. The stretches are zero-padded to N, the smallest power of two >= end - start,
// and correlated circularly over N points: c[k] = sum_m ref[(m + k) mod N] * spec[m].
// Candidates are examined in the order lag 0, -1, +1, -2, +2, ... up to min(maxShift, N/2)
// lags per side (positive lags 0..m-1, negative -1..-m); the first strictly larger value wins,
// and nothing at or below -1 beats lag 0. "Larger" means larger by more than the transforms'
// rounding noise (1e-11 x the product of the two stretches' norms), so correlations that are
// equal in exact arithmetic keep that order.
//
// Work area: region 0 holds the spectrum's stretch and later the cross spectrum, region 1 the
// reference's stretch and afterwards the correlation c[0..N-1], regions 2 and 3 the transforms
// (FFTW's N/2 + 1 complex bins, interleaved). When a region cannot hold N + 2 doubles (N of
// 131072 and beyond) set.fftWork grows once; apart from that the only allocation is one pair of
// FFTW plans per transform length, made on first use and reused.
//
// Returns 0 when start >= end, and also when the range does not lie inside both the spectrum
// and the reference or the spectrum number names no spectrum.
//
// Cost: three transforms of length N, O(N log N); the FFT's memory traffic makes the constant
// grow once N exceeds the processor's caches.
[[nodiscard]] int findCorrelationShift(SpectrumSet& set, int spectrumNumber, int start, int end,
                                       int maxShift);

// The reference's transform over one stretch, made once and then only read, by any number of
// threads, for correlations of that same stretch in other spectra (RAFFT's first stretch is
// the same in every spectrum). Empty for a stretch that findCorrelationShift would refuse.
struct ReferenceTransform {
    int start = 0;
    int end = 0;
    std::vector<double> bins;  // FFTW's N/2 + 1 complex bins, interleaved
    double squaredNorm = 0.0;
};
[[nodiscard]] ReferenceTransform transformReference(std::span<const double> reference, int start,
                                                    int end);

// The same on plain arrays, in a caller's work area of the layout above (four equal regions),
// which grows when a region is too short for the stretch. Separate work areas can be used from
// several threads at once: the plans are shared and made under a lock, and a transform gives
// the same bits in every work area. With `known` made for exactly [start, end) of this
// reference, its transform replaces the reference's (region 3 is then left alone); the result
// is the same to the bit.
[[nodiscard]] int findCorrelationShift(std::span<const double> spectrum,
                                       std::span<const double> reference, int start, int end,
                                       int maxShift, std::vector<double>& work,
                                       const ReferenceTransform* known = nullptr);

// Length of one work-area region: a work area holds four of them.
[[nodiscard]] inline std::size_t fftRegionLength(const std::vector<double>& work) {
    return work.size() / 4;
}
[[nodiscard]] inline std::size_t fftRegionLength(const SpectrumSet& set) {
    return fftRegionLength(set.fftWork);
}

}  // namespace veltrane
