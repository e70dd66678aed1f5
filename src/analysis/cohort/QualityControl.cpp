#include "analysis/cohort/QualityControl.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/cohort/PeakMatrix.h"
#include "data/Parallel.h"
#include "signal/NoiseEstimate.h"

namespace veltrane::cohort {

namespace {

double medianOf(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

double pearson(const std::vector<double>& a, const std::vector<double>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    if (n < 2) return 0.0;
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= static_cast<double>(n);
    mb /= static_cast<double>(n);
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double da = a[i] - ma, db = b[i] - mb;
        sab += da * db;
        saa += da * da;
        sbb += db * db;
    }
    return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0.0;
}

}  // namespace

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

std::vector<QcRow> qualityControl(const SpectrumSet& set, const QcOptions& options) {
    const std::size_t n = set.spectra.size();
    std::vector<QcRow> rows(n);
    std::vector<std::vector<double>> scratch(parallelWorkers(n));
    parallelFor(n, [&](std::size_t k, unsigned worker) {
        const auto& v = set.spectra[k].intensities;
        QcRow& r = rows[k];
        for (double x : v) r.tic += x;
        r.noise = madNoise(v, scratch[worker]);
        r.peaks = detectSnrPeaks(set.xAxis, v, options.peaks).mz.size();
    });
    // The correlation matrix's upper triangle, each pair once.
    std::vector<std::vector<double>> r(n, std::vector<double>(n, 1.0));
    parallelFor(n, [&](std::size_t i, unsigned) {
        for (std::size_t j = i + 1; j < n; ++j)
            r[i][j] = pearson(set.spectra[i].intensities, set.spectra[j].intensities);
    });
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<double> others;
        for (std::size_t j = 0; j < n; ++j)
            if (j != i) others.push_back(i < j ? r[i][j] : r[j][i]);
        rows[i].correlation = others.empty() ? 1.0 : medianOf(others);
    }
    std::vector<double> tic, noise, peaks, corr;
    for (const QcRow& q : rows) {
        tic.push_back(q.tic);
        noise.push_back(q.noise);
        peaks.push_back(static_cast<double>(q.peaks));
        corr.push_back(q.correlation);
    }
    const auto zt = robustZ(tic), zn = robustZ(noise), zp = robustZ(peaks), zc = robustZ(corr);
    for (std::size_t i = 0; i < n; ++i) {
        QcRow& q = rows[i];
        q.zTic = zt[i];
        q.zNoise = zn[i];
        q.zPeaks = zp[i];
        q.zCorrelation = zc[i];
        const auto flag = [&](double z, const char* name) {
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

}  // namespace veltrane::cohort
