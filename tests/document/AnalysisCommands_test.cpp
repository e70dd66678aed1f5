/*
 * Checks the comparison, correlograph and dataset evaluation commands against three small spectra
 * with a known relation, the third being twice the first. Dialog answers and file paths are queued
 * on user before run, which returns the view calls the command made. The tests then look at the
 * recorded messages and dialogs, at the spectra in doc, and at the CSV files written to a scratch
 * folder. No average is loaded at the start, so a test that needs one computes it first.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DocFixture.h"
#include "analysis/Comparison.h"
#include "document/dialogs/CompareParams.h"
#include "document/dialogs/CorrelographParams.h"
#include "document/dialogs/EvaluateParams.h"
#include "document/dialogs/ComparisonResults.h"
#include "support/ScratchFolder.h"

namespace veltrane::testing {
namespace {

using Calls = std::vector<std::string>;
using V = std::vector<double>;

class AnalysisCommands : public DocFixture {
protected:
    // Three non-constant spectra over 40 points; the third is twice the first.
    void SetUp() override {
        V x, a, b, c;
        for (int i = 0; i < 40; ++i) {
            x.push_back(100 + i);
            a.push_back(10 + std::sin(i * 0.4) + (i % 5));
            b.push_back(12 + std::cos(i * 0.3) * 3);
            // Scaling keeps the shape, so measures that ignore scale have exact answers for
            // spectra 1 and 3: correlation 1 and contrast angle 0.
            c.push_back(2 * a.back());
        }
        load(x, {a, b, c});
    }
    ScratchFolder scratch;
    // Initialised from scratch, so it has to be declared after it.
    const std::filesystem::path dir = scratch.path();
};

TEST_F(AnalysisCommands, CompareShowsEachTickedMeasureWithSevenDecimals) {
    user.fillDialog<CompareParams>([](CompareParams& d) {
        EXPECT_EQ(d.first, 1);
        EXPECT_EQ(d.second, 2);
        EXPECT_EQ(d.options.window, 500);
        EXPECT_EQ(d.options.tickedCount(), 5);
        d.second = 3;
        // Unticking one of the five measures leaves four rows in the results.
        d.options.similarity = false;
    });
    ComparisonResults shown;
    // Copies the results out while the dialog is open. Capturing by reference is fine because the
    // callback runs inside run, when shown still exists.
    user.fillDialog<ComparisonResults>([&](ComparisonResults& r) { shown = r; });
    EXPECT_TRUE(run(kCmdCompareSpectra).empty());
    const auto& a = doc.set.spectra[0].intensities;
    const auto& c = doc.set.spectra[2].intensities;
    using Row = std::pair<std::string, std::string>;
    // The Euclidean distance does depend on scale, so it is computed here from the same data. The
    // window of 500 is wider than the 40 points and still has to give an angle of 0.
    EXPECT_EQ(shown.rows, (std::vector<Row>{
                              {"Euclidean distance", formatSevenDecimals(euclideanDistance(a, c))},
                              {"Correlation coefficient", "1.0000000"},
                              {"Spectral contrast angle", "0.0000000"},
                              {"SCA with window = 500", "0.0000000"}}));
    EXPECT_TRUE(user.messages.empty());
}

TEST_F(AnalysisCommands, CompareRefusesNumbersOutsideTheSet) {
    // Spectrum numbers count from 1, so with three loaded, 0 and 4 lie just outside, and both
    // fields are tried.
    for (auto [first, second] : {std::pair{0, 1}, {1, 4}, {1, 0}}) {
        user.fillDialog<CompareParams>([=](CompareParams& d) {
            d.first = first;
            d.second = second;
        });
        run(kCmdCompareSpectra);
    }
    EXPECT_EQ(user.messageTexts(), Calls(3, "Specified spectrum does not exist"));
    EXPECT_EQ(user.dialogsShown, Calls(3, "Dlgcompare"));  // no results list
}

TEST_F(AnalysisCommands, BatchComparisonWritesIntoTheCurrentFolder) {
    const auto before = std::filesystem::current_path();
    // The command writes relative to the current folder, which belongs to the whole process. It is
    // put back right after run, before the checks, so that later tests aren't affected.
    std::filesystem::current_path(dir);
    user.fillDialog<CompareParams>([](CompareParams& d) {
        d.options.window = 7;
        d.options.euclidean = d.options.similarity = false;
    });
    run(kCmdCompareAll);
    std::filesystem::current_path(before);
    // The window size becomes part of the windowed file's name, here 7. The unticked Euclidean
    // measure must leave no file.
    for (const char* f : {"comp_cc.csv", "comp_sca.csv", "comp_scaw_7.csv"})
        EXPECT_TRUE(std::filesystem::exists(dir / f)) << f;
    EXPECT_FALSE(std::filesystem::exists(dir / "comp_eu.csv"));
    std::ifstream cc(dir / "comp_cc.csv");
    std::string line;
    std::getline(cc, line);
    EXPECT_EQ(line.rfind("0,", 0), 0u) << line;  // 1 - r^2 of spectrum 1 with itself
    EXPECT_TRUE(user.messages.empty());
}

TEST_F(AnalysisCommands, CorrelographNeedsAnAverage) {
    EXPECT_TRUE(run(kCmdCorrelograph).empty());
    EXPECT_EQ(user.messageTexts(), Calls{"Please generate or import an average spectrum "
                                         "first.\n\n(To generate, look under spectrum menu)"});
    EXPECT_TRUE(user.dialogsShown.empty());
}

TEST_F(AnalysisCommands, CorrelographAddsCorrAvgAndUndoRemovesIt) {
    doc.set.computeMeanSpectrum();
    user.fillDialog<CorrelographParams>([](CorrelographParams& d) {
        EXPECT_EQ(d.window, 40);
        d.window = 10;
    });
    EXPECT_EQ(run(kCmdCorrelograph),
              (Calls{"redrawPanels(1,0)", "drawCombinedGraph(0)", "layoutPanels(800)", "update"}));
    ASSERT_EQ(doc.set.spectra.size(), 4u);
    // The new spectrum goes in at index 0 and moves the others up by one, so after the undo index
    // 0 must be S1 again.
    EXPECT_EQ(doc.set.spectra[0].name, "Corr Avg");
    for (double v : values(0)) {
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
    }
    run(kCmdUndoProcess);
    ASSERT_EQ(doc.set.spectra.size(), 3u);
    EXPECT_EQ(doc.set.spectra[0].name, "S1");
}

TEST_F(AnalysisCommands, EvaluateAsksForTheFileAndKeepsTheIntensities) {
    // The dialog takes its range from the part of the axis on show and its segment count from the
    // settings.
    view.shownX = {105, 120};
    doc.settings.evaluateSegments = 4;
    user.fillDialog<EvaluateParams>([](EvaluateParams& d) {
        EXPECT_EQ(d.lower, 105.0);
        EXPECT_EQ(d.upper, 120.0);
        EXPECT_EQ(d.segments, 4);
        d.segments = 200;  // refused: 0 to 100
    });
    // The refused 200 makes the dialog ask again, and this second answer is the one that ends up
    // in the settings.
    user.fillDialog<EvaluateParams>([](EvaluateParams& d) { d.segments = 9; });
    const std::string path = (dir / "eval.csv").string();
    user.queuePath(path);
    const V before = values(1);
    run(kCmdEvaluateDataset);
    EXPECT_EQ(user.validationErrors.size(), 1u);
    ASSERT_EQ(user.fileDialogs.size(), 1u);
    const FileDialogSpec& f = user.fileDialogs[0];
    EXPECT_EQ(f.title, "Select dataset evaluation output filename");
    EXPECT_EQ(f.filter, "CSV Files (*.csv)|*.csv");
    EXPECT_EQ(f.initialName, "*.csv");
    EXPECT_TRUE(f.overwritePrompt);
    EXPECT_EQ(doc.settings.evaluateSegments, 9);
    EXPECT_EQ(values(1), before);
    // Entry 2 of the first spectrum's correlations is its match with the third.
    EXPECT_NEAR(doc.set.spectra[0].correlations[2], 1.0, 1e-12);  // S3 = 2 * S1
    std::ifstream in(path);
    std::string header;
    std::getline(in, header);
    // getline removes only the newline, so the trailing \r shows that lines end in CR LF.
    EXPECT_EQ(header, "Sample, Average dataset correlation, Normalization factor\r");
    EXPECT_TRUE(user.messages.empty());
}

TEST_F(AnalysisCommands, EvaluateNeedsTwoSpectraAndAFileName) {
    user.acceptDialog();
    user.queuePath(std::nullopt);  // cancelled: nothing runs
    run(kCmdEvaluateDataset);
    EXPECT_EQ(user.waitBegins, 0);

    // Loads a single spectrum in place of the three. A path is queued this time, so a cancelled
    // file dialog can't be what stops the command.
    load({1, 2, 3, 4}, {{1, 2, 3, 5}});
    user.acceptDialog();
    user.queuePath((dir / "one.csv").string());
    run(kCmdEvaluateDataset);
    EXPECT_EQ(user.messageTexts(),
              Calls{"More than one spectrum must be loaded for the dataset to be evaluated."});
    EXPECT_TRUE(doc.set.previousSpectra.empty());  // not normalised
}

}  // namespace
}  // namespace veltrane::testing
