/*
 * Reduces each spectrum to a block of doubles, its share, and turns the shares of a set into rows
 * of measures, robust z-scores and an outlier flag. qualityControl has appendQcShare build the
 * shares in parallel, each for its own slot, and hands them to qcOfShares, which also accepts
 * shares gathered elsewhere. There medianCorrelations compares the profiles inside the shares, and
 * robustZ judges each measure against the whole set. Shares fit together only when built with the
 * same point count, spectrum count and profile budget, because these fix their length.
 */
#include "analysis/cohort/QualityControl.h"

#include <Eigen/Core>
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "analysis/cohort/PeakMatrix.h"
#include "data/Parallel.h"
#include "signal/NoiseEstimate.h"

namespace veltrane::cohort {

namespace {

// Spectra whose correlations one task computes at once: one product of a block of profiles
// with the sample's. Fixed, so that every correlation is the same sum whatever the threads.
constexpr std::size_t kCorrelationBlock = 64;
// The profile starts at this offset in a share, so it must equal the number of values
// appendQcShare pushes before the profile and qcOfShares reads back.
constexpr std::size_t kShareHead = 3;  // TIC, noise, peaks

// Sorts its own copy, so callers keep their order, which robustZ needs to match z-scores to
// spectra. An empty input gives 0.
double medianOf(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

// The median of v, reordering it; v is not empty.
double medianInPlace(std::vector<double>& v) {
    // After nth_element nothing before position h exceeds v[h], so for an even count the other
    // middle value is the largest of that front part: {4, 1, 3, 2} gives v[2] = 3 and below = 2,
    // hence 2.5.
    const std::size_t h = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(h), v.end());
    if (v.size() % 2) return v[h];
    const double below = *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(h));
    return (below + v[h]) / 2;
}

// Points summed into one profile value, rounded up so that the profile never exceeds the limit.
// With the default budget and 40000 spectra the budget's share is 419, so the limit is 1024;
// 100000 points then need windows of 98, giving 1021 values, the last summed from the remaining 40
// points.
std::size_t profileWindow(std::size_t points, std::size_t spectra, std::size_t budget) {
    const std::size_t most = std::max(kQcProfilePoints, budget / std::max<std::size_t>(spectra, 1));
    return points <= most ? 1 : (points + most - 1) / most;
}

std::size_t profileLength(std::size_t points, std::size_t spectra, std::size_t budget) {
    const std::size_t w = profileWindow(points, spectra, budget);
    return (points + w - 1) / w;
}

}  // namespace

// Takes the spread from the median of the deviations, so a few extreme values barely widen it: {1,
// 2, 3, 4, 100} has median 3 and median deviation 1, which puts 100 at 97 / 1.4826, about 65. In
// {5, 5, 5, 9} the spread is 0 and the 9 gets +infinity.
std::vector<double> robustZ(const std::vector<double>& v) {
    const double m = medianOf(v);
    // Values that differ from the median only in their last digits (the TICs after a TIC
    // normalisation) are equal: a MAD of rounding errors would turn them into large z-scores.
    const double same = kRoundingSpread * std::abs(m);
    std::vector<double> dev;
    for (double x : v) dev.push_back(std::abs(x - m) <= same ? 0.0 : std::abs(x - m));
    const double mad = kMadScale * medianOf(dev);
    std::vector<double> z;
    for (double x : v) {
        if (std::abs(x - m) <= same)
            z.push_back(0.0);
        else if (mad > 0)
            z.push_back((x - m) / mad);
        else
            z.push_back(std::copysign(std::numeric_limits<double>::infinity(), x - m));
    }
    return z;
}

std::size_t qcShareLength(std::size_t points, std::size_t spectra, const QcOptions& options) {
    return kShareHead + profileLength(points, spectra, options.profileBudget);
}

// Appends to out without clearing it, so shares can be laid end to end; the caller clears it when
// it wants a single one. The profile length follows from y, not from x.
void appendQcShare(std::vector<double>& out, std::span<const double> x, std::span<const double> y,
                   std::size_t spectra, const QcOptions& options, std::vector<double>& scratch) {
    double tic = 0.0;
    for (double v : y) tic += v;
    out.push_back(tic);
    out.push_back(madNoise(y, scratch));
    out.push_back(static_cast<double>(detectSnrPeaks(x, y, options.peaks).mz.size()));
    const std::size_t w = profileWindow(y.size(), spectra, options.profileBudget);
    const std::size_t length = profileLength(y.size(), spectra, options.profileBudget);
    const std::size_t at = out.size();
    for (std::size_t k = 0; k < length; ++k) {
        double sum = 0.0;
        for (std::size_t i = k * w; i < std::min(y.size(), (k + 1) * w); ++i) sum += y[i];
        out.push_back(sum);
    }
    // Taken only after the last push_back, since growth of out could move its storage and leave
    // the span dangling.
    const std::span<double> p(out.data() + at, length);
    double mean = 0.0;
    for (double v : p) mean += v;
    mean /= static_cast<double>(std::max<std::size_t>(length, 1));
    double squares = 0.0;
    // With mean 0 and length 1, the plain dot product of two profiles is already their Pearson
    // correlation, which lets medianCorrelations work by matrix products alone.
    for (double& v : p) {
        v -= mean;
        squares += v * v;
    }
    const double norm = std::sqrt(squares);
    for (double& v : p) v = norm > 0 ? v / norm : 0.0;
}

std::vector<double> medianCorrelations(std::span<const double> profiles, std::size_t n,
                                       std::size_t length, std::size_t sample, std::size_t stride) {
    if (stride == 0) stride = length;
    // The last profile needs only its own values, not a full stride. qcOfShares depends on this:
    // it skips the first head, so its span ends exactly with the last profile.
    if (stride < length || (n > 0 && profiles.size() < (n - 1) * stride + length))
        throw std::invalid_argument("profiles of unequal length");
    std::vector<double> median(n, 1.0);
    if (n < 2) return median;
    sample = std::max<std::size_t>(sample, 1);
    // The spectra the others are compared with, and where each of them stands among them.
    std::vector<std::size_t> refs;
    if (n <= sample) {
        for (std::size_t i = 0; i < n; ++i) refs.push_back(i);
    } else {
        // Multiplying before dividing spreads the picks over the whole set: n = 10 and sample = 4
        // give 0, 2, 5, 7. They are distinct because n exceeds sample here.
        for (std::size_t k = 0; k < sample; ++k) refs.push_back(k * n / sample);
    }
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    // Inverse of refs, used to leave out a spectrum's product with itself. kNone matches no
    // column, so a spectrum outside the sample is compared with all references.
    std::vector<std::size_t> place(n, kNone);
    for (std::size_t k = 0; k < refs.size(); ++k) place[refs[k]] = k;
    using Matrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic>;
    const auto rows = static_cast<Eigen::Index>(length);
    const Eigen::Map<const Matrix, 0, Eigen::OuterStride<>> all(
        profiles.data(), rows, static_cast<Eigen::Index>(n),
        Eigen::OuterStride<>(static_cast<Eigen::Index>(stride)));
    Matrix chosen;
    // Sampled profiles are gathered into one dense matrix for the product; when every spectrum is
    // a reference, the mapped input serves directly and no copy is made.
    if (refs.size() < n) {
        chosen.resize(rows, static_cast<Eigen::Index>(refs.size()));
        for (std::size_t k = 0; k < refs.size(); ++k)
            chosen.col(static_cast<Eigen::Index>(k)) = all.col(static_cast<Eigen::Index>(refs[k]));
    }
    const auto product = [&](Eigen::Index first, Eigen::Index count, Matrix& out) {
        if (refs.size() < n)
            out.noalias() = all.middleCols(first, count).transpose() * chosen;
        else
            out.noalias() = all.middleCols(first, count).transpose() * all;
    };
    const std::size_t blocks = (n + kCorrelationBlock - 1) / kCorrelationBlock;
    const unsigned workers = parallelWorkers(blocks);
    // Buffers are kept per worker and reused from block to block. Tasks write disjoint ranges of
    // median, so they need no lock.
    std::vector<Matrix> products(workers);
    std::vector<std::vector<double>> others(workers);
    parallelFor(blocks, [&](std::size_t b, unsigned worker) {
        const std::size_t first = b * kCorrelationBlock;
        const std::size_t count = std::min(kCorrelationBlock, n - first);
        Matrix& c = products[worker];
        product(static_cast<Eigen::Index>(first), static_cast<Eigen::Index>(count), c);
        std::vector<double>& v = others[worker];
        for (std::size_t i = 0; i < count; ++i) {
            v.clear();
            const std::size_t self = place[first + i];
            for (std::size_t k = 0; k < refs.size(); ++k)
                if (k != self)
                    v.push_back(c(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(k)));
            // A sole reference has nothing left to compare with and keeps the initial 1.
            if (!v.empty()) median[first + i] = medianInPlace(v);
        }
    });
    return median;
}

std::vector<QcRow> qcOfShares(std::span<const double> shares, std::size_t points,
                              std::size_t spectra, const QcOptions& options) {
    const std::size_t n = spectra;
    const std::size_t stride = qcShareLength(points, n, options);
    if (shares.size() != n * stride) throw std::runtime_error("truncated quality shares");
    const std::size_t length = stride - kShareHead;
    std::vector<QcRow> rows(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double* s = shares.data() + i * stride;
        rows[i].tic = s[0];
        rows[i].noise = s[1];
        rows[i].peaks = static_cast<std::size_t>(s[2]);
    }
    // The profiles are read where they stand, between the shares' heads: no copy of them all.
    const std::vector<double> corr = n == 0
                                         ? std::vector<double>{}
                                         : medianCorrelations(shares.subspan(kShareHead), n, length,
                                                              options.correlationSample, stride);
    std::vector<double> tic, noise, peaks;
    for (std::size_t i = 0; i < n; ++i) {
        rows[i].correlation = corr[i];
        tic.push_back(rows[i].tic);
        noise.push_back(rows[i].noise);
        peaks.push_back(static_cast<double>(rows[i].peaks));
    }
    const auto zt = robustZ(tic), zn = robustZ(noise), zp = robustZ(peaks), zc = robustZ(corr);
    for (std::size_t i = 0; i < n; ++i) {
        QcRow& q = rows[i];
        q.zTic = zt[i];
        q.zNoise = zn[i];
        q.zPeaks = zp[i];
        q.zCorrelation = zc[i];
        const auto flag = [&](double z, const char* name) {
            // Written as a negation so that a NaN score does not flag. The test is two-sided, so
            // an unusually high correlation flags as well, and an infinite score exceeds any
            // finite limit.
            if (!(std::abs(z) > options.zLimit)) return;
            q.outlier = true;
            if (!q.reason.empty()) q.reason += ", ";
            q.reason += name;
        };
        flag(q.zTic, "TIC");
        flag(q.zNoise, "noise");
        flag(q.zPeaks, "peaks");
        flag(q.zCorrelation, "correlation");
    }
    return rows;
}

std::vector<QcRow> qualityControl(const SpectrumSet& set, const QcOptions& options) {
    const std::size_t n = set.spectra.size();
    const std::size_t points = set.xAxis.size();
    const std::size_t stride = qcShareLength(points, n, options);
    std::vector<double> shares(n * stride);
    std::vector<std::vector<double>> scratch(parallelWorkers(n)), share(parallelWorkers(n));
    parallelFor(n, [&](std::size_t k, unsigned worker) {
        std::vector<double>& s = share[worker];
        s.clear();
        appendQcShare(s, set.xAxis, set.spectra[k].intensities, n, options, scratch[worker]);
        // Checked before the copy, because a share longer than the stride would run into the next
        // spectrum's slot.
        if (s.size() != stride) throw std::invalid_argument("a spectrum off the set's axis");
        std::copy(s.begin(), s.end(), shares.begin() + static_cast<std::ptrdiff_t>(k * stride));
    });
    return qcOfShares(shares, points, n, options);
}

}  // namespace veltrane::cohort
