/*
 * Checks evaluateDataset, which normalises a set, correlates its spectra pairwise, writes a table
 * and then restores the intensities. The correlations and their mean stay on each spectrum, so the
 * tests compare the file with the set. halfCorrelation, the measure behind each pair, is tested
 * first on short vectors.
 */
#include "analysis/DatasetEvaluation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "AnalysisFixtures.h"
#include "support/ScratchFolder.h"

using namespace veltrane;
using namespace veltrane::testing;

namespace {

using V = std::vector<double>;

TEST(HalfCorrelation, AveragesTheROfBothHalves) {
    // First half: q = 2p (r = 1); second half: q reversed against p (r = -1).
    const V p = {1, 2, 4, 1, 2, 3, 99};
    const V q = {2, 4, 8, 3, 2, 1, -5};  // the odd last point is not used
    // Seven points make two halves of three, and (1 + -1) / 2 = 0. The sign of r counts here:
    // squared values would average to 1.
    EXPECT_NEAR(halfCorrelation(p, q), 0.0, 1e-12);
    const V q2 = {2, 4, 8, 1, 2, 3};
    EXPECT_NEAR(halfCorrelation(p, q2), 1.0, 1e-12);
    // A flat half makes the whole result 0, even when the other half correlates.
    EXPECT_EQ(halfCorrelation(V{1, 2, 3, 5, 5, 5}, V{1, 2, 3, 4, 5, 6}), 0.0);
    // One point leaves both halves empty, which gives 0 rather than NaN.
    EXPECT_EQ(halfCorrelation(V{1}, V{1}), 0.0);
}

class EvaluatedSet : public ::testing::Test {
protected:
    veltrane::testing::ScratchFolder scratch;
    SpectrumSet set;
    // Must be declared after scratch, since members are initialised in declaration order and this
    // one calls it.
    const std::string path = scratch.path("evaluation.csv");
};

TEST_F(EvaluatedSet, TwoIdenticalSpectraCorrelatePerfectly) {
    fillSet(set, 2, 40);
    set.spectra[1].intensities = set.spectra[0].intensities;
    for (double& v : set.spectra[1].intensities) v *= 3.0;  // TIC normalisation undoes the scale
    // Copied after the scaling, so the exact comparison below proves that the undo brings back the
    // scaled values.
    const V before = set.spectra[1].intensities;
    ASSERT_EQ(evaluateDataset(set, path), EvaluationStatus::Done);
    for (const auto& s : set.spectra) {
        EXPECT_NEAR(s.meanCorrelation, 1.0, 1e-12);
        ASSERT_EQ(s.correlations.size(), 2u);
    }
    EXPECT_EQ(set.spectra[1].intensities, before);  // normalisation undone
    // The undo restores the intensities, but the set still names TIC as its last process.
    EXPECT_EQ(set.lastProcess, kProcessTic);
}

TEST_F(EvaluatedSet, WritesTheTableAndKeepsTheResults) {
    fillSet(set, 3, 50);
    RecordingBar bar;
    set.setProgressBar(&bar);
    ASSERT_EQ(evaluateDataset(set, path), EvaluationStatus::Done);
    const auto lines = crlfLines(readBytes(path));
    // Header, three summary rows, two blank lines, the matrix header and three matrix rows: 10
    // lines.
    ASSERT_EQ(lines.size(), 1u + 3 + 2 + 1 + 3);
    EXPECT_EQ(lines[0], "Sample, Average dataset correlation, Normalization factor");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "");
    // The empty first cell stands above the sample names, and matrix lines end in a comma.
    EXPECT_EQ(lines[6], ",S1,S2,S3,");
    for (std::size_t i = 0; i < 3; ++i) {
        const Spectrum& s = set.spectra[i];
        ASSERT_EQ(s.correlations.size(), 3u);
        EXPECT_NEAR(s.correlations[i], 1.0, 1e-12);
        double sum = 0;
        for (std::size_t j = 0; j < 3; ++j) {
            EXPECT_EQ(s.correlations[j], set.spectra[j].correlations[i]);  // computed once
            // r does not change with the normalisation's scale factors, up to rounding.
            EXPECT_NEAR(s.correlations[j],
                        halfCorrelation(s.intensities, set.spectra[j].intensities), 1e-12);
            sum += s.correlations[j];
        }
        // The spectrum's correlation with itself, 1, is taken out, and the rest is averaged over
        // the two others.
        EXPECT_NEAR(s.meanCorrelation, (sum - 1) / 2, 1e-12);
        const std::string name = "S" + std::to_string(i + 1);
        EXPECT_EQ(lines[1 + i].rfind(name + ",", 0), 0u) << lines[1 + i];
        // The name and its comma are cut off so that only numbers are left to parse.
        const auto summary = splitNumbers(lines[1 + i].substr(name.size() + 1));
        ASSERT_EQ(summary.size(), 2u);
        EXPECT_NEAR(summary[0], s.meanCorrelation, 1e-5);
        EXPECT_GT(summary[1], 0.0);  // the normalisation factor, written before the undo
        EXPECT_EQ(lines[7 + i].rfind(name + ",", 0), 0u);
        EXPECT_EQ(lines[7 + i].back(), ',');
    }
    EXPECT_EQ(bar.captions.back(), "Evaluating dataset");
    EXPECT_FALSE(bar.open);
}

TEST_F(EvaluatedSet, OneSpectrumIsTooFewAndChangesNothing) {
    fillSet(set, 1, 20);
    EXPECT_EQ(evaluateDataset(set, path), EvaluationStatus::TooFewSpectra);
    // No undo copy exists, so the refusal comes before any normalisation.
    EXPECT_TRUE(set.previousSpectra.empty());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(EvaluatedSet, AnUnwritableFileIsReportedButResultsStay) {
    fillSet(set, 2, 20);
    EXPECT_EQ(evaluateDataset(set, "/nonexistent-folder-for-veltrane-tests/e.csv"),
              EvaluationStatus::WriteFailed);
    // WriteFailed does not mean an unchanged set: both correlations per spectrum are still there.
    EXPECT_EQ(set.spectra[0].correlations.size(), 2u);
}

}  // namespace
