/*
 * Checks the commands that change how the graphs look: view modes, average and peak display, zoom,
 * tracking, printing and copying, and the mouse tool toggles. Each case compares the exact list of
 * view calls with the expected one, so a missing, extra or reordered call fails. In the logged
 * calls panel 0 and 1 are the two loaded spectra, -1 is the average and -2 the combined graph.
 * Flags on the view and in the settings carry over from one command to the next within a test, and
 * several cases rely on that.
 */
#include "DocFixture.h"

namespace veltrane::testing {
namespace {

using Calls = std::vector<std::string>;

class DisplayCommands : public DocFixture {
protected:
    void SetUp() override { load({1, 2, 3}, {{1, 2, 3}, {3, 2, 1}}); }
    // Gives the set an average without switching its display on, so cases can tell an average that
    // exists from one that is shown.
    void addAverage() { doc.set.average.intensities = {2, 2, 2}; }
};

TEST_F(DisplayCommands, ChoosingTheCurrentModeChangesNothing) {
    EXPECT_EQ(run(kCmdViewLine), Calls{});
    EXPECT_TRUE(doc.settings.lineGraph);
    doc.onCommand(kCmdViewOverlapping);
    EXPECT_EQ(run(kCmdViewOverlapping), Calls{});
    EXPECT_TRUE(view.viewFlags.combinedMode);
}

TEST_F(DisplayCommands, BarAndLineRestyleEveryPanelWithoutRedrawing) {
    // The average is not shown here, yet panel -1 is restyled with the others and so has the right
    // style if it is shown later.
    addAverage();
    EXPECT_EQ(run(kCmdViewBar),
              (Calls{"setLineStyle(-1,9)", "setLineStyle(0,9)", "setLineStyle(1,9)"}));
    EXPECT_TRUE(doc.settings.barGraph);
    EXPECT_FALSE(doc.settings.lineGraph);
    EXPECT_EQ(run(kCmdViewLine),
              (Calls{"setLineStyle(-1,0)", "setLineStyle(0,0)", "setLineStyle(1,0)"}));
}

TEST_F(DisplayCommands, StackedThenLineBringsThePanelsBackWithoutPeakBars) {
    doc.settings.plotPeaks = true;
    // The argument is the fast drawing setting, which is off here.
    EXPECT_EQ(run(kCmdViewStacked), Calls{"drawCombinedGraph(0)"});
    EXPECT_TRUE(view.viewFlags.combinedMode);
    EXPECT_TRUE(doc.settings.stackedGraph);
    // No range fitting: each panel keeps the zoom it had before the stacked view.
    EXPECT_EQ(run(kCmdViewLine),
              (Calls{"redrawPanels(0,0)", "labelPeaks", "setLineStyle(0,0)", "setLineStyle(1,0)"}));
    // The redraw above was logged without the "[combined]" suffix, so the flag was already off
    // when the panels were redrawn.
    EXPECT_FALSE(view.viewFlags.combinedMode);
    EXPECT_FALSE(doc.settings.plotPeaks);
    EXPECT_TRUE(doc.settings.lineGraph);
    EXPECT_FALSE(doc.settings.stackedGraph);
}

TEST_F(DisplayCommands, AverageSpectrumTogglesOnlyOnceAnAverageExists) {
    EXPECT_EQ(run(kCmdViewAverage), Calls{});
    EXPECT_FALSE(doc.settings.showAverage);
    addAverage();
    // Differs from the fake's default of 820, which shows that the layout follows the window: 700
    // less 20 gives 680.
    view.width = 700;
    EXPECT_EQ(run(kCmdViewAverage), (Calls{"layoutPanels(680)", "update", "drawCombinedGraph(0)"}));
    EXPECT_TRUE(doc.settings.showAverage);
    run(kCmdViewAverage);
    EXPECT_FALSE(doc.settings.showAverage);
}

TEST_F(DisplayCommands, PlotPeaksNeedsPeaksOnTheFirstSpectrum) {
    EXPECT_EQ(run(kCmdPlotPeaks), Calls{});
    // A default peak is enough, since the command only needs the first spectrum's list not to be
    // empty.
    doc.set.spectra[0].peaks.push_back(Peak{});
    doc.settings.fastDraw = true;
    EXPECT_EQ(run(kCmdPlotPeaks), (Calls{"plotPeakBars", "drawCombinedGraph(1)"}));
    EXPECT_TRUE(doc.settings.plotPeaks);
    // Switching off redraws the panels without fitting their ranges, where switching on only added
    // bars to them. The second argument is the fast drawing setting turned on above.
    EXPECT_EQ(run(kCmdPlotPeaks), (Calls{"redrawPanels(0,1)", "drawCombinedGraph(1)"}));
    EXPECT_FALSE(doc.settings.plotPeaks);
}

// One zoom or tracking command with the state it starts from and the calls it must make. The name
// becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores.
struct ZoomCase {
    const char* name;
    int command;
    bool average;
    bool showAverage;
    bool relative;
    bool combinedCreated;
    Calls expected;
};

// Takes the two loaded spectra from DisplayCommands and adds the parameter, so the plain tests and
// the table of cases share one set-up.
class ZoomCommands : public DisplayCommands, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(ZoomCommands, ReachTheGraphsInOrder) {
    const ZoomCase& c = GetParam();
    if (c.average) addAverage();
    doc.settings.showAverage = c.showAverage;
    doc.settings.relativeIntensities = c.relative;
    // Set by hand because no combined graph is drawn in these cases. Undo all zoom and Track reach
    // panel -2 only when this is true, while Undo zoom reaches it either way and Auto scale leaves
    // it alone.
    view.combinedCreated = c.combinedCreated;
    EXPECT_EQ(run(c.command), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZoomCommands,
    ::testing::Values(ZoomCase{"UndoZoomShownAverageFirst",
                               kCmdUndoZoom,
                               true,
                               true,
                               false,
                               false,
                               {"undoZoom(-1)", "undoZoom(0)", "undoZoom(1)", "undoZoom(-2)"}},
                      ZoomCase{"UndoZoomSkipsHiddenAverage",
                               kCmdUndoZoom,
                               true,
                               false,
                               false,
                               false,
                               {"undoZoom(0)", "undoZoom(1)", "undoZoom(-2)"}},
                      ZoomCase{"UndoAllZoomResetsHiddenAverage",
                               kCmdUndoAllZoom,
                               true,
                               false,
                               false,
                               false,
                               {"undoAllZoom(-1,0)", "undoAllZoom(0,0)", "undoAllZoom(1,0)"}},
                      ZoomCase{"UndoAllZoomRelativeAndCombined",
                               kCmdUndoAllZoom,
                               false,
                               false,
                               true,
                               true,
                               {"undoAllZoom(0,1)", "undoAllZoom(1,1)", "undoAllZoom(-2,1)"}},
                      ZoomCase{"AutoScaleLeavesCombinedGraph",
                               kCmdAutoScale,
                               true,
                               false,
                               false,
                               true,
                               {"autoRange(-1)", "autoRange(0)", "autoRange(1)"}},
                      ZoomCase{"TrackReachesCreatedCombinedGraph",
                               kCmdTrack,
                               true,
                               true,
                               false,
                               true,
                               {"setTracking(-1,1)", "setTracking(0,1)", "setTracking(1,1)",
                                "setTracking(-2,1)"}},
                      ZoomCase{"TrackWithoutAverageOrCombined",
                               kCmdTrack,
                               false,
                               false,
                               false,
                               false,
                               {"setTracking(0,1)", "setTracking(1,1)"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(DisplayCommands, TrackOffSwitchesEveryGraphOff) {
    // The first run only switches tracking on. The second clears the log, so the calls compared
    // are those of switching off.
    run(kCmdTrack);
    EXPECT_EQ(run(kCmdTrack), (Calls{"setTracking(0,0)", "setTracking(1,0)"}));
    EXPECT_FALSE(view.viewFlags.trackMode);
}

TEST_F(DisplayCommands, PrintAndCopyInLineModeBuildTheCombinedGraphForTheMoment) {
    // The suffix shows that combined mode was on at the moment of printing, and the check below
    // that it is off again afterwards. The settings stay in line mode.
    EXPECT_EQ(run(kCmdFilePrint),
              (Calls{"drawCombinedGraph(0)", "printCombinedGraph[combined]", "restorePanels"}));
    EXPECT_FALSE(view.viewFlags.combinedMode);
    EXPECT_TRUE(doc.settings.lineGraph);
    EXPECT_EQ(run(kCmdEditCopy),
              (Calls{"drawCombinedGraph(0)", "copyCombinedGraph[combined]", "restorePanels"}));
    EXPECT_FALSE(view.viewFlags.combinedMode);

    // With the combined graph already on display there is nothing to build before the copy or to
    // restore after it.
    doc.onCommand(kCmdViewStacked);
    EXPECT_EQ(run(kCmdEditCopy), Calls{"copyCombinedGraph[combined]"});
    EXPECT_EQ(run(kCmdFilePrint), Calls{"printCombinedGraph[combined]"});
    EXPECT_TRUE(view.viewFlags.combinedMode);
}

TEST_F(DisplayCommands, ToolTogglesAreIndependentAndRedrawNothing) {
    for (int id : {kCmdZoomIn, kCmdCrop, kCmdManualPickPeak, kCmdManualRemovePeaks})
        EXPECT_EQ(run(id), Calls{});
    const ViewFlags& f = view.viewFlags;
    // All four hold at once, so switching one tool on does not switch another off.
    EXPECT_TRUE(f.zoomMode && f.cropMode && f.manualPickMode && f.manualRemoveMode);
    run(kCmdCrop);
    EXPECT_FALSE(f.cropMode);
    EXPECT_TRUE(f.zoomMode && f.manualPickMode && f.manualRemoveMode);
}

TEST_F(DisplayCommands, CommandsActOnTheFirstViewOnly) {
    FakeView second;
    doc.addView(second);
    run(kCmdZoomIn);
    EXPECT_TRUE(view.viewFlags.zoomMode);
    EXPECT_FALSE(second.viewFlags.zoomMode);
    doc.onCommand(kCmdViewAverage);  // no average: nothing
    // Now that an average exists, the toggle takes effect. Its layout and drawing calls go to the
    // first view, which leaves the update as the second view's only call.
    doc.set.average.intensities = {1, 1, 1};
    doc.onCommand(kCmdViewAverage);
    // ...but every view receives the update.
    EXPECT_EQ(second.calls, Calls{"update"});
    // The document outlives this local view, so it has to let go of it before the test body ends.
    doc.removeView(second);
}

}  // namespace
}  // namespace veltrane::testing
