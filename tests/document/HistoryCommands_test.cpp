/*
 * Checks what undoing one process, or all of them, brings back and which view calls follow. The
 * fixture loads two spectra of three points; process() takes a snapshot and then overwrites the
 * first spectrum, so that an undo has something to restore. The tests compare the calls returned
 * by run(), in order, with an expected list and then look at the data and the flags.
 */
#include "DocFixture.h"

namespace veltrane::testing {
namespace {

using Calls = std::vector<std::string>;

class HistoryCommands : public DocFixture {
protected:
    void SetUp() override { load({1, 2, 3}, {{1, 2, 3}, {4, 5, 6}}); }
    // Changes the first spectrum behind a snapshot of the given kind.
    void process(int kind) {
        // The snapshot comes before the change, so that it holds 1, 2, 3; taken afterwards, it
        // would make undo bring back 7, 7, 7.
        doc.set.recordSnapshot(kind);
        doc.set.spectra[0].intensities = {7, 7, 7};
    }
};

struct UndoCase {
    const char* name;
    int kind;
    Calls expected;
};

class UndoByKind : public HistoryCommands, public ::testing::WithParamInterface<UndoCase> {};

TEST_P(UndoByKind, RestoresAndRedrawsAsTheUndoneProcessNeeds) {
    process(GetParam().kind);
    // The mode must still be on after the undo, yet only the smoothing and peak matching cases
    // expect "[combined]" on their redraw.
    view.viewFlags.combinedMode = true;
    EXPECT_EQ(run(kCmdUndoProcess), GetParam().expected);
    EXPECT_EQ(values(0), (std::vector<double>{1, 2, 3}));
    EXPECT_TRUE(view.viewFlags.combinedMode);
}

const Calls kTail = {"drawCombinedGraph(0)", "labelPeaks", "update"};
// Appends the shared tail to its own copy of the head, so one call in gives a list of four.
Calls with(Calls head) {
    head.insert(head.end(), kTail.begin(), kTail.end());
    return head;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UndoByKind,
    ::testing::Values(
        // Smoothing and peak matching keep the user's zoom.
        UndoCase{"Smooth", kProcessSmooth, with({"redrawPanels(0,0)[combined]"})},
        UndoCase{"PeakMatching", kProcessPeakMatching, with({"redrawPanels(0,0)[combined]"})},
        // The manual peak tools and rescaling redraw no panel.
        UndoCase{"ManualPeak", kProcessManualPeak, kTail},
        UndoCase{"Rescale", kProcessManualRemoveOrRescale, kTail},
        // Crop and binning changed the x axis: the zoom history goes.
        UndoCase{"Crop", kProcessCrop, with({"resetZoomHistory", "redrawPanels(1,0)"})},
        UndoCase{"Bin", kProcessBin, with({"resetZoomHistory", "redrawPanels(1,0)"})},
        // The others keep the x range each panel shows, its heights fitted to the data.
        UndoCase{"Tic", kProcessTic,
                 with({"redrawPanels(0,0)", "setPanelRange(0)", "setPanelRange(1)"})},
        UndoCase{"Denoise", kProcessDenoise,
                 with({"redrawPanels(0,0)", "setPanelRange(0)", "setPanelRange(1)"})}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(HistoryCommands, UndoWithoutAPreviousStateDoesNothing) {
    EXPECT_EQ(run(kCmdUndoProcess), Calls{});
    EXPECT_EQ(user.waitBegins, 0);
}

TEST_F(HistoryCommands, UndoOfRelativeIntensitiesClearsTheFlagOnlyForThatKind) {
    doc.onCommand(kCmdRelativeIntensities);
    EXPECT_TRUE(doc.settings.relativeIntensities);
    // A snapshot of another kind: undoing it must leave the flag on. The relative one recorded by
    // hand further down clears it.
    process(kProcessScale);
    doc.onCommand(kCmdUndoProcess);
    EXPECT_TRUE(doc.settings.relativeIntensities);
    doc.set.recordSnapshot(kProcessRelative);
    doc.onCommand(kCmdUndoProcess);
    EXPECT_FALSE(doc.settings.relativeIntensities);
}

TEST_F(HistoryCommands, UndoInBarModeRestylesThePanelsAndRepicksPeaks) {
    doc.onCommand(kCmdViewBar);
    // Added before process(), so that the snapshot holds a peak.
    doc.set.spectra[0].peaks.push_back(Peak{});
    process(kProcessScale);
    doc.set.average.intensities = {1, 1, 1};
    const Calls calls = run(kCmdUndoProcess);
    // The average was restored from the snapshot (empty), so only spectrum panels restyle.
    EXPECT_EQ(calls, (Calls{"redrawPanels(0,0)", "setPanelRange(0)", "setPanelRange(1)",
                            "setLineStyle(0,9)", "setLineStyle(1,9)", "drawCombinedGraph(0)",
                            "labelPeaks", "update"}));
    EXPECT_TRUE(doc.settings.peaksPicked);
}

TEST_F(HistoryCommands, UndoAllReturnsToTheLoadedStateAndClearsThePeakFlags) {
    std::vector<int> order;
    // Replaces the real handler and only notes that it ran, so the peak flags checked below must
    // be cleared by Undo all itself.
    doc.commands().setHandler(kCmdRemovePeaks, [&](CVeltraneDoc&) { order.push_back(157); });
    process(kProcessScale);
    // This second snapshot already holds 7, 7, 7, so getting 1, 2, 3 back proves that the loaded
    // state is used and not the last snapshot.
    process(kProcessTic);
    doc.settings.peaksPicked = doc.settings.plotPeaks = doc.settings.relativeIntensities = true;
    view.viewFlags.combinedMode = true;
    EXPECT_EQ(run(kCmdUndoAllProcesses), (Calls{"resetZoomHistory", "redrawPanels(1,0)",
                                                "drawCombinedGraph(0)", "labelPeaks"}));
    EXPECT_EQ(order, std::vector<int>{157});
    EXPECT_EQ(values(0), (std::vector<double>{1, 2, 3}));
    EXPECT_FALSE(doc.settings.peaksPicked || doc.settings.plotPeaks ||
                 doc.settings.relativeIntensities);
    EXPECT_TRUE(view.viewFlags.combinedMode);
}

TEST_F(HistoryCommands, UndoAllRebuildsAnAverageThatNoLongerFitsTheAxis) {
    // Two values cannot serve three x points, so the mean is computed from the loaded spectra:
    // (1+4)/2 = 2.5, then 3.5 and 4.5.
    doc.set.loadedAverage.intensities = {1, 1};  // made for a two-point axis
    doc.set.loadedAverage.sourceCount = 2;
    run(kCmdUndoAllProcesses);
    expectNear(doc.set.average.intensities, {2.5, 3.5, 4.5});
}

}  // namespace
}  // namespace veltrane::testing
