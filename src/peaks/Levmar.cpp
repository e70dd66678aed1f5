#include "peaks/Levmar.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <ceres/ceres.h>

namespace veltrane {
namespace {

// Residuals hx - x and, on request, the forward-difference Jacobian with the step
// d_j = max(delta * |p_j|, delta). Written by hand rather than through Ceres's numeric
// differentiation so that the step rule is exactly the one the options describe.
class ForwardDifferenceCost final : public ceres::CostFunction {
public:
    ForwardDifferenceCost(const LevmarFunction& func, std::span<const double> x, int m, int n,
                          double delta)
        : func_(func), x_(x), m_(m), n_(n), delta_(delta),
          shifted_(static_cast<std::size_t>(m)), model_(static_cast<std::size_t>(n)),
          shiftedModel_(static_cast<std::size_t>(n)) {
        set_num_residuals(n);
        mutable_parameter_block_sizes()->push_back(m);
    }

    bool Evaluate(double const* const* parameters, double* residuals,
                  double** jacobians) const override {
        const double* p = parameters[0];
        const std::span<const double> params(p, static_cast<std::size_t>(m_));
        func_(params, model_);
        ++evaluations_;
        for (int i = 0; i < n_; ++i) {
            const double r = model_[i] - measured(i);
            if (!std::isfinite(r)) return false;
            residuals[i] = r;
        }
        if (jacobians == nullptr || jacobians[0] == nullptr) return true;

        double* jac = jacobians[0];
        std::copy(p, p + m_, shifted_.begin());
        for (int j = 0; j < m_; ++j) {
            const double d = std::max(delta_ * std::abs(p[j]), delta_);
            shifted_[j] = p[j] + d;
            func_(shifted_, shiftedModel_);
            ++evaluations_;
            for (int i = 0; i < n_; ++i) {
                const double g = (shiftedModel_[i] - model_[i]) / d;
                if (!std::isfinite(g)) return false;
                jac[static_cast<std::size_t>(i) * m_ + j] = g;
            }
            shifted_[j] = p[j];
        }
        return true;
    }

    [[nodiscard]] int evaluations() const { return evaluations_; }

    // ||func(p) - x||^2, or infinity when the model gives no finite value.
    double squaredError(std::span<const double> p) const {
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
    mutable std::vector<double> model_;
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
    so.linear_solver_type = ceres::DENSE_QR;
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
