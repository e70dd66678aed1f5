/*
 * Tests recalibration from its parts to the whole: reading the calibrant list, matching calibrants
 * to peaks, fitting the error polynomial d(x), re-sampling onto the unchanged axis, and then
 * recalibrate() with its options, undo, progress and report. The spectra are mostly synthetic with
 * a known error in ppm, so the expected numbers follow by arithmetic. A peak measured too high has
 * a positive error, and the corrected m/z is x - d(x). recalibrate() works on the set in place, so
 * tests build a fresh set for each independent run. The last two tests undo known distortions and
 * measure at peaks that were not calibrants.
 */
#include "align/Recalibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "KnownDistortion.h"
#include "peaks/SyntheticSpectra.h"
#include "support/ScratchFolder.h"
#include "support/SetBuilder.h"

namespace veltrane {
namespace {

using testing::DistortionCase;
using testing::Distortion;

// A TOF-like axis (even in flight time, so the m/z spacing grows) from 1000 to 10000.
std::vector<double> tofAxis(std::size_t n) {
    std::vector<double> axis(n);
    const double t0 = std::sqrt(1000.0), t1 = std::sqrt(10000.0);
    for (std::size_t k = 0; k < n; ++k) {
        // Equal steps in the square root of m/z: for n = 3 the roots 31.62, 65.81 and 100 give m/z
        // 1000, 4331 and 10000. n must be at least 2, or the division is by zero.
        const double t = t0 + (t1 - t0) * static_cast<double>(k) / static_cast<double>(n - 1);
        axis[k] = t * t;
    }
    return axis;
}

// Gaussian peaks whose width grows with m/z over a noisy floor: a MALDI-like spectrum.
std::vector<double> syntheticSpectrum(const std::vector<double>& axis, std::uint32_t seed) {
    std::mt19937 rng(seed);
    // Centres stay 50 away from the ends of the axis. The widest peak reaches 8 x 3.98 = 32 to
    // each side, so no peak is cut off.
    std::uniform_real_distribution<double> where(1050.0, 9950.0), height(60.0, 1000.0);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> v(axis.size(), 0.0);
    for (int p = 0; p < 70; ++p) {
        // The width is a fixed share of m/z: a standard deviation of 0.42 at 1050 and 3.98 at
        // 9950.
        const double c = where(rng), h = height(rng), sd = 0.0004 * c;
        for (std::size_t k = 0; k < axis.size(); ++k) {
            const double d = (axis[k] - c) / sd;
            // At 8 standard deviations the tallest peak has fallen to about 1e-11, far below the
            // noise of 1, so skipping the rest saves time without a visible edge. Peaks that
            // overlap add up.
            if (std::abs(d) < 8.0) v[k] += h * std::exp(-0.5 * d * d);
        }
    }
    for (double& x : v) x += noise(rng);
    return v;
}

// A small set: Gaussian peaks at the given m/z on an even axis 900..1100 (step 0.01), each
// spectrum shifted by a constant relative error.
struct SmallSet {
    std::vector<double> axis = testing::evenAxis(20001, 900.0, 0.01);
    std::vector<double> at(const std::vector<double>& centres, double ppm) const {
        // The floor is 1 everywhere, so an empty list of centres gives a flat spectrum without
        // peaks.
        std::vector<double> v(axis.size(), 1.0);
        for (std::size_t k = 0; k < axis.size(); ++k)
            for (double c : centres) {
                // The error moves the centre in proportion to its m/z: 1000 at 100 ppm lands on
                // 1000.1, ten points up. The width of 0.05 is five points.
                const double d = (axis[k] - c * (1 + ppm * 1e-6)) / 0.05;
                v[k] += 500.0 * std::exp(-0.5 * d * d);
            }
        return v;
    }
};

const std::vector<double> kSmallCalibrants = {920.0, 960.0, 1000.0, 1040.0, 1080.0};

// What is not set here keeps its default, so each test changes just the options it is about.
RecalibrationOptions smallOptions(CalibrationModel model = CalibrationModel::Linear) {
    RecalibrationOptions o;
    for (double m : kSmallCalibrants) o.calibrants.push_back({m, {}});
    o.model = model;
    return o;
}

TEST(Recalibration, CalibrantListsParseOrSayWhichLineIsWrong) {
    // A case expects either calibrants with their names or a part of an error message, not both.
    struct Case {
        const char* text;
        std::vector<double> mz;
        std::vector<std::string> names;
        const char* error;  // a part of the message, or empty
    };
    // The second case is listed in falling order and comes back sorted by m/z. A heading is
    // accepted on the first line when it starts with the m/z column, also after a UTF-8 byte order
    // mark; words further down, or a heading with the name first, are errors that give their line.
    const Case cases[] = {
        {"1046.54\n1296.68\n", {1046.54, 1296.68}, {"", ""}, ""},
        {"mz,name\r\n2093.09,ACTH 1-17\r\n1046.54,Angiotensin II\r\n\r\n",
         {1046.54, 2093.09}, {"Angiotensin II", "ACTH 1-17"}, ""},
        {"# standard mix\n\n1000.5\tA\n  2000.25 B C \n", {1000.5, 2000.25}, {"A", "B C"}, ""},
        {"m/z\n+1500\n", {1500.0}, {""}, ""},
        {"\xEF\xBB\xBFmz,name\n1500,x\n", {1500.0}, {"x"}, ""},
        {"1000\ncalibrants follow\n2000\n", {}, {}, "line 2: \"calibrants\""},
        {"1000\n-5\n", {}, {}, "line 2"},
        {"1000\n1000.0,again\n", {}, {}, "listed twice"},
        {"1000\n12abc\n", {}, {}, "line 2"},
        {"# nothing\n\n", {}, {}, "no calibrant"},
        {"mz\n", {}, {}, "no calibrant"},
        {"name,mz\n1000,x\n", {}, {}, "line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CalibrantParse p = parseCalibrants(c.text);
        if (*c.error) {
            EXPECT_NE(p.error.find(c.error), std::string::npos) << p.error;
            // An error leaves no partial list, even when the lines before it were good.
            EXPECT_TRUE(p.calibrants.empty());
            continue;
        }
        EXPECT_EQ(p.error, "");
        ASSERT_EQ(p.calibrants.size(), c.mz.size());
        for (std::size_t i = 0; i < c.mz.size(); ++i) {
            // Equality is exact: the text must parse to the same double as the literal in the
            // table.
            EXPECT_EQ(p.calibrants[i].mz, c.mz[i]);
            EXPECT_EQ(p.calibrants[i].name, c.names[i]);
        }
    }
}

TEST(Recalibration, EachCalibrantTakesTheNearestFreePeakWithinTheTolerance) {
    const std::vector<Calibrant> cal = {{1000.0, {}}, {1000.5, {}}, {2000.0, {}}, {3000.0, {}}};
    // 1000.4 is nearest to both 1000.0 (400 ppm) and 1000.5 (100 ppm): the closer pair wins it,
    // 1000.0 falls back on 999.7; 2000 has nothing within 0.1 %; 3002.9 is 967 ppm off.
    const std::vector<double> apexes = {999.7, 1000.4, 1997.0, 3002.9};
    // The tolerance is relative: 0.001 allows 1 at m/z 1000, 2 at 2000 and 3 at 3000. So 1997, 3
    // away from 2000, is too far, while 3002.9, 2.9 away from 3000, still counts.
    const std::vector<CalibrantMatch> m = matchCalibrants(cal, apexes, 0.001);
    ASSERT_EQ(m.size(), 3U);
    EXPECT_EQ(m[0].calibrant, 0);
    EXPECT_DOUBLE_EQ(m[0].peakMz, 999.7);
    EXPECT_EQ(m[1].calibrant, 1);
    EXPECT_DOUBLE_EQ(m[1].peakMz, 1000.4);
    // `calibrant` is an index into the calibrant list, not a place in the result: the unmatched
    // 2000 has no entry, so the third match refers to calibrant 3.
    EXPECT_EQ(m[2].calibrant, 3);
    EXPECT_NEAR(m[2].beforePpm, 2.9 / 3000.0 * 1e6, 1e-9);
    // A peak never serves two calibrants: with a single apex only one of the two matches.
    EXPECT_EQ(matchCalibrants(cal, std::vector<double>{1000.4}, 0.001).size(), 1U);
}

TEST(Recalibration, FitRecoversAKnownErrorPolynomialAndRefusesTooFewMatches) {
    // Centre, scale and coefficients: with u = (x - 5000) / 4000 the error is 0.8 - 0.3 u + 0.05
    // u^2 + 0.02 u^3, in m/z units. At x = 5000 it is 0.8.
    const MzCorrection truth{5000.0, 4000.0, {0.8, -0.3, 0.05, 0.02}};
    std::vector<Calibrant> cal;
    std::vector<CalibrantMatch> matches;
    for (int i = 0; i < 7; ++i) {
        const double m = 1200.0 + 1300.0 * i;
        cal.push_back({m, {}});
        // The measured m/z x satisfies x - d(x) = m; a few fixed-point steps find it.
        double x = m;
        // The slope of the error is below 1e-4 here, so each step shrinks what is left by a factor
        // of over ten thousand and the loop converges long before its end.
        for (int k = 0; k < 50; ++k) x = m + truth.error(x);
        // The two errors of the match stay 0; the fit has to work from the measured x and the
        // calibrant's m/z.
        matches.push_back({i, x, 0.0, 0.0});
    }
    const auto fit = fitCorrection(cal, matches, CalibrationModel::Cubic, 5000.0, 4000.0);
    ASSERT_TRUE(fit);
    // Seven exact points determine four coefficients, so nothing but rounding separates the fit
    // from the truth.
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(fit->coefficients[k], truth.coefficients[k], 1e-9) << k;
    // Undoing the scale divides coefficient k by 4000^k, which is why the tolerances shrink with
    // the power.
    const std::vector<double> perDa = fit->perUnitCoefficients();
    EXPECT_NEAR(perDa[1], -0.3 / 4000.0, 1e-12);
    EXPECT_NEAR(perDa[3], 0.02 / (4000.0 * 4000.0 * 4000.0), 1e-18);
    // A cubic has four coefficients and three matches cannot fix them; for the three of a
    // quadratic they are just enough.
    EXPECT_FALSE(fitCorrection(cal, std::span(matches).first(3), CalibrationModel::Cubic, 5000.0,
                               4000.0));
    EXPECT_TRUE(fitCorrection(cal, std::span(matches).first(3), CalibrationModel::Quadratic,
                              5000.0, 4000.0));
}

TEST(Recalibration, ResamplingInterpolatesRepeatsTheEndsAndRefusesAFold) {
    const std::vector<double> axis = testing::evenAxis(6, 100.0, 1.0);
    const std::vector<double> original = {0, 10, 20, 40, 80, 160};
    std::vector<double> v = original, scratch;
    // Corrected m/z = x - 0.5: the point measured at 101 belongs at 100.5, so axis point 101
    // lies halfway between the values measured at 101 and 102; the last point repeats.
    ASSERT_TRUE(resampleCorrected(axis, MzCorrection{100.0, 1.0, {0.5}}, v, scratch));
    EXPECT_EQ(v, (std::vector<double>{5, 15, 30, 60, 120, 160}));
    // Re-sampling overwrites v, so each case starts again from the original values.
    v = original;
    ASSERT_TRUE(resampleCorrected(axis, MzCorrection{100.0, 1.0, {-1.0}}, v, scratch));
    // Here the corrected m/z is x + 1: each value moves up one point, the first one repeats at the
    // start, and the 160 measured at 105 would belong at 106 and drops off the end.
    EXPECT_EQ(v, (std::vector<double>{0, 0, 10, 20, 40, 80}));
    v = original;
    // d(x) = 2 (x - 100): corrected m/z falls as x rises.
    EXPECT_FALSE(resampleCorrected(axis, MzCorrection{100.0, 1.0, {0.0, 2.0}}, v, scratch));
    // A refusal must come before anything is written, so the values are still the original ones.
    EXPECT_EQ(v, original);
    // A cubic that folds only between the ends (its slope is largest at the turning point).
    const MzCorrection folds{0.0, 1.0, {0.0, 1.5, 0.0, -3.0}};
    // The corrected m/z rises with slope 1 - 1.5 + 9 u^2, which is 8.5 at both ends but negative
    // for |u| below 0.236. A check of the ends alone would miss the fold; from 0.8 to 1 the slope
    // stays above 5.
    EXPECT_FALSE(keepsOrder(folds, -1.0, 1.0));
    EXPECT_TRUE(keepsOrder(folds, 0.8, 1.0));
    // A slope of 0.001 is left, which is little but still rising, so the order holds.
    EXPECT_TRUE(keepsOrder(MzCorrection{0.0, 1.0, {0.0, 0.999}}, -1.0, 1.0));
}

// The walk of the corrected m/z point by point, the definition the re-sampling must meet bit
// for bit however it groups the points.
std::vector<double> resampledByTheWalk(const std::vector<double>& axis, const MzCorrection& c,
                                       const std::vector<double>& v) {
    const std::size_t n = axis.size();
    std::vector<double> out(n);
    const double first = c.corrected(axis[0]), last = c.corrected(axis[n - 1]);
    // k only moves forward, as both the axis and the corrected m/z rise. The correction must
    // therefore keep the order; the caller checks that by asserting that the re-sampling accepted
    // it.
    std::size_t k = 0;
    for (std::size_t j = 0; j < n; ++j) {
        const double x = axis[j];
        if (x <= first) {
            out[j] = v[0];
        } else if (x >= last) {
            out[j] = v[n - 1];
        } else {
            while (c.corrected(axis[k + 1]) <= x) ++k;
            // The walk stopped with lo <= x < hi, so the division is never by zero. k + 1 stays
            // inside the axis because x is below the last corrected value.
            const double lo = c.corrected(axis[k]), hi = c.corrected(axis[k + 1]);
            // The quotient is taken before the product. Another order of the same operations could
            // change the last bit and break the exact comparison.
            out[j] = v[k] + (x - lo) / (hi - lo) * (v[k + 1] - v[k]);
        }
    }
    return out;
}

TEST(Recalibration, ResamplingEqualsThePointByPointWalk) {
    // Shifts that change direction along the axis (the quadratic and cubic), grow past many
    // points (the large offset), and leave ends to repeat; lengths below and around the block.
    const std::vector<MzCorrection> corrections = {
        {5500.0, 4500.0, {0.3}},
        {5500.0, 4500.0, {-0.2, 0.5}},
        {5500.0, 4500.0, {0.4, -0.3, 1.1}},
        {5500.0, 4500.0, {0.05, 0.9, -0.6, -0.8}},
        {5500.0, 4500.0, {-40.0, 3.0}},
        {5500.0, 4500.0, {0.0, 0.0, 0.0, 0.0, 0.001}},
    };
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> level(-5.0, 100.0);
    for (std::size_t n : {2u, 3u, 5u, 9u, 10u, 11u, 4001u}) {
        const std::vector<double> axis = tofAxis(n);
        std::vector<double> v(n);
        for (double& x : v) x = level(rng);
        for (const MzCorrection& c : corrections) {
            std::vector<double> got = v, scratch;
            ASSERT_TRUE(resampleCorrected(axis, c, got, scratch));
            // The vectors must be equal to the last bit; on failure the length and the number of
            // coefficients say which case it was.
            ASSERT_EQ(got, resampledByTheWalk(axis, c, v)) << n << " " << c.coefficients.size();
        }
    }
}

TEST(Recalibration, ApexesLieBetweenThePointsOfASampledPeak) {
    const std::vector<double> axis = testing::evenAxis(200, 1000.0, 0.1);
    std::vector<double> v(axis.size());
    for (std::size_t k = 0; k < v.size(); ++k) {
        const double d = (axis[k] - 1010.037) / 0.4;
        v[k] = 100.0 * std::exp(-0.5 * d * d) + 1.0;
    }
    // Started on the flank, the refinement climbs to the top before fitting.
    EXPECT_NEAR(refineApex(axis, v, 95), 1010.037, 0.002);
    EXPECT_NEAR(refineApex(axis, v, 100), 1010.037, 0.002);
    // Point 0 has no left neighbour to fit through and the data around it is flat, so the result
    // is the axis point itself.
    EXPECT_DOUBLE_EQ(refineApex(axis, v, 0), 1000.0);
}

// The refusals of the options leave the set as it was.
TEST(Recalibration, BadOptionsAreRefusedWithTheirReason) {
    SmallSet small;
    SpectrumSet set;
    testing::fillSet(set, {.axis = small.axis,
                           .spectra = {small.at(kSmallCalibrants, 100.0)},
                           .names = {},
                           .average = {}});
    const std::vector<double> before = set.spectra[0].intensities;
    // Each change is made to options that are otherwise valid, so the message can have just one
    // cause.
    struct Case {
        std::function<void(RecalibrationOptions&)> change;
        const char* message;
    };
    // `from` counts spectra from 1. In a set of one, 2 does not exist, while 1 does, so the case
    // with perGroup fails because of the combination and not because of the number.
    const Case cases[] = {
        {[](RecalibrationOptions& o) { o.tolerance = 0.0; }, "tolerance must be above 0"},
        {[](RecalibrationOptions& o) { o.tolerance = -0.01; }, "tolerance must be above 0"},
        {[](RecalibrationOptions& o) { o.calibrants.push_back({1500.0, "far"}); },
         "outside the data (m/z 900 to 1100): 1500 (far)"},
        {[](RecalibrationOptions& o) { o.from = 2; }, "Spectrum 2 is not in the set"},
        {[](RecalibrationOptions& o) {
             o.from = 1;
             o.perGroup = true;
         },
         "cannot be combined"},
        {[](RecalibrationOptions& o) { o.calibrants.clear(); }, "no calibrant"},
    };
    for (const Case& c : cases) {
        RecalibrationOptions o = smallOptions();
        c.change(o);
        const RecalibrationResult r = recalibrate(set, o);
        EXPECT_NE(r.refusal.find(c.message), std::string::npos) << r.refusal;
        EXPECT_FALSE(r.changed);
    }
    EXPECT_EQ(set.spectra[0].intensities, before);
    // A refused run must not leave a snapshot, or the next undo would take back a step that
    // changed nothing.
    EXPECT_EQ(set.snapshotCount(), 0U);
}

// Three spectra 100, -150 and 0 ppm off; the third lacks all calibrants but one.
struct FailSet : SmallSet {
    SpectrumSet set;
    FailSet() {
        // In the order of the set: "a" is 100 ppm high, "lacking" has the peak at 920 alone and no
        // error, and "c" is 150 ppm low.
        testing::fillSet(set, {.axis = axis,
                               .spectra = {at(kSmallCalibrants, 100.0),
                                           at({kSmallCalibrants[0]}, 0.0),
                                           at(kSmallCalibrants, -150.0)},
                               .names = {"a", "lacking", "c"},
                               .average = {}});
    }
};

TEST(Recalibration, OnFailKeepsSkipsOrRemovesTheSpectraLackingCalibrants) {
    for (OnFail onFail : {OnFail::Keep, OnFail::Skip, OnFail::Remove}) {
        SCOPED_TRACE(onFailName(onFail));
        FailSet f;
        std::vector<std::vector<double>> before;
        for (const Spectrum& s : f.set.spectra) before.push_back(s.intensities);
        RecalibrationOptions o = smallOptions();
        o.onFail = onFail;
        const RecalibrationResult r = recalibrate(f.set, o);
        ASSERT_EQ(r.rows.size(), 3U);
        EXPECT_EQ(r.rows[1].matches.size(), 1U);
        // A linear correction has two coefficients, hence two matches needed; the peak at 920
        // supplies one.
        EXPECT_EQ(r.rows[1].problem, "1 of 5 calibrants matched; 2 needed");
        // Keep refuses the whole run for one bad spectrum: the message names it, and the good
        // spectra stay untouched as well.
        if (onFail == OnFail::Keep) {
            EXPECT_NE(r.refusal.find("1 of 3 spectra cannot be recalibrated."), std::string::npos);
            EXPECT_NE(r.refusal.find("Spectrum 2 (lacking): 1 of 5 calibrants matched"),
                      std::string::npos)
                << r.refusal;
            EXPECT_FALSE(r.changed);
            EXPECT_EQ(f.set.snapshotCount(), 0U);
            for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(f.set.spectra[k].intensities, before[k]);
            // The report of a refused run shows no correction as if it had been applied.
            EXPECT_EQ(r.rows[0].outcome, "not applied");
            // The first spectrum did get a fit of its own. The row keeps that fact, while the
            // applied correction and the errors after it stay empty.
            EXPECT_TRUE(r.rows[0].fitted);
            EXPECT_TRUE(r.rows[0].applied.coefficients.empty());
            EXPECT_EQ(r.rows[0].afterMax, 0.0);
            continue;
        }
        EXPECT_TRUE(r.changed);
        EXPECT_EQ(r.refusal, "");
        EXPECT_EQ(r.rows[1].outcome, onFail == OnFail::Skip ? "skipped" : "removed");
        EXPECT_EQ(r.rows[0].outcome, "recalibrated");
        // The corrected spectra now have their peaks on the calibrants.
        EXPECT_LT(r.rows[0].afterMax, 1.0);
        EXPECT_GT(r.rows[0].beforeMedian, 90.0);
        EXPECT_NE(f.set.spectra[0].intensities, before[0]);
        if (onFail == OnFail::Skip) {
            ASSERT_EQ(f.set.spectra.size(), 3U);
            EXPECT_EQ(f.set.spectra[1].intensities, before[1]);
        } else {
            ASSERT_EQ(f.set.spectra.size(), 2U);
            // With the second spectrum gone, "c" moves up: its position is renumbered to 1,
            // counted from 0, and its axis pointer must still lead to the set's own axis.
            EXPECT_EQ(f.set.spectra[1].name, "c");
            EXPECT_EQ(f.set.spectra[1].position, 1);
            EXPECT_EQ(f.set.spectra[1].axis, &f.set.xAxis);
        }
        // One undo brings everything back, the removed spectrum included.
        EXPECT_EQ(f.set.snapshotCount(), 1U);
        EXPECT_EQ(f.set.undoProcess(), kProcessRecalibrate);
        ASSERT_EQ(f.set.spectra.size(), 3U);
        for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(f.set.spectra[k].intensities, before[k]);
    }
}

// The peaks the calibrants meet may come from the window pick as well as from the S/N
// detection: both find the five peaks of each spectrum.
TEST(Recalibration, EitherDetectorFindsThePeaksTheCalibrantsMatch) {
    for (bool snr : {true, false}) {
        FailSet f;
        RecalibrationOptions o = smallOptions();
        o.onFail = OnFail::Skip;
        o.peaks.snr = snr;
        // The window pick is set in both passes, so `snr` is the one difference between them.
        o.peaks.pick = {21, 0.5, 1.5};
        const RecalibrationResult r = recalibrate(f.set, o);
        ASSERT_TRUE(r.changed) << r.refusal;
        // Rows 0 and 2 are the complete spectra; row 1 has a single peak whichever detector runs.
        EXPECT_EQ(r.rows[0].matches.size(), 5U) << snr;
        EXPECT_EQ(r.rows[2].matches.size(), 5U) << snr;
        EXPECT_LT(r.rows[2].afterMax, 1.0) << snr;
    }
}

TEST(Recalibration, NoSpectrumRecalibratedIsARefusalWhateverOnFailSays) {
    SmallSet small;
    SpectrumSet set;
    // One spectrum has a single calibrant peak and the other is flat, so neither reaches the two
    // matches a linear fit needs.
    testing::fillSet(set, {.axis = small.axis,
                           .spectra = {small.at({920.0}, 0.0), small.at({}, 0.0)},
                           .names = {},
                           .average = {}});
    RecalibrationOptions o = smallOptions();
    // Remove would leave an empty set here; the run is refused instead and both spectra stay.
    o.onFail = OnFail::Remove;
    const RecalibrationResult r = recalibrate(set, o);
    EXPECT_NE(r.refusal.find("No spectrum can be recalibrated."), std::string::npos) << r.refusal;
    EXPECT_EQ(set.spectra.size(), 2U);
    EXPECT_EQ(set.snapshotCount(), 0U);
}

TEST(Recalibration, GroupsShareTheMeanCorrectionAndFromAppliesOneSpectrumsToAll) {
    FailSet f;
    // Spectra 1 and 2 are one plate; 3 another.
    RecalibrationOptions o = smallOptions(CalibrationModel::Linear);
    o.perGroup = true;
    // One label per spectrum in the order of the set. The labels need not be consecutive; the
    // report row carries them as given.
    const std::vector<int> groups = {7, 7, 9};
    RecalibrationResult r = recalibrate(f.set, o, groups);
    ASSERT_EQ(r.refusal, "");
    // Spectrum 2 lacks calibrants but gets its plate's correction (spectrum 1's alone).
    EXPECT_EQ(r.rows[1].source, "group mean");
    EXPECT_EQ(r.rows[1].outcome, "recalibrated");
    EXPECT_FALSE(r.rows[1].fitted);
    for (std::size_t k = 0; k < 2; ++k)
        EXPECT_NEAR(r.rows[1].applied.coefficients[k], r.rows[0].applied.coefficients[k], 1e-12);
    // 100 ppm at m/z 1000 is an error of 0.1, and -150 ppm is -0.15. The tolerance of 0.002 equals
    // 2 ppm.
    EXPECT_NEAR(r.rows[1].applied.error(1000.0), 1000.0 * 100e-6, 0.002);
    EXPECT_NEAR(r.rows[2].applied.error(1000.0), -1000.0 * 150e-6, 0.002);
    EXPECT_EQ(r.rows[2].group, 9);

    // Two members: the mean of their corrections (spectrum 2, alone in its group, is skipped).
    FailSet g;
    o.onFail = OnFail::Skip;
    r = recalibrate(g.set, o, std::vector<int>{1, 2, 1});
    ASSERT_EQ(r.refusal, "");
    EXPECT_EQ(r.rows[1].outcome, "skipped");
    // The mean of 100 and -150 ppm is -25 ppm, or -0.025 at m/z 1000, and both members get this
    // same correction although neither is off by that much.
    EXPECT_NEAR(r.rows[0].applied.error(1000.0), 1000.0 * -25e-6, 0.002);
    EXPECT_NEAR(r.rows[2].applied.error(1000.0), r.rows[0].applied.error(1000.0), 1e-12);

    FailSet h;
    // The options are carried over from the group runs, and perGroup together with `from` would be
    // refused.
    o.perGroup = false;
    o.from = 3;
    r = recalibrate(h.set, o);
    ASSERT_EQ(r.refusal, "");
    for (const SpectrumRecalibration& row : r.rows) {
        EXPECT_EQ(row.source, "spectrum 3");
        EXPECT_NEAR(row.applied.error(1000.0), -0.15, 0.002);
    }
    // Spectrum 1 (100 ppm off) measured against the correction of spectrum 3 (-150 ppm).
    EXPECT_NEAR(r.rows[0].afterMedian, 250.0, 2.0);

    FailSet bad;
    // Skip is still set, but it does not help: without a fit for spectrum 2 there is no correction
    // to give to the others.
    o.from = 2;
    r = recalibrate(bad.set, o);
    EXPECT_NE(r.refusal.find("Spectrum 2 (lacking) cannot be calibrated"), std::string::npos)
        << r.refusal;
    EXPECT_EQ(bad.set.snapshotCount(), 0U);
}

// The bar steps through the matching and the re-sampling, to its end even with a spectrum
// skipped, and the result does not depend on the number of threads.
TEST(Recalibration, ProgressCoversTheResamplingAndThreadsDoNotChangeTheResult) {
    SmallSet small;
    const std::vector<std::vector<double>> spectra = {
        small.at(kSmallCalibrants, 80.0), small.at({920.0}, 0.0),  // the second lacks calibrants
        small.at(kSmallCalibrants, -120.0), small.at(kSmallCalibrants, 30.0)};
    RecalibrationOptions o = smallOptions(CalibrationModel::Quadratic);
    o.onFail = OnFail::Skip;
    std::vector<int> ranges;
    int steps = 0;
    const auto run = [&](SpectrumSet& set) {
        // The bar lives for one run. Its counts are copied out and it is detached from the set
        // before it goes out of scope.
        testing::RecordingProgress bar;
        set.setProgressBar(&bar);
        ASSERT_TRUE(recalibrate(set, o).changed);
        ranges = bar.ranges;
        steps = bar.steps;
        set.setProgressBar(nullptr);
    };
    int unused = 0;
    const auto one = testing::intensitiesAfter(1, small.axis, spectra, run, unused);
    // A single bar of 8 steps: four spectra matched and four re-sampled. The skipped spectrum
    // counts in both halves, or the bar would stop at 7.
    EXPECT_EQ(ranges, std::vector<int>{8});
    EXPECT_EQ(steps, 8);
    const auto many = testing::intensitiesAfter(3, small.axis, spectra, run, unused);
    EXPECT_EQ(steps, 8);
    // Exact equality again, so the spread over threads may not change even the rounding.
    EXPECT_EQ(one, many);
    EXPECT_NE(one[0], spectra[0]);
    EXPECT_EQ(one[1], spectra[1]);
}

TEST(Recalibration, PeaksBaselinesAndHandPlacedPeaksMoveWithTheData) {
    SmallSet small;
    SpectrumSet set;
    // 100 ppm at 1000 is 0.1, ten points of this axis.
    testing::fillSet(set, {.axis = small.axis,
                           .spectra = {small.at(kSmallCalibrants, 100.0)},
                           .names = {},
                           .average = {}});
    Spectrum& s = set.spectra[0];
    // With a step of 0.01 from 900, m/z 1000.1 is point 10010 and the calibrant's 1000.0 is point
    // 10000, so everything tied to the peak should move down by ten points.
    const int measured = set.indexOfX(1000.1);
    Peak p;
    p.index = measured;
    p.x = set.xAxis[static_cast<std::size_t>(measured)];
    p.leftExtent = measured - 20;
    p.rightExtent = measured + 20;
    s.peaks = {p};
    s.manualPeaks = {measured};
    // A baseline equal to the data must still equal it afterwards, which holds if both go through
    // the same re-sampling.
    s.baseline = s.intensities;
    const RecalibrationResult r = recalibrate(set, smallOptions());
    ASSERT_TRUE(r.changed) << r.refusal;
    const int expected = set.indexOfX(1000.0);
    // Positions are whole points of the axis, so the move may round to a neighbouring point.
    EXPECT_NEAR(s.peaks[0].index, expected, 1);
    EXPECT_NEAR(s.peaks[0].leftExtent, expected - 20, 1);
    EXPECT_EQ(s.manualPeaks[0], s.peaks[0].index);
    // The peak's x and height must be read again at its new index; the old values would describe
    // the data before the correction.
    EXPECT_DOUBLE_EQ(s.peaks[0].x, set.xAxis[static_cast<std::size_t>(s.peaks[0].index)]);
    EXPECT_DOUBLE_EQ(s.peaks[0].height, s.intensities[static_cast<std::size_t>(s.peaks[0].index)]);
    EXPECT_EQ(s.baseline, s.intensities);
    EXPECT_EQ(s.intensities.size(), set.xAxis.size());
}

TEST(Recalibration, TheReportHasARowPerSpectrumAndEachCalibrantsErrors) {
    FailSet f;
    RecalibrationOptions o = smallOptions();
    // The comma in the name would split a cell. The report puts a space in its place, which gives
    // the two spaces looked for below and keeps the comma counts valid.
    o.calibrants[2].name = "Angiotensin, II";
    o.onFail = OnFail::Skip;
    const RecalibrationResult r = recalibrate(f.set, o);
    const std::string report = recalibrationReport(r, o.calibrants, o.model);
    std::istringstream lines(report);
    std::string header, row1, row2;
    std::getline(lines, header);
    std::getline(lines, row1);
    std::getline(lines, row2);
    // rfind with position 0 tests the start of the string alone, so this is a prefix check.
    EXPECT_EQ(header.rfind("Spectrum,Name,Group,Matched,Model,Source,Outcome,Problem,Centre,c0,"
                           "c1,c2,c3,Before median ppm,Before max ppm,After median ppm,After max "
                           "ppm,920 before ppm,920 after ppm,960 before ppm,",
                           0),
              0U)
        << header;
    EXPECT_NE(header.find(",Angiotensin  II 1000 before ppm,"), std::string::npos);
    // The empty cell after the outcome is the problem, and 1000 is the centre, the middle of the
    // axis from 900 to 1100.
    EXPECT_EQ(row1.rfind("1,a,0,5,linear,own fit,recalibrated,,1000,", 0), 0U) << row1;
    // A skipped spectrum has no source and no centre; those cells stay empty so that the columns
    // still line up.
    EXPECT_EQ(row2.rfind("2,lacking,0,1,linear,,skipped,1 of 5 calibrants matched; 2 needed,,", 0),
              0U)
        << row2;
    // The first line feed must directly follow a carriage return. With a bare line feed the two
    // positions would differ.
    EXPECT_EQ(report.find('\n'), report.find("\r\n") + 1);
    // 17 summary cells and two per calibrant in every line.
    EXPECT_EQ(std::count(row1.begin(), row1.end(), ','), 16 + 10);
    EXPECT_EQ(std::count(row2.begin(), row2.end(), ','), 16 + 10);
}

// The known-distortion check on a synthetic MALDI-like spectrum: needs nothing but the build.
TEST(Recalibration, KnownDistortionsOfASyntheticSpectrumAreUndone) {
    const std::vector<double> axis = tofAxis(30000);
    const RecalibrationPeaks detector;
    const DistortionCase dc = testing::makeCase(axis, syntheticSpectrum(axis, 5), detector);
    // makeCase returns without calibrants when it finds too few peaks, so this has to hold before
    // anything is measured.
    ASSERT_EQ(dc.calibrants.size(), 8U);
    ASSERT_GE(dc.heldOut.size(), 20U);
    // The seed is fixed and both models get the same 16 distortions. runDistortion refills the set
    // on each call, so the set can be used again.
    const std::vector<Distortion> d = testing::randomDistortions(16, 29);
    SpectrumSet set;
    const auto cubic = testing::runDistortion(set, dc, d, CalibrationModel::Cubic, detector);
    ASSERT_TRUE(cubic.result.changed) << cubic.result.refusal;
    // The copies must really be off before the correction, or a small error afterwards would prove
    // nothing.
    EXPECT_GT(cubic.before, 50.0);
    // The distortion is m times a quadratic in m, so a cubic in all. The cubic model can follow it
    // closely, while the quadratic one leaves a remainder and gets the wider limit below.
    EXPECT_LE(cubic.after, 1.0);
    // At least nine tenths of the held-out peaks must be found again, for 20 peaks 288 of 320.
    // Peaks that are not found add no error, so the median alone could hide a loss.
    EXPECT_GE(cubic.measured, 16 * dc.heldOut.size() * 9 / 10);
    const auto quadratic = testing::runDistortion(set, dc, d, CalibrationModel::Quadratic, detector);
    EXPECT_LE(quadratic.after, 10.0);
    std::printf("synthetic known distortion, median |ppm| of %zu held-out peaks: before %.2f, "
                "cubic %.3f, quadratic %.2f\n",
                dc.heldOut.size(), cubic.before, cubic.after, quadratic.after);
}

// The same on MALDIquant's 16 real spectra (their mean), made by R; skipped without R.
TEST(Recalibration, KnownDistortionsOfTheRealMeanSpectrumAreUndone) {
    // A status other than 0 means that R or the package did not load, and the test is skipped
    // rather than failed.
    if (std::system("Rscript -e 'suppressPackageStartupMessages(library(MALDIquant))' "
                    ">/dev/null 2>&1") != 0)
        GTEST_SKIP() << "R with MALDIquant is not installed";
    testing::ScratchFolder folder;
    const std::filesystem::path out = std::filesystem::path(folder.path("mean.csv"));
    const std::string script = std::string(VELTRANE_SOURCE_DIR) + "/tests/peers/real16_mean.R";
    // The single quotes keep paths with spaces in one piece for the shell.
    ASSERT_EQ(std::system(("Rscript '" + script + "' '" + out.string() + "'").c_str()), 0);
    std::ifstream in(out);
    std::vector<double> axis, mean;
    // Each line is an m/z and an intensity parted by a comma. A heading line would make stod
    // throw.
    for (std::string line; std::getline(in, line);) {
        const std::size_t comma = line.find(',');
        axis.push_back(std::stod(line.substr(0, comma)));
        mean.push_back(std::stod(line.substr(comma + 1)));
    }
    // The exact number of points shows that the script delivered the whole expected spectrum
    // before anything is measured on it.
    ASSERT_EQ(axis.size(), 42388U);
    const RecalibrationPeaks detector;
    // Real spectra stand on a baseline, which is taken off before the peaks are chosen; the
    // synthetic spectrum has a floor of zero and needs no such step.
    const DistortionCase dc = testing::makeCase(axis, testing::withoutBaseline(mean), detector);
    ASSERT_EQ(dc.calibrants.size(), 8U);
    const std::vector<Distortion> d = testing::randomDistortions(16, 29);
    SpectrumSet set;
    const auto cubic = testing::runDistortion(set, dc, d, CalibrationModel::Cubic, detector);
    ASSERT_TRUE(cubic.result.changed) << cubic.result.refusal;
    const auto quadratic = testing::runDistortion(set, dc, d, CalibrationModel::Quadratic, detector);
    // The linear model is run for the printed comparison and has no limit to meet.
    const auto linear = testing::runDistortion(set, dc, d, CalibrationModel::Linear, detector);
    std::printf("real known distortion, median |ppm| of %zu held-out peaks: before %.2f, cubic "
                "%.3f, quadratic %.2f, linear %.2f\n",
                dc.heldOut.size(), cubic.before, cubic.after, quadratic.after, linear.after);
    EXPECT_LE(cubic.after, 1.0);
    EXPECT_LE(quadratic.after, 10.0);
}

}  // namespace
}  // namespace veltrane
