/*
 * Checks the fit function against a slow, direct evaluation of the peak shapes. One
 * ModelFitFunction object is set up anew for each model through begin() and then called at a
 * sequence of parameter points like that of a real fit. reference() recomputes model minus data
 * from scratch at the same point, so a value carried over from an earlier call shows up as a
 * difference.
 */
#include "peaks/ModelFitFunction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "peaks/ModelShapes.h"
#include "peaks/PeakModel.h"

namespace veltrane {
namespace {

// Model minus data straight from the shape formulas, for comparison.
std::vector<double> reference(const ClusterData& d, int code, const std::vector<double>& p) {
    std::vector<double> hx(d.xs.size());
    for (std::size_t i = 0; i < d.xs.size(); ++i) {
        double v = -d.ys[i];
        // Parameters come in groups of four per peak, and the peaks add up.
        for (std::size_t g = 0; g + 4 <= p.size(); g += 4) {
            if (code == kModelLogNormal) {
                const double s = p[g + 2];
                v += p[g] * shapes::logNormal(d.xs[i] - p[g + 1], s, p[g + 3]);
            } else {
                // The mixing share is fixed at 0 or 1 for the pure shapes, where p[g + 1] has no
                // effect. Otherwise exp(-|p|) keeps it above 0 and at most 1: 0.7 gives about
                // 0.497.
                const double eta = code == kModelGaussian     ? 0.0
                                   : code == kModelLorentzian ? 1.0
                                                              : std::exp(-std::abs(p[g + 1]));
                v += p[g] * shapes::pseudoVoigt(d.xs[i] - p[g + 2], p[g + 3], eta);
            }
        }
        hx[i] = v;
    }
    return hx;
}

// The evaluations of a forward-difference fit (base point, each parameter shifted in turn,
// a step, the base again) must each give the model at exactly the point asked for, never
// values kept from another point.
TEST(ModelFitFunction, EveryEvaluationMatchesTheShapesAtItsOwnParameters) {
    struct Case {
        std::string name;
        int code;
        std::vector<double> p;  // two peaks
    };
    const std::vector<Case> cases = {
        {"gaussian", kModelGaussian, {30, 0.7, 1000, 2.0, 12, 0.7, 1003, 1.5}},
        {"lorentzian", kModelLorentzian, {30, 0.7, 1000, 2.0, 12, 0.7, 1003, 1.5}},
        {"pseudo-voigt", kModelPseudoVoigt, {30, 0.7, 1000, 2.0, 12, 0.2, 1003, 1.5}},
        {"negative width", kModelGaussian, {30, 0.7, 1000, -2.0, 12, 0.7, 1003, 1.5}},
        {"log-normal", kModelLogNormal, {30, 997, 3.0, 1.0, 12, 1001, 2.0, 0.8}},
    };
    ModelFitFunction f;
    for (int x = 0; x < 140; ++x) {
        f.data.xs.push_back(995.0 + 0.08 * x);
        // The data is a small sawtooth from 0 to 0.06, not zero, so a missing or wrongly signed
        // data term is noticed.
        f.data.ys.push_back(0.01 * (x % 7));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The data stays in place across the cases; the model and the count of two peaks are set
        // here before the first evaluation.
        f.begin(c.code == kModelLogNormal, c.code, 2);
        std::vector<std::vector<double>> points = {c.p};
        for (std::size_t j = 0; j < c.p.size(); ++j) {
            std::vector<double> shifted = c.p;
            // The shift is relative for large values and absolute for small ones: 1000 moves by
            // 0.001, 0.7 by 0.000001.
            shifted[j] += 1e-6 * std::max(std::abs(shifted[j]), 1.0);
            points.push_back(shifted);
        }
        std::vector<double> step = c.p;
        for (double& v : step) v *= 1.001;
        points.push_back(step);
        // Returning to the base and then to the step again revisits points after others came
        // between.
        points.push_back(c.p);
        points.push_back(step);
        std::vector<double> hx(f.data.xs.size());
        for (std::size_t k = 0; k < points.size(); ++k) {
            f(points[k], hx);
            const std::vector<double> want = reference(f.data, c.code, points[k]);
            // The allowance grows with the value, so rounding in large sums passes while a shifted
            // parameter's effect does not vanish in it.
            for (std::size_t i = 0; i < hx.size(); ++i)
                ASSERT_NEAR(hx[i], want[i], 1e-12 * (1.0 + std::abs(want[i])))
                    << "point " << k << " x " << i;
        }
    }
}

}  // namespace
}  // namespace veltrane
