#include <cmath>
#include <functional>

#include "DocFixture.h"
#include "document/dialogs/BinParams.h"
#include "document/dialogs/MethodDialogs.h"
#include "preprocess/Baseline.h"
#include "preprocess/BaselineMethods.h"
#include "signal/NoiseEstimate.h"

namespace veltrane::testing {
namespace {

// Three spectra of 600 points on a sloping background with peaks near 1150, 1300 and 1450,
// and their average.
class MethodCommands : public DocFixture {
protected:
    void SetUp() override {
        loadThreePeakSet([](double xi, int k) {
            return 50.0 - 0.05 * (xi - 1000.0) + 0.5 * std::sin(xi * 1.3 + k);
        });
    }
};

TEST_F(MethodCommands, EachBaselineMethodFillsTheBaselinesThatSubtractBaselineTakes) {
    struct Case {
        int command;
        BaselineMethodOptions options;
        std::function<void()> answer;
    };
    auto& u = user;
    const Case cases[] = {
        {kCmdBaselineSnip,
         {.method = BaselineMethod::kSnip, .snip = {.iterations = 40, .increasing = true}},
         [&u] {
             u.fillDialog<SnipBaselineParams>([](SnipBaselineParams& d) {
                 EXPECT_EQ(d.iterations, 100);
                 EXPECT_FALSE(d.increasing);
                 d.iterations = 40;
                 d.increasing = true;
             });
         }},
        {kCmdBaselineTopHat,
         {.method = BaselineMethod::kTopHat, .halfWindow = 30},
         [&u] {
             u.fillDialog<TopHatBaselineParams>([](TopHatBaselineParams& d) {
                 EXPECT_EQ(d.halfWindow, 100);
                 d.halfWindow = 30;
             });
         }},
        {kCmdBaselineMedian,
         {.method = BaselineMethod::kMedian, .halfWindow = 25},
         [&u] {
             u.fillDialog<MedianBaselineParams>([](MedianBaselineParams& d) { d.halfWindow = 25; });
         }},
    };
    for (const Case& c : cases) {
        c.answer();
        run(c.command);
        EXPECT_TRUE(doc.settings.showBaseline);
        EXPECT_EQ(view.count("drawBaselines"), 1) << c.command;
        std::vector<double> expected;
        methodBaseline(values(1), c.options, expected);
        EXPECT_EQ(doc.set.spectra[1].baseline, expected) << c.command;
        methodBaseline(doc.set.average.intensities, c.options, expected);
        EXPECT_EQ(doc.set.average.baseline, expected) << c.command;
    }
    // The next method replaces the shown baselines; the dialog opens with the last values.
    user.fillDialog<SnipBaselineParams>([](SnipBaselineParams& d) {
        EXPECT_EQ(d.iterations, 40);
        EXPECT_TRUE(d.increasing);
    });
    run(kCmdBaselineSnip);
    EXPECT_EQ(view.count("removeBaselines"), 1);
    EXPECT_EQ(view.count("drawBaselines"), 1);

    const std::vector<double> before = values(0);
    const std::vector<double> baseline = doc.set.spectra[0].baseline;
    run(kCmdSubtractBaseline);
    EXPECT_FALSE(doc.settings.showBaseline);
    for (std::size_t i = 0; i < before.size(); ++i)
        ASSERT_EQ(values(0)[i], before[i] - baseline[i]);
    // SNIP takes the slope away: far from the peaks the rest is the ripple only.
    EXPECT_NEAR(values(0)[50], 0.0, 1.5);
    run(kCmdUndoProcess);
    EXPECT_EQ(values(0), before);
}

// Commands that estimate the shown baselines again (binning, a new average) keep the method the
// user chose; View baseline returns to the program's own window baseline.
TEST_F(MethodCommands, LaterEstimatesKeepTheShownMethod) {
    const BaselineMethodOptions median{.method = BaselineMethod::kMedian, .halfWindow = 25};
    user.fillDialog<MedianBaselineParams>([](MedianBaselineParams& d) { d.halfWindow = 25; });
    run(kCmdBaselineMedian);
    user.fillDialog<BinParams>([](BinParams& d) { d.width = 2.0; });
    run(kCmdBinSpectra);
    run(kCmdGenerateAverage);
    std::vector<double> expected;
    for (const Spectrum* s : {&doc.set.spectra[2], &doc.set.average}) {
        methodBaseline(s->intensities, median, expected);
        EXPECT_EQ(s->baseline, expected);
    }

    run(kCmdViewBaseline);  // off
    user.acceptDialog();
    run(kCmdViewBaseline);  // on, with the window baseline
    run(kCmdGenerateAverage);
    // The new average's window baseline is the one View baseline gives it with the average there.
    const std::vector<double> made = doc.set.average.baseline;
    EXPECT_EQ(made.size(), doc.set.xAxis.size());
    run(kCmdViewBaseline);  // off
    user.acceptDialog();
    run(kCmdViewBaseline);  // on
    EXPECT_EQ(doc.set.average.baseline, made);
}

// View > Noise shows the S/N detection's noise as curves the document keeps, up to date with the
// intensities after every command, and switches them off again.
TEST_F(MethodCommands, ViewNoiseShowsTheDetectionsNoiseAndFollowsTheData) {
    const auto expectCurves = [this](NoiseMethod method, int halfWindow) {
        MedianWork work;
        std::vector<double> scratch;
        std::vector<double> expected;
        for (int panel : {0, 2, kAveragePanel}) {
            const Spectrum& s = panel == kAveragePanel
                                    ? doc.set.average
                                    : doc.set.spectra[static_cast<std::size_t>(panel)];
            estimateNoise(s.intensities, method, halfWindow, expected, work, scratch);
            ASSERT_NE(doc.noiseCurve(panel), nullptr) << panel;
            EXPECT_EQ(*doc.noiseCurve(panel), expected) << panel;
        }
    };
    user.fillDialog<NoiseParams>([](NoiseParams& d) {
        EXPECT_EQ(d.noiseMethod, 0);
        EXPECT_EQ(d.noiseHalfWindow, 100);
        d.noiseMethod = 1;
        d.noiseHalfWindow = 30;
    });
    run(kCmdViewNoise);
    EXPECT_EQ(doc.checkState(kCmdViewNoise), CheckState::Checked);
    EXPECT_EQ(view.count("drawNoise"), 1);
    expectCurves(NoiseMethod::kRunningMad, 30);
    // The detection asks with the noise shown.
    user.fillDialog<SnrPeakParams>([](SnrPeakParams& d) {
        EXPECT_EQ(d.noiseMethod, 1);
        EXPECT_EQ(d.noiseHalfWindow, 30);
    });
    run(kCmdDetectPeaksSnr);

    // New intensities bring new curves and a redraw; a command that keeps them does not.
    view.clear();
    run(kCmdRelativeIntensities);
    EXPECT_EQ(view.count("drawNoise"), 1);
    expectCurves(NoiseMethod::kRunningMad, 30);
    view.clear();
    run(kCmdPlotPeaks);
    EXPECT_EQ(view.count("drawNoise"), 0);
    run(kCmdUndoProcess);
    EXPECT_EQ(view.count("drawNoise"), 1);
    expectCurves(NoiseMethod::kRunningMad, 30);

    // Off: the curves go; on again with the MAD of the whole spectrum, a flat line.
    run(kCmdViewNoise);
    EXPECT_EQ(doc.checkState(kCmdViewNoise), CheckState::Unchecked);
    EXPECT_EQ(view.count("removeNoise"), 1);
    EXPECT_EQ(doc.noiseCurve(0), nullptr);
    user.fillDialog<NoiseParams>([](NoiseParams& d) { d.noiseMethod = 0; });
    run(kCmdViewNoise);
    expectCurves(NoiseMethod::kMad, 30);
    std::vector<double> scratch;
    EXPECT_EQ(doc.noiseCurve(1)->front(), madNoise(values(1), scratch));

    // A cancelled dialog leaves the noise hidden.
    run(kCmdViewNoise);
    user.cancelDialog();
    run(kCmdViewNoise);
    EXPECT_FALSE(doc.settings.methods.showNoise);
    EXPECT_EQ(doc.noiseCurve(kAveragePanel), nullptr);
}

TEST_F(MethodCommands, CancelAndRefusedFieldsChangeNothing) {
    user.cancelDialog();
    run(kCmdBaselineTopHat);
    user.fillDialog<SnipBaselineParams>([](SnipBaselineParams& d) { d.iterations = 0; });
    user.cancelDialog();  // the dialog stayed open after the refusal
    run(kCmdBaselineSnip);
    EXPECT_EQ(user.validationErrors.size(), 1u);
    EXPECT_FALSE(doc.settings.showBaseline);
    EXPECT_TRUE(doc.set.spectra[0].baseline.empty());
    EXPECT_EQ(doc.settings.methods.snipIterations, 100);
}

TEST_F(MethodCommands, DetectPeaksCarriesTheAveragesPeaksAndRemembersItsFields) {
    user.fillDialog<SnrPeakParams>(
        [](SnrPeakParams& d) { d.halfWindow = 300; });  // 601 > 600 points
    run(kCmdDetectPeaksSnr);
    EXPECT_EQ(user.messageTexts(), std::vector<std::string>{"Window too large"});
    EXPECT_FALSE(doc.settings.peaksPicked);
    EXPECT_EQ(doc.settings.methods.peakHalfWindow, 20);

    // The intensities themselves are set against the noise: the background goes first.
    user.acceptDialog();
    run(kCmdBaselineSnip);
    run(kCmdSubtractBaseline);
    user.fillDialog<SnrPeakParams>([](SnrPeakParams& d) {
        EXPECT_EQ(d.halfWindow, 20);
        EXPECT_EQ(d.snr, 3.0);
        EXPECT_EQ(d.noiseMethod, 0);
        d.noiseMethod = 1;
        d.noiseHalfWindow = 50;
        d.snr = 5.0;
    });
    run(kCmdDetectPeaksSnr);
    EXPECT_TRUE(doc.settings.peaksPicked);
    EXPECT_EQ(doc.settings.methods.noiseMethod, 1);
    EXPECT_EQ(doc.settings.methods.noiseHalfWindow, 50);
    ASSERT_EQ(doc.set.average.peaks.size(), 3u);
    for (const Spectrum& s : doc.set.spectra) ASSERT_EQ(s.peaks.size(), 3u);
    // Only the peaks change: no redraw that would lose the user's zoom.
    EXPECT_EQ(view.count("labelPeaks"), 1);
    EXPECT_EQ(view.count("resetZoomHistory"), 0);

    run(kCmdRemovePeaks);
    EXPECT_TRUE(doc.set.average.peaks.empty());
}

TEST_F(MethodCommands, NothingHappensWithoutSpectra) {
    doc.set.spectra.clear();
    for (int id : {kCmdBaselineSnip, kCmdBaselineTopHat, kCmdBaselineMedian, kCmdDetectPeaksSnr})
        run(id);
    EXPECT_TRUE(user.messages.empty());
}

}  // namespace
}  // namespace veltrane::testing
