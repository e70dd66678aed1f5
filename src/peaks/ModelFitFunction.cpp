/*
 * Evaluates the summed curve of a peak cluster for the least-squares fit, as model minus data.
 * begin() fixes the shape and empties the cache; each evaluation then writes the negated data into
 * hx and adds the peaks one by one. The costly per-point terms are kept in slots keyed by a peak's
 * shape parameters, so a step that changes only an area, a symmetric mix or another peak can reuse
 * them. The keys leave out the data, so begin() must run again whenever data changes.
 */
#include "peaks/ModelFitFunction.h"

#include <bit>
#include <cmath>
#include <numbers>

#include "peaks/ModelShapes.h"
#include "peaks/PeakModel.h"

namespace veltrane {
namespace {

constexpr std::size_t kParamsPerPeak = 4;

}  // namespace

void ModelFitFunction::begin(bool logNormal, int typeCode, std::size_t peaks) {
    logNormal_ = logNormal;
    typeCode_ = typeCode;
    const std::size_t slots = peaks * kSlotsPerPeak;
    // Grows only, so smaller clusters keep the buffers of larger ones; clearing the flags is what
    // discards old values.
    if (slots_.size() < slots) slots_.resize(slots);
    for (Slot& slot : slots_) slot.gaussianValid = slot.lorentzianValid = slot.logValid = false;
    clock_ = 0;
}

void ModelFitFunction::operator()(std::span<const double> p, std::span<double> hx) {
    const std::size_t n = data.ys.size();
    for (std::size_t i = 0; i < n; ++i) hx[i] = -data.ys[i];
    std::size_t peak = 0;
    // A trailing group of fewer than four parameters is ignored. The peak index also selects a run
    // of slots, so begin() must have been given at least this many peaks.
    for (std::size_t g = 0; g + kParamsPerPeak <= p.size(); g += kParamsPerPeak, ++peak) {
        if (logNormal_)
            addLogNormal(peak, p.subspan(g, kParamsPerPeak), hx);
        else
            addSymmetric(peak, p.subspan(g, kParamsPerPeak), hx);
    }
}

// The slot of `peak` holding the values for the shape parameters (k0, k1, k2), or else the
// least recently used one, emptied, to compute them into. Keys compare bit for bit: +0 and -0
// can give different values (a log-normal scale of -0 is not one of +0).
ModelFitFunction::Slot& ModelFitFunction::slotFor(std::size_t peak, double k0, double k1,
                                                  double k2) {
    const std::array<std::uint64_t, 3> bits = {std::bit_cast<std::uint64_t>(k0),
                                               std::bit_cast<std::uint64_t>(k1),
                                               std::bit_cast<std::uint64_t>(k2)};
    Slot* const first = &slots_[peak * kSlotsPerPeak];
    Slot* const last = first + kSlotsPerPeak;
    Slot* victim = nullptr;
    for (Slot* s = first; s != last; ++s) {
        // An empty slot is only noted, since a later one may still hold the wanted key.
        if (!s->holdsAny()) {
            if (victim == nullptr) victim = s;
        } else if (s->key[0] == bits[0] && s->key[1] == bits[1] && s->key[2] == bits[2]) {
            s->used = ++clock_;
            return *s;
        }
    }
    if (victim == nullptr) {
        victim = first;
        for (Slot* s = first; s != last; ++s)
            if (s->used < victim->used) victim = s;
    }
    victim->key = bits;
    victim->used = ++clock_;
    // The flags stay false until the caller has computed the values.
    victim->gaussianValid = victim->lorentzianValid = victim->logValid = false;
    return *victim;
}

void ModelFitFunction::addSymmetric(std::size_t peak, std::span<const double> q,
                                    std::span<double> hx) {
    const std::size_t n = data.ys.size();
    const double a = q[0], m = q[1], c = q[2], w = q[3];
    const double eta = typeCode_ == kModelGaussian     ? 0.0
                       : typeCode_ == kModelLorentzian ? 1.0
                                                       : std::exp(-std::abs(m));
    // Area and mix are not in the key because they enter only through scale; the third part is a
    // constant filler.
    Slot& slot = slotFor(peak, c, w, 0.0);
    if (eta != 1.0) {
        const double sigma = w / shapes::kFwhmPerSigma;
        const double scale = a * (1.0 - eta) / (sigma * shapes::kSqrtTwoPi);
        if (!slot.gaussianValid) {
            const double k = -1.0 / (2.0 * sigma * sigma);
            slot.gaussian.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                const double dx = data.xs[i] - c;
                slot.gaussian[i] = std::exp(k * dx * dx);
            }
            slot.gaussianValid = true;
        }
        const double* e = slot.gaussian.data();
        for (std::size_t i = 0; i < n; ++i) hx[i] += scale * e[i];
    }
    if (eta != 0.0) {
        // For a = 10, w = 2 and eta = 1 scale is about 3.18; the denominator at the centre is 1,
        // so the curve peaks at 3.18. Only the denominator is cached, as scale changes with area
        // and mix.
        const double scale = a * eta * w / (2.0 * std::numbers::pi);
        if (!slot.lorentzianValid) {
            const double half2 = 0.25 * w * w;
            slot.lorentzian.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                const double dx = data.xs[i] - c;
                slot.lorentzian[i] = half2 + dx * dx;
            }
            slot.lorentzianValid = true;
        }
        const double* den = slot.lorentzian.data();
        for (std::size_t i = 0; i < n; ++i) hx[i] += scale / den[i];
    }
}

void ModelFitFunction::addLogNormal(std::size_t peak, std::span<const double> q,
                                    std::span<double> hx) {
    const std::size_t n = data.ys.size();
    const double a = q[0], c = q[1], s = q[2], kk = q[3];
    const double tau = std::exp(-std::abs(kk));
    const double scale = a / (tau * shapes::kSqrtTwoPi);
    // Here the shape belongs in the key, as tau enters the exponent and not just the scale.
    Slot& slot = slotFor(peak, c, s, kk);
    if (!slot.logValid) {
        const double k = -1.0 / (2.0 * tau * tau);
        slot.logTerm.resize(n);
        slot.dx.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double dx = data.xs[i] - c;
            slot.dx[i] = dx;
            // The logarithm needs dx > 0. logTerm is not written at the other points, so the
            // summing loop must skip them by the same test.
            if (dx <= 0.0) continue;
            const double l = std::log(dx / s);
            slot.logTerm[i] = std::exp(k * l * l);
        }
        slot.logValid = true;
    }
    const double* e = slot.logTerm.data();
    const double* dx = slot.dx.data();
    // Points left of the onset add nothing, not even a signed zero.
    for (std::size_t i = 0; i < n; ++i) {
        if (dx[i] <= 0.0) continue;
        hx[i] += scale * e[i] / dx[i];
    }
}

}  // namespace veltrane
