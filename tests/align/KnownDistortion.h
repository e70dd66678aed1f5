#pragma once

// The known-distortion check of recalibration, shared by the tests and the benchmark: copies
// of one spectrum, each with its m/z axis distorted by a known polynomial
//     m' = m (1 + (a + b (m - 5000) + c (m - 5000)^2) 1e-6),
// brought back onto the undistorted axis by linear interpolation (as an import reconciles a
// file on another axis), recalibrated against calibrants taken from the undistorted spectrum's
// peaks, and measured at the peaks that were not calibrants.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "align/Recalibration.h"
#include "data/SpectrumSet.h"
#include "signal/NoiseEstimate.h"
#include "signal/SnipBaseline.h"

namespace veltrane::testing {

struct Distortion {
    double a = 0.0;  // ppm
    double b = 0.0;  // ppm per Da
    double c = 0.0;  // ppm per Da^2
    [[nodiscard]] double apply(double m) const {
        const double t = m - 5000.0;
        return m * (1.0 + (a + b * t + c * t * t) * 1e-6);
    }
};

// n distortions with a in +-300 ppm, b in +-0.04 ppm/Da and c in +-5e-6 ppm/Da^2.
inline std::vector<Distortion> randomDistortions(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> a(-300.0, 300.0), b(-0.04, 0.04), c(-5e-6, 5e-6);
    std::vector<Distortion> out(n);
    for (Distortion& d : out) {
        d.a = a(rng);
        d.b = b(rng);
        d.c = c(rng);
    }
    return out;
}

// The spectrum as an instrument with this distortion records it (its value for true m/z
// axis[k] shows at distortion(axis[k])), interpolated onto `axis`; beyond the data the end
// values repeat.
inline std::vector<double> distortedCopy(const std::vector<double>& axis,
                                         const std::vector<double>& values, const Distortion& d) {
    const std::size_t n = axis.size();
    std::vector<double> moved(n), out(n);
    for (std::size_t k = 0; k < n; ++k) moved[k] = d.apply(axis[k]);
    std::size_t k = 0;
    for (std::size_t j = 0; j < n; ++j) {
        const double x = axis[j];
        if (x <= moved.front()) {
            out[j] = values.front();
        } else if (x >= moved.back()) {
            out[j] = values.back();
        } else {
            while (moved[k + 1] <= x) ++k;
            const double t = (x - moved[k]) / (moved[k + 1] - moved[k]);
            out[j] = values[k] + t * (values[k + 1] - values[k]);
        }
    }
    return out;
}

struct DistortionCase {
    std::vector<double> axis;
    std::vector<double> reference;      // the undistorted spectrum
    std::vector<double> peaks;          // its peak apexes
    std::vector<Calibrant> calibrants;  // `count` of them, spread over the peaks' range
    std::vector<double> heldOut;        // the other peaks inside the calibrants' span
};

// The reference's peaks are those the detector finds that also stand `minSnr` times the MAD
// noise high (the noise's own maxima are no peaks to measure). Calibrants: the range of the
// peaks is cut into `count` equal stretches and the highest peak of each becomes a calibrant.
// The held-out peaks are the rest between the first and last calibrant (outside it every model
// extrapolates).
inline DistortionCase makeCase(std::vector<double> axis, std::vector<double> reference,
                               const RecalibrationPeaks& detector, int count = 8,
                               double minSnr = 5.0) {
    DistortionCase dc;
    dc.axis = std::move(axis);
    dc.reference = std::move(reference);
    const auto heightAt = [&](double x) {
        const auto it = std::lower_bound(dc.axis.begin(), dc.axis.end(), x);
        return dc.reference[static_cast<std::size_t>(
            std::min<std::ptrdiff_t>(it - dc.axis.begin(),
                                     static_cast<std::ptrdiff_t>(dc.axis.size()) - 1))];
    };
    std::vector<double> scratch;
    const double floor = minSnr * madNoise(dc.reference, scratch);
    for (double p : peakApexes(dc.axis, dc.reference, {}, detector))
        if (heightAt(p) > floor) dc.peaks.push_back(p);
    if (dc.peaks.size() < static_cast<std::size_t>(count)) return dc;
    const double lo = dc.peaks.front(), hi = dc.peaks.back();
    std::vector<double> chosen;
    for (int b = 0; b < count; ++b) {
        const double from = lo + (hi - lo) * b / count, to = lo + (hi - lo) * (b + 1) / count;
        double best = -1.0, bestHeight = -1.0;
        for (double p : dc.peaks) {
            if (p < from || (b + 1 < count ? p >= to : p > to)) continue;
            if (heightAt(p) > bestHeight) {
                bestHeight = heightAt(p);
                best = p;
            }
        }
        if (best > 0.0) chosen.push_back(best);
    }
    for (double p : chosen) dc.calibrants.push_back({p, {}});
    for (double p : dc.peaks)
        if (p > chosen.front() && p < chosen.back() &&
            std::find(chosen.begin(), chosen.end(), p) == chosen.end())
            dc.heldOut.push_back(p);
    return dc;
}

// The spectrum less its SNIP baseline (100 iterations), as peaks are measured on real data.
inline std::vector<double> withoutBaseline(const std::vector<double>& values) {
    std::vector<double> baseline, scratch, out(values.size());
    snipBaseline(values, SnipOptions{}, baseline, scratch);
    for (std::size_t k = 0; k < values.size(); ++k) out[k] = values[k] - baseline[k];
    return out;
}

// |ppm| of each held-out peak in `values`: the nearest apex within the relative tolerance.
inline void heldOutErrors(const DistortionCase& dc, const std::vector<double>& values,
                          const RecalibrationPeaks& detector, double tolerance,
                          std::vector<double>& errors) {
    const std::vector<double> apexes = peakApexes(dc.axis, values, {}, detector);
    for (double m : dc.heldOut) {
        const auto it = std::lower_bound(apexes.begin(), apexes.end(), m);
        double best = -1.0;
        for (auto at : {it, it == apexes.begin() ? it : it - 1}) {
            if (at == apexes.end()) continue;
            if (best < 0.0 || std::abs(*at - m) < std::abs(best - m)) best = *at;
        }
        if (best > 0.0 && std::abs(best - m) <= tolerance * m)
            errors.push_back(std::abs(best - m) / m * 1e6);
    }
}

inline double medianOf(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

struct DistortionOutcome {
    double before = 0.0;  // median |ppm| of the held-out peaks before recalibration
    double after = 0.0;
    std::size_t measured = 0;  // held-out peaks found after, over all spectra
    RecalibrationResult result;
};

// Fills `set` with one distorted copy per distortion, recalibrates it with `model` and measures.
inline DistortionOutcome runDistortion(SpectrumSet& set, const DistortionCase& dc,
                                       const std::vector<Distortion>& distortions,
                                       CalibrationModel model, const RecalibrationPeaks& detector) {
    set.xAxis = dc.axis;
    set.spectra.clear();
    set.average = Spectrum();
    for (std::size_t i = 0; i < distortions.size(); ++i) {
        Spectrum s;
        s.intensities = distortedCopy(dc.axis, dc.reference, distortions[i]);
        s.position = static_cast<int>(i);
        s.name = "copy" + std::to_string(i + 1);
        set.spectra.push_back(std::move(s));
    }
    set.rebindAxes();
    DistortionOutcome out;
    std::vector<double> before, after;
    for (const Spectrum& s : set.spectra) heldOutErrors(dc, s.intensities, detector, 0.002, before);
    RecalibrationOptions o;
    o.calibrants = dc.calibrants;
    o.model = model;
    o.peaks = detector;
    out.result = recalibrate(set, o);
    for (const Spectrum& s : set.spectra) heldOutErrors(dc, s.intensities, detector, 0.002, after);
    out.before = medianOf(before);
    out.after = medianOf(after);
    out.measured = after.size();
    return out;
}

}  // namespace veltrane::testing
