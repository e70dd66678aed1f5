#pragma once

// Pearson's r from sums, shared by the comparison, the correlograph and the dataset evaluation
// so that all three treat degenerate ranges alike.

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

namespace veltrane {

// Sums over n paired points of a - shiftA and b - shiftB. r does not depend on the shifts, but
// the sums do: taken about a value near the data (the first point of the range) they stay
// small, so n Saa - Sa^2 does not lose every digit to cancellation on a small ripple riding on
// a large offset.
struct PearsonSums {
    PearsonSums() = default;
    PearsonSums(double a0, double b0)
        : shiftA(std::isfinite(a0) ? a0 : 0.0), shiftB(std::isfinite(b0) ? b0 : 0.0) {}

    double shiftA = 0, shiftB = 0;
    double n = 0, sa = 0, sb = 0, sab = 0, saa = 0, sbb = 0;
    // Sum of every square that went into or out of saa and sbb: rounding error in those sums
    // stays below about eps times this.
    double churnAA = 0, churnBB = 0;

    void add(double a, double b) {
        a -= shiftA;
        b -= shiftB;
        n += 1;
        sa += a;
        sb += b;
        sab += a * b;
        saa += a * a;
        sbb += b * b;
        churnAA += a * a;
        churnBB += b * b;
    }
    void remove(double a, double b) {
        a -= shiftA;
        b -= shiftB;
        n -= 1;
        sa -= a;
        sb -= b;
        sab -= a * b;
        saa -= a * a;
        sbb -= b * b;
        churnAA += a * a;
        churnBB += b * b;
    }

    // Whether both variance terms stand well clear of the rounding error the sums may carry,
    // so that r from them agrees with r from fresh sums to about 1e-8.
    [[nodiscard]] bool wellConditioned() const {
        constexpr double kSlack = 1e8 * 2.220446049250313e-16;
        const double varA = n * saa - sa * sa;
        const double varB = n * sbb - sb * sb;
        return varA > kSlack * n * churnAA && varB > kSlack * n * churnBB;
    }
};

// r = (n Sab - Sa Sb) / sqrt((n Sbb - Sb^2)(n Saa - Sa^2)), limited to [-1, 1] against
// rounding; std::nullopt (a degenerate range) when either variance term is <= 0 or when
// `constant` says that a or b holds one value throughout, where the variance is 0 in exact
// arithmetic and only rounding could make it look positive.
[[nodiscard]] inline std::optional<double> pearsonIfDefined(const PearsonSums& s, bool constant) {
    if (constant) return std::nullopt;
    const double varB = s.n * s.sbb - s.sb * s.sb;
    const double varA = s.n * s.saa - s.sa * s.sa;
    if (!(varA > 0.0) || !(varB > 0.0)) return std::nullopt;
    const double r = (s.n * s.sab - s.sa * s.sb) / std::sqrt(varB * varA);
    return std::isnan(r) ? r : std::clamp(r, -1.0, 1.0);
}

// The same with 0 for a degenerate range.
[[nodiscard]] inline double pearsonFromSums(const PearsonSums& s, bool constant) {
    return pearsonIfDefined(s, constant).value_or(0.0);
}

[[nodiscard]] inline bool isConstant(std::span<const double> v) {
    for (double x : v)
        if (x != v.front()) return false;
    return true;
}

// Pearson's r over the paired points of two ranges (the shorter length is used).
[[nodiscard]] inline std::optional<double> pearsonOfIfDefined(std::span<const double> a,
                                                              std::span<const double> b) {
    const std::size_t n = std::min(a.size(), b.size());
    if (n == 0) return std::nullopt;
    a = a.first(n);
    b = b.first(n);
    PearsonSums s(a[0], b[0]);
    for (std::size_t i = 0; i < n; ++i) s.add(a[i], b[i]);
    return pearsonIfDefined(s, isConstant(a) || isConstant(b));
}

[[nodiscard]] inline double pearsonOf(std::span<const double> a, std::span<const double> b) {
    return pearsonOfIfDefined(a, b).value_or(0.0);
}

}  // namespace veltrane
