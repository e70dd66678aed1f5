#include "DocFixture.h"
#include "document/dialogs/BaselineWindowParams.h"

namespace veltrane::testing {
namespace {

using Calls = std::vector<std::string>;

class AverageCommands : public DocFixture {
protected:
    void SetUp() override {
        load({1, 2, 3}, {{1, 2, 3}, {3, 4, 5}});
        // Narrower than the full axis 1..3 that load() sets, so the two range calls differ and
        // their order can be checked.
        view.shownX = {1, 2};
    }
    // The calls that show a new average: its panel, its ranges, then the update.
    static Calls shown(Calls middle = {}) {
        // Panel -1 is the average. The two range calls look alike here because the log leaves out
        // the limits; those are in view.ranges.
        Calls c = {"createAveragePanel", "drawPanel(-1,1,0,0)", "clearZoomHistory(-1)",
                   "setPanelRange(-1)", "setPanelRange(-1)"};
        c.insert(c.end(), middle.begin(), middle.end());
        c.push_back("update");
        return c;
    }
    // A first spectrum with a modelled peak and a hand-placed one; the average's first peak
    // modelled as it would be once seated from it.
    void givePeaks() {
        Peak p;
        p.index = 1;
        p.modelled = true;
        doc.set.spectra[0].peaks = {p};
        doc.set.spectra[0].manualPeaks = {1};
        doc.set.average.peaks = {p};
    }
};

TEST_F(AverageCommands, GenerateAveragesTheSpectraAndShowsThePanelInBothRanges) {
    EXPECT_EQ(run(kCmdGenerateAverage), shown());
    expectNear(doc.set.average.intensities, {2, 3, 4});
    EXPECT_EQ(doc.set.average.sourceCount, 2);
    EXPECT_TRUE(doc.settings.showAverage);
    EXPECT_EQ(doc.set.average.name, "");
    // Full range 1..3 covers points [0, 2); the shown range 1..2 covers point 0 only.
    ASSERT_EQ(view.ranges.size(), 2u);
    EXPECT_EQ(view.ranges[0].xMin, 1.0);
    EXPECT_EQ(view.ranges[0].xMax, 3.0);
    // The highest covered point gets 15 percent of headroom: 3 * 1.15 = 3.45 for the full range,
    // and 2 * 1.15 = 2.3 for the shown one.
    EXPECT_NEAR(view.ranges[0].yMax, 3.45, 1e-12);
    EXPECT_EQ(view.ranges[1].xMax, 2.0);
    EXPECT_NEAR(view.ranges[1].yMax, 2.3, 1e-12);
    EXPECT_EQ(view.ranges[1].yMin, 0.0);
    EXPECT_EQ(user.waitBegins, 1);
}

TEST_F(AverageCommands, MergeFoldsNewSpectraIntoTheAverageByItsCount) {
    doc.onCommand(kCmdGenerateAverage);
    // Loading replaces the spectra but keeps the average and its count of 2. The merge then weighs
    // the old mean by that count: (2*2 + 5) / 3 = 3 at the first point.
    load({1, 2, 3}, {{5, 6, 7}});
    EXPECT_EQ(run(kCmdMergeAverage), shown());
    expectNear(doc.set.average.intensities, {3, 4, 5});
    EXPECT_EQ(doc.set.average.sourceCount, 3);
    EXPECT_EQ(doc.set.average.name, "Average");
}

TEST_F(AverageCommands, MergeWithoutAnAverageGenerates) {
    run(kCmdMergeAverage);
    expectNear(doc.set.average.intensities, {2, 3, 4});
    EXPECT_EQ(doc.set.average.name, "Average");
    EXPECT_TRUE(doc.settings.showAverage);
}

TEST_F(AverageCommands, MergeIntoAnAverageOfNoSpectraKeepsItButStillShowsIt) {
    doc.set.average.intensities = {9, 9, 9};
    doc.set.average.sourceCount = 0;
    EXPECT_EQ(run(kCmdMergeAverage), shown());
    EXPECT_EQ(doc.set.average.intensities, (std::vector<double>{9, 9, 9}));
}

TEST_F(AverageCommands, PeaksOfTheFirstSpectrumGoToTheAverage) {
    givePeaks();
    doc.set.average.manualPeaks = {0};
    EXPECT_EQ(run(kCmdGenerateAverage), shown({"labelPanelPeaks(-1)"}));
    // The average's own hand-placed entry 0 is kept, and entry 1 from the first spectrum is added
    // to it.
    EXPECT_EQ(doc.set.average.manualPeaks, (std::vector<int>{0, 1}));
}

TEST_F(AverageCommands, ModelsAreFittedOnTheNewAverageOnlyWhilePeaksAreModelled) {
    givePeaks();
    EXPECT_EQ(run(kCmdMergeAverage), shown({"labelPanelPeaks(-1)"}));
    doc.settings.peaksModelled = true;
    // Peaks freshly seated on the average carry no model, so both commands fit and redraw.
    for (int id : {kCmdGenerateAverage, kCmdMergeAverage})
        EXPECT_EQ(run(id), shown({"labelPanelPeaks(-1)", "drawPanel(-1,0,0,0)"})) << id;
}

TEST_F(AverageCommands, PeakBarsAndBarModeAreKept) {
    doc.settings.plotPeaks = true;
    doc.onCommand(kCmdViewBar);
    Calls expected = shown({"plotPeakBars"});
    // Entry 1 is the panel's drawing call; its last argument is the bar flag. The style calls
    // follow the update, so they are appended after the sequence that shown() ends with.
    expected[1] = "drawPanel(-1,1,0,1)";
    for (const char* s : {"setLineStyle(-1,9)", "setLineStyle(0,9)", "setLineStyle(1,9)"})
        expected.push_back(s);
    EXPECT_EQ(run(kCmdGenerateAverage), expected);
}

TEST_F(AverageCommands, UndoAfterGenerateBringsBackTheOldAverage) {
    doc.onCommand(kCmdGenerateAverage);
    // Taken while the average is still 2, 3, 4, before the spectra and then the average change.
    doc.set.recordSnapshot(kProcessSmooth);
    for (double& v : doc.set.spectra[0].intensities) v += 3;  // 4,5,6 and 3,4,5
    doc.onCommand(kCmdGenerateAverage);
    expectNear(doc.set.average.intensities, {3.5, 4.5, 5.5});
    doc.onCommand(kCmdUndoProcess);
    expectNear(doc.set.average.intensities, {2, 3, 4});
}

// Baselines then the average, or the average then the baselines: the same data and window give
// the same baselines bit for bit, the average's included (it was estimated without the
// temporary peaks the set's baselines are estimated with in the one order, with them in the
// other).
TEST(AverageBaselineOrder, BothOrdersGiveTheSameBaselines) {
    std::vector<std::vector<double>> results[2];
    for (const bool averageFirst : {false, true}) {
        SCOPED_TRACE(averageFirst);
        FakeUser user;
        FakeView view;
        CVeltraneDoc doc(user);
        doc.addView(view);
        std::vector<double> x;
        for (int i = 0; i < 900; ++i) x.push_back(1000.0 + 0.7 * i);
        std::vector<std::vector<double>> rows;
        for (int k = 0; k < 3; ++k) {
            std::vector<double> y;
            for (double xi : x) {
                double v = 400.0 * std::exp(-(xi - 1000.0) / 300.0) + 20.0 + 3.0 * std::sin(xi + k);
                for (double c : {1100.0, 1250.0, 1400.0, 1500.0}) {
                    const double z = (xi - c - k) / 3.0;
                    v += (150.0 + c / 20.0) * std::exp(-0.5 * z * z);
                }
                y.push_back(v);
            }
            rows.push_back(y);
        }
        loadRows(doc.set, x, rows);
        view.shownX = view.fullX = {x.front(), x.back()};
        auto baseline = [&] {
            user.fillDialog<BaselineWindowParams>([](BaselineWindowParams& d) { d.window = 10; });
            doc.onCommand(kCmdViewBaseline);
        };
        if (averageFirst) doc.onCommand(kCmdGenerateAverage);
        baseline();
        if (!averageFirst) doc.onCommand(kCmdGenerateAverage);
        EXPECT_TRUE(user.messages.empty());
        EXPECT_TRUE(user.scriptUsedUp());
        auto& got = results[averageFirst ? 1 : 0];
        got.push_back(doc.set.average.baseline);
        for (const Spectrum& sp : doc.set.spectra) got.push_back(sp.baseline);
        for (const auto& b : got) EXPECT_EQ(b.size(), x.size());
        EXPECT_TRUE(doc.set.average.peaks.empty());
    }
    EXPECT_EQ(results[0], results[1]);
}

}  // namespace
}  // namespace veltrane::testing
