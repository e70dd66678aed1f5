#include "peaks/Levmar.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <ceres/ceres.h>
#include <ceres/tiny_solver.h>

namespace veltrane {
namespace {

std::atomic<long long> fitCount{0};

// Residuals hx - x and, on request, the forward-difference Jacobian with the step
// d_j = max(delta * |p_j|, delta). Written by hand rather than through Ceres's numeric
// differentiation so that the step rule is exactly the one the options describe.
class ForwardDifferenceCost final : public ceres::CostFunction {
public:
    ForwardDifferenceCost(const LevmarFunction& func, std::span<const double> x, int m, int n,
                          double delta)
        : func_(func), x_(x), m_(m), n_(n), delta_(delta),
          shifted_(static_cast<std::size_t>(m)), modelAt_(static_cast<std::size_t>(m)),
          model_(static_cast<std::size_t>(n)),
          shiftedModel_(static_cast<std::size_t>(n)) {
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
        for (int i = 0; i < n_; ++i) {
            const double r = model_[i] - measured(i);
            if (!std::isfinite(r)) return false;
            residuals[i] = r;
        }
        if (jac == nullptr) return true;

        std::copy(p, p + m_, shifted_.begin());
        for (int j = 0; j < m_; ++j) {
            const double d = std::max(delta_ * std::abs(p[j]), delta_);
            shifted_[j] = p[j] + d;
            func_(shifted_, shiftedModel_);
            ++evaluations_;
            for (int i = 0; i < n_; ++i) {
                double g = (shiftedModel_[i] - model_[i]) / d;
                if (!std::isfinite(g)) g = 0.0;
                const std::size_t at = columnMajor ? static_cast<std::size_t>(j) * n_ + i
                                                   : static_cast<std::size_t>(i) * m_ + j;
                jac[at] = g;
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
            const double r = model_[i] - measured(i);
            sum += r * r;
        }
        return std::isfinite(sum) ? sum : std::numeric_limits<double>::infinity();
    }

private:
    [[nodiscard]] double measured(int i) const { return x_.empty() ? 0.0 : x_[i]; }

    const LevmarFunction& func_;
    std::span<const double> x_;
    int m_;
    int n_;
    double delta_;
    mutable std::vector<double> shifted_;
    mutable std::vector<double> modelAt_;  // parameters model_ was computed at
    mutable std::vector<double> model_;
    mutable bool modelValid_ = false;
    mutable std::vector<double> shiftedModel_;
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

    TinyFunction(const ForwardDifferenceCost& cost, int m, int n, int itmax)
        : cost_(cost), m_(m), n_(n), itmax_(itmax), current_(static_cast<std::size_t>(n)) {}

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
    mutable std::vector<double> current_;
    mutable int jacobianCalls_ = 0;
    mutable bool capped_ = false;
};

int runUnconstrained(const ForwardDifferenceCost& cost, std::span<double> p, int n, int itmax,
                     const LevmarOptions& opts, LevmarInfo& out) {
    const int m = static_cast<int>(p.size());
    TinyFunction function(cost, m, n, itmax);
    ceres::TinySolver<TinyFunction> solver;
    solver.options.initial_trust_region_radius = 1.0 / opts.mu;
    solver.options.gradient_tolerance = opts.gradientThreshold;
    solver.options.parameter_tolerance = opts.stepThreshold;
    solver.options.cost_threshold = 0.5 * opts.residualThreshold;
    // Only an exactly unchanged cost stops the fit this way (see TinyFunction).
    solver.options.function_tolerance = std::numeric_limits<double>::min();
    solver.options.max_num_iterations = 10 * itmax + 100;

    Eigen::VectorXd x(m);
    for (int j = 0; j < m; ++j) x[j] = p[j];
    const auto& summary = solver.Solve(function, &x);
    for (int j = 0; j < m; ++j) p[j] = x[j];

    using Solver = ceres::TinySolver<TinyFunction>;
    out.initialError = 2.0 * summary.initial_cost;
    out.finalError = 2.0 * summary.final_cost;
    out.iterations = function.acceptedSteps();
    switch (summary.status) {
    case Solver::GRADIENT_TOO_SMALL: out.reason = LevmarStop::smallGradient; break;
    case Solver::RELATIVE_STEP_SIZE_TOO_SMALL: out.reason = LevmarStop::smallStep; break;
    case Solver::COST_TOO_SMALL: out.reason = LevmarStop::smallResidual; break;
    case Solver::HIT_MAX_ITERATIONS: out.reason = LevmarStop::iterationLimit; break;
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
           const LevmarOptions& opts, LevmarInfo* info) {
    fitCount.fetch_add(1, std::memory_order_relaxed);
    const int m = static_cast<int>(p.size());
    LevmarInfo local;
    LevmarInfo& out = info ? *info : local;
    out = LevmarInfo{};

    const bool sizesValid = m > 0 && n >= m && itmax >= 0 &&
                            (x.empty() || static_cast<int>(x.size()) == n) &&
                            (!bounded || (static_cast<int>(lb.size()) == m &&
                                          static_cast<int>(ub.size()) == m));
    if (n <= 0 || m <= 0) {
        out.reason = LevmarStop::invalidInput;
        return -1;
    }
    ForwardDifferenceCost cost(func, x, m, n, opts.diffDelta);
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

    if (!bounded) return runUnconstrained(cost, p, n, itmax, opts, out);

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
                int itmax, const LevmarOptions& opts, LevmarInfo* info) {
    return runFit(func, p, x, n, {}, {}, false, itmax, opts, info);
}

int dlevmar_bc_dif(const LevmarFunction& func, std::span<double> p, std::span<const double> x,
                   int n, std::span<const double> lb, std::span<const double> ub, int itmax,
                   const LevmarOptions& opts, LevmarInfo* info) {
    return runFit(func, p, x, n, lb, ub, true, itmax, opts, info);
}

}  // namespace veltrane
