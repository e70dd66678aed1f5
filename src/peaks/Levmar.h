#pragma once

// Levenberg-Marquardt least squares with forward-difference Jacobians, offered through the two
// calls the peak fitting is written against: an unconstrained fit and a box-constrained one.
// Ceres Solver does the minimisation; this header keeps it out of the callers.

#include <functional>
#include <memory>
#include <span>

namespace veltrane {

// The model: fills hx (n values) from the parameters p (m values). The fit minimises
// ||hx - x||^2 over p for the measurement vector x.
using LevmarFunction = std::function<void(std::span<const double> p, std::span<double> hx)>;

struct LevmarOptions {
    double mu = 1e-3;                  // initial damping, relative to the largest diagonal of J^T J
    double gradientThreshold = 1e-15;  // stop when ||J^T e||_inf <= this
    double stepThreshold = 1e-15;      // stop when ||dp||_2 <= this * ||p||_2
    double residualThreshold = 1e-20;  // stop when ||e||_2^2 <= this
    double diffDelta = 1e-6;           // forward-difference step: max(delta * |p_j|, delta)
};

// Why a fit ended; the values are the usual reason codes of Levenberg-Marquardt codes.
enum class LevmarStop : int {
    none = 0,
    smallGradient = 1,
    smallStep = 2,
    iterationLimit = 3,
    singular = 4,
    noReduction = 5,
    smallResidual = 6,
    invalidValues = 7,
    invalidInput = 8,  // inconsistent bounds or sizes; p is left as it was
};

struct LevmarInfo {
    double initialError = 0.0;  // ||e||_2^2 at the starting p
    double finalError = 0.0;    // ||e||_2^2 at the returned p
    int iterations = 0;         // accepted steps; equals the cap when the cap ended the fit
    LevmarStop reason = LevmarStop::none;
    int functionEvaluations = 0;
};

// Buffers a run of fits can lend to every call, so that the calls allocate (almost) nothing.
// One per thread: a call writes into it. Results never depend on whether one is given.
class LevmarWorkspace {
public:
    LevmarWorkspace();
    ~LevmarWorkspace();
    LevmarWorkspace(LevmarWorkspace&&) noexcept;
    LevmarWorkspace& operator=(LevmarWorkspace&&) noexcept;

    struct Buffers;
    std::unique_ptr<Buffers> buffers;
};

inline constexpr int kLevmarUnconstrainedIterations = 200;
inline constexpr int kLevmarBoundedIterations = 20;

// Unconstrained fit. p holds the starting values on entry and the result on return; x is the
// measurement vector (n = x.size() residuals). Returns the number of iterations used, or -1 on
// invalid input (p then unchanged, info holds the error at p). An empty x means all zeros of
// length n.
int dlevmar_dif(const LevmarFunction& func, std::span<double> p, std::span<const double> x, int n,
                int itmax, const LevmarOptions& opts = {}, LevmarInfo* info = nullptr,
                LevmarWorkspace* work = nullptr);

// Box-constrained fit: lb[j] <= p[j] <= ub[j]. A starting p outside the box is first moved to
// its nearest point inside. Bounds with lb[j] > ub[j] are invalid input: returns -1 with p
// unchanged.
int dlevmar_bc_dif(const LevmarFunction& func, std::span<double> p, std::span<const double> x,
                   int n, std::span<const double> lb, std::span<const double> ub, int itmax,
                   const LevmarOptions& opts = {}, LevmarInfo* info = nullptr,
                   LevmarWorkspace* work = nullptr);

// Number of fits run by this process so far (both calls, invalid input included); for
// throughput figures.
[[nodiscard]] long long levmarFitCount();

}  // namespace veltrane
