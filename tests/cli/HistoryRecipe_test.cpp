// The history of a set processed on the desktop, saved as a recipe, runs again on the command
// line with the same results; so does the same recipe written by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "Pipeline.h"
#include "RecipeFixtures.h"
#include "document/CVeltraneDoc.h"
#include "document/FakeUi.h"
#include "document/dialogs/BaselineWindowParams.h"
#include "document/dialogs/PeakAreaParams.h"
#include "document/dialogs/PeakModelParams.h"
#include "document/dialogs/RafftParams.h"
#include "document/dialogs/RecipeChoiceParams.h"
#include "document/dialogs/SmoothParams.h"
#include "document/dialogs/XRangeParams.h"

namespace veltrane::cli {
namespace {

using testing::readBytes;
using testing::writeBytes;
namespace fs = std::filesystem;

// Ties the tests together by file name: a run is known by its prefix, and its two tables are
// <prefix>-areas.csv and <prefix>-peaks.csv in the fixture's folder. A test that exports from the
// desktop has to use the same pattern, as desktop-areas.csv does, for expectSameExports to find
// the tables.
class HistoryRecipe : public testing::RecipeTest {
protected:
    // Runs the tool on the data with the recipe and the two exports after it.
    void runRecipe(const std::string& data, const std::string& recipe, const std::string& prefix) {
        // A new session for each run, so no spectra, peaks or baselines come over from an earlier
        // one: what the exports need must come from the import and the recipe.
        std::ostringstream out, err;
        CliSession session(out, err);
        // The words run in order, so the recipe finds the data imported and the exports see its
        // results. ASSERT_EQ returns from the function it stands in, so this helper has to stay
        // void, and after a failure the calling test goes on.
        ASSERT_EQ(
            runPipeline({"import-file", data, "--recipe", recipe, "export-areas", "--percent", "68",
                         file(prefix + "-areas.csv"), "export-peaks", file(prefix + "-peaks.csv")},
                        out, err, session),
            kExitOk)
            << err.str();
    }
    void expectSameExports(const std::string& a, const std::string& b) {
        const std::string areas = readBytes(folder / (a + "-areas.csv"));
        // Two empty tables would compare equal; looking for a column title first makes sure that
        // there is a real areas table to compare.
        EXPECT_NE(areas.find("Average m/z"), std::string::npos);
        EXPECT_EQ(areas, readBytes(folder / (b + "-areas.csv")));
        EXPECT_EQ(readBytes(folder / (a + "-peaks.csv")), readBytes(folder / (b + "-peaks.csv")));
    }
};

// The desktop run makes the reference tables, then two recipes are run on the same data file: the
// one written from the document's history and one typed by hand. Both must reproduce the reference
// byte for byte, so a changed default in either a dialog or a step shows up here.
TEST_F(HistoryRecipe, DesktopHistoryAndHandWrittenRecipeGiveTheDesktopsExports) {
    const std::string data = writeCohort("cohort.csv", 6, 1500);
    veltrane::testing::FakeUser user;
    veltrane::testing::FakeView view;
    CVeltraneDoc doc(user);
    doc.addView(view);
    // Paths, dialog entries and answers are scripted ahead of the command that asks for them, so
    // each of these lines must stay before its onCommand.
    user.queuePath(data);
    doc.onCommand(kCmdImportFile);
    ASSERT_EQ(doc.set.spectra.size(), 6u);
    const double last = doc.set.xAxis.back();
    view.shownX = view.fullX = {doc.set.xAxis.front(), last};
    // The upper bound is the last point of the axis. The hand-written recipe says just "tic
    // --lower 1100", so the comparison also checks that a left-out upper bound means the end of
    // the data.
    user.fillDialog<XRangeParams>([last](XRangeParams& d) {
        d.lower = 1100;
        d.upper = last;
    });
    doc.onCommand(kCmdNormalizeTic);
    user.fillDialog<SmoothParams>([](SmoothParams& d) { d.width = 8; });
    doc.onCommand(kCmdSmooth);
    doc.onCommand(kCmdGenerateAverage);
    // The dialog is accepted with the values it opens with, and the hand-written recipe has a bare
    // "pick-peaks": the two sets of defaults have to agree.
    user.acceptDialog();
    doc.onCommand(kCmdPickPeaks);
    user.fillDialog<RafftParams>([](RafftParams& d) {
        d.fullRange();
        d.maxShift = 20;
    });
    doc.onCommand(kCmdAlignRafft);
    user.queueAnswer(Answer::Yes);  // the baselines, computed by the modelling
    user.fillDialog<PeakModelParams>([](PeakModelParams& d) { d.modelType = 0; });
    doc.onCommand(kCmdModelPeaks);
    // The areas dialog is accepted unchanged, while runRecipe passes --percent 68. The tables can
    // match only if the dialog's starting percentage gives the same areas as 68.
    user.acceptDialog();
    user.queuePath(file("desktop-areas.csv"));
    doc.onCommand(kCmdExportPeakArea);
    user.queuePath(file("desktop-peaks.csv"));
    doc.onCommand(kCmdExportPeakIntensity);
    ASSERT_TRUE(user.messageTexts().empty()) << user.messageTexts().front();
    // An entry left in the script would mean that a dialog or question did not appear, and that
    // the command ran on values other than those meant here.
    ASSERT_TRUE(user.scriptUsedUp());

    // toRecipe can include imports and exports on request. Neither is asked for, because runRecipe
    // puts its own import before the recipe and its own exports after it.
    writeBytes(folder / "saved.txt", doc.history.toRecipe({}));
    runRecipe(data, file("saved.txt"), "saved");
    expectSameExports("desktop", "saved");

    writeBytes(folder / "hand.txt",
               "tic --lower 1100\n"
               "smooth --width 8\n"
               "average\n"
               "pick-peaks\n"
               "align-rafft --shift 20\n"
               "model-peaks --type 0 --auto-baseline\n");
    runRecipe(data, file("hand.txt"), "hand");
    expectSameExports("desktop", "hand");
}

// The whole sample cohort through the desktop's commands (with a separate baseline step), its
// history saved by Save as Recipe and run by the command line; then a hand-written recipe run
// by Apply Recipe on the desktop and by the command line. The exports agree byte for byte.
TEST_F(HistoryRecipe, SaveAsRecipeAndApplyRecipeGiveTheCommandLinesExports) {
    // A copy beside the outputs, so that {dir} of the hand-written recipe is this folder.
    const std::string data = file("sample_cohort.csv");
    writeBytes(data, readBytes(std::string(VELTRANE_SOURCE_DIR) + "/examples/sample_cohort.csv"));
    veltrane::testing::FakeUser user;
    veltrane::testing::FakeView view;
    {
        // This document ends with the block, but the user and the view live on and serve the
        // document that applies the recipe below. The script must therefore be used up here, or a
        // leftover entry would answer the second document.
        CVeltraneDoc doc(user);
        doc.addView(view);
        user.queuePath(data);
        doc.onCommand(kCmdImportFile);
        ASSERT_EQ(doc.set.spectra.size(), 24u);
        view.shownX = view.fullX = {doc.set.xAxis.front(), doc.set.xAxis.back()};
        user.fillDialog<XRangeParams>([](XRangeParams& d) {
            d.lower = 1500;
            d.upper = 10000;
        });
        doc.onCommand(kCmdNormalizeTic);
        user.fillDialog<SmoothParams>([](SmoothParams& d) { d.width = 8; });
        doc.onCommand(kCmdSmooth);
        // The window dialog belongs to View Baseline, which makes the baselines that the next
        // command subtracts. In the recipes this pair is "baseline --window 20" and
        // "subtract-baseline", in that order.
        user.fillDialog<BaselineWindowParams>([](BaselineWindowParams& d) { d.window = 20; });
        doc.onCommand(kCmdViewBaseline);
        doc.onCommand(kCmdSubtractBaseline);
        doc.onCommand(kCmdGenerateAverage);
        user.acceptDialog();
        doc.onCommand(kCmdPickPeaks);
        user.fillDialog<RafftParams>([](RafftParams& d) {
            d.fullRange();
            d.maxShift = 20;
        });
        doc.onCommand(kCmdAlignRafft);
        user.queueAnswer(
            Answer::Yes);  // subtracting took the baselines; the modelling makes new ones
        user.fillDialog<PeakModelParams>([](PeakModelParams& d) { d.modelType = 0; });
        doc.onCommand(kCmdModelPeaks);
        // 68 is the percentage that runRecipe and the hand-written recipe pass to export-areas;
        // change it in all three places together.
        user.fillDialog<PeakAreaParams>([](PeakAreaParams& d) { d.percent = 68; });
        user.queuePath(file("desktop-areas.csv"));
        doc.onCommand(kCmdExportPeakArea);
        user.queuePath(file("desktop-peaks.csv"));
        doc.onCommand(kCmdExportPeakIntensity);
        ASSERT_TRUE(user.messageTexts().empty()) << user.messageTexts().front();

        user.fillDialog<RecipeChoiceParams>([](RecipeChoiceParams&) {});
        user.queuePath(file("saved.txt"));
        doc.onCommand(kCmdSaveRecipe);
        ASSERT_TRUE(user.scriptUsedUp());
    }
    const std::string saved = readBytes(folder / "saved.txt");
    // The line break before the name ties the match to the start of a line. Without it "baseline"
    // would also be found inside "subtract-baseline", and a missing baseline step would go
    // unnoticed.
    for (const char* step : {"tic", "smooth", "baseline", "subtract-baseline", "average",
                             "pick-peaks", "align-rafft", "model-peaks"})
        EXPECT_NE(saved.find(std::string("\n") + step), std::string::npos) << step << " in\n"
                                                                           << saved;
    runRecipe(data, file("saved.txt"), "saved");
    expectSameExports("desktop", "saved");

    // Here the recipe does its own exports. With the data at sample_cohort.csv in the test's
    // folder, {dir}/{name}-hand-areas.csv becomes sample_cohort-hand-areas.csv in that folder.
    writeBytes(folder / "hand.txt",
               "# the cohort's cleaning, by hand\n"
               "tic --lower 1500 --upper 10000\n"
               "smooth --width 8\n"
               "baseline --window 20\n"
               "subtract-baseline\n"
               "average\n"
               "pick-peaks\n"
               "align-rafft --shift 20\n"
               "model-peaks --type 0 --auto-baseline\n"
               "export-areas --percent 68 {dir}/{name}-hand-areas.csv\n"
               "export-peaks {dir}/{name}-hand-peaks.csv\n");
    {
        CVeltraneDoc doc(user);
        doc.addView(view);
        user.queuePath(data);
        doc.onCommand(kCmdImportFile);
        user.queuePath(file("hand.txt"));
        doc.onCommand(kCmdApplyRecipe);
        ASSERT_TRUE(user.messageTexts().empty()) << user.messageTexts().front();
        ASSERT_TRUE(user.scriptUsedUp());
        // The import and the ten steps of the recipe make 11 entries; its comment line adds none.
        // A step added to the recipe changes this number.
        EXPECT_EQ(doc.history.entries().size(), 11u);
    }
    // The command line run below writes to the same two paths. Moving the desktop's tables away
    // first keeps them from being overwritten and gives them the names expectSameExports looks
    // for.
    for (const char* table : {"-areas.csv", "-peaks.csv"})
        fs::rename(folder / (std::string("sample_cohort-hand") + table),
                   folder / (std::string("applied") + table));
    std::ostringstream out, err;
    CliSession session(out, err);
    // Not runRecipe, which would add a second pair of exports to those already in the recipe.
    ASSERT_EQ(runPipeline({"import-file", data, "--recipe", file("hand.txt")}, out, err, session),
              kExitOk)
        << err.str();
    for (const char* table : {"-areas.csv", "-peaks.csv"})
        fs::rename(folder / (std::string("sample_cohort-hand") + table),
                   folder / (std::string("cli") + table));
    expectSameExports("applied", "cli");
    expectSameExports("desktop", "cli");
}

// Peaks detected by S/N stay S/N peaks through an alignment, and the history says how they
// were made: run again as a recipe, it gives the same table.
TEST_F(HistoryRecipe, DetectedPeaksSurviveAnAlignmentAndTheHistoryReplaysThem) {
    const std::string data = writeCohort("cohort.csv", 6, 1500);
    // Takes the steps by value, so putting the import in front leaves the caller's list as it was.
    // The sidecar option leaves the history beside the export, such as aligned.history.txt for
    // aligned.csv.
    auto run = [&](std::vector<std::string> steps) {
        std::ostringstream out, err;
        CliSession session(out, err);
        steps.insert(steps.begin(), {"--history-sidecar", "import-file", data});
        EXPECT_EQ(runPipeline(steps, out, err, session), kExitOk) << err.str();
    };
    const std::vector<std::string> detect{"average",      "detect-peaks", "--half-window",
                                          "40",           "--snr",        "6"};
    std::vector<std::string> steps = detect;
    steps.insert(steps.end(), {"export-peaks", file("detected.csv")});
    run(steps);
    steps = detect;
    steps.insert(steps.end(), {"align-rafft", "--shift", "20", "export-peaks", file("aligned.csv")});
    run(steps);
    auto rows = [&](const std::string& name) {
        const std::string table = readBytes(folder / name);
        return std::count(table.begin(), table.end(), '\n');
    };
    // Without a lower bound, the equality below could hold for two tables with next to no peaks.
    // The count is of line ends, so a header line is counted too.
    EXPECT_GT(rows("detected.csv"), 3);
    EXPECT_EQ(rows("aligned.csv"), rows("detected.csv"));
    // A table that must pick its peaks picks them the same way.
    steps = detect;
    // With the peaks removed, export-peaks has to make them again. No step has changed the spectra
    // in between, so the same detection must give the very bytes of detected.csv.
    steps.insert(steps.end(), {"remove-peaks", "export-peaks", file("repicked.csv")});
    run(steps);
    EXPECT_EQ(readBytes(folder / "repicked.csv"), readBytes(folder / "detected.csv"));
    // A project keeps its history, and with it how its peaks were made.
    steps = detect;
    steps.insert(steps.end(), {"save", file("detected.vtn")});
    run(steps);
    {
        std::ostringstream out, err;
        CliSession session(out, err);
        // Opens the project instead of importing, so it does not go through run. The alignment
        // happens after reopening, yet the table must equal that of the unbroken run.
        ASSERT_EQ(runPipeline({"open", file("detected.vtn"), "align-rafft", "--shift", "20",
                               "export-peaks", file("reopened.csv")},
                              out, err, session),
                  kExitOk)
            << err.str();
    }
    EXPECT_EQ(readBytes(folder / "reopened.csv"), readBytes(folder / "aligned.csv"));

    const std::string history = readBytes(folder / "aligned.history.txt");
    // The space after 6 keeps a value such as 60 from matching.
    EXPECT_NE(history.find("\ndetect-peaks --half-window 40 --snr 6 "), std::string::npos)
        << history;
    std::ostringstream out, err;
    CliSession session(out, err);
    writeBytes(folder / "replay.txt", history);
    // The history holds its own import and export, so the replay writes to aligned.csv again.
    // Renaming the first table keeps it for the comparison and makes sure that the file read below
    // is a new one.
    fs::rename(folder / "aligned.csv", folder / "first.csv");
    ASSERT_EQ(runPipeline({"--recipe", file("replay.txt")}, out, err, session), kExitOk)
        << err.str();
    EXPECT_EQ(readBytes(folder / "aligned.csv"), readBytes(folder / "first.csv"));
}

// The steps that change no data leave no line: what only prints, the matrices of compare-all
// and the figures of plot. Run again as a recipe, the history would write them anew.
TEST_F(HistoryRecipe, StepsThatChangeNoDataAreNotInTheHistory) {
    const std::string data = writeCohort("cohort.csv", 4, 600);
    fs::create_directories(folder / "cmp");
    std::vector<std::string> steps = {"--history-sidecar", "import-file", data, "info",
                                      "compare",           "1",           "2",  "compare-all",
                                      "--dir",             file("cmp"),   "smooth"};
    // The plot step is not in every step table. It is added only where it exists, and the expected
    // list is the same either way, since a plot is not recorded.
    if (allSteps().find("plot")) steps.insert(steps.end(), {"plot", file("f.png")});
    steps.insert(steps.end(), {"export-single", file("out.csv")});
    std::ostringstream out, err;
    CliSession session(out, err);
    ASSERT_EQ(runPipeline(steps, out, err, session), kExitOk) << err.str();
    std::istringstream history(readBytes(folder / "out.history.txt"));
    std::vector<std::string> recorded;
    // Keeps the first word of each line that is neither empty nor a comment: "smooth --width 8"
    // gives "smooth". A line without a space is kept whole, because find then returns npos.
    for (std::string line; std::getline(history, line);)
        if (!line.empty() && line.front() != '#') recorded.push_back(line.substr(0, line.find(' ')));
    EXPECT_EQ(recorded, (std::vector<std::string>{"import-file", "smooth", "export-single"}));
}

}  // namespace
}  // namespace veltrane::cli
