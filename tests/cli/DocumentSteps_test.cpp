#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "Pipeline.h"
#include "StepKinds.h"
#include "support/SetBuilder.h"

namespace veltrane::cli {
namespace {

struct StepRun {
    int status;
    std::string err;
};

class DocumentSteps : public ::testing::Test {
protected:
    DocumentSteps() {
        // x 10..13; first spectrum sums to 10 over the first three points, the second to 30.
        testing::fillSet(session.set, {.axis = {10, 11, 12, 13},
                                       .spectra = {{1, 4, 5, 100}, {10, 10, 10, 1}},
                                       .names = {},
                                       .average = {}});
        session.set.commitLoaded();
    }
    StepRun run(const std::vector<std::string>& args) {
        // The stream is shared by the runs of a test, so it is emptied first and the returned text
        // belongs to this run alone.
        err.str("");
        const int status = runPipeline(args, out, err, session);
        return {status, err.str()};
    }
    const std::vector<double>& values(int i) {
        return session.set.spectra[static_cast<std::size_t>(i)].intensities;
    }
    static double sum3(const std::vector<double>& v) { return v[0] + v[1] + v[2]; }

    // Declared before session, which is constructed from both streams.
    std::ostringstream out, err;
    CliSession session{out, err};
};

// The log transform comes from its registration alone: the step, its options with the choice
// of base by name, and its class for streamed runs.
TEST_F(DocumentSteps, LogRunsFromItsRegistration) {
    ASSERT_EQ(run({"log", "--base", "10", "--offset", "0"}).status, kExitOk);
    EXPECT_DOUBLE_EQ(values(1)[0], 1.0);
    EXPECT_DOUBLE_EQ(values(0)[3], 2.0);
    EXPECT_EQ(run({"log", "--base", "3"}).status, kExitUsage);
    EXPECT_EQ(stepKind("log"), StepKind::PerSpectrum);
    EXPECT_EQ(stepKind("tic"), StepKind::Reduction);
    EXPECT_EQ(stepKind("no-such-step"), StepKind::WholeSet);
}

// The first three points sum to 10 and 30, so both spectra are brought to the mean, 20, and the
// first factor is 20 / 10 = 2. Counting the last point, 100, would give other sums.
TEST_F(DocumentSteps, TicDefaultsToTheWholeAxisAndSumsUpToTheLastPointExcluded) {
    ASSERT_EQ(run({"tic"}).status, kExitOk);
    EXPECT_NEAR(sum3(values(0)), 20.0, 1e-9);
    EXPECT_NEAR(sum3(values(1)), 20.0, 1e-9);
    EXPECT_NEAR(session.set.spectra[0].normFactor, 2.0, 1e-12);
}

TEST_F(DocumentSteps, TicOutsideTheAxisFailsWithTheCommandsMessage) {
    const StepRun r = run({"tic", "--lower", "9", "--upper", "12", "average"});
    EXPECT_EQ(r.status, kExitStepFailed);
    EXPECT_EQ(r.err,
              "tic: Range specified exceeds limits of dataset\nThe data's x range is 10 to 13.\n");
    EXPECT_FALSE(session.set.hasAverage());  // later steps do not run
    EXPECT_EQ(values(0), (std::vector<double>{1, 4, 5, 100}));
}

// A message that sends the user to a menu keeps its text and gets a line naming the step.
TEST_F(DocumentSteps, MessagesNamingAMenuAlsoNameTheStep) {
    const std::string noAverage =
        "Please generate or import an average spectrum first.\n\n(To generate, look under "
        "spectrum menu)\nrun the step 'average' first\n";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"align-peaks"}, "align-peaks: " + noAverage},
        {{"model-peaks"}, "model-peaks: " + noAverage},
        {{"correlograph"}, "correlograph: " + noAverage},
        {{"subtract-baseline"},
         "subtract-baseline: Baseline not yet calculated.\nTo view baseline go to View->Baseline\n"
         "run the step 'baseline' first (or baseline-snip, baseline-tophat, baseline-median)\n"},
    };
    for (const auto& [args, message] : cases) {
        const StepRun r = run(args);
        EXPECT_EQ(r.status, kExitStepFailed);
        EXPECT_EQ(r.err, message);
    }
}

TEST_F(DocumentSteps, ScaleChecksTheFactorLikeItsDialog) {
    // Refused before any step runs, with the field's own range message.
    const StepRun bad = run({"scale", "--factor", "200"});
    EXPECT_EQ(bad.status, kExitUsage);
    EXPECT_NE(bad.err.find("Enter a number between 1e-11 and 100."), std::string::npos) << bad.err;
    // The factor acts as an exponent: 4 becomes 4^2 = 16, and the default 0.5 below turns 16 back
    // into 4.
    EXPECT_EQ(run({"scale", "--factor", "2"}).status, kExitOk);
    EXPECT_EQ(values(0), (std::vector<double>{1, 16, 25, 10000}));
    EXPECT_EQ(run({"scale"}).status, kExitOk);  // default 0.5 takes the root again
    EXPECT_NEAR(values(0)[1], 4.0, 1e-12);
}

TEST_F(DocumentSteps, AverageMergeAndUndoRunThroughTheDocument) {
    ASSERT_EQ(run({"average", "merge-average"}).status, kExitOk);
    // Merging the same two spectra again counts them twice: the mean stays, the count doubles.
    EXPECT_EQ(session.set.average.sourceCount, 4);
    // (1 + 10) / 2 = 5.5, and (2 * 5.5 + 2 * 5.5) / 4 is 5.5 again.
    EXPECT_NEAR(session.set.average.intensities[0], 5.5, 1e-12);
    EXPECT_EQ(session.set.average.name, "Average");
    EXPECT_TRUE(session.doc.settings.showAverage);

    // The data hold no negative values, so undoing the last step is enough to get the starting
    // values back.
    ASSERT_EQ(run({"remove-negative", "relative", "undo"}).status, kExitOk);
    EXPECT_EQ(values(0), (std::vector<double>{1, 4, 5, 100}));
    ASSERT_EQ(run({"rescale-positive", "relative", "undo-all"}).status, kExitOk);
    EXPECT_EQ(values(1), (std::vector<double>{10, 10, 10, 1}));
    EXPECT_FALSE(session.doc.settings.relativeIntensities);
}

// A run that ends with its plan keeps the undo state's values only for an undo step ahead;
// whatever is kept or not, the steps give the same data.
TEST_F(DocumentSteps, AnEndingRunKeepsUndoValuesOnlyForAnUndoAhead) {
    session.endsWithPlan = true;
    const unsigned long before = session.set.snapshotCount();
    ASSERT_EQ(run({"tic", "relative"}).status, kExitOk);
    EXPECT_EQ(session.set.snapshotCount(), before + 2);
    ASSERT_EQ(session.set.previousSpectra.size(), 2u);
    EXPECT_TRUE(session.set.previousSpectra[0].intensities.empty());
    EXPECT_FALSE(session.set.undoValuesKept());
    EXPECT_THROW(session.set.undoProcess(), std::runtime_error);
    EXPECT_NEAR(values(0)[3], 1.0, 1e-12);
    EXPECT_TRUE(session.set.keepUndoValues);  // the next run decides again

    ASSERT_EQ(run({"undo-all", "tic", "relative", "undo", "scale"}).status, kExitOk);
    // The undo step brought back the normalised values, which the scale took the root of.
    EXPECT_NEAR(values(0)[0], std::sqrt(2.0), 1e-9);
    EXPECT_TRUE(session.set.previousSpectra[0].intensities.empty());  // scale: after the undo
}

TEST_F(DocumentSteps, NoticesArePrintedAndTheStepGoesOn) {
    session.set.spectra[1].intensities = {3, 3, 3, 3};
    const StepRun r = run({"relative", "info"});
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_NE(r.err.find("left unchanged: 2"), std::string::npos) << r.err;
}

TEST(CliUserInterface, UnansweredQuestionsAndPickersFailTheCommand) {
    std::ostringstream out, err;
    CliUserInterface ui(out, err);
    EXPECT_EQ(ui.ask("Replace it?"), Answer::Cancel);
    EXPECT_FALSE(ui.saveFile({.title = "Select filename"}).has_value());
    // The first unanswered question is the one reported, and reporting it clears the failure for
    // the next command.
    EXPECT_EQ(ui.finishCommand(), "needs an answer (give it as an option): Replace it?");
    ui.answerQuestion(Answer::No);
    ui.answerPath("out.csv");
    EXPECT_EQ(ui.ask("Replace it?"), Answer::No);
    EXPECT_EQ(ui.saveFile({.title = "Select filename"}), "out.csv");
    EXPECT_EQ(ui.finishCommand(), std::nullopt);
    // Unused answers do not leak into the next command.
    ui.answerQuestion(Answer::Yes);
    EXPECT_EQ(ui.finishCommand(), std::nullopt);
    EXPECT_EQ(ui.ask("Again?"), Answer::Cancel);
}

}  // namespace
}  // namespace veltrane::cli
