#include "document/NoiseCurves.h"

#include <gtest/gtest.h>

#include "support/SetBuilder.h"

namespace veltrane {
namespace {

std::vector<double> ramp(std::size_t n, double slope, double offset) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = offset + slope * static_cast<double>(i) + static_cast<double>((i * 7) % 5);
    return v;
}

// A flat MAD line is one level per spectrum: points are made only for the panels drawn, and are
// made again when the data change.
TEST(NoiseCurves, FlatLinesHoldOneLevelUntilAPanelIsDrawn) {
    constexpr std::size_t n = 2000;
    SpectrumSet set;
    testing::SetContents contents;
    contents.spectra = {ramp(n, 0.1, 5), ramp(n, 0.2, 1), ramp(n, 0.3, 2)};
    contents.average = ramp(n, 0.2, 3);
    testing::fillSet(set, std::move(contents));
    NoiseCurves curves;
    ASSERT_TRUE(curves.update(set, NoiseMethod::kMad, 50));
    EXPECT_EQ(curves.storedValues(), 0u);

    std::vector<double> scratch;
    const std::vector<double>* line = curves.of(set, 1);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(*line, std::vector<double>(n, madNoise(set.spectra[1].intensities, scratch)));
    ASSERT_NE(curves.of(set, -1), nullptr);
    EXPECT_EQ(curves.of(set, -1)->front(), madNoise(set.average.intensities, scratch));
    EXPECT_EQ(curves.storedValues(), 2 * n);

    // New intensities: a new level, and the drawn points go with the old one.
    set.spectra[1].intensities = ramp(n, 0.5, 0);
    ASSERT_TRUE(curves.update(set, NoiseMethod::kMad, 50));
    EXPECT_EQ(curves.storedValues(), 0u);
    EXPECT_EQ(curves.of(set, 1)->back(), madNoise(set.spectra[1].intensities, scratch));
    EXPECT_FALSE(curves.update(set, NoiseMethod::kMad, 50));

    // The running MAD has a value per point for every curve; a panel beyond the set has none.
    ASSERT_TRUE(curves.update(set, NoiseMethod::kRunningMad, 50));
    EXPECT_EQ(curves.storedValues(), 4 * n);
    EXPECT_EQ(curves.of(set, 3), nullptr);
}

}  // namespace
}  // namespace veltrane
