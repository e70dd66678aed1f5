#include "peaks/Levmar.h"

#include <ceres/ceres.h>
#include <ceres/tiny_solver.h>

#include <Eigen/Core>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace veltrane {
namespace {

std::atomic<long long> fitCount{0};

// Working vectors of the residuals and the difference quotients.
struct CostBuffers {
    std::vector<double> shifted;       // p with one parameter shifted
    std::vector<double> modelAt;       // parameters `model` was computed at
    std::vector<double> model;         // func at modelAt
    std::vector<double> shiftedModel;  // func at shifted
};

// Residuals hx - x and, on request, the forward-difference Jacobian with the step
// d_j = max(delta * |p_j|, delta). Written by hand rather than through Ceres's numeric
// differentiation so that the step rule is exactly the one the options describe.
class ForwardDifferenceCost final : public ceres::CostFunction {
public:
    ForwardDifferenceCost(const LevmarFunction& func, std::span<const double> x, int m, int n,
                          double delta, CostBuffers& buffers)
        : func_(func),
          x_(x),
          m_(m),
          n_(n),
          delta_(delta),
          shifted_(buffers.shifted),
          modelAt_(buffers.modelAt),
          model_(buffers.model),
          shiftedModel_(buffers.shiftedModel) {
        shifted_.resize(static_cast<std::size_t>(m));
        modelAt_.resize(static_cast<std::size_t>(m));
        model_.resize(static_cast<std::size_t>(n));
        shiftedModel_.resize(static_cast<std::size_t>(n));
        set_num_residuals(n);
        mutable_parameter_block_sizes()->push_back(m);
    }

    bool Evaluate(double const* const* parameters, double* residuals,
                  double** jacobians) const override {
        const bool wantJacobian = jacobians != nullptr && jacobians[0] != nullptr;
        return evaluate(parameters[0], residuals, wantJacobian ? jacobians[0] : nullptr, false);
    }

    // Residuals at p (false when one is not finite) and, when jac is given, the Jacobian in
    // row-major (Ceres) or column-major (Eigen) order. A difference quotient that is not
    // finite (the shifted point left the model's domain) is taken as 0: that parameter stays
    // put for this step instead of spoiling the whole step.
    bool evaluate(const double* p, double* residuals, double* jac, bool columnMajor) const {
        // After an accepted step the Jacobian is asked for at the point whose residuals were
        // just computed; the model values are reused rather than recomputed.
        const bool known = modelValid_ && std::equal(p, p + m_, modelAt_.begin());
        if (!known) {
            func_(std::span<const double>(p, static_cast<std::size_t>(m_)), model_);
            ++evaluations_;
            std::copy(p, p + m_, modelAt_.begin());
            modelValid_ = true;
        }
        // Without a measurement vector the residuals are the model values themselves
        // (v - 0 is v to the bit, -0 included).
        const double* model = model_.data();
        bool finite = true;
        if (x_.empty()) {
            for (int i = 0; i < n_; ++i) {
                residuals[i] = model[i];
                finite &= std::isfinite(model[i]);
            }
        } else {
            for (int i = 0; i < n_; ++i) {
                const double r = model[i] - x_[i];
                residuals[i] = r;
                finite &= std::isfinite(r);
            }
        }
        if (!finite) return false;
        if (jac == nullptr) return true;

        std::copy(p, p + m_, shifted_.begin());
        const double* shiftedModel = shiftedModel_.data();
        for (int j = 0; j < m_; ++j) {
            const double d = std::max(delta_ * std::abs(p[j]), delta_);
            shifted_[j] = p[j] + d;
            func_(shifted_, shiftedModel_);
            ++evaluations_;
            // Column j: contiguous in column-major order, every m-th value in row-major.
            double* out = columnMajor ? jac + static_cast<std::size_t>(j) * n_ : jac + j;
            const std::size_t stride = columnMajor ? 1 : static_cast<std::size_t>(m_);
            for (int i = 0; i < n_; ++i) {
                double g = (shiftedModel[i] - model[i]) / d;
                if (!std::isfinite(g)) g = 0.0;
                out[static_cast<std::size_t>(i) * stride] = g;
            }
            shifted_[j] = p[j];
        }
        return true;
    }

    [[nodiscard]] int evaluations() const { return evaluations_; }

    // ||func(p) - x||^2, or infinity when the model gives no finite value.
    double squaredError(std::span<const double> p) const {
        modelValid_ = false;
        func_(p, model_);
        ++evaluations_;
        double sum = 0.0;
        for (int i = 0; i < n_; ++i) {
            const double r = model_[i] - (x_.empty() ? 0.0 : x_[i]);
            sum += r * r;
        }
        return std::isfinite(sum) ? sum : std::numeric_limits<double>::infinity();
    }

private:
    const LevmarFunction& func_;
    std::span<const double> x_;
    int m_;
    int n_;
    double delta_;
    std::vector<double>& shifted_;
    std::vector<double>& modelAt_;  // parameters model_ was computed at
    std::vector<double>& model_;
    mutable bool modelValid_ = false;
    std::vector<double>& shiftedModel_;
    mutable int evaluations_ = 0;
};

// Counts accepted steps the way the iteration cap is meant (a rejected step that only raises
// the damping is not an iteration) and applies the absolute residual threshold, which Ceres
// itself does not offer.
class IterationGuard final : public ceres::IterationCallback {
public:
    IterationGuard(int itmax, double residualThreshold)
        : itmax_(itmax), residualThreshold_(residualThreshold) {}

    ceres::CallbackReturnType operator()(const ceres::IterationSummary& s) override {
        if (s.iteration > 0 && s.step_is_successful) ++accepted_;
        if (2.0 * s.cost <= residualThreshold_) {
            reason_ = LevmarStop::smallResidual;
            return ceres::SOLVER_TERMINATE_SUCCESSFULLY;
        }
        if (accepted_ >= itmax_) {
            reason_ = LevmarStop::iterationLimit;
            return ceres::SOLVER_TERMINATE_SUCCESSFULLY;
        }
        return ceres::SOLVER_CONTINUE;
    }

    [[nodiscard]] int accepted() const { return accepted_; }
    [[nodiscard]] LevmarStop reason() const { return reason_; }

private:
    int itmax_;
    double residualThreshold_;
    int accepted_ = 0;
    LevmarStop reason_ = LevmarStop::none;
};

// The unconstrained fit runs on Ceres's TinySolver, a dense Levenberg-Marquardt for small
// problems with the classic damping update (accept a step when the gain ratio is positive and
// shrink the damping, otherwise multiply it by a doubling factor) and far less overhead per
// step than the general solver. TinySolver counts rejected steps against its limit too, so the
// cap on accepted steps is kept here: once itmax steps have been accepted, the next trial
// point reports the current residuals, which the solver reads as "no change" and stops on.
class TinyFunction {
public:
    using Scalar = double;
    enum { NUM_RESIDUALS = Eigen::Dynamic, NUM_PARAMETERS = Eigen::Dynamic };

    TinyFunction(const ForwardDifferenceCost& cost, int m, int n, int itmax,
                 std::vector<double>& current)
        : cost_(cost), m_(m), n_(n), itmax_(itmax), current_(current) {
        current_.resize(static_cast<std::size_t>(n));
    }

    [[nodiscard]] int NumResiduals() const { return n_; }
    [[nodiscard]] int NumParameters() const { return m_; }

    bool operator()(const double* p, double* residuals, double* jacobian) const {
        if (jacobian == nullptr && jacobianCalls_ > itmax_) {
            std::copy(current_.begin(), current_.end(), residuals);
            capped_ = true;
            return true;
        }
        if (!cost_.evaluate(p, residuals, jacobian, true)) {
            // An infinite trial cost is a certain rejection.
            std::fill(residuals, residuals + n_, std::numeric_limits<double>::infinity());
            return false;
        }
        if (jacobian != nullptr) {
            ++jacobianCalls_;
            std::copy(residuals, residuals + n_, current_.begin());
        }
        return true;
    }

    // The first Jacobian is the one at the start; every later one follows an accepted step.
    [[nodiscard]] int acceptedSteps() const { return std::max(jacobianCalls_ - 1, 0); }
    [[nodiscard]] bool capped() const { return capped_; }

private:
    const ForwardDifferenceCost& cost_;
    int m_;
    int n_;
    int itmax_;
    std::vector<double>& current_;
    mutable int jacobianCalls_ = 0;
    mutable bool capped_ = false;
};

}  // namespace

// Working storage of one fit, kept between fits when the caller lends a workspace. The solver
// sizes its matrices afresh on every call (and recomputes every value in them), so keeping it
// only saves their allocation.
struct LevmarWorkspace::Buffers {
    CostBuffers cost;
    std::vector<double> current;  // residuals at the last Jacobian's point
    Eigen::VectorXd parameters;
    ceres::TinySolver<TinyFunction> solver;
};

LevmarWorkspace::LevmarWorkspace() : buffers(std::make_unique<Buffers>()) {}
LevmarWorkspace::~LevmarWorkspace() = default;
LevmarWorkspace::LevmarWorkspace(LevmarWorkspace&&) noexcept = default;
LevmarWorkspace& LevmarWorkspace::operator=(LevmarWorkspace&&) noexcept = default;

namespace {

using Buffers = LevmarWorkspace::Buffers;

int runUnconstrained(const ForwardDifferenceCost& cost, std::span<double> p, int n, int itmax,
                     const LevmarOptions& opts, Buffers& buffers, LevmarInfo& out) {
    const int m = static_cast<int>(p.size());
    using Solver = ceres::TinySolver<TinyFunction>;
    TinyFunction function(cost, m, n, itmax, buffers.current);
    Solver& solver = buffers.solver;
    solver.options = Solver::Options();
    solver.options.initial_trust_region_radius = 1.0 / opts.mu;
    solver.options.gradient_tolerance = opts.gradientThreshold;
    solver.options.parameter_tolerance = opts.stepThreshold;
    solver.options.cost_threshold = 0.5 * opts.residualThreshold;
    // Only an exactly unchanged cost stops the fit this way (see TinyFunction).
    solver.options.function_tolerance = std::numeric_limits<double>::min();
    solver.options.max_num_iterations = 10 * itmax + 100;

    Eigen::VectorXd& x = buffers.parameters;
    x.resize(m);
    for (int j = 0; j < m; ++j) x[j] = p[j];
    const auto& summary = solver.Solve(function, &x);
    for (int j = 0; j < m; ++j) p[j] = x[j];

    out.initialError = 2.0 * summary.initial_cost;
    out.finalError = 2.0 * summary.final_cost;
    out.iterations = function.acceptedSteps();
    switch (summary.status) {
        case Solver::GRADIENT_TOO_SMALL:
            out.reason = LevmarStop::smallGradient;
            break;
        case Solver::RELATIVE_STEP_SIZE_TOO_SMALL:
            out.reason = LevmarStop::smallStep;
            break;
        case Solver::COST_TOO_SMALL:
            out.reason = LevmarStop::smallResidual;
            break;
        case Solver::HIT_MAX_ITERATIONS:
            out.reason = LevmarStop::iterationLimit;
            break;
        default:
            out.reason = function.capped() ? LevmarStop::iterationLimit : LevmarStop::noReduction;
    }
    if (out.reason == LevmarStop::iterationLimit) out.iterations = itmax;
    out.functionEvaluations = cost.evaluations();
    return out.iterations;
}

LevmarStop reasonFromSummary(const ceres::Solver::Summary& summary) {
    switch (summary.termination_type) {
        case ceres::NO_CONVERGENCE:
            return LevmarStop::iterationLimit;
        case ceres::FAILURE:
            return LevmarStop::invalidValues;
        case ceres::CONVERGENCE: {
            const std::string& msg = summary.message;
            if (msg.find("Gradient") != std::string::npos) return LevmarStop::smallGradient;
            if (msg.find("Parameter") != std::string::npos) return LevmarStop::smallStep;
            return LevmarStop::noReduction;
        }
        default:
            return LevmarStop::none;
    }
}

int runFit(const LevmarFunction& func, std::span<double> p, std::span<const double> x, int n,
           std::span<const double> lb, std::span<const double> ub, bool bounded, int itmax,
           const LevmarOptions& opts, LevmarInfo* info, LevmarWorkspace* work) {
    fitCount.fetch_add(1, std::memory_order_relaxed);
    const int m = static_cast<int>(p.size());
    LevmarInfo local;
    LevmarInfo& out = info ? *info : local;
    out = LevmarInfo{};

    const bool sizesValid =
        m > 0 && n >= m && itmax >= 0 && (x.empty() || static_cast<int>(x.size()) == n) &&
        (!bounded || (static_cast<int>(lb.size()) == m && static_cast<int>(ub.size()) == m));
    if (n <= 0 || m <= 0) {
        out.reason = LevmarStop::invalidInput;
        return -1;
    }
    LevmarWorkspace::Buffers ownBuffers;
    Buffers& buffers = work != nullptr ? *work->buffers : ownBuffers;
    ForwardDifferenceCost cost(func, x, m, n, opts.diffDelta, buffers.cost);
    bool boundsValid = true;
    if (bounded && sizesValid) {
        for (int j = 0; j < m; ++j) {
            if (!(lb[j] <= ub[j])) boundsValid = false;
        }
    }
    if (!sizesValid || !boundsValid) {
        // The caller still learns how far p is from the data, when the data can be read.
        if (x.empty() || static_cast<int>(x.size()) == n)
            out.initialError = out.finalError = cost.squaredError(p);
        out.reason = LevmarStop::invalidInput;
        out.functionEvaluations = cost.evaluations();
        return -1;
    }
    std::vector<int> pinned;  // parameters whose two bounds coincide
    if (bounded) {
        for (int j = 0; j < m; ++j) {
            p[j] = std::clamp(p[j], lb[j], ub[j]);
            if (lb[j] == ub[j]) pinned.push_back(j);
        }
    }
    // Checked here rather than left to Ceres, which would log the failure on stderr.
    const double startError = cost.squaredError(p);
    if (!std::isfinite(startError) || static_cast<int>(pinned.size()) == m) {
        out.initialError = out.finalError = startError;
        out.reason = std::isfinite(startError) ? LevmarStop::smallStep : LevmarStop::invalidValues;
        out.functionEvaluations = cost.evaluations();
        return std::isfinite(startError) ? 0 : -1;
    }

    if (!bounded) return runUnconstrained(cost, p, n, itmax, opts, buffers, out);

    ceres::Problem::Options problemOptions;
    problemOptions.cost_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
    ceres::Problem problem(problemOptions);
    problem.AddResidualBlock(&cost, nullptr, p.data());
    if (bounded) {
        // Ceres refuses a box of zero width, so such parameters are held fixed instead.
        if (!pinned.empty()) problem.SetManifold(p.data(), new ceres::SubsetManifold(m, pinned));
        for (int j = 0; j < m; ++j) {
            if (lb[j] == ub[j]) continue;
            problem.SetParameterLowerBound(p.data(), j, lb[j]);
            problem.SetParameterUpperBound(p.data(), j, ub[j]);
        }
    }

    IterationGuard guard(itmax, opts.residualThreshold);
    ceres::Solver::Options so;
    so.minimizer_type = ceres::TRUST_REGION;
    so.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
    // The normal equations are at most 20 x 20, far cheaper than a QR of the ~100-200 rows.
    so.linear_solver_type = ceres::DENSE_NORMAL_CHOLESKY;
    // Ceres damps with diag(J^T J) / radius, so radius = 1 / mu starts at the same damping.
    so.initial_trust_region_radius = 1.0 / opts.mu;
    so.gradient_tolerance = opts.gradientThreshold;
    so.parameter_tolerance = opts.stepThreshold;
    so.function_tolerance = 0.0;
    // A safety net only: the guard ends the fit after itmax accepted steps, and runs of
    // rejected steps end on their own once the step falls below the step threshold.
    so.max_num_iterations = 10 * itmax + 10;
    so.num_threads = 1;
    so.logging_type = ceres::SILENT;
    so.minimizer_progress_to_stdout = false;
    so.callbacks.push_back(&guard);

    ceres::Solver::Summary summary;
    ceres::Solve(so, &problem, &summary);

    out.initialError = 2.0 * summary.initial_cost;
    out.finalError = 2.0 * summary.final_cost;
    out.iterations = guard.accepted();
    out.reason = summary.termination_type == ceres::USER_SUCCESS ? guard.reason()
                                                                 : reasonFromSummary(summary);
    if (out.reason == LevmarStop::iterationLimit) out.iterations = itmax;
    if (summary.termination_type == ceres::FAILURE) {
        // The model gave no finite value at the start: nothing was fitted.
        out.initialError = out.finalError = std::numeric_limits<double>::infinity();
        out.functionEvaluations = cost.evaluations();
        return -1;
    }
    out.functionEvaluations = cost.evaluations();
    return out.iterations;
}

}  // namespace

long long levmarFitCount() { return fitCount.load(std::memory_order_relaxed); }

int dlevmar_dif(const LevmarFunction& func, std::span<double> p, std::span<const double> x, int n,
                int itmax, const LevmarOptions& opts, LevmarInfo* info, LevmarWorkspace* work) {
    return runFit(func, p, x, n, {}, {}, false, itmax, opts, info, work);
}

int dlevmar_bc_dif(const LevmarFunction& func, std::span<double> p, std::span<const double> x,
                   int n, std::span<const double> lb, std::span<const double> ub, int itmax,
                   const LevmarOptions& opts, LevmarInfo* info, LevmarWorkspace* work) {
    return runFit(func, p, x, n, lb, ub, true, itmax, opts, info, work);
}

}  // namespace veltrane
