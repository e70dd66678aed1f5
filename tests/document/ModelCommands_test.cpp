/*
 * Runs the peak modelling and peak area export commands on a document of three synthetic spectra,
 * with a scripted user in place of real dialogs. Each test queues its answers, dialog fills and
 * file paths first, since the command takes them while it runs, and then checks the document, the
 * calls the view recorded and what the user was shown. The spectra are built by peakModelValue
 * from known areas, so fitted amplitudes can be compared with known numbers. Exporting areas goes
 * through modelling when the document has no models yet, so both commands share the same
 * questions.
 */
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DocFixture.h"
#include "document/dialogs/PeakAreaParams.h"
#include "document/dialogs/PeakModelParams.h"
#include "peaks/PeakModel.h"

namespace veltrane::testing {
namespace {

// These texts are compared whole with what the command shows, so a changed word or line break in a
// prompt must be changed here too.
const std::string kNeedAverage =
    "Please generate or import an average spectrum first.\n\n(To generate, look under spectrum "
    "menu)";
const std::string kAskBaseline =
    "No baseline selected, Do you want Veltrane to pick baseline automatically?\n\nIt is highly "
    "recommended that a baseline is picked before modelling peaks.";
const std::string kAskPeaks = "No peaks picked. Do you want Veltrane to pick peaks automatically?";

// Three spectra, each three Gaussians (areas scaled 1, 2, 0.5) on a flat background of 1,
// with their average.
class ModelCommands : public DocFixture {
protected:
    // The axis has 6000 points from 20.00 to 79.99. The centres 35, 55 and 70 are at least 15
    // apart with widths of 0.8 or less, so the peaks hardly overlap and each area can be recovered
    // on its own.
    void SetUp() override {
        std::vector<double> x;
        for (int i = 0; i < 6000; ++i) x.push_back(20.0 + 0.01 * i);
        std::vector<std::vector<double>> rows;
        for (double scale : {1.0, 2.0, 0.5}) {
            std::vector<double> r;
            for (double xi : x) {
                r.push_back(1.0 + scale * (gaussian(40, 35, 0.6, xi) + gaussian(25, 55, 0.8, xi) +
                                           gaussian(30, 70, 0.5, xi)));
            }
            rows.push_back(r);
        }
        load(x, rows);
        doc.set.computeMeanSpectrum();
    }
    // The area goes in as the amplitude, which is why fitted amplitudes can later be held against
    // 40, 25 and 30 directly.
    static double gaussian(double area, double centre, double width, double x) {
        Peak p;
        p.amplitude = area;
        p.centre = centre;
        p.width = width;
        return peakModelValue(p, x);
    }
    // Answers Yes to computing baselines and to picking, then chooses `type`.
    void scriptFullRun(int type) {
        user.queueAnswer(Answer::Yes);
        user.queueAnswer(Answer::Yes);
        // The default is checked inside the callback because the next statement overwrites it.
        user.fillDialog<PeakModelParams>([type](PeakModelParams& d) {
            EXPECT_EQ(d.modelType, 1);  // the document's modelType
            d.modelType = type;
        });
    }
    std::string tempPath(const std::string& name) { return ::testing::TempDir() + "/" + name; }
};

TEST_F(ModelCommands, ModelsEverySpectrumAfterPickingPeaksOnRequest) {
    scriptFullRun(kModelGaussian);
    const std::vector<std::string> calls = run(kCmdModelPeaks);

    EXPECT_EQ(user.questions, (std::vector<std::string>{kAskBaseline, kAskPeaks}));
    EXPECT_TRUE(doc.settings.peaksPicked);
    EXPECT_TRUE(doc.settings.peaksModelled);
    EXPECT_EQ(doc.settings.modelType, kModelGaussian);
    EXPECT_TRUE(doc.settings.showBaseline);
    // Choosing the baseline automatically changes the window as well: fresh settings hold 20, as
    // the next test shows.
    EXPECT_EQ(doc.settings.baselineWindow, 10);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "update");
    EXPECT_EQ(view.count("drawAllModels"), 1);
    const std::vector<double> areas = {40, 25, 30};
    const std::vector<double> scales = {1.0, 2.0, 0.5};
    for (std::size_t j = 0; j < 3; ++j) {
        const Spectrum& s = doc.set.spectra[j];
        // This has to be an ASSERT, because the loop below indexes three peaks.
        ASSERT_EQ(s.peaks.size(), 3u) << j;
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_TRUE(s.peaks[k].modelled);
            EXPECT_EQ(s.peaks[k].modelType, kModelGaussian);
            // The estimated baseline follows the flat background of 1 only approximately.
            EXPECT_NEAR(s.peaks[k].amplitude, areas[k] * scales[j], 0.05 * areas[k] * scales[j]);
        }
    }
}

// Stopping is not a rollback. Baselines computed before the user declines stay in the document and
// stay shown, while the model type and the modelled flag keep their old values.
TEST_F(ModelCommands, StopsWhereTheUserSaysSo) {
    struct Case {
        std::string name;
        std::vector<Answer> answers;
        bool dialogCancelled;
        bool baselinesComputed;
    };
    const std::vector<Case> cases = {
        {"cancel at the baseline question", {Answer::Cancel}, false, false},
        {"yes to baselines, no to peaks", {Answer::Yes, Answer::No}, false, true},
        {"no to baselines, cancel at peaks", {Answer::No, Answer::Cancel}, false, false},
        {"cancel in the dialog", {Answer::No, Answer::Yes}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one document. Without this reset, the baselines computed in the second
        // case would still be there when the third expects none.
        for (Spectrum& s : doc.set.spectra) {
            s.baseline.clear();
            s.peaks.clear();
        }
        doc.settings = DocSettings{};
        for (Answer a : c.answers) user.queueAnswer(a);
        if (c.dialogCancelled) user.cancelDialog();
        run(kCmdModelPeaks);
        EXPECT_FALSE(doc.settings.peaksModelled);
        EXPECT_EQ(doc.settings.modelType, 1);
        EXPECT_EQ(!doc.set.spectra[0].baseline.empty(), c.baselinesComputed);
        EXPECT_EQ(doc.settings.showBaseline, c.baselinesComputed);
        EXPECT_EQ(doc.settings.baselineWindow, c.baselinesComputed ? 10 : 20);
        // The count covers the latest run only: the second case draws baselines once, yet the
        // third expects zero.
        EXPECT_EQ(view.count("drawBaselines"), c.baselinesComputed ? 1 : 0);
        for (const Spectrum& s : doc.set.spectra)
            for (const Peak& p : s.peaks) EXPECT_FALSE(p.modelled);
        EXPECT_EQ(view.count("drawAllModels"), 0);
        // A used-up script shows that the command reached every prompt the case lists and did not
        // stop sooner.
        EXPECT_TRUE(user.scriptUsedUp());
        EXPECT_EQ(user.waitDepth, 0);
    }
}

TEST_F(ModelCommands, NeedsAnAverageFirst) {
    // An average without intensities counts as no average. The check comes before any question, so
    // nothing is queued.
    doc.set.average.intensities.clear();
    run(kCmdModelPeaks);
    EXPECT_EQ(user.messageTexts(), std::vector<std::string>{kNeedAverage});
    EXPECT_TRUE(user.questions.empty());
    EXPECT_TRUE(user.dialogsShown.empty());
}

// At 50 percent each cell is half the fitted amplitude: a first peak fitted at about 40 is written
// as about 20 in S1 and about 40 in S2, where the scale is 2.
TEST_F(ModelCommands, PeakAreaExportModelsFirstAndWritesTheShare) {
    scriptFullRun(kModelGaussian);
    user.fillDialog<PeakAreaParams>([](PeakAreaParams& d) {
        EXPECT_EQ(d.percent, 68.0f);
        d.percent = 50.0f;
    });
    const std::string path = tempPath("model_commands_areas.csv");
    user.queuePath(path);
    run(kCmdExportPeakArea);

    EXPECT_EQ(user.dialogsShown, (std::vector<std::string>{"modelDlg", "areaDlg"}));
    ASSERT_EQ(user.fileDialogs.size(), 1u);
    EXPECT_EQ(user.fileDialogs[0].title, "Select export peaks filename");
    EXPECT_EQ(user.fileDialogs[0].filter, "CSV Files (*.csv)|*.csv||");
    EXPECT_EQ(user.fileDialogs[0].initialName, "*.csv");
    EXPECT_TRUE(user.fileDialogs[0].overwritePrompt);
    EXPECT_TRUE(user.messages.empty());

    // Binary mode keeps the carriage return on every platform, so the header check also proves the
    // line ending.
    std::ifstream in(path, std::ios::binary);
    std::string header;
    std::getline(in, header);
    EXPECT_EQ(header, "Average m/z,S1,S2,S3\r");
    std::string line;
    std::size_t row = 0;
    while (std::getline(in, line)) {
        std::stringstream cells(line);
        std::string cell;
        // The first cell is the average's m/z, which is read only to step past it.
        std::getline(cells, cell, ',');
        for (std::size_t j = 0; j < 3; ++j) {
            ASSERT_TRUE(std::getline(cells, cell, ','));
            const double expected = 0.5 * doc.set.spectra[j].peaks[row].amplitude;
            // The relative tolerance leaves room for digits lost in the text. The last cell still
            // ends in a carriage return, which std::stod ignores after the number.
            EXPECT_NEAR(std::stod(cell), expected, 1e-5 * std::abs(expected)) << row << "," << j;
        }
        ++row;
    }
    EXPECT_EQ(row, 3u);
    std::remove(path.c_str());
}

TEST_F(ModelCommands, PeakAreaExportRefusesAPercentageOutOfRange) {
    // With the flag set by hand the export skips modelling and its questions, so the first prompt
    // is the percentage.
    doc.settings.peaksModelled = true;
    for (float bad : {-0.5f, 100.5f}) {
        user.fillDialog<PeakAreaParams>([bad](PeakAreaParams& d) { d.percent = bad; });
        run(kCmdExportPeakArea);
    }
    EXPECT_EQ(user.messageTexts(),
              (std::vector<std::string>{"Percentage cannot be less than 0 or greater than 100",
                                        "Percentage cannot be less than 0 or greater than 100"}));
    // No path is queued: the range check comes before the file dialog.
    EXPECT_TRUE(user.fileDialogs.empty());
}

TEST_F(ModelCommands, PeakAreaExportSaysWhenTheFileCannotBeWritten) {
    doc.settings.peaksModelled = true;
    user.acceptDialog();
    // The parent folder does not exist, so opening the file fails and the system's own error text
    // ends the message.
    user.queuePath(tempPath("no_such_folder/areas.csv"));
    run(kCmdExportPeakArea);
    EXPECT_EQ(user.messageTexts(), std::vector<std::string>{"Error writing to file\n" +
                                                            tempPath("no_such_folder/areas.csv") +
                                                            ": No such file or directory"});
}

// Cancelling the first modelling question ends the export as well, before either dialog appears.
TEST_F(ModelCommands, PeakAreaExportStopsWhenModellingIsDeclined) {
    user.queueAnswer(Answer::Cancel);
    run(kCmdExportPeakArea);
    EXPECT_EQ(user.dialogsShown, std::vector<std::string>{});
    EXPECT_TRUE(user.fileDialogs.empty());
}

}  // namespace
}  // namespace veltrane::testing
