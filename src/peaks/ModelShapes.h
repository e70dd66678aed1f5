#pragma once

// The unit-area peak shapes shared by the fitted model functions and peakModelValue. The width
// is taken with its sign here: the fit may drive it negative, which flips the curve's sign;
// callers that report a model pass its magnitude.

#include <cmath>
#include <numbers>

namespace veltrane::shapes {

inline constexpr double kSqrtTwoPi = 2.5066282746310002;
inline constexpr double kFwhmPerSigma = 2.3548200450309493;

// exp(-dx^2 / (2 sigma^2)) / (sigma sqrt(2 pi)), sigma = w / 2.35482.
inline double gaussian(double dx, double w) {
    const double sigma = w / kFwhmPerSigma;
    return std::exp(-dx * dx / (2.0 * sigma * sigma)) / (sigma * kSqrtTwoPi);
}

// (w / (2 pi)) / ((w / 2)^2 + dx^2).
inline double lorentzian(double dx, double w) {
    const double half = 0.5 * w;
    return (w / (2.0 * std::numbers::pi)) / (half * half + dx * dx);
}

// eta mixes the two; the part with weight 0 is not evaluated, so a pure shape never pays for
// (or is spoilt by) the other.
inline double pseudoVoigt(double dx, double w, double eta) {
    if (eta == 0.0) return gaussian(dx, w);
    if (eta == 1.0) return lorentzian(dx, w);
    return (1.0 - eta) * gaussian(dx, w) + eta * lorentzian(dx, w);
}

// exp(-ln(dx / s)^2 / (2 tau^2)) / (tau dx sqrt(2 pi)) for dx > 0, else 0; tau = exp(-|k|).
inline double logNormal(double dx, double s, double k) {
    if (dx <= 0.0) return 0.0;
    const double tau = std::exp(-std::abs(k));
    const double l = std::log(dx / s);
    return std::exp(-l * l / (2.0 * tau * tau)) / (tau * dx * kSqrtTwoPi);
}

}  // namespace veltrane::shapes
