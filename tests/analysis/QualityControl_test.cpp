#include "analysis/cohort/QualityControl.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace veltrane;
using namespace veltrane::cohort;

namespace {

TEST(QualityControl, RobustZFollowsMedianAndMad) {
    // median 3, |deviations| 2 1 0 1 7 -> MAD 1, scaled 1.4826.
    const std::vector<double> z = robustZ({1, 2, 3, 4, 10});
    EXPECT_NEAR(z[0], -2 / 1.4826, 1e-12);
    EXPECT_NEAR(z[4], 7 / 1.4826, 1e-12);
    EXPECT_EQ(z[2], 0.0);
    const std::vector<double> flat = robustZ({5, 5, 5, 6});
    EXPECT_EQ(flat[0], 0.0);
    EXPECT_TRUE(std::isinf(flat[3]) && flat[3] > 0);
    // TICs after a TIC normalisation: equal but for rounding, so no spectrum stands out.
    const double t = 214434.37769919;
    for (double zi : robustZ({t, t * (1 + 3e-15), t * (1 - 2e-15), t * (1 + 1e-15), t}))
        EXPECT_EQ(zi, 0.0);
}

TEST(QualityControl, FlagsTheSpectrumThatDiffers) {
    // Seven spectra of one shape with small variations, one scaled tenfold (TIC), one of another
    // shape (correlation).
    SpectrumSet set;
    const std::size_t m = 400;
    for (std::size_t i = 0; i < m; ++i) set.xAxis.push_back(1000 + static_cast<double>(i));
    for (int s = 0; s < 9; ++s) {
        Spectrum sp;
        for (std::size_t i = 0; i < m; ++i) {
            const double x = static_cast<double>(i);
            double v = 100 * std::exp(-0.5 * std::pow((x - 100) / 4, 2)) +
                       60 * std::exp(-0.5 * std::pow((x - 250) / 5, 2)) +
                       0.3 * std::sin(x * 1.3 + s) * (1 + 0.05 * s);
            if (s == 8)
                v = 100 * std::exp(-0.5 * std::pow((x - 320) / 4, 2)) + 0.3 * std::sin(x * 1.3 + s);
            sp.intensities.push_back(v * (1 + 0.01 * s));
        }
        if (s == 7)
            for (double& v : sp.intensities) v *= 10;
        set.spectra.push_back(sp);
    }
    set.rebindAxes();
    const std::vector<QcRow> rows = qualityControl(set, {});
    ASSERT_EQ(rows.size(), 9u);
    for (int s = 0; s < 7; ++s) EXPECT_FALSE(rows[static_cast<std::size_t>(s)].outlier) << s;
    EXPECT_TRUE(rows[7].outlier);
    EXPECT_NE(rows[7].reason.find("TIC"), std::string::npos);
    EXPECT_GT(rows[7].zTic, 3.5);
    EXPECT_TRUE(rows[8].outlier);
    EXPECT_NE(rows[8].reason.find("correlation"), std::string::npos);
    EXPECT_LT(rows[8].zCorrelation, -3.5);
    EXPECT_GT(rows[0].correlation, 0.99);
    EXPECT_EQ(rows[0].peaks, 2u);
}

}  // namespace
