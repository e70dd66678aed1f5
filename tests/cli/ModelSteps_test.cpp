/*
 * Runs the model-peaks step on an in-memory set of two known Gaussians and checks how it refuses,
 * fits and rejects options. The fixture fills session.set directly, so the tests need no import
 * step, and run() passes the words to runPipeline with the same streams and session each time.
 * Within one test, state therefore carries over from one run to the next. Outcomes are read from
 * the exit code, the text in err, and the data and settings held by the session.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Pipeline.h"
#include "peaks/PeakModel.h"
#include "support/SetBuilder.h"

namespace veltrane::cli {
namespace {

// Three spectra of two Gaussians (areas scaled 1, 2, 0.5) on a flat background of 1, with
// their average; baselines and peaks as the case asks.
class ModelStepsTest : public ::testing::Test {
protected:
    // The streams are declared above session, so they exist by the time it is given them.
    ModelStepsTest() : session(out, err) {
        SpectrumSet& set = session.set;
        testing::SetContents contents{
            .axis = testing::evenAxis(6000, 20.0, 0.01), .spectra = {}, .names = {}, .average = {}};
        for (double scale : {1.0, 2.0, 0.5}) {
            contents.spectra.emplace_back();
            // The background of 1 is not scaled: at scale 2 the areas are 80 and 50, still on a
            // background of 1.
            for (double x : contents.axis)
                contents.spectra.back().push_back(1.0 +
                                                  scale * (g(40, 35, 0.6, x) + g(25, 55, 0.8, x)));
        }
        testing::fillSet(set, std::move(contents));
        // model-peaks refuses to run without an average, so the fixture has to supply one.
        set.computeMeanSpectrum();
    }
    // Leaves the model type at the default of Peak, so the shape of the test data depends on that
    // default.
    static double g(double area, double centre, double width, double x) {
        Peak p;
        p.amplitude = area;
        p.centre = centre;
        p.width = width;
        return peakModelValue(p, x);
    }
    int run(const std::vector<std::string>& args) { return runPipeline(args, out, err, session); }

    std::ostringstream out;
    std::ostringstream err;
    CliSession session;
};

TEST_F(ModelStepsTest, UnansweredQuestionsFailTheStepWithTheirText) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The baseline question comes first: --auto-peaks alone still stops at it, and answering it
    // brings up the peaks question. The cases share one session, so anything a case leaves in the
    // set is there for the next.
    const std::vector<Case> cases = {
        {{"model-peaks"},
         "No baseline selected, Do you want Veltrane to pick baseline automatically?"},
        {{"model-peaks", "--auto-peaks"},
         "No baseline selected, Do you want Veltrane to pick baseline automatically?"},
        {{"model-peaks", "--auto-baseline"},
         "No peaks picked. Do you want Veltrane to pick peaks automatically?"},
    };
    for (const Case& c : cases) {
        // Without this, the text of an earlier case could satisfy the search below.
        err.str("");
        EXPECT_EQ(run(c.args), kExitStepFailed);
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        // The emptiness test comes first so that peaks[0] is not read from an empty list.
        EXPECT_FALSE(!session.set.spectra[0].peaks.empty() &&
                     session.set.spectra[0].peaks[0].modelled);
        EXPECT_FALSE(session.doc.settings.peaksModelled);
    }
}

TEST_F(ModelStepsTest, ModelsWithTheChosenTypeWhenTheOptionsAnswer) {
    ASSERT_EQ(run({"model-peaks", "--type", "0", "--auto-baseline", "--auto-peaks"}), kExitOk)
        << err.str();
    EXPECT_TRUE(session.doc.settings.peaksModelled);
    EXPECT_EQ(session.doc.settings.modelType, kModelGaussian);
    for (std::size_t j = 0; j < 3; ++j) {
        const Spectrum& s = session.set.spectra[j];
        EXPECT_FALSE(s.baseline.empty());
        ASSERT_EQ(s.peaks.size(), 2u);
        for (const Peak& p : s.peaks) {
            EXPECT_TRUE(p.modelled);
            EXPECT_EQ(p.modelType, kModelGaussian);
        }
    }
    // Scale 2 against scale 1 gives 80 / 40 = 2 for one Gaussian and 50 / 25 = 2 for the other.
    // The background is the same in both spectra, so a fit that took it in would pull the ratio
    // away from 2.
    EXPECT_NEAR(
        session.set.spectra[1].peaks[0].amplitude / session.set.spectra[0].peaks[0].amplitude, 2.0,
        0.1);
}

TEST_F(ModelStepsTest, RefusesATypeOutOfRangeAndNeedsAnAverage) {
    EXPECT_EQ(run({"model-peaks", "--type", "5"}), kExitUsage);
    // Emptying the intensities is enough for the set to count as having no average.
    session.set.average.intensities.clear();
    err.str("");
    // Both questions are answered here, so the missing average is what stops the step.
    EXPECT_EQ(run({"model-peaks", "--auto-baseline", "--auto-peaks"}), kExitStepFailed);
    EXPECT_NE(err.str().find("Please generate or import an average spectrum first."),
              std::string::npos);
}

}  // namespace
}  // namespace veltrane::cli
