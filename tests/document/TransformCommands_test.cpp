/*
 * Runs the commands that reshape a whole set (bin, crop, remove, combine, subtract) and checks the
 * data, the messages and the order of view calls. A test queues a dialog answer, then run()
 * executes the command and returns the view calls it caused. Refused input is expected to leave
 * the axis and the spectra as they were. Lists and dialogs number spectra from one, while
 * doc.set.spectra and the panel calls count from zero, so many expected values differ by one.
 */
#include "document/commands/TransformCommands.h"

#include <gtest/gtest.h>

#include "DocFixture.h"
#include "document/dialogs/BinParams.h"
#include "document/dialogs/CombineParams.h"
#include "document/dialogs/RemoveSpectraParams.h"
#include "document/dialogs/SubtractSpectraParams.h"
#include "document/dialogs/XRangeParams.h"
#include "peaks/PeakDetection.h"

namespace veltrane::testing {
namespace {

using Calls = std::vector<std::string>;
using V = std::vector<double>;

class TransformCommands : public DocFixture {
protected:
    // Six spectra on x = 1..10; spectrum k (from 1) holds k * 10 + a peak of height 100 + k at
    // x = 5.
    void SetUp() override {
        V x;
        std::vector<V> rows;
        for (int i = 1; i <= 10; ++i) x.push_back(i);
        for (int k = 1; k <= 6; ++k) {
            V r(10, k * 10.0);
            // The axis starts at 1, so index 4 is x = 5. Spectrum 1 is 10 everywhere except 101
            // there.
            r[4] = 100.0 + k;
            rows.push_back(r);
        }
        load(x, rows);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& s : doc.set.spectra) out.push_back(s.name);
        return out;
    }
    // Queues the answer for the next remove command. The text is captured by value because the
    // handler runs later, inside run(). The list must open empty, so an earlier entry is not
    // carried over.
    void type(const std::string& text) {
        user.fillDialog<RemoveSpectraParams>([text](RemoveSpectraParams& d) {
            EXPECT_TRUE(d.list.empty());
            d.list = text;
        });
    }
};

TEST_F(TransformCommands, BinRefusesWidthsOutsideTheAxis) {
    // The axis runs from 1 to 10, so 10.5 is wider than the data, while 0.0001 and the negative
    // width fall under the lower limit.
    const struct {
        double width;
        const char* message;
    } cases[] = {
        {0.0001, "Bin size too small"}, {-2, "Bin size too small"}, {10.5, "Bin size too large"}};
    for (const auto& c : cases) {
        user.messages.clear();
        user.fillDialog<BinParams>([&](BinParams& d) {
            EXPECT_EQ(d.width, 20.0);  // not remembered
            d.width = c.width;
        });
        EXPECT_TRUE(run(kCmdBinSpectra).empty());
        EXPECT_EQ(user.messageTexts(), Calls{c.message});
        EXPECT_EQ(doc.set.xAxis.size(), 10u);
        EXPECT_TRUE(doc.set.previousSpectra.empty());
    }
}

TEST_F(TransformCommands, BinReseatsPeaksOnTheNewGridAndUndoRestores) {
    for (auto& s : doc.set.spectra) addPeakNear(s, 4, false);  // x = 5
    doc.settings.showBaseline = true;
    doc.settings.barGraph = true;
    user.fillDialog<BinParams>([](BinParams& d) { d.width = 1.0; });
    const Calls calls = run(kCmdBinSpectra);
    EXPECT_EQ(doc.set.xAxis, (V{1, 3, 5, 7, 9}));
    // Width 1.0 puts two neighbouring points in each bin and adds them: 10 + 10 = 20, and 101 + 10
    // = 111 for x = 5 and 6. The peak therefore moves from index 4 to index 2.
    EXPECT_EQ(values(0), (V{20, 20, 111, 20, 20}));
    for (const auto& s : doc.set.spectra) {
        ASSERT_EQ(s.peaks.size(), 1u);
        EXPECT_EQ(s.peaks[0].index, 2);
        EXPECT_EQ(s.baseline.size(), 5u);  // recomputed because baselines are shown
    }
    EXPECT_EQ(calls.front(), "redrawPanels(1,0)");
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 1, calls.begin() + 6),
              (Calls{"resetZoomHistory", "redrawPanels(1,0)", "drawCombinedGraph(0)", "labelPeaks",
                     "update"}));
    EXPECT_EQ(calls.back(), "setLineStyle(5,9)");  // the bar look is kept

    run(kCmdUndoProcess);
    EXPECT_EQ(doc.set.xAxis.size(), 10u);
    EXPECT_EQ(values(0).size(), 10u);
}

TEST_F(TransformCommands, CropFromOffersTheWholeAxisAndRefreshesEveryPanel) {
    doc.set.computeMeanSpectrum();
    // Only the first peak lies inside the crop. Two points, x = 1 and 2, are cut in front of it,
    // so its index drops from 4 to 2, and the peak at x = 9 is discarded.
    doc.set.spectra[0].peaks = {Peak{.x = 5, .index = 4}, Peak{.x = 9, .index = 8}};
    user.fillDialog<XRangeParams>([](XRangeParams& d) {
        EXPECT_EQ(d.lower, 1.0);
        EXPECT_EQ(d.upper, 10.0);
        d.lower = 8;  // reversed limits are swapped
        d.upper = 3;
    });
    view.viewFlags.combinedMode = true;
    const Calls calls = run(kCmdCropFrom);
    EXPECT_EQ(doc.set.xAxis, (V{3, 4, 5, 6, 7}));  // the point at x = 8 is not kept
    EXPECT_EQ(doc.set.average.intensities.size(), 5u);
    ASSERT_EQ(doc.set.spectra[0].peaks.size(), 1u);
    EXPECT_EQ(doc.set.spectra[0].peaks[0].index, 2);
    EXPECT_TRUE(doc.settings.showAverage);
    // The full list is compared, so order counts: the zoom histories of panels 0 to 5 must be
    // cleared before the panels are redrawn.
    EXPECT_EQ(calls, (Calls{"clearZoomHistory(-1)", "clearZoomHistory(0)", "clearZoomHistory(1)",
                            "clearZoomHistory(2)", "clearZoomHistory(3)", "clearZoomHistory(4)",
                            "clearZoomHistory(5)", "redrawPanels(1,0)", "clearZoomHistory(-2)",
                            "drawCombinedGraph(0)", "update"}));
    EXPECT_TRUE(view.viewFlags.combinedMode);
    EXPECT_EQ(doc.set.lastProcess, kProcessCrop);
}

TEST_F(TransformCommands, CropFromOutsideTheAxisChangesNothingAndSaysSo) {
    // One range starts below the axis, one ends above it and one is empty because its limits are
    // equal. All three get the same message.
    const std::pair<double, double> cases[] = {{0.5, 5}, {2, 10.5}, {4, 4}};
    for (auto [lower, upper] : cases) {
        user.fillDialog<XRangeParams>([=](XRangeParams& d) {
            d.lower = lower;
            d.upper = upper;
        });
        EXPECT_TRUE(run(kCmdCropFrom).empty());
        EXPECT_EQ(doc.set.xAxis.size(), 10u);
    }
    EXPECT_EQ(user.messageTexts(), Calls(3, "Range specified exceeds limits of dataset\n"
                                            "The data's x range is 1 to 10."));
    EXPECT_TRUE(doc.set.previousSpectra.empty());
}

TEST_F(TransformCommands, CropToolNeedsMoreThanTwoPoints) {
    // The arguments are indexes and the end is exclusive: 3 to 5 would keep only x = 4 and 5 and
    // is refused, while 3 to 6 keeps x = 4, 5 and 6.
    EXPECT_FALSE(cropToSelection(doc, 3, 5));
    EXPECT_EQ(doc.set.xAxis.size(), 10u);
    EXPECT_TRUE(cropToSelection(doc, 3, 6));
    EXPECT_EQ(doc.set.xAxis, (V{4, 5, 6}));
}

TEST_F(TransformCommands, RemoveTakesTheNumbersShownWhenTheCommandStarted) {
    const struct {
        const char* list;
        std::vector<std::string> left;
    } cases[] = {
        {"1,3,5-6", {"S2", "S4"}},
        {"3,3", {"S1", "S2", "S5", "S6"}},  // the third, then the new third
        {"5-3", {"S1", "S2", "S3", "S4", "S5", "S6"}},
    };
    for (const auto& c : cases) {
        // Reloads the six spectra, since the previous case removed some.
        SetUp();
        type(c.list);
        const Calls calls = run(kCmdRemoveSpectrum);
        EXPECT_EQ(names(), c.left) << c.list;
        // Positions must be renumbered without gaps after a removal.
        for (std::size_t k = 0; k < doc.set.spectra.size(); ++k)
            EXPECT_EQ(doc.set.spectra[k].position, static_cast<int>(k));
        EXPECT_EQ(calls.back(), "update");
        EXPECT_EQ(view.count("redrawPanels(0,0)"), 1);
    }
}

TEST_F(TransformCommands, RemovingSeveralIsOneSnapshotUndoneAsOne) {
    type("1,3,5-6");
    const unsigned long snapshots = doc.set.snapshotCount();
    run(kCmdRemoveSpectrum);
    EXPECT_EQ(doc.set.snapshotCount(), snapshots + 1);
    // The indexes shift as spectra go: S1 leaves index 0, S3 is then at 1, S5 at 2, and S6 moves
    // into 2 after it.
    EXPECT_EQ(view.named("removePanelState"),
              (Calls{"removePanelState(0)", "removePanelState(1)", "removePanelState(2)",
                     "removePanelState(2)"}));
    run(kCmdUndoProcess);
    EXPECT_EQ(names(), (Calls{"S1", "S2", "S3", "S4", "S5", "S6"}));
}

TEST_F(TransformCommands, RemoveRefusesNumbersOutsideTheSet) {
    // In "2,7" the 2 is valid, but nothing is removed, so the whole list has to be checked before
    // the first removal.
    for (const char* list : {"0", "7", "2,7", "x"}) {
        user.messages.clear();
        type(list);
        EXPECT_TRUE(run(kCmdRemoveSpectrum).empty());
        EXPECT_EQ(user.messageTexts(), Calls{"Specified spectrum does not exist"}) << list;
        EXPECT_EQ(doc.set.spectra.size(), 6u);
    }
}

TEST_F(TransformCommands, RemovingEverySpectrumHidesTheWindow) {
    type("1-6");
    // Each removal brings the next spectrum to index 0. With none left, the window is hidden
    // instead of redrawn.
    EXPECT_EQ(run(kCmdRemoveSpectrum),
              (Calls{"removePanelState(0)", "removePanelState(0)", "removePanelState(0)",
                     "removePanelState(0)", "removePanelState(0)", "removePanelState(0)",
                     "hideWindow", "update"}));
    EXPECT_TRUE(doc.set.empty());
}

TEST_F(TransformCommands, CombineAddsTheMeanInFront) {
    user.fillDialog<CombineParams>([](CombineParams& d) { d.list = "1,3,5-6"; });
    run(kCmdCombineSpectra);
    ASSERT_EQ(names(), (Calls{"Combine", "S1", "S2", "S3", "S4", "S5", "S6"}));
    // The flat part is 150 / 4 = 37.5 and the peak 415 / 4 = 103.75.
    V expected(10, (10 + 30 + 50 + 60) / 4.0);
    expected[4] = (101 + 103 + 105 + 106) / 4.0;
    expectNear(values(0), expected);
    EXPECT_EQ(doc.set.spectra[1].position, 1);
    EXPECT_EQ(view.count("layoutPanels(800)"), 1);

    // The first result now sits in front, so number 3 means S2. The mean of S2 taken twice is S2
    // itself, which the second insertion pushes to index 3.
    user.fillDialog<CombineParams>([](CombineParams& d) { d.list = "3,3"; });  // a copy of S2
    run(kCmdCombineSpectra);
    EXPECT_EQ(values(0), values(3));
    EXPECT_EQ(doc.set.spectra[0].name, "Combine");
}

TEST_F(TransformCommands, CombineRefusesOrIgnoresBadLists) {
    user.fillDialog<CombineParams>([](CombineParams& d) { d.list = "1,,0"; });
    EXPECT_TRUE(run(kCmdCombineSpectra).empty());
    EXPECT_EQ(user.messageTexts(), Calls{"Specified spectrum does not exist"});
    // The reversed range is passed over silently, even though 7 is outside the set, so the message
    // count stays at one.
    user.fillDialog<CombineParams>([](CombineParams& d) { d.list = "7-5"; });  // nothing to combine
    run(kCmdCombineSpectra);
    EXPECT_EQ(doc.set.spectra.size(), 6u);
    EXPECT_EQ(user.messages.size(), 1u);
}

TEST_F(TransformCommands, SubtractTakesTheFirstBoxAsMinuend) {
    doc.set.computeMeanSpectrum();
    // The cases build on each other. First S2 - S2 gives 0. With that result in front, 3 and 5
    // mean S2 and S4, so 20 - 40 = -20. Number -1 is the average, still 35 from the original six,
    // and number 2 is by then the zero result, so 35 - 0 = 35. The other three cases each name a
    // spectrum that does not exist.
    const struct {
        int a, b;
        bool added;
        double at0;
    } cases[] = {// each result becomes spectrum 1, moving the others down
                 {2, 2, true, 0.0},  {3, 5, true, -20.0}, {-1, 2, true, 35.0},
                 {0, 1, false, 0.0}, {1, 99, false, 0.0}, {-1, 0, false, 0.0}};
    for (const auto& c : cases) {
        const std::size_t before = doc.set.spectra.size();
        user.fillDialog<SubtractSpectraParams>([&](SubtractSpectraParams& d) {
            // The boxes open with 1 and 2 every time, so the previous case's numbers are not
            // remembered.
            EXPECT_EQ(d.first, 1);
            EXPECT_EQ(d.second, 2);
            d.first = c.a;
            d.second = c.b;
        });
        const Calls calls = run(kCmdSubtractSpectra);
        EXPECT_EQ(doc.set.spectra.size(), before + (c.added ? 1 : 0)) << c.a << "-" << c.b;
        if (c.added) {
            EXPECT_EQ(doc.set.spectra[0].name, "Subtract");
            EXPECT_DOUBLE_EQ(values(0)[0], c.at0);
        }
        EXPECT_FALSE(calls.empty());  // the views redraw either way
    }
    // Numbers outside the set are refused aloud, not passed off as done.
    EXPECT_EQ(user.messageTexts(), Calls(3, "Specified spectrum does not exist"));
}

}  // namespace
}  // namespace veltrane::testing
