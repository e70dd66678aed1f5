#include "align/CorrelationShift.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

#include "data/Storage.h"

namespace veltrane {

namespace {

// FFTW plans for one transform length, bound to arrays of one alignment. Execution goes through
// the new-array interface, so the same plans serve every call with that alignment (the four
// regions share the base address's alignment because every region length is a multiple of 64).
// Every work area is a vector of doubles, whose storage has the same 16-byte alignment, so all
// work areas, and so all threads, run the very same plan and get the same bits.
struct PlanPair {
    fftw_plan forward = nullptr;   // real -> N/2 + 1 complex bins
    fftw_plan backward = nullptr;  // N/2 + 1 complex bins -> real, unscaled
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
    // Planning is not thread-safe in FFTW, hence the lock; the plans themselves stay where
    // they are (map nodes do not move), so callers execute them without holding it.
    const PlanPair& get(int n, double* real, fftw_complex* bins) {
        const std::lock_guard<std::mutex> lock(mutex_);
        const std::pair<int, int> key{n, fftw_alignment_of(real) * 256 +
                                             fftw_alignment_of(reinterpret_cast<double*>(bins))};
        auto it = plans_.find(key);
        if (it != plans_.end()) return it->second;
        PlanPair p;
        p.forward = fftw_plan_dft_r2c_1d(n, real, bins, FFTW_ESTIMATE);
        p.backward = fftw_plan_dft_c2r_1d(n, bins, real, FFTW_ESTIMATE);
        return plans_.emplace(key, p).first->second;
    }

private:
    std::mutex mutex_;
    std::map<std::pair<int, int>, PlanPair> plans_;
};

PlanCache& planCache() {
    static PlanCache cache;
    return cache;
}

fftw_complex* asBins(double* p) { return reinterpret_cast<fftw_complex*>(p); }

std::size_t transformLength(std::size_t len) {
    std::size_t n = 1;
    while (n < len) n *= 2;
    return n;
}

bool insideBoth(std::span<const double> spec, std::span<const double> ref, int start, int end) {
    return start >= 0 && start < end && static_cast<std::size_t>(end) <= spec.size() &&
           static_cast<std::size_t>(end) <= ref.size();
}

// Copies `len` values into `out`, zero-padded up to n, and returns their squared norm. Four
// partial sums spare the loop from waiting on a single chain of additions; the norm only
// scales the rounding margin of the lag search.
double copyPadded(const double* from, std::size_t len, std::size_t n, double* out) {
    double sum[4] = {0.0, 0.0, 0.0, 0.0};
    std::size_t t = 0;
    for (; t + 4 <= len; t += 4) {
        for (std::size_t j = 0; j < 4; ++j) {
            const double v = from[t + j];
            out[t + j] = v;
            sum[j] += v * v;
        }
    }
    for (; t < len; ++t) {
        out[t] = from[t];
        sum[0] += from[t] * from[t];
    }
    std::fill(out + len, out + n, 0.0);
    return (sum[0] + sum[1]) + (sum[2] + sum[3]);
}

}  // namespace

ReferenceTransform transformReference(std::span<const double> reference, int start, int end) {
    ReferenceTransform t;
    if (!insideBoth(reference, reference, start, end)) return t;
    const std::size_t len = static_cast<std::size_t>(end - start);
    const std::size_t n = transformLength(len);
    std::vector<double> padded;
    assignFilled(padded, n, 0.0);
    assignFilled(t.bins, n + 2, 0.0);
    t.squaredNorm = copyPadded(reference.data() + start, len, n, padded.data());
    // Vectors share the work areas' alignment, so this is the very plan the correlations use.
    const PlanPair& plans = planCache().get(static_cast<int>(n), padded.data(), asBins(t.bins.data()));
    fftw_execute_dft_r2c(plans.forward, padded.data(), asBins(t.bins.data()));
    t.start = start;
    t.end = end;
    return t;
}

int findCorrelationShift(SpectrumSet& set, int spectrumNumber, int start, int end, int maxShift) {
    if (spectrumNumber < 0 || spectrumNumber >= static_cast<int>(set.spectra.size())) return 0;
    return findCorrelationShift(set.spectra[static_cast<std::size_t>(spectrumNumber)].intensities,
                                set.average.intensities, start, end, maxShift, set.fftWork);
}

int findCorrelationShift(std::span<const double> spec, std::span<const double> ref, int start,
                         int end, int maxShift, std::vector<double>& work,
                         const ReferenceTransform* known) {
    if (!insideBoth(spec, ref, start, end)) return 0;

    const std::size_t len = static_cast<std::size_t>(end - start);
    const std::size_t n = transformLength(len);
    // The transforms hold N/2 + 1 complex bins, two doubles more than N. A set starts without a
    // work area (most sets are never aligned, and zero-filling 4 MB per set made every small
    // import pay for it); the first correlation makes it the standard length, so later ones
    // do not allocate. Only a stretch of the full standard length or longer grows it again,
    // instead of cutting the stretch.
    if (fftRegionLength(work) < n + 2)
        assignFilled(work, 4 * std::max(std::max<std::size_t>(n, 64) + 64, kFftWorkLength), 0.0);
    const std::size_t region = fftRegionLength(work);

    double* r0 = work.data();
    double* r1 = r0 + region;
    double* r2 = r0 + 2 * region;
    double* r3 = r0 + 3 * region;

    const int ni = static_cast<int>(n);
    const PlanPair& plans = planCache().get(ni, r0, asBins(r2));
    const double specNorm = copyPadded(spec.data() + start, len, n, r0);
    fftw_execute_dft_r2c(plans.forward, r0, asBins(r2));
    double refNorm = 0.0;
    const double* A = r3;
    if (known && known->start == start && known->end == end) {
        refNorm = known->squaredNorm;
        A = known->bins.data();
    } else {
        refNorm = copyPadded(ref.data() + start, len, n, r1);
        fftw_execute_dft_r2c(plans.forward, r1, asBins(r3));
    }

    // Cross spectrum A x conj(S), bin by bin. FFTW keeps bin k as the pair (re, im) at 2k and
    // 2k + 1 for k = 0..N/2; bins 0 and N/2 have no imaginary part, so the products there are
    // the plain real products.
    const std::size_t half = n / 2;
    for (std::size_t k = 0; k <= half; ++k) {
        const double reS = r2[2 * k], imS = r2[2 * k + 1];
        const double reA = A[2 * k], imA = A[2 * k + 1];
        r0[2 * k] = reA * reS + imA * imS;
        r0[2 * k + 1] = imA * reS - reA * imS;
    }
    fftw_execute_dft_c2r(plans.backward, asBins(r0), r1);
    const double scale = 1.0 / static_cast<double>(n);
    for (std::size_t k = 0; k < n; ++k) r1[k] *= scale;

    // Correlations that are equal in exact arithmetic come out of the transforms differing by
    // rounding noise of order 1e-15 x |s| |a|. A candidate has to beat the best so far by more
    // than that noise, so such ties go to the earlier lag as intended.
    const double noise = 1e-11 * std::sqrt(specNorm * refNorm);
    const int m = std::min(maxShift, static_cast<int>(half));
    double bestValue = -1.0;
    int bestPos = 0;
    for (int i = 0; i < m; ++i) {
        if (r1[i] > bestValue + noise) {
            bestValue = r1[i];
            bestPos = i;
        }
        if (r1[ni - 1 - i] > bestValue + noise) {
            bestValue = r1[ni - 1 - i];
            bestPos = ni - 1 - i;
        }
    }
    return bestPos < static_cast<int>(half) ? bestPos : bestPos - ni;
}

}  // namespace veltrane
