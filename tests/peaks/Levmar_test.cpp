/*
 * Runs the two least-squares entries, dlevmar_dif without bounds and dlevmar_bc_dif with them, on
 * small models whose minima are known by hand. A model fills hx from the parameters, the fitter
 * compares hx with the measured values, or with zeros when none are given, and the parameter
 * vector is overwritten with the result. The return value is the number of iterations, or -1 when
 * the fit is refused, while LevmarInfo carries the errors and the reason for stopping.
 */
#include "peaks/Levmar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace veltrane {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Rosenbrock's valley as two residuals: minimum 0 at (1, 1).
void rosenbrock(std::span<const double> p, std::span<double> hx) {
    // At the usual start (-1.2, 1) the residuals are -4.4 and 2.2, a squared error of 24.2. With
    // p[0] held to at most 0.5, the best point is (0.5, 0.25): the first residual vanishes and the
    // second leaves 0.25.
    hx[0] = 10.0 * (p[1] - p[0] * p[0]);
    hx[1] = 1.0 - p[0];
}

// a * exp(-b t) + c sampled at t = 0..9; fitted against data made with (5, 0.3, 1).
void decay(std::span<const double> p, std::span<double> hx) {
    // The length of hx sets the number of samples, so the model itself needs no count.
    for (std::size_t i = 0; i < hx.size(); ++i)
        hx[i] = p[0] * std::exp(-p[1] * static_cast<double>(i)) + p[2];
}
std::vector<double> decayData() {
    // The data comes from the same formula as decay without noise, so the squared error can fall
    // to practically zero.
    std::vector<double> y(10);
    for (std::size_t i = 0; i < y.size(); ++i)
        y[i] = 5.0 * std::exp(-0.3 * static_cast<double>(i)) + 1.0;
    return y;
}

// A straight line through (0,1) (1,3) (2,2) (3,5): the normal equations give intercept 1.1,
// slope 1.1 and a residual sum of squares of 2.7.
void line(std::span<const double> p, std::span<double> hx) {
    // At the solution the fitted values are 1.1, 2.2, 3.3 and 4.4, which leaves 0.01 + 0.64 + 1.69
    // + 0.36 = 2.7.
    for (std::size_t i = 0; i < hx.size(); ++i) hx[i] = p[0] + p[1] * static_cast<double>(i);
}

// Distance from (3, -1): the unconstrained minimum is that point; in the box [0,2]^2 the
// nearest corner (2, 0) with a squared error of 2.
void offsetPoint(std::span<const double> p, std::span<double> hx) {
    hx[0] = p[0] - 3.0;
    // The size check lets the model be passed with a single residual, as one of the refused cases
    // does, without writing past the end of hx.
    if (hx.size() > 1) hx[1] = p[1] + 1.0;
}

// Tolerances: a residual sum of squares pins the parameters only to about the square root of
// the machine precision; with an active bound the projected steps converge more slowly still.
struct FitCase {
    std::string name;
    LevmarFunction func;
    std::vector<double> measured;  // empty: all zeros
    // Number of residuals, which is the length of hx and, when data is given, of measured.
    int n;
    std::vector<double> start;
    std::vector<double> lower;  // empty: unconstrained call
    std::vector<double> upper;
    std::vector<double> expected;
    // The plain sum of squares, not half of it.
    double expectedError;
    double tolerance;
};

TEST(Levmar, ReachesKnownMinima) {
    const std::vector<FitCase> cases = {
        {"rosenbrock", rosenbrock, {}, 2, {-1.2, 1.0}, {}, {}, {1.0, 1.0}, 0.0, 1e-6},
        {"decay", decay, decayData(), 10, {3.0, 0.1, 0.0}, {}, {}, {5.0, 0.3, 1.0}, 0.0, 1e-6},
        {"line", line, {1, 3, 2, 5}, 4, {0.0, 0.0}, {}, {}, {1.1, 1.1}, 2.7, 1e-7},
        {"box inactive", offsetPoint, {}, 2, {0.0, 0.0}, {-5, -5}, {5, 5}, {3.0, -1.0}, 0.0, 1e-7},
        {"box active", offsetPoint, {}, 2, {1.0, 1.0}, {0, 0}, {2, 2}, {2.0, 0.0}, 2.0, 1e-7},
        {"start outside box",
         offsetPoint,
         {},
         2,
         {9.0, -9.0},
         {0, 0},
         {2, 2},
         {2.0, 0.0},
         2.0,
         1e-7},
        {"rosenbrock in box",
         rosenbrock,
         {},
         2,
         {-1.2, 1.0},
         {-2, -2},
         {0.5, 2},
         {0.5, 0.25},
         0.25,
         1e-4},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> p = c.start;
        LevmarInfo info;
        // An empty lower list selects the unconstrained call, so a bounded case must fill both
        // lists.
        const int used = c.lower.empty() ? dlevmar_dif(c.func, p, c.measured, c.n, 200, {}, &info)
                                         : dlevmar_bc_dif(c.func, p, c.measured, c.n, c.lower,
                                                          c.upper, 200, {}, &info);
        EXPECT_GE(used, 0);
        // Staying below the cap of 200 shows that the fit stopped by itself and was not cut off.
        EXPECT_LT(used, 200);
        EXPECT_EQ(used, info.iterations);
        for (std::size_t j = 0; j < p.size(); ++j)
            EXPECT_NEAR(p[j], c.expected[j], c.tolerance) << j;
        EXPECT_NEAR(info.finalError, c.expectedError, c.tolerance);
        EXPECT_LE(info.finalError, info.initialError);
        if (!c.lower.empty()) {
            for (std::size_t j = 0; j < p.size(); ++j) {
                // The bounds are compared without tolerance: a result even slightly outside the
                // box fails, also for the case that starts outside it.
                EXPECT_GE(p[j], c.lower[j]);
                EXPECT_LE(p[j], c.upper[j]);
            }
        }
    }
}

TEST(Levmar, ReportsTheStartingSquaredError) {
    // Line through the four points started at (0, 0): the residuals are the data themselves.
    std::vector<double> p = {0.0, 0.0};
    const std::vector<double> y = {1, 3, 2, 5};
    LevmarInfo info;
    dlevmar_dif(line, p, y, 4, 200, {}, &info);
    EXPECT_DOUBLE_EQ(info.initialError, 1.0 + 9.0 + 4.0 + 25.0);
    EXPECT_GT(info.functionEvaluations, 0);
}

TEST(Levmar, StopsAtTheIterationCap) {
    std::vector<double> p = {-1.2, 1.0};
    LevmarInfo info;
    // The first 2 is the number of residuals, the second the iteration cap.
    const int used = dlevmar_dif(rosenbrock, p, {}, 2, 2, {}, &info);
    EXPECT_EQ(used, 2);
    EXPECT_EQ(info.reason, LevmarStop::iterationLimit);
    EXPECT_LT(info.finalError, info.initialError);
    // The error has dropped from 24.2 but is still well above zero, so the cap ended the fit and
    // not convergence.
    EXPECT_GT(info.finalError, 1e-6);
}

TEST(Levmar, ExactFitEndsOnTheResidualThreshold) {
    std::vector<double> p = {3.0, 0.1, 0.0};
    const std::vector<double> y = decayData();
    LevmarInfo info;
    dlevmar_dif(decay, p, y, 10, 200, {}, &info);
    // This needs data the model can match exactly; the line fit, whose error stays at 2.7, could
    // not get here.
    EXPECT_LE(info.finalError, 1e-20);
    EXPECT_EQ(info.reason, LevmarStop::smallResidual);
}

TEST(Levmar, RefusesInvalidInputAndLeavesParametersAlone) {
    struct Bad {
        std::string name;
        int n;
        std::vector<double> lower, upper;
    };
    const std::vector<Bad> cases = {
        {"lower above upper", 2, {0.0, 3.0}, {1.0, 2.0}},
        {"NaN bound", 2, {0.0, std::nan("")}, {1.0, 2.0}},
        {"fewer residuals than parameters", 1, {0.0, 0.0}, {1.0, 1.0}},
        {"bound count differs", 2, {0.0}, {1.0}},
    };
    // One measured value for two residuals; with no bounds involved, the length mismatch is the
    // reason for the refusal.
    const std::vector<double> shortData = {1.0};
    std::vector<double> q = {0.5, 0.5};
    LevmarInfo shortInfo;
    EXPECT_EQ(dlevmar_dif(offsetPoint, q, shortData, 2, 200, {}, &shortInfo), -1);
    EXPECT_EQ(shortInfo.reason, LevmarStop::invalidInput);
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> p = {0.5, 0.5};
        LevmarInfo info;
        EXPECT_EQ(dlevmar_bc_dif(offsetPoint, p, {}, c.n, c.lower, c.upper, 20, {}, &info), -1);
        // In the first case 0.5 lies below the lower bound of 3, so clamping the start before
        // checking the bounds would show up here.
        EXPECT_EQ(p, (std::vector<double>{0.5, 0.5}));
        EXPECT_EQ(info.reason, LevmarStop::invalidInput);
        EXPECT_EQ(info.iterations, 0);
    }
}

TEST(Levmar, ModelWithoutFiniteValueAtTheStartIsNotFitted) {
    const LevmarFunction blowsUp = [](std::span<const double> p, std::span<double> hx) {
        hx[0] = std::log(p[0]);  // NaN for a negative start
        hx[1] = p[0];
    };
    std::vector<double> p = {-1.0};
    LevmarInfo info;
    // The sizes are valid, with two residuals for one parameter, so the refusal comes from the NaN
    // and has its own reason, distinct from invalidInput.
    EXPECT_EQ(dlevmar_dif(blowsUp, p, {}, 2, 200, {}, &info), -1);
    EXPECT_EQ(info.reason, LevmarStop::invalidValues);
    EXPECT_EQ(info.finalError, kInf);
    EXPECT_EQ(p[0], -1.0);
}

TEST(Levmar, EqualBoundsPinAParameter) {
    std::vector<double> p = {1.0, 1.0};
    // Equal bounds are allowed, unlike a lower bound above the upper one. The start value 1.0 lies
    // outside and has to move to 0.5.
    const std::vector<double> lower = {-5.0, 0.5};
    const std::vector<double> upper = {5.0, 0.5};
    LevmarInfo info;
    EXPECT_GE(dlevmar_bc_dif(offsetPoint, p, {}, 2, lower, upper, 20, {}, &info), 0);
    EXPECT_NEAR(p[0], 3.0, 1e-7);
    EXPECT_DOUBLE_EQ(p[1], 0.5);
    // The first residual vanishes at 3 and the pinned one stays at 0.5 + 1 = 1.5, whose square is
    // 2.25.
    EXPECT_NEAR(info.finalError, 2.25, 1e-9);
}

}  // namespace
}  // namespace veltrane
