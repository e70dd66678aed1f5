#include "align/CorrelationShift.h"

#include <fftw3.h>

#include <algorithm>
#include <map>
#include <utility>

namespace veltrane {

namespace {

// FFTW plans for one transform length, bound to arrays of one alignment. Execution goes through
// the new-array interface, so the same plans serve any work area with that alignment (the four
// regions share the base address's alignment because every region length is even).
struct PlanPair {
    fftw_plan forward = nullptr;   // real -> halfcomplex
    fftw_plan backward = nullptr;  // halfcomplex -> real, unscaled
};

class PlanCache {
public:
    PlanCache() = default;
    PlanCache(const PlanCache&) = delete;
    PlanCache& operator=(const PlanCache&) = delete;
    ~PlanCache() {
        for (auto& [key, plans] : plans_) {
            fftw_destroy_plan(plans.forward);
            fftw_destroy_plan(plans.backward);
        }
    }

    // FFTW_ESTIMATE leaves the arrays untouched while planning, so the caller's data survive.
    const PlanPair& get(int n, double* in, double* out) {
        const std::pair<int, int> key{n, fftw_alignment_of(in) * 64 + fftw_alignment_of(out)};
        auto it = plans_.find(key);
        if (it != plans_.end()) return it->second;
        PlanPair p;
        p.forward = fftw_plan_r2r_1d(n, in, out, FFTW_R2HC, FFTW_ESTIMATE);
        p.backward = fftw_plan_r2r_1d(n, in, out, FFTW_HC2R, FFTW_ESTIMATE);
        return plans_.emplace(key, p).first->second;
    }

private:
    std::map<std::pair<int, int>, PlanPair> plans_;
};

PlanCache& planCache() {
    static PlanCache cache;
    return cache;
}

}  // namespace

int findCorrelationShift(SpectrumSet& set, int spectrumNumber, int start, int end, int maxShift) {
    if (start >= end) return 0;
    if (spectrumNumber < 0 || spectrumNumber >= static_cast<int>(set.spectra.size())) return 0;
    const std::vector<double>& spec = set.spectra[static_cast<std::size_t>(spectrumNumber)].intensities;
    const std::vector<double>& ref = set.average.intensities;
    if (start < 0 || static_cast<std::size_t>(end) > spec.size() ||
        static_cast<std::size_t>(end) > ref.size())
        return 0;

    const std::size_t len = static_cast<std::size_t>(end - start);
    std::size_t n = 1;
    while (n < len) n *= 2;
    // Longer stretches than the standard work area get a larger one instead of being cut.
    // (At least 64 points per region keeps all four regions on the same SIMD alignment.)
    if (fftRegionLength(set) < n) set.fftWork.assign(4 * std::max<std::size_t>(n, 64), 0.0);
    const std::size_t region = fftRegionLength(set);

    double* r0 = set.fftWork.data();
    double* r1 = r0 + region;
    double* r2 = r0 + 2 * region;
    double* r3 = r0 + 3 * region;

    std::copy(spec.begin() + start, spec.begin() + end, r0);
    std::copy(ref.begin() + start, ref.begin() + end, r1);
    std::fill(r0 + len, r0 + n, 0.0);
    std::fill(r1 + len, r1 + n, 0.0);

    const int ni = static_cast<int>(n);
    const PlanPair& plans = planCache().get(ni, r0, r2);
    fftw_execute_r2r(plans.forward, r0, r2);
    fftw_execute_r2r(plans.forward, r1, r3);

    // Cross spectrum A x conj(S). FFTW's halfcomplex order keeps the real part of bin k at k
    // (k = 0..N/2) and its imaginary part at N - k (k = 1..N/2-1).
    const std::size_t half = n / 2;
    r0[0] = r3[0] * r2[0];
    if (n > 1) r0[half] = r3[half] * r2[half];
    for (std::size_t k = 1; k < half; ++k) {
        const double reS = r2[k], imS = r2[n - k];
        const double reA = r3[k], imA = r3[n - k];
        r0[k] = reA * reS + imA * imS;
        r0[n - k] = imA * reS - reA * imS;
    }
    fftw_execute_r2r(plans.backward, r0, r1);
    const double scale = 1.0 / static_cast<double>(n);
    for (std::size_t k = 0; k < n; ++k) r1[k] *= scale;

    const int m = std::min(maxShift, static_cast<int>(half));
    double bestValue = -1.0;
    int bestPos = 0;
    for (int i = 0; i < m; ++i) {
        if (r1[i] > bestValue) {
            bestValue = r1[i];
            bestPos = i;
        }
        if (r1[ni - 1 - i] > bestValue) {
            bestValue = r1[ni - 1 - i];
            bestPos = ni - 1 - i;
        }
    }
    return bestPos < static_cast<int>(half) ? bestPos : bestPos - ni;
}

}  // namespace veltrane
