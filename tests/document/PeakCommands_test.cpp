/*
 * Runs the peak, smoothing, denoising, baseline and average commands on one synthetic set and
 * checks data, settings, messages and view calls. A test first queues what the fake user will do
 * in the dialogs, then runs the command; the dialog callbacks both check the values the dialog
 * opens with and type in new ones. The commands build on each other through the set and the
 * settings: picked peaks are reseated by smoothing, lowered by the baseline subtraction and
 * carried to a new average, and a baseline must be calculated before it can be subtracted.
 */
#include <cmath>

#include "DocFixture.h"
#include "document/dialogs/BaselineWindowParams.h"
#include "document/dialogs/DenoiseParams.h"
#include "document/dialogs/PeakPickParams.h"
#include "document/dialogs/SmoothParams.h"
#include "peaks/PeakDetection.h"
#include "preprocess/WaveletDenoise.h"

namespace veltrane::testing {
namespace {

// Three spectra of 600 points with peaks near 1150, 1300 and 1450 on a background of 10,
// slightly shifted against each other, with their average.
class PeakCommands : public DocFixture {
protected:
    void SetUp() override {
        // The ripple is at most 0.3, so the background stays between 9.7 and 10.3, and k shifts
        // its phase so that the spectra are not copies of each other.
        loadThreePeakSet([](double xi, int k) { return 10.0 + 0.3 * std::sin(xi * 1.3 + k); });
    }
    // Picks with the stored settings by accepting the dialog unchanged. It queues exactly one
    // answer for the one dialog of the command.
    void pick() {
        user.acceptDialog();
        run(kCmdPickPeaks);
    }
};

TEST_F(PeakCommands, PickPeaksUsesAndStoresTheSettings) {
    doc.settings.pickWindow = 11;
    user.fillDialog<PeakPickParams>([](PeakPickParams& d) {
        EXPECT_EQ(d.window, 11);
        EXPECT_EQ(d.cutoff, 0.5);
        EXPECT_EQ(d.heightRatio, 1.5);
        d.window = 601;  // more points than the axis: refused by the command
    });
    run(kCmdPickPeaks);
    EXPECT_EQ(user.messageTexts(), std::vector<std::string>{"Window too large"});
    // The refusal comes after the dialog was accepted, so this shows that a window of 601 on 600
    // points does not reach the settings.
    EXPECT_EQ(doc.settings.pickWindow, 11);
    EXPECT_FALSE(doc.settings.peaksPicked);
    EXPECT_TRUE(doc.set.spectra[0].peaks.empty());

    // Two fills serve a single run: the first is turned down by the dialog's own validation, which
    // counts as one validation error, and the second is accepted.
    user.fillDialog<PeakPickParams>(
        [](PeakPickParams& d) { d.heightRatio = 0.5; });     // refused: below 1
    user.fillDialog<PeakPickParams>([](PeakPickParams& d) {  // the dialog stayed open
        d.heightRatio = 2.0;
        d.window = 15;
        d.cutoff = 0.2;
    });
    // Switched on beforehand so that picking also has to draw the bars, not only the labels.
    doc.settings.plotPeaks = true;
    const auto calls = run(kCmdPickPeaks);
    EXPECT_EQ(user.validationErrors.size(), 1u);
    EXPECT_EQ(doc.settings.pickWindow, 15);
    EXPECT_EQ(doc.settings.pickCutoff, 0.2);
    EXPECT_EQ(doc.settings.pickHeightRatio, 2.0);
    EXPECT_TRUE(doc.settings.peaksPicked);
    for (const auto* s : {&doc.set.spectra[0], &doc.set.spectra[2], &doc.set.average})
        EXPECT_EQ(s->peaks.size(), 3u);
    EXPECT_EQ(view.count("plotPeakBars"), 1);
    EXPECT_EQ(view.count("labelPeaks"), 1);
    // Picking leaves the intensities alone, so neither the zoom nor the curves may be touched.
    EXPECT_TRUE(view.named("resetZoomHistory").empty());
    EXPECT_TRUE(view.named("redrawPanels").empty());
}

TEST_F(PeakCommands, RemovePeaksTakesManualPeaksAndClearsTheFlags) {
    pick();
    // 1220 lies between the picked peaks near 1150 and 1300, so the removal has a hand-set peak to
    // take besides the picked ones.
    addPeakAtX(doc.set, true, 1220.0);
    doc.settings.plotPeaks = true;
    run(kCmdRemovePeaks);
    for (const auto* s : {&doc.set.spectra[0], &doc.set.spectra[1], &doc.set.average}) {
        EXPECT_TRUE(s->peaks.empty());
        EXPECT_TRUE(s->manualPeaks.empty());
    }
    EXPECT_FALSE(doc.settings.plotPeaks);
    EXPECT_FALSE(doc.settings.peaksPicked);
}

TEST_F(PeakCommands, SmoothReseatsPeaksKeepsZoomAndUndoes) {
    pick();
    const std::size_t count = doc.set.spectra[0].peaks.size();
    ASSERT_GE(count, 3u);
    const auto before = values(1);
    // The first width is refused and the second taken, both within the one run of the command
    // below.
    user.fillDialog<SmoothParams>([](SmoothParams& d) {
        EXPECT_EQ(d.width, 8);
        d.width = 101;  // refused
    });
    user.fillDialog<SmoothParams>([](SmoothParams& d) { d.width = 5; });
    run(kCmdSmooth);
    EXPECT_EQ(user.validationErrors.size(), 1u);
    EXPECT_EQ(doc.set.lastProcess, kProcessSmooth);
    EXPECT_NE(values(1), before);
    // Only the number of peaks is fixed: reseating may move a peak or change its height but must
    // not lose one.
    for (const auto* s : {&doc.set.spectra[1], &doc.set.average}) EXPECT_EQ(s->peaks.size(), count);
    EXPECT_EQ(view.named("redrawPanels"), std::vector<std::string>{"redrawPanels(0,0)"});
    doc.set.undoProcess();
    EXPECT_EQ(values(1), before);

    // Starts from the undone data, so a cancelled dialog has to leave exactly the values from
    // before the first smoothing.
    user.cancelDialog();
    run(kCmdSmooth);
    EXPECT_EQ(values(1), before);
}

TEST_F(PeakCommands, DenoiseTurnsTheThresholdIntoTheQuantile) {
    doc.settings.denoiseThreshold = 0.3;
    // The expected result is worked out on a copy before the command changes the data. The typed
    // threshold 0.7 becomes the quantile 1 - 0.7 = 0.3; the stored 0.3 would have given 0.7, so
    // using the old setting by mistake shows up.
    auto expected = values(2);
    waveletDenoise(expected, 1.0 - 0.7);
    user.fillDialog<DenoiseParams>([](DenoiseParams& d) {
        EXPECT_EQ(d.threshold, 0.3);
        d.threshold = 0.7;
    });
    run(kCmdDenoise);
    EXPECT_EQ(doc.settings.denoiseThreshold, 0.7);
    EXPECT_EQ(doc.set.lastProcess, kProcessDenoise);
    expectNear(values(2), expected, 1e-12);
}

TEST_F(PeakCommands, ViewBaselineTogglesAndSubtractNeedsIt) {
    run(kCmdSubtractBaseline);
    EXPECT_EQ(user.messageTexts(),
              std::vector<std::string>{
                  "Baseline not yet calculated.\nTo view baseline go to View->Baseline"});

    // Cancelling must leave both the flag and the data as they were, or the menu would show a
    // baseline that does not exist.
    user.cancelDialog();
    run(kCmdViewBaseline);
    EXPECT_FALSE(doc.settings.showBaseline);
    EXPECT_TRUE(doc.set.spectra[0].baseline.empty());

    user.fillDialog<BaselineWindowParams>([](BaselineWindowParams& d) {
        EXPECT_EQ(d.window, 20);
        d.window = 5;
    });
    run(kCmdViewBaseline);
    EXPECT_TRUE(doc.settings.showBaseline);
    EXPECT_EQ(doc.settings.baselineWindow, 5);
    EXPECT_EQ(doc.checkState(kCmdViewBaseline), CheckState::Checked);
    for (const auto* s : {&doc.set.spectra[0], &doc.set.spectra[2], &doc.set.average}) {
        ASSERT_EQ(s->baseline.size(), 600u);
        EXPECT_NEAR(s->baseline[50], 10.0, 1.0);
        EXPECT_TRUE(s->peaks.empty());  // the temporary peaks are gone again
    }

    // The second run switches the baseline off; no dialog answer is queued for it. The curves are
    // dropped with the flag, not merely hidden.
    run(kCmdViewBaseline);
    EXPECT_FALSE(doc.settings.showBaseline);
    for (const auto* s : {&doc.set.spectra[0], &doc.set.average}) EXPECT_TRUE(s->baseline.empty());
}

TEST_F(PeakCommands, SubtractBaselineLowersPickedPeaksAndUndoes) {
    pick();
    user.acceptDialog();
    run(kCmdViewBaseline);
    // Copies, not references: the subtraction changes intensities and heights in place and empties
    // the baseline, which are all needed below for comparison.
    const Spectrum first = doc.set.spectra[0];
    const Peak avgPeak = doc.set.average.peaks[1];
    run(kCmdSubtractBaseline);
    // The zoom stays: each panel keeps its x range, the heights fitted anew.
    EXPECT_EQ(view.count("resetZoomHistory"), 0);
    // One range per spectrum and one for the average, which makes four for this set.
    EXPECT_EQ(view.named("setPanelRange").size(), doc.set.spectra.size() + 1);
    EXPECT_FALSE(doc.settings.showBaseline);
    EXPECT_EQ(doc.set.lastProcess, kProcessSubtractBaseline);
    const Spectrum& now = doc.set.spectra[0];
    EXPECT_TRUE(now.baseline.empty());
    for (std::size_t j = 0; j < first.peaks.size(); ++j) {
        const int i = first.peaks[j].index;
        // A peak falls by the baseline at its own index, just as the curve does: a height of 30
        // over a baseline of 10 becomes 20.
        EXPECT_DOUBLE_EQ(now.peaks[j].height, first.peaks[j].height - first.baseline[i]);
        EXPECT_DOUBLE_EQ(now.intensities[i], first.intensities[i] - first.baseline[i]);
    }
    // Unlike the peaks of the spectra, the average's peak keeps its height.
    EXPECT_EQ(doc.set.average.peaks[1].height, avgPeak.height);
    doc.set.undoProcess();
    EXPECT_EQ(doc.set.spectra[0].intensities, first.intensities);
}

// A view that keeps no panel ranges (the command line's) is spared the pass over every
// spectrum for the heights; the data are subtracted the same.
TEST_F(PeakCommands, SubtractBaselineFitsNoHeightsForAViewWithoutRanges) {
    view.keepsRanges = false;
    user.acceptDialog();
    run(kCmdViewBaseline);
    const Spectrum first = doc.set.spectra[0];
    // Drops the calls recorded while the baseline was shown, so the check below sees those of the
    // subtraction alone.
    view.clear();
    run(kCmdSubtractBaseline);
    EXPECT_TRUE(view.named("setPanelRange").empty());
    EXPECT_EQ(doc.set.lastProcess, kProcessSubtractBaseline);
    EXPECT_DOUBLE_EQ(doc.set.spectra[0].intensities[50],
                     first.intensities[50] - first.baseline[50]);
}

TEST_F(PeakCommands, NewAverageCarriesPeaksAndBaseline) {
    pick();
    user.acceptDialog();
    run(kCmdViewBaseline);
    // An empty average makes sure that the peaks and baseline found afterwards were put there by
    // the command.
    doc.set.average = Spectrum();
    run(kCmdGenerateAverage);
    EXPECT_EQ(doc.set.average.baseline.size(), 600u);
    ASSERT_EQ(doc.set.average.peaks.size(), doc.set.spectra[0].peaks.size());
    // The heights have to be read from the new average at each peak's index, not copied from the
    // spectrum the peaks came from.
    for (const auto& p : doc.set.average.peaks)
        EXPECT_EQ(p.height, doc.set.average.intensities[p.index]);
}

}  // namespace
}  // namespace veltrane::testing
