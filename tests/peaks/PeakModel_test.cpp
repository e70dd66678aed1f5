/*
 * Tests peak modelling from the single shape formulas up to a whole set of spectra. Test data is
 * summed from peakModelValue itself, so MatchesTheShapeFormulas and EveryShapeHasUnitArea pin that
 * function down on their own, by hand calculation and by integration. Most of the other tests
 * build a Synthetic: shapes go in first, then a baseline, then the peaks, because a peak copies
 * its height from the intensities present at that moment. Grouping, point selection, fitting,
 * refitting and plausibility are then checked separately, and the ModelPeaks tests run the chain
 * on a SpectrumSet, including its progress output and thread independence.
 */
#include "peaks/PeakModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "data/Parallel.h"
#include "data/Progress.h"
#include "data/SpectrumSet.h"
#include "support/RecordingProgressBar.h"

namespace veltrane {
namespace {

// Returns a peak carrying model parameters alone: index, x, height and extents keep their
// defaults, so a test that needs them sets them afterwards. The amplitude is the area, not the
// height. The width is the full width at half height for the Gaussian and Lorentzian, but the
// scale s for the log-normal.
Peak model(int type, double area, double centre, double width, double shape = 0.0) {
    Peak p;
    p.modelType = type;
    p.amplitude = area;
    p.centre = centre;
    p.width = width;
    p.shape = shape;
    p.modelled = true;
    return p;
}

// Expected values by hand: sigma = 2 / 2.35482 = 0.8493218, so a Gaussian of area 10 peaks at
// 10 / (0.8493218 * 2.5066283); a Lorentzian of width w peaks at 2 A / (pi w); the log-normal
// at x = c + s is A / (tau s sqrt(2 pi)) with tau = exp(-|k|).
TEST(PeakModelValue, MatchesTheShapeFormulas) {
    struct Case {
        std::string name;
        Peak peak;
        double x;
        double expected;
    };
    // These give 20 / 6.2832 = 3.183 for the Lorentzian and 4.697 for the Gaussian, so the even
    // pseudo-Voigt mix must come out at 3.940.
    const double lorentzPeak = 2.0 * 10.0 / (M_PI * 2.0);
    const double gaussPeak = 10.0 / (0.8493218 * 2.5066283);
    // Edge cases sit among the plain ones: a negative width must act like its magnitude, and the
    // log-normal must be exactly flat zero at and left of its centre, where the logarithm of (x -
    // c) / s does not exist. Its value at c + s is 10 / (0.3679 * 5 * 2.5066) = 2.169.
    const std::vector<Case> cases = {
        {"gaussian at centre", model(0, 10, 1000, 2), 1000, 4.697},
        {"gaussian one sigma out", model(0, 10, 1000, 2), 1000.8493218, gaussPeak * std::exp(-0.5)},
        {"gaussian negative width", model(0, 10, 1000, -2), 1000, gaussPeak},
        {"lorentzian at centre", model(1, 10, 1000, 2), 1000, lorentzPeak},
        {"lorentzian at half width", model(1, 10, 1000, 2), 1001, lorentzPeak / 2},
        {"pseudo-voigt even mix", model(2, 10, 1000, 2, 0.5), 1000, (gaussPeak + lorentzPeak) / 2},
        {"log-normal at c + s", model(3, 10, 100, 5, 1.0), 105,
         10.0 / (std::exp(-1.0) * 5 * 2.5066283)},
        {"log-normal at its centre", model(3, 10, 100, 5, 1.0), 100, 0.0},
        {"log-normal left of centre", model(3, 10, 100, 5, 1.0), 90, 0.0},
        {"zero amplitude", model(1, 0, 1000, 2), 1000, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(peakModelValue(c.peak, c.x), c.expected, 1e-3);
    }
}

// Fitted amplitudes are read as areas, which holds only if every shape is normalised. Area 7
// instead of 1 also shows that the amplitude scales the curve linearly.
TEST(PeakModelValue, EveryShapeHasUnitArea) {
    const std::vector<Peak> peaks = {model(0, 7, 500, 3), model(1, 7, 500, 3),
                                     model(2, 7, 500, 3, 0.3), model(3, 7, 480, 10, 1.5)};
    for (const Peak& p : peaks) {
        SCOPED_TRACE(p.modelType);
        // Trapezoid rule over +-20000 widths; the Lorentzian's tails beyond hold ~3e-5 of it.
        double sum = 0.0;
        const double h = 0.01;
        // Steps are fine only within 200 of x = 500, where the shapes are concentrated; a step of
        // 0.01 over the whole range would take 12 million evaluations per shape. The step and the
        // weight in the sum use the same condition and must be changed together, or the sum is no
        // longer an integral.
        for (double x = 500 - 60000; x < 500 + 60000; x += (std::abs(x - 500) < 200 ? h : 1.0))
            sum += peakModelValue(p, x) * (std::abs(x - 500) < 200 ? h : 1.0);
        EXPECT_NEAR(sum, 7.0, 7e-3);
    }
}

// A spectrum on a fine axis made of model shapes over a flat baseline, with a peak (extent of
// +-halfExtent points, width estimate) at the maximum of each component.
struct Synthetic {
    // The spectrum points at this member, so a copied or moved Synthetic would still refer to the
    // axis of the object it came from. Build it in place or hold it by pointer.
    std::vector<double> axis;
    Spectrum spectrum;

    // The range is half open and built by repeated addition, so rounding accumulates and x values
    // are near, not exactly on, multiples of the step. Intensities start at zero because add()
    // accumulates into them.
    Synthetic(double from, double to, double step) {
        for (double x = from; x < to; x += step) axis.push_back(x);
        spectrum.axis = &axis;
        spectrum.intensities.assign(axis.size(), 0.0);
    }
    void add(const Peak& shape) {
        for (std::size_t i = 0; i < axis.size(); ++i)
            spectrum.intensities[i] += peakModelValue(shape, axis[i]);
    }
    // Raises the data together with the baseline, so the signal above the baseline stays as it
    // was. Call it once: a second call would replace the baseline but add to the intensities
    // again.
    void addBaseline(double b) {
        spectrum.baseline.assign(axis.size(), b);
        for (double& v : spectrum.intensities) v += b;
    }
    // Peak at the highest point within +-window points of x.
    Peak& peakNear(double x, int halfExtent, double widthEstimate, int window = 20) {
        // First point at or above x. The value must lie within the axis, since past its end there
        // is no intensity to start the search from.
        const int c =
            static_cast<int>(std::lower_bound(axis.begin(), axis.end(), x) - axis.begin());
        // The search starts from the nominal point and moves only to strictly higher ones, so a
        // tie keeps the point found first. A small window stops the marker from climbing onto a
        // taller neighbour.
        int best = c;
        for (int i = std::max(0, c - window); i < std::min<int>(axis.size(), c + window); ++i)
            if (spectrum.intensities[i] > spectrum.intensities[best]) best = i;
        Peak p;
        p.index = best;
        p.x = axis[best];
        p.height = spectrum.intensities[best];
        p.leftExtent = std::max(0, best - halfExtent);
        p.rightExtent = std::min<int>(axis.size() - 1, best + halfExtent);
        p.width = widthEstimate;
        // Peaks are stored in call order, and the expected groups refer to these positions, so
        // callers add them by ascending x. The returned reference is good only until the next
        // call, which may reallocate the list.
        spectrum.peaks.push_back(p);
        return spectrum.peaks.back();
    }
};

TEST(GroupPeaks, JoinsOverlappingPeaksUpToFive) {
    struct Case {
        std::string name;
        std::vector<double> centres;
        std::vector<double> heights;  // areas of Gaussians of width 1
        double baseline;
        std::vector<std::vector<int>> expected;
    };
    // In the first case the valley midway lies 0.6 from both centres, where a Gaussian of width 1
    // still has 37% of its height, so the peaks join. In the last case the small peak reaches
    // about 2.7 with the baseline included, below 2 * 1.5 = 3, and stays alone although it is just
    // as close.
    const std::vector<Case> cases = {
        {"valley above a tenth", {1000, 1001.2}, {10, 8}, 0, {{0, 1}}},
        {"valley drops to zero", {1000, 1010}, {10, 8}, 0, {{0}, {1}}},
        {"six in a run",
         {1000, 1001, 1002, 1003, 1004, 1005},
         {10, 10, 10, 10, 10, 10},
         0,
         {{0, 1, 2, 3, 4}, {5}}},
        {"small peak under twice the baseline", {1000, 1001.2}, {10, 1}, 1.5, {{0}, {1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Synthetic s(990, 1020, 0.02);
        for (std::size_t k = 0; k < c.centres.size(); ++k)
            s.add(model(0, c.heights[k], c.centres[k], 1.0));
        s.addBaseline(c.baseline);
        // All shapes and the baseline are in place by now, so the stored heights include both.
        // Five points are 0.1 in x, which keeps the marker of each peak in a run beside its own
        // centre.
        for (double x : c.centres) s.peakNear(x, 50, 1.0, 5);
        EXPECT_TRUE(groupPeaks(s.spectrum));
        EXPECT_EQ(s.spectrum.peakGroups, c.expected);
    }
    // A spectrum without peaks has nothing to group, and the return value says so.
    Spectrum empty;
    EXPECT_FALSE(groupPeaks(empty));
}

TEST(GroupPeaks, PeaksMoreThanFivePercentApartStaySeparate) {
    // A broad hump keeps the signal high, so only the x distance separates the two peaks.
    Synthetic s(5, 20, 0.01);
    // The hump is about 15.7 high at its top, against spikes of about 23.5, so the valley between
    // them never gets low. The spikes are 0.8 apart near x = 10, roughly 8%, whereas the joined
    // pair in the test above is 0.12% apart.
    s.add(model(0, 100, 10, 6));
    s.add(model(0, 5, 9.8, 0.2));
    s.add(model(0, 5, 10.6, 0.2));
    s.peakNear(9.8, 20, 0.2, 5);
    s.peakNear(10.6, 20, 0.2, 5);
    groupPeaks(s.spectrum);
    EXPECT_EQ(s.spectrum.peakGroups, (std::vector<std::vector<int>>{{0}, {1}}));
}

TEST(ClusterFitPoints, ThinsLongExtentsAndClipsBelowTheBaseline) {
    struct Case {
        int left, right;
        std::size_t points;
        int firstIndex;
        int stepIndex;
    };
    // 80 points: all; 250: every second; 6000: the middle 5000, every 50th; 5: too short.
    const std::vector<Case> cases = {{100, 180, 80, 100, 1},
                                     {100, 350, 125, 100, 2},
                                     {0, 6000, 100, 500, 50},
                                     {10, 15, 0, 0, 0},
                                     {10, 16, 6, 10, 1}};
    // With a step of 1 starting at 0, an x value equals its index, so the returned xs can be
    // compared directly with index expectations.
    Synthetic s(0, 7000, 1.0);
    // Every third point lies below the baseline of 0.5 and must come back as 0 instead of -1.5;
    // the others give 2 - 0.5 = 1.5. Thinning must therefore keep x and y paired for the check at
    // the end to hold.
    for (std::size_t i = 0; i < s.axis.size(); ++i)
        s.spectrum.intensities[i] = i % 3 == 0 ? -1.0 : 2.0;
    s.spectrum.baseline.assign(s.axis.size(), 0.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.right - c.left);
        std::vector<double> xs, ys;
        EXPECT_EQ(clusterFitPoints(s.spectrum, c.left, c.right, xs, ys), c.points > 0);
        // The right end is excluded: 100 to 180 gives 80 points, the last at 179. The 6000-point
        // extent loses 500 at either end and runs from 500 to 5450 in steps of 50. This has to
        // stop the test on failure, as the lines below index into xs.
        ASSERT_EQ(xs.size(), c.points);
        if (c.points == 0) continue;
        EXPECT_EQ(xs[0], c.firstIndex);
        EXPECT_EQ(xs[1] - xs[0], c.stepIndex);
        for (std::size_t k = 0; k < xs.size(); ++k)
            EXPECT_EQ(ys[k], static_cast<int>(xs[k]) % 3 == 0 ? 0.0 : 1.5);
    }
}

// From-scratch fit of one isolated peak of each shape: the model must reproduce the data and
// its amplitude the true area.
TEST(FitClusterModels, RecoversTheAreaOfEachShape) {
    struct Case {
        int code;
        Peak truth;
        double peakX;
        int halfExtent;
        double widthEstimate;
    };
    // The log-normal has its maximum off its centre: tau = exp(-1) = 0.368, so the top is at 48 +
    // 2 * exp(-0.135) = 49.75. Apart from the pseudo-Voigt case, the width estimates differ from
    // the true widths, so the fit has to move away from its start.
    const std::vector<Case> cases = {
        {0, model(0, 40, 50, 0.6), 50, 150, 0.55},
        {1, model(1, 40, 50, 0.6), 50, 150, 0.7},
        {2, model(2, 40, 50, 0.6, 0.4), 50, 150, 0.6},
        {3, model(3, 40, 48, 2.0, 1.0), 49.75, 300, 1.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Synthetic s(20, 80, 0.01);
        s.add(c.truth);
        s.peakNear(c.peakX, c.halfExtent, c.widthEstimate);
        fitClusterModels(s.spectrum, c.code);
        const Peak& p = s.spectrum.peaks[0];
        EXPECT_TRUE(p.modelled);
        EXPECT_EQ(p.modelType, c.code);
        EXPECT_NEAR(p.amplitude, 40.0, 0.4);
        // The spectrum had no baseline; fitting supplies one of zeros as long as the axis.
        EXPECT_EQ(s.spectrum.baseline, std::vector<double>(s.axis.size(), 0.0));
        computeModelCurve(s.spectrum);
        // The deviation is taken over the whole axis, not just the fitted extent, so a model that
        // matches the top but has wrong tails fails too.
        double worst = 0.0;
        for (std::size_t i = 0; i < s.axis.size(); ++i)
            worst = std::max(worst, std::abs(s.spectrum.modelCurve[i] - s.spectrum.intensities[i]));
        EXPECT_LT(worst, 0.02 * p.height);
    }
}

// Sum of squared residuals of the cluster's fitted models over the points a fit uses.
double clusterError(const Spectrum& s, const std::vector<int>& cluster) {
    std::vector<double> xs, ys;
    const auto& peaks = s.peaks;
    // The cluster is taken as one stretch from the left extent of its first peak to the right
    // extent of its last, which relies on its indices being in ascending x order. The ys come
    // without baseline, so they compare directly with bare model values.
    EXPECT_TRUE(clusterFitPoints(s, peaks[cluster.front()].leftExtent,
                                 peaks[cluster.back()].rightExtent, xs, ys));
    double sum = 0.0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        double m = 0.0;
        // Neighbours overlap, so the data at a point is matched by the sum of the cluster's
        // models, never by a single one.
        for (int k : cluster) m += peakModelValue(peaks[k], xs[i]);
        sum += (ys[i] - m) * (ys[i] - m);
    }
    return sum;
}

// Auto keeps, per cluster, the plausible shape with the smallest fit error: on data made of
// each shape it takes that shape (not the last one tried, the log-normal), and its error is
// the smallest of the four single-shape fits that pass the plausibility test.
TEST(FitClusterModels, AutoKeepsThePlausibleShapeWithTheSmallestError) {
    struct Case {
        const char* name;
        std::vector<Peak> shapes;
        int expected;  // -1: whichever is best
    };
    const Case cases[] = {
        {"two gaussians", {model(0, 40, 40, 0.6), model(0, 30, 60, 0.8)}, kModelGaussian},
        {"two lorentzians", {model(1, 40, 40, 0.6), model(1, 30, 60, 0.8)}, kModelLorentzian},
        {"a log-normal", {model(3, 40, 38, 2.0, 0.3)}, -1},
        {"a close pair of gaussians",
         {model(0, 40, 40, 1.2), model(0, 25, 41.5, 1.2)},
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives a fresh, identical spectrum for every fit, since fitting changes the peaks in
        // place and a second fit on the same object would start from the first one's results.
        auto build = [&] {
            auto syn = std::make_unique<Synthetic>(20, 80, 0.01);
            for (const Peak& shape : c.shapes) syn->add(shape);
            // Separate from the loop above so that the heights are read after all shapes have been
            // added.
            for (const Peak& shape : c.shapes) {
                const double top = shape.modelType == kModelLogNormal
                                       ? shape.centre + shape.width * std::exp(-shape.shape * shape.shape)
                                       : shape.centre;
                syn->peakNear(top, 150, shape.width);
            }
            return syn;
        };
        auto autoFit = build();
        fitClusterModels(autoFit->spectrum, kModelAuto);
        const auto groups = autoFit->spectrum.peakGroups;
        for (const std::vector<int>& cluster : groups) {
            const int chosen = autoFit->spectrum.peaks[cluster.front()].modelType;
            if (c.expected >= 0) {
                EXPECT_EQ(chosen, c.expected);
            }
            const double autoError = clusterError(autoFit->spectrum, cluster);
            for (int code = kModelGaussian; code <= kModelLogNormal; ++code) {
                auto single = build();
                fitClusterModels(single->spectrum, code);
                // The cluster's indices come from the automatic fit and are reused on this
                // spectrum, which is valid only if both were grouped alike.
                ASSERT_EQ(single->spectrum.peakGroups, groups);
                // One implausible peak rules the shape out for the whole cluster, because a
                // cluster takes a single shape.
                const bool plausible = std::all_of(cluster.begin(), cluster.end(), [&](int i) {
                    return isModelPlausible(single->spectrum, single->spectrum.peaks[i], code);
                });
                const double error = clusterError(single->spectrum, cluster);
                if (code == chosen) {
                    // The kept parameters must be those of the chosen shape's own fit, not
                    // leftovers of a shape tried later, so the two errors agree to rounding.
                    EXPECT_DOUBLE_EQ(error, autoError);
                }
                if (plausible) {
                    EXPECT_LE(autoError, error) << "shape " << code;
                }
            }
            for (int k : cluster) {
                EXPECT_TRUE(autoFit->spectrum.peaks[k].modelled);
                EXPECT_EQ(autoFit->spectrum.peaks[k].modelType, chosen);
            }
        }
    }
}

TEST(FitClusterModels, RespectsTheXLimitsAndNarrowsSharedPeaks) {
    Synthetic s(20, 80, 0.01);
    s.add(model(0, 40, 30, 0.6));
    s.add(model(0, 30, 50, 0.6));
    s.add(model(0, 30, 50.8, 0.6));
    s.add(model(0, 30, 70, 0.6));
    s.peakNear(30, 150, 0.6);
    // Two peaks sharing a cluster whose extent is too short to fit: narrowed, not fitted.
    s.peakNear(50, 2, 1.0).rightExtent = s.spectrum.peaks.back().index + 2;
    s.peakNear(50.8, 2, 1.0);
    s.peakNear(70, 150, 0.6);
    // These three lines override the extents set above. The cluster now runs from one point before
    // peak 1 to three points after it, four points in all, below the six that clusterFitPoints
    // needs.
    s.spectrum.peaks[1].rightExtent = s.spectrum.peaks[1].index + 1;
    s.spectrum.peaks[2].rightExtent = s.spectrum.peaks[1].index + 3;
    s.spectrum.peaks[1].leftExtent = s.spectrum.peaks[1].index - 1;
    // The upper limit comes before the lower one, so only peaks with x between 40 and 60 may be
    // fitted.
    fitClusterModels(s.spectrum, kModelGaussian, 60.0, 40.0);
    const std::vector<Peak>& p = s.spectrum.peaks;
    EXPECT_EQ(s.spectrum.peakGroups, (std::vector<std::vector<int>>{{0}, {1, 2}, {3}}));
    EXPECT_FALSE(p[0].modelled);  // below the lower limit
    EXPECT_FALSE(p[1].modelled);  // four points of extent
    // Sharing a cluster multiplies the width estimate by 0.8, here from 1.0, even though no fit
    // follows.
    EXPECT_NEAR(p[1].width, 0.8, 1e-12);
    EXPECT_NEAR(p[2].width, 0.8, 1e-12);
    EXPECT_FALSE(p[3].modelled);  // above the upper limit
    // The ordinal is the position in the peak list and is given to peaks that were not fitted as
    // well.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i].ordinal, i);
}

TEST(RefitModelsFrom, ScalesAreasAndDropsPeaksWithoutPartner) {
    Synthetic avg(20, 80, 0.01);
    avg.add(model(0, 40, 40, 0.6));
    avg.add(model(1, 30, 60, 0.8));
    avg.peakNear(40, 150, 0.6);
    avg.peakNear(60, 150, 0.8);
    fitClusterModels(avg.spectrum, kModelPseudoVoigt);
    // Source and target may be the same spectrum. The average goes through the same refit as the
    // target below, which keeps the two comparable.
    refitModelsFrom(avg.spectrum, avg.spectrum);

    // Same two shapes at twice the area and shifted by 0.01 and 0.02, plus a peak at 75 that the
    // average does not have. The extents and widths given here are deliberately unlike the
    // average's, so values taken over from it show up.
    Synthetic target(20, 80, 0.01);
    target.add(model(0, 80, 40.01, 0.6));
    target.add(model(1, 60, 60.02, 0.8));
    target.add(model(0, 20, 75, 0.5));
    target.peakNear(40, 10, 0.1);
    target.peakNear(60, 10, 0.1);
    // Marked as modelled, with an area, to prove that an old model is cleared when the source
    // offers no partner.
    target.peakNear(75, 10, 0.1).modelled = true;
    target.spectrum.peaks[2].amplitude = 5.0;
    refitModelsFrom(avg.spectrum, target.spectrum);

    const std::vector<Peak>& a = avg.spectrum.peaks;
    const std::vector<Peak>& t = target.spectrum.peaks;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(t[i].modelled);
        EXPECT_EQ(t[i].modelType, kModelPseudoVoigt);
        EXPECT_NEAR(t[i].amplitude / a[i].amplitude, 2.0, 0.02);
        EXPECT_EQ(t[i].leftExtent, a[i].leftExtent);
        EXPECT_EQ(t[i].rightExtent, a[i].rightExtent);
        EXPECT_GE(t[i].fitError, 0.0);
        // The bound scales with the square of the height, so it means the same for both peaks
        // despite their different sizes.
        EXPECT_LT(t[i].fitError, 1e-2 * t[i].height * t[i].height);
    }
    EXPECT_FALSE(t[2].modelled);
    EXPECT_EQ(t[2].amplitude, 0.0);
}

TEST(RefitModelsFrom, ClusterWithoutStartingAreaKeepsItsModel) {
    Synthetic s(20, 80, 0.01);
    s.add(model(0, 40, 40, 0.6));
    s.peakNear(40, 150, 0.6);
    // Copied before the target's peak is changed, so source and target share data and position but
    // differ in model. The copy's axis pointer still refers to s.axis.
    Spectrum source = s.spectrum;
    source.peaks[0].amplitude = 0.0;  // an unmodelled source peak
    Peak& t = s.spectrum.peaks[0];
    // Assigning a whole peak also resets index, x and height, which are restored below so that the
    // two peaks still match by position. The Lorentzian and its numbers do not fit the data, so
    // any refit would visibly alter them.
    t = model(1, 12.5, 40.1, 0.9);
    t.index = source.peaks[0].index;
    t.x = source.peaks[0].x;
    t.height = source.peaks[0].height;
    // A copy, not a reference: t aliases the peak that the refit works on.
    const Peak before = t;
    refitModelsFrom(source, s.spectrum);
    EXPECT_EQ(s.spectrum.peaks[0].amplitude, before.amplitude);
    EXPECT_EQ(s.spectrum.peaks[0].modelType, before.modelType);
    EXPECT_EQ(s.spectrum.peaks[0].width, before.width);
    EXPECT_TRUE(s.spectrum.peaks[0].modelled);
}

TEST(IsModelPlausible, RejectsCurvesThatOvershootByHalfOrHaveNoPositiveArea) {
    struct Case {
        std::string name;
        Peak peak;
        double height, baseline, x;
        bool plausible;
    };
    // The Gaussian below peaks at 4.697; 1.5 x (3.2 - 0) = 4.8 holds it, 1.5 x 3.1 does not.
    const std::vector<Case> cases = {
        {"gaussian under", model(0, 10, 1000, 2), 3.2, 0.0, 1000, true},
        {"gaussian over", model(0, 10, 1000, 2), 3.1, 0.0, 1000, false},
        {"baseline counts", model(0, 10, 1000, 2), 4.1, 1.0, 1000, false},
        {"log-normal right of c", model(3, 10, 100, 5, 1.0), 10, 0.0, 104, true},
        {"log-normal peak left of c", model(3, 10, 100, 5, 1.0), 10, 0.0, 99, false},
        // A negative area never overshoots, yet exports as a negative peak area.
        {"log-normal negative area", model(3, -10, 100, 5, 1.0), 10, 0.0, 104, false},
        {"gaussian negative area", model(0, -10, 1000, 2), 3.2, 0.0, 1000, false},
        {"zero area", model(1, 0, 1000, 2), 3.2, 0.0, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Spectrum s;
        // The baseline is read at the peak's index, so it needs more than three entries; neither
        // axis nor intensities are filled in for this check.
        s.baseline.assign(10, c.baseline);
        Peak p = c.peak;
        p.height = c.height;
        p.index = 3;
        p.x = c.x;
        EXPECT_EQ(isModelPlausible(s, p, p.modelType), c.plausible);
    }
}

TEST(ComputeModelCurve, AddsStandingPeaksToTheBaseline) {
    std::vector<double> axis = {998, 999, 1000, 1001, 1002};
    Spectrum s;
    s.axis = &axis;
    s.intensities.assign(5, 1.0);
    s.baseline = {0.5, 0.5, 0.5, 0.5, 0.5};
    Peak a = model(0, 10, 1000, 2);
    a.height = 5.0;
    a.index = 2;
    Peak sunk = model(1, 10, 1001, 2);  // height not above the baseline: left out
    sunk.height = 0.5;
    sunk.index = 3;
    s.peaks = {a, sunk};
    computeModelCurve(s);
    ASSERT_EQ(s.modelCurve.size(), 5u);
    // Only peak a contributes. The sunk peak is flagged as modelled too, but its height of 0.5
    // merely equals the baseline.
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(s.modelCurve[i], 0.5 + peakModelValue(a, axis[i]), 1e-12);

    // With peak a no longer modelled, just the sunk one is left and nothing qualifies. The
    // existing curve then stays as it is, even at the wrong length, instead of being replaced by
    // the bare baseline.
    s.modelCurve = {7.0};
    s.peaks[0].modelled = false;
    computeModelCurve(s);
    EXPECT_EQ(s.modelCurve, std::vector<double>{7.0});
}

// The second argument is a percentage: 68% of 50 is 34, and 50% of 200 is 100.
TEST(PeakArea, IsAShareOfTheAmplitude) {
    Peak p = model(0, 50, 0, 1);
    EXPECT_NEAR(peakArea(p, 68.0f), 34.0, 1e-12);
    p.amplitude = 200;
    EXPECT_NEAR(peakArea(p, 50.0f), 100.0, 1e-12);
    p.amplitude = 0;
    EXPECT_EQ(peakArea(p, 68.0f), 0.0);
}

// Three scaled copies of three Gaussians over a flat baseline of 1.
TEST(ModelPeaks, FitsEverySpectrumFromATemporaryAverage) {
    SpectrumSet set;
    for (double x = 20; x < 80; x += 0.01) set.xAxis.push_back(x);
    const std::vector<double> scales = {1.0, 2.0, 0.5};
    for (double scale : scales) {
        Spectrum s;
        // Each spectrum refers to the set's own axis, which stays put when the spectrum is copied
        // into the list.
        s.axis = &set.xAxis;
        s.intensities.assign(set.xAxis.size(), 0.0);
        s.baseline.assign(set.xAxis.size(), 1.0);
        for (std::size_t i = 0; i < set.xAxis.size(); ++i) {
            s.intensities[i] = 1.0 + peakModelValue(model(0, 40 * scale, 35, 0.6), set.xAxis[i]) +
                               peakModelValue(model(0, 25 * scale, 55, 0.8), set.xAxis[i]) +
                               peakModelValue(model(0, 30 * scale, 70, 0.5), set.xAxis[i]);
        }
        set.spectra.push_back(s);
    }
    testing::RecordingProgressBar progress;
    set.setProgressBar(&progress);
    // No peaks have been picked and there is no average, so this call has to provide both before
    // it can fit.
    modelPeaks(set, kModelGaussian);

    EXPECT_FALSE(set.hasAverage());
    EXPECT_TRUE(set.average.peaks.empty());
    EXPECT_EQ(
        progress.events,
        (std::vector<std::string>{"create Calculating peaks... 3", "caption Picking peaks", "clear",
                                  "create Initializing... 4", "caption Modeling peaks", "clear"}));
    // Picking takes one step per spectrum, three in all; modelling takes four, one more than there
    // are spectra.
    EXPECT_EQ(progress.steps, 3 + 4);
    const std::vector<double> areas = {40, 25, 30};
    for (std::size_t j = 0; j < scales.size(); ++j) {
        SCOPED_TRACE(j);
        const Spectrum& s = set.spectra[j];
        ASSERT_EQ(s.peaks.size(), 3u);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_TRUE(s.peaks[k].modelled) << k;
            // The tolerance is 2% of the scaled area, so the copy at half size is held to the same
            // relative accuracy as the one at double size.
            EXPECT_NEAR(s.peaks[k].amplitude, areas[k] * scales[j], 0.02 * areas[k] * scales[j])
                << k;
        }
    }
}

// Spectra are refitted in parallel; the models must not depend on how many threads ran.
TEST(ModelPeaks, SameModelsWithOneAndFourThreads) {
    // Everything is rebuilt from scratch for the given thread count, so the second run cannot
    // reuse results of the first.
    auto modelled = [](unsigned threads) {
        setParallelThreads(threads);
        SpectrumSet set;
        for (double x = 20; x < 80; x += 0.01) set.xAxis.push_back(x);
        for (int j = 0; j < 9; ++j) {
            // The scale runs from 1.0 to 2.2. One area is divided by it instead of multiplied, so
            // the pair near 50 changes its ratio from 1.25 to about 6 and the spectra are not mere
            // multiples of one another.
            const double scale = 1.0 + 0.15 * j;
            Spectrum s;
            s.axis = &set.xAxis;
            s.baseline.assign(set.xAxis.size(), 1.0);
            s.intensities.resize(set.xAxis.size());
            for (std::size_t i = 0; i < set.xAxis.size(); ++i) {
                const double x = set.xAxis[i];
                // A lone peak, a cluster of two and a skewed one, with a little ripple.
                s.intensities[i] = 1.0 + peakModelValue(model(0, 40 * scale, 30, 0.6), x) +
                                   peakModelValue(model(1, 25 * scale, 50, 0.8), x) +
                                   peakModelValue(model(0, 20 / scale, 51.2, 0.7), x) +
                                   peakModelValue(model(3, 30 * scale, 65, 1.5, 1.0), x) +
                                   0.02 * std::sin(7.0 * x + j);
            }
            set.spectra.push_back(s);
        }
        modelPeaks(set, kModelAuto);
        std::vector<Peak> peaks;
        // Joined in spectrum order, whatever order the threads finished in, so position k means
        // the same peak in both runs.
        for (const Spectrum& s : set.spectra)
            peaks.insert(peaks.end(), s.peaks.begin(), s.peaks.end());
        return peaks;
    };
    const std::vector<Peak> one = modelled(1);
    const std::vector<Peak> four = modelled(4);
    // The thread count is a global setting; setting it again keeps the four threads from carrying
    // over into later tests.
    setParallelThreads(0);

    ASSERT_EQ(one.size(), four.size());
    int fitted = 0;
    for (std::size_t k = 0; k < one.size(); ++k) {
        SCOPED_TRACE(k);
        // Bit for bit: the same fits ran, only on other threads.
        EXPECT_EQ(one[k].modelled, four[k].modelled);
        EXPECT_EQ(one[k].modelType, four[k].modelType);
        EXPECT_EQ(one[k].amplitude, four[k].amplitude);
        EXPECT_EQ(one[k].centre, four[k].centre);
        EXPECT_EQ(one[k].width, four[k].width);
        EXPECT_EQ(one[k].shape, four[k].shape);
        EXPECT_EQ(one[k].fitError, four[k].fitError);
        // Counted because two runs that fitted next to nothing would also agree. With 36 peaks, at
        // least 18 must carry a model.
        fitted += one[k].modelled ? 1 : 0;
    }
    EXPECT_GE(fitted, static_cast<int>(one.size()) / 2);
}

// Without spectra the call must return before it opens a progress bar, so not a single event is
// recorded.
TEST(ModelPeaks, EmptySetIsLeftAlone) {
    SpectrumSet set;
    testing::RecordingProgressBar progress;
    set.setProgressBar(&progress);
    modelPeaks(set, kModelGaussian);
    EXPECT_TRUE(progress.events.empty());
}

}  // namespace
}  // namespace veltrane
