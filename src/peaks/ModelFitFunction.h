#pragma once

// The function a cluster fit minimises: the sum of the cluster's peak models minus the data,
// at the cluster's points.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace veltrane {

// The points of one cluster, with the intensities above the baseline (clipped at 0).
struct ClusterData {
    std::vector<double> xs;
    std::vector<double> ys;
};

// Model minus data at data's points. Codes 0 to 2 take the parameters in groups (A, m, c, w):
// A G + ... with eta 0 for a Gaussian, 1 for a Lorentzian and exp(-|m|) for a pseudo-Voigt,
// the width with its sign (see ModelShapes.h); the log-normal takes groups (A, c, s, k).
//
// A forward-difference Jacobian evaluates the model once per shifted parameter, and most
// shifts leave a peak's curve alone up to a factor: a shift of A or m only rescales it, and a
// shift in one peak leaves the others untouched. So the costly per-point parts of each peak
// (the exponentials, the Lorentzian denominators, the logarithms) are kept for the last few
// parameter sets of that peak and reused while its shape parameters are the same bit for bit.
// Every value is computed by the same expression either way, so reuse never changes a result.
class ModelFitFunction {
public:
    ClusterData data;

    // Starts a fit of `peaks` peaks on the current data, forgetting all kept values. Call it
    // whenever data or the shape changes.
    void begin(bool logNormal, int typeCode, std::size_t peaks);

    // hx (data.ys.size() values) from p (4 values per peak).
    void operator()(std::span<const double> p, std::span<double> hx);

private:
    static constexpr std::size_t kSlotsPerPeak = 3;  // the base point and two shifted ones

    struct Slot {
        std::array<std::uint64_t, 3> key{};
        std::uint64_t used = 0;
        bool gaussianValid = false;
        bool lorentzianValid = false;
        bool logValid = false;
        std::vector<double> gaussian;    // exp(k dx^2)
        std::vector<double> lorentzian;  // (w/2)^2 + dx^2
        std::vector<double> logTerm;     // exp(k ln(dx/s)^2), log-normal
        std::vector<double> dx;          // x - c, log-normal
        [[nodiscard]] bool holdsAny() const { return gaussianValid || lorentzianValid || logValid; }
    };

    Slot& slotFor(std::size_t peak, double k0, double k1, double k2);
    void addSymmetric(std::size_t peak, std::span<const double> q, std::span<double> hx);
    void addLogNormal(std::size_t peak, std::span<const double> q, std::span<double> hx);

    bool logNormal_ = false;
    int typeCode_ = 0;
    std::uint64_t clock_ = 0;
    std::vector<Slot> slots_;
};

}  // namespace veltrane
