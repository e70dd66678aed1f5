/*
 * Drives the mouse tools of the document as a user would and checks the peaks, the axis, the calls
 * made on the view, the flags and the history. A tool is armed by its menu command, the click or
 * band is put into view.selection, and a second command consumes it; bandCommand tells which
 * command a band belongs to in the present state. The selection has to be set before the consuming
 * command runs. Undo goes through the same command flow, so data and history are checked together.
 */
#include "document/commands/MouseCommands.h"

#include <string>
#include <vector>

#include "DocFixture.h"
#include "document/ScriptedAnswers.h"
#include "document/StepTable.h"

namespace veltrane::testing {
namespace {

using Calls = std::vector<std::string>;

// Each value equals its index, so ramp(101) runs from 0 to 100 and, used as both axis and
// intensities, lets a band end be read directly as a point and as its height.
std::vector<double> ramp(int n) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = i;
    return v;
}

class MouseCommands : public DocFixture {
protected:
    void SetUp() override {
        doc.setStateListener([this] { ++stateChanges; });
    }
    int stateChanges = 0;
};

TEST_F(MouseCommands, ClickWithManualPickAddsAPeakToEverySpectrumAsAnUndoableCommand) {
    std::vector<double> y(21, 1.0);
    y[10] = 9.0;
    load(ramp(21), {y, y});
    run(kCmdManualPickPeak);
    // A click is a band of no width: both ends carry the same x, here a little to the right of the
    // peak at 10.
    view.selection = {10.2, 10.2};
    EXPECT_EQ(run(kCmdPickPeakAtX), (Calls{"labelPeaks"}));
    for (const Spectrum& s : doc.set.spectra) {
        ASSERT_EQ(s.peaks.size(), 1u);
        EXPECT_NEAR(s.peaks[0].x, 10.0, 1.0);
    }
    EXPECT_FALSE(doc.viewFlags().manualPickMode);  // one use
    EXPECT_TRUE(doc.isModified());
    // The two calls are the total since SetUp, so loading, arming and picking together may notify
    // no more than this.
    EXPECT_EQ(stateChanges, 2);  // the frame heard of the tool going off without polling
    run(kCmdUndoProcess);
    for (const Spectrum& s : doc.set.spectra) EXPECT_TRUE(s.peaks.empty());
}

TEST_F(MouseCommands, BandOfTheCropToolCropsOrZoomsByItsWidth) {
    load(ramp(101), {ramp(101), ramp(101)});
    run(kCmdCrop);
    view.selection = {30.0, 31.0};  // two points or fewer: a zoom, and the crop stays armed
    ASSERT_EQ(bandCommand(doc), kCmdZoomBand);
    run(kCmdZoomBand);
    EXPECT_FALSE(doc.isModified());
    ASSERT_EQ(view.ranges.size(), 2u);
    EXPECT_DOUBLE_EQ(view.ranges[1].xMin, 30.0);
    // The highest point counted is 30, not 31, because the upper end of the band is exclusive;
    // 1.15 leaves headroom above it.
    EXPECT_DOUBLE_EQ(view.ranges[1].yMax, 1.15 * 30.0);
    EXPECT_TRUE(doc.viewFlags().cropMode);

    view.selection = {30.0, 70.0};
    ASSERT_EQ(bandCommand(doc), kCmdCropBand);
    const Calls calls = run(kCmdCropBand);
    EXPECT_EQ(calls, (Calls{"clearZoomHistory(0)", "clearZoomHistory(1)", "redrawPanels(1,0)",
                            "clearZoomHistory(-2)", "drawCombinedGraph(0)", "update"}));
    EXPECT_DOUBLE_EQ(doc.set.xAxis.front(), 30.0);
    // The upper end is exclusive here as well: a band from 30 to 70 keeps the points 30 to 69.
    EXPECT_DOUBLE_EQ(doc.set.xAxis.back(), 69.0);
    EXPECT_FALSE(doc.viewFlags().cropMode);
    EXPECT_TRUE(doc.isModified());
    run(kCmdUndoProcess);
    EXPECT_EQ(doc.set.xAxis.size(), 101u);
}

// A mouse tool's history entry is the step line that does the same again: the click or the
// band as x values, which a recipe runs without a view.
TEST_F(MouseCommands, TheHistoryKeepsEachToolAsTheStepThatDoesItAgain) {
    std::vector<double> y(101, 1.0);
    y[40] = 9.0;
    load(ramp(101), {y, y});
    run(kCmdManualPickPeak);
    view.selection = {40.25, 40.25};
    run(kCmdPickPeakAtX);
    run(kCmdManualRemovePeaks);
    // No peak lies in this band, the only one being near 40, yet the removal still gets its
    // history entry.
    view.selection = {80.0, 90.5};
    run(kCmdRemovePeaksBand);
    run(kCmdCrop);
    view.selection = {29.5, 70.0};
    run(kCmdCropBand);
    // The comparison below covers the whole history, so arming a tool must leave no entry of its
    // own; only the three consuming commands do. The band's lower end 29.5 falls between two
    // points and is recorded as 30.
    std::vector<std::string> lines;
    for (const HistoryEntry& e : doc.history.entries()) {
        std::string line = e.step;
        for (const std::string& a : e.arguments) line += " " + a;
        lines.push_back(line);
    }
    // The band's ends become the x values of the points it keeps.
    EXPECT_EQ(lines, (std::vector<std::string>{"add-peak --x 40.25",
                                               "remove-peaks-range --from 80 --to 90.5",
                                               "crop --lower 30 --upper 70"}));
    const std::vector<double> cropped = doc.set.xAxis;

    // The crop line on the uncropped data keeps the same points.
    run(kCmdUndoProcess);
    // The replay proves something only if it starts from the full axis, so the undo is checked
    // first.
    ASSERT_EQ(doc.set.xAxis.size(), 101u);
    const StepSpec* crop = findStep("crop");
    ASSERT_NE(crop, nullptr);
    StepValues values;
    ASSERT_EQ(parseStepWords(*crop, {"--lower", "30", "--upper", "70"}, values), "");
    ScriptedAnswers answers;
    doc.runAnswered(answers, [&] { runStep(doc, *crop, values, answers); });
    EXPECT_EQ(answers.finishCommand(), std::nullopt);
    EXPECT_EQ(doc.set.xAxis, cropped);
}

TEST_F(MouseCommands, BandOfTheRemoveToolTakesThePeaksInsideItAndRedrawsTheModels) {
    std::vector<double> y(61, 1.0);
    y[10] = 9.0;
    y[50] = 7.0;
    load(ramp(61), {y});
    for (double x : {10.0, 50.0}) {
        // The pick tool disarms itself after one click and has to be armed again for each peak.
        run(kCmdManualPickPeak);
        view.selection = {x, x};
        run(kCmdPickPeakAtX);
    }
    ASSERT_EQ(doc.set.spectra[0].peaks.size(), 2u);
    run(kCmdManualRemovePeaks);
    // The band holds the peak at 10 and leaves out the one at 50, which must survive.
    view.selection = {5.0, 20.0};
    ASSERT_EQ(bandCommand(doc), kCmdRemovePeaksBand);
    EXPECT_EQ(run(kCmdRemovePeaksBand),
              (Calls{"removeAllModelCurves", "drawAllModels", "labelPeaks"}));
    ASSERT_EQ(doc.set.spectra[0].peaks.size(), 1u);
    EXPECT_NEAR(doc.set.spectra[0].peaks[0].x, 50.0, 1.0);
    EXPECT_FALSE(doc.viewFlags().manualRemoveMode);
    // With no tool armed a band is nobody's.
    EXPECT_EQ(bandCommand(doc), 0);
}

}  // namespace
}  // namespace veltrane::testing
