/*
 * Checks the spectrum comparison measures, first alone on short vectors and then through the two
 * functions that run them over a SpectrumSet. compareSpectra takes spectrum numbers counted from 1
 * and returns the ticked measures in a fixed order. writeComparisonMatrices writes a file per
 * ticked measure, and its cells are checked against compareSpectra, so the two must agree. The
 * ThreeSpectra fixture supplies the set, with an average chosen to correlate perfectly with the
 * second spectrum.
 */
#include "analysis/Comparison.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "AnalysisFixtures.h"
#include "support/ScratchFolder.h"

using namespace veltrane;
using namespace veltrane::testing;

namespace {

using V = std::vector<double>;

TEST(ComparisonMeasures, MatchHandComputedValues) {
    const V a = {1, 2, 3}, b = {2, 2, 4};
    EXPECT_NEAR(euclideanDistance(a, b), std::sqrt(2.0), 1e-12);
    // (100 * 1/3)^2 + 0 + (100 * 1/7)^2 over three points
    EXPECT_NEAR(similarityIndex(a, b), 20.937945965512572, 1e-10);
    // r = 6 / sqrt(8 * 6)
    EXPECT_NEAR(correlationSquared(a, b), 0.75, 1e-12);
    // The dot product is 2 + 4 + 12 = 18 and the squared lengths are 14 and 24, so the angle is
    // acos(18 / sqrt(336)), in radians.
    EXPECT_NEAR(spectralContrastAngle(a, b), 0.1901256033464666, 1e-12);
    // Both zero adds nothing; one zero adds (100 * 1 / 1)^2.
    EXPECT_NEAR(similarityIndex(V{0, 1}, V{0, 0}), std::sqrt(10000.0 / 2), 1e-9);
}

TEST(ComparisonMeasures, SelfAndProportionalComparisons) {
    V a;
    for (int i = 0; i < 300; ++i) a.push_back(wiggle(0, i));
    V twice = a;
    for (double& v : twice) v *= 2.5;
    EXPECT_EQ(euclideanDistance(a, a), 0.0);
    EXPECT_EQ(similarityIndex(a, a), 0.0);
    EXPECT_NEAR(correlationSquared(a, a), 1.0, 1e-12);
    EXPECT_NEAR(correlationSquared(a, twice), 1.0, 1e-12);
    // The tolerance is wide because acos is steep near 1: a cosine off by 1e-16 already gives an
    // angle of about 1.4e-8.
    EXPECT_NEAR(spectralContrastAngle(a, twice), 0.0, 1e-6);
    // A constant spectrum has no variance: the correlation is 0, not rounding noise.
    EXPECT_EQ(correlationSquared(V(50, 0.1), a), 0.0);
    EXPECT_EQ(correlationSquared(a, V(300, 3.3)), 0.0);
}

TEST(ComparisonMeasures, WindowedAngleSumsWholeWindowsWithTheRestInTheLast) {
    V a, b;
    for (int i = 0; i < 1200; ++i) {
        a.push_back(wiggle(0, i));
        b.push_back(wiggle(3, i));
    }
    const std::span<const double> sa(a), sb(b);
    // Takes the half-open range [from, to), so neighbouring windows share no point.
    const auto angle = [&](std::size_t from, std::size_t to) {
        return spectralContrastAngle(sa.subspan(from, to - from), sb.subspan(from, to - from));
    };
    // The window count is the length divided by the window, rounded down, but at least one. 1200 /
    // 500 gives 2 and the 200 points left over join the second window; 1200 / 5000 gives 0, raised
    // to 1.
    const struct {
        int window;
        double expected;
    } cases[] = {
        {500, angle(0, 500) + angle(500, 1200)},  // two windows, the second to the end
        {400, angle(0, 400) + angle(400, 800) + angle(800, 1200)},
        {5000, angle(0, 1200)},  // larger than the spectrum: one window
        {1200, angle(0, 1200)},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(windowedContrastAngle(a, b, c.window), c.expected, 1e-12) << c.window;
}

class ThreeSpectra : public ::testing::Test {
protected:
    void SetUp() override {
        fillSet(set, 3, 60);
        set.average.intensities.assign(60, 0.0);
        // A linear function of the second spectrum: its correlation with that spectrum is 1
        // although the values differ.
        for (int i = 0; i < 60; ++i) set.average.intensities[i] = 2.0 * wiggle(1, i) + 1.0;
    }
    SpectrumSet set;
};

TEST_F(ThreeSpectra, CompareListsTickedMeasuresInOrder) {
    CompareOptions o;
    // Over 60 points this gives two windows, of 25 and 35 points.
    o.window = 25;
    const auto out = compareSpectra(set, 1, 3, o);
    ASSERT_TRUE(out.error.empty());
    const std::vector<std::string> names = {"Euclidean distance", "Similarity index",
                                            "Correlation coefficient", "Spectral contrast angle",
                                            "SCA with window = 25"};
    ASSERT_EQ(out.results.size(), names.size());
    // Numbers 1 and 3 are indexes 0 and 2.
    const auto& a = set.spectra[0].intensities;
    const auto& b = set.spectra[2].intensities;
    const double expected[] = {euclideanDistance(a, b), similarityIndex(a, b),
                               correlationSquared(a, b), spectralContrastAngle(a, b),
                               windowedContrastAngle(a, b, 25)};
    for (std::size_t k = 0; k < names.size(); ++k) {
        EXPECT_EQ(out.results[k].name, names[k]);
        EXPECT_DOUBLE_EQ(out.results[k].value, expected[k]);
    }

    // Unticked measures leave no gap in the results, so the correlation moves from index 2 to
    // index 1. Callers must find a measure by name or by counting the ticked ones.
    o.euclidean = o.contrastAngle = false;
    const auto some = compareSpectra(set, 2, 2, o);
    ASSERT_EQ(some.results.size(), 3u);
    EXPECT_EQ(some.results[1].name, "Correlation coefficient");
    EXPECT_NEAR(some.results[1].value, 1.0, 1e-12);
}

TEST_F(ThreeSpectra, ZeroInTheSecondBoxIsTheAverageForTheCorrelationOnly) {
    CompareOptions onlyCc{};
    // With another measure ticked, a second number of 0 is refused, as the case {1, 0, all} below
    // shows.
    onlyCc.euclidean = onlyCc.similarity = onlyCc.contrastAngle = onlyCc.windowedAngle = false;
    const auto out = compareSpectra(set, 2, 0, onlyCc);
    ASSERT_TRUE(out.error.empty());
    ASSERT_EQ(out.results.size(), 1u);
    EXPECT_NEAR(out.results[0].value, 1.0, 1e-12);  // the average is 2 * S2 + 1
}

TEST_F(ThreeSpectra, RefusesNumbersOutsideTheSet) {
    CompareOptions all{}, onlyCc{};
    onlyCc.euclidean = onlyCc.similarity = onlyCc.contrastAngle = onlyCc.windowedAngle = false;
    // The set holds numbers 1 to 3. Zero is refused as the first number even for the correlation
    // alone, and -1 does not stand for the average. The options are held by reference, so both
    // objects must outlive the table.
    const struct {
        int first, second;
        const CompareOptions& options;
    } cases[] = {{0, 1, all},  {4, 1, all}, {1, 4, all},    {-1, 1, all},
                 {1, -1, all}, {1, 0, all}, {0, 0, onlyCc}, {1, -1, onlyCc}};
    for (const auto& c : cases) {
        const auto out = compareSpectra(set, c.first, c.second, c.options);
        EXPECT_EQ(out.error, "Specified spectrum does not exist") << c.first << "," << c.second;
        EXPECT_TRUE(out.results.empty());
    }
    // With no average stored, 0 has nothing to refer to and is an error even for the correlation
    // alone.
    set.average.intensities.clear();
    EXPECT_FALSE(compareSpectra(set, 1, 0, onlyCc).error.empty());

    CompareOptions noWindow{};
    noWindow.window = 0;
    EXPECT_EQ(compareSpectra(set, 1, 2, noWindow).error, "Window size must be at least 1");
}

TEST(ComparisonFormat, SevenDecimalsWithLeadingDigitAndSign) {
    // 0.123456789 rounds up in the seventh decimal, and 1e-9 keeps all its zeros instead of
    // switching to an exponent.
    const std::pair<double, const char*> cases[] = {
        {0.5, "0.5000000"},  {-1.25, "-1.2500000"},      {0.123456789, "0.1234568"},
        {1e-9, "0.0000000"}, {12345.0, "12345.0000000"}, {3.0, "3.0000000"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(formatSevenDecimals(value), text);
}

TEST_F(ThreeSpectra, BatchWritesOneSymmetricMatrixPerTickedMeasure) {
    // A folder of its own: the same test may run at once in another build tree.
    const ScratchFolder scratch;
    const std::filesystem::path dir = scratch.path();
    RecordingBar bar;
    set.setProgressBar(&bar);
    CompareOptions o;
    // Leaves four measures, so the correlation is at index 1 in the table below. The window keeps
    // its default, 500, which also appears in a file name.
    o.similarity = false;
    const auto out = writeComparisonMatrices(set, o, dir.string());
    EXPECT_TRUE(out.failed.empty());
    EXPECT_EQ(bar.captions, (std::vector<std::string>{"Running comparisons"}));
    EXPECT_EQ(bar.ranges, (std::vector<int>{3 * 4}));
    // The bar must take exactly as many steps as the range it announced, and be closed afterwards.
    EXPECT_EQ(bar.steps, 12);
    EXPECT_FALSE(bar.open);
    EXPECT_FALSE(std::filesystem::exists(dir / "comp_si.csv"));

    // The correlation is stored as 1 - r squared, so that 0 means alike, as it does for the
    // distances and angles in the other files.
    const struct {
        const char* file;
        int index;  // measure in the results list
        bool oneMinus;
    } files[] = {{"comp_eu.csv", 0, false},
                 {"comp_cc.csv", 1, true},
                 {"comp_sca.csv", 2, false},
                 {"comp_scaw_500.csv", 3, false}};
    ASSERT_EQ(out.written.size(), 4u);
    for (const auto& f : files) {
        const auto lines = crlfLines(readBytes((dir / f.file).string()));
        // One line per spectrum and no header line.
        ASSERT_EQ(lines.size(), 3u) << f.file;
        for (int i = 0; i < 3; ++i) {
            const auto row = splitNumbers(lines[i]);
            ASSERT_EQ(row.size(), 3u) << f.file;
            for (int j = 0; j < 3; ++j) {
                // The matrix counts from 0 and compareSpectra from 1. The tolerance below grows
                // with values above 1, because the file limits significant digits, not decimals.
                double v = compareSpectra(set, i + 1, j + 1, o).results[f.index].value;
                if (f.oneMinus) v = 1.0 - v;
                // Six significant digits in the file.
                EXPECT_NEAR(row[j], v, 1e-5 * std::max(1.0, std::abs(v))) << f.file << i << j;
            }
        }
        if (f.oneMinus) {
            // The diagonal compares a spectrum with itself: r squared is 1, so the cell is 0.
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(splitNumbers(lines[i])[i], 0.0, 1e-9);
        }
    }
}

TEST_F(ThreeSpectra, BatchReportsWhatItCouldNotWrite) {
    CompareOptions o;
    // No matrix is due with all measures off, yet the missing folder must still be reported, once.
    o.euclidean = o.similarity = o.contrastAngle = o.windowedAngle = false;
    const auto out = writeComparisonMatrices(set, o, "/nonexistent-folder-for-veltrane-tests");
    EXPECT_TRUE(out.written.empty());
    EXPECT_EQ(out.failed.size(), 1u);
    o.windowedAngle = true;
    // A window below 1 sets a flag of its own when the windowed angle is ticked.
    o.window = -3;
    EXPECT_TRUE(writeComparisonMatrices(set, o, "/tmp").windowTooSmall);
}

}  // namespace
