/*
 * Puts a SpectrumPanel directly on a document, without a main window, draws it and reads the
 * outcome back from the panel's fields and its graph. drawSpectrum() lays the curves down in a
 * fixed order: spectrum, baseline, noise, calibrant marks, models. The panel remembers the
 * positions of baseline, noise and marks, with -1 for absent, and has to move them down when a
 * curve below is removed. Ranges go through a history that setRange() extends and undoZoom()
 * shortens. FakeUser answers the dialogs and collects the messages.
 */
#include "ui/SpectrumPanel.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

#include "../document/FakeUi.h"
#include "QtApplication.h"
#include "document/CVeltraneDoc.h"
#include "document/dialogs/SamplePropertiesParams.h"
#include "support/SetBuilder.h"
#include "ui/PlotWidget.h"

namespace veltrane {
namespace {

// One panel on a document of its own, showing spectrum 0 (or the average) of a small set.
class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt widgets need an application object before the first of them is built.
        test::qtApplication();
        // The tests below rely on two of these values: the largest, 100, at x = 2, and 30 at x =
        // 7. The axis runs from 0 to 9 in steps of one, so an index is also its x.
        const std::vector<double> values = {5, 20, 100, 40, 10, 8, 6, 30, 12, 7};
        testing::fillSet(doc.set, {.axis = testing::evenAxis(10),
                                   .spectra = {values, values},
                                   .names = {"first", "second"},
                                   .average = {}});
        panel = std::make_unique<SpectrumPanel>(doc, 0);
        panel->created = true;
    }

    // A peak with the modelled flag set makes drawSpectrum() add a curve for it. Amplitude and
    // model type stay fixed, so the tests vary just where the model lies and how wide it is.
    static Peak modelledPeak(double centre, double width) {
        Peak p;
        p.x = centre;
        p.height = 10.0;
        p.modelled = true;
        p.modelType = 0;
        p.amplitude = 5.0;
        p.centre = centre;
        p.width = width;
        return p;
    }

    Spectrum& spectrum() { return doc.set.spectra[0]; }

    // The order of these members matters: doc is built on user, and panel on doc. Destruction runs
    // the other way, so the panel goes first and the user last.
    testing::FakeUser user;
    CVeltraneDoc doc{user};
    std::unique_ptr<SpectrumPanel> panel;
};

TEST_F(PanelTest, FittedRangeStartsAtZeroAndAdds15PercentAboveTheLargest) {
    panel->drawSpectrum(true, false, false);
    EXPECT_DOUBLE_EQ(panel->xMin, 0.0);
    EXPECT_DOUBLE_EQ(panel->xMax, 9.0);
    // The smallest value is 5, but the range still begins at 0. The top is 100 * 1.15 = 115.
    EXPECT_DOUBLE_EQ(panel->yMin, 0.0);
    EXPECT_DOUBLE_EQ(panel->yMax, 115.0);
    EXPECT_DOUBLE_EQ(panel->graph->shownYMax(), 115.0);
    EXPECT_EQ(panel->caption(), "1. first");
    EXPECT_EQ(panel->graph->curveColor(), 0x000000u);
    EXPECT_EQ(panel->graph->curveStyle(), kCurveLine);
}

TEST_F(PanelTest, ALongNameIsCutInTheMiddleToFitItsButtonAndWholeInTheTooltip) {
    const struct {
        std::string name;
        bool cut;
    } cases[] = {
        {"first", false},
        // A file name without a space, as instruments write them.
        {"sPankreas_HB_L_061019_G10.M20.T_0209513_0020740_18", true},
    };
    for (const auto& c : cases) {
        spectrum().name = c.name;
        panel->drawSpectrum(true, false, false);
        const QString whole = QString::fromStdString("1. " + c.name);
        EXPECT_EQ(panel->caption(), whole);
        // The whole name, then what the button does.
        EXPECT_TRUE(panel->sampleButton->toolTip().startsWith(whole + QLatin1Char('\n')))
            << panel->sampleButton->toolTip().toStdString();
        EXPECT_FALSE(panel->sampleButton->isFlat());
        const QString shown = panel->shownCaption();
        const QStringList lines = shown.split(QLatin1Char('\n'));
        // The number stands on a line of its own and the name starts on the next one.
        EXPECT_EQ(lines.front(), QStringLiteral("1."));
        // The widths are measured in the font of the panel's label, while the room available is
        // that of the button.
        const QFontMetrics metrics = panel->findChild<QLabel*>()->fontMetrics();
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), panel->sampleButton->width())
                << line.toStdString();
        EXPECT_LE(lines.size() * metrics.lineSpacing(), panel->sampleButton->height());
        // Leaves out the number's line and joins the rest without a separator, because wrapping a
        // name breaks it between characters and adds none.
        const QString joined = lines.mid(1).join(QString());
        EXPECT_EQ(joined.contains(QChar(0x2026)), c.cut) << shown.toStdString();
        const QString name = QString::fromStdString(c.name);
        if (c.cut) {
            // Both ends of the name stay.
            EXPECT_TRUE(name.startsWith(joined.section(QChar(0x2026), 0, 0)));
            // section() from 1 on gives what follows the ellipsis, as section 0 gives what
            // precedes it.
            EXPECT_TRUE(name.endsWith(joined.section(QChar(0x2026), 1)));
            // An empty string counts as both a start and an end of the name, so a caption of
            // nothing but the ellipsis would pass the two checks above. The length rules that out.
            EXPECT_GE(joined.size(), 8);
        } else {
            EXPECT_EQ(joined, name);
        }
    }
}

TEST_F(PanelTest, IntensitiesAreDrawnPaddedWithTheLastValueOrTrimmedButStayAsStored) {
    // Eight values on an axis of ten points: points 8 and 9 repeat the last value, 8.0. The
    // baseline of twelve loses its last two.
    const std::vector<double> shorter = {1, 2, 3, 4, 5, 6, 7, 8};
    spectrum().intensities = shorter;
    spectrum().baseline = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    panel->drawSpectrum(false, false, true);
    EXPECT_EQ(panel->graph->pointCount(0), 10);
    EXPECT_DOUBLE_EQ(panel->graph->pointAt(0, 9).y(), 8.0);
    // curveStyle() takes no index and answers for the active curve. The baseline was drawn after
    // the spectrum, so the spectrum is made active first.
    panel->graph->setActiveCurve(0);
    EXPECT_EQ(panel->graph->curveStyle(), kCurveBars);
    EXPECT_EQ(panel->graph->pointCount(1), 10);  // the baseline, trimmed
    // Drawing is read-only: the document keeps the values it had (Undo all compares them).
    EXPECT_EQ(spectrum().intensities, shorter);
    EXPECT_EQ(spectrum().baseline.size(), 12u);
    // Now the spectrum itself is longer than the axis, and two values are left undrawn.
    spectrum().intensities.assign(12, 1.0);
    panel->drawSpectrum(false, false, false);
    EXPECT_EQ(panel->graph->pointCount(0), 10);
    EXPECT_EQ(spectrum().intensities.size(), 12u);
}

TEST_F(PanelTest, CurveColoursFollowTheSpectrumKind) {
    // The name by itself selects this colour, since nothing else about the spectrum differs from
    // the first test.
    spectrum().name = "Combine";
    panel->drawSpectrum(true, false, false);
    EXPECT_EQ(panel->graph->curveColor(), 0x00C800u);

    // The set starts with an empty average, so it is computed before a panel shows it. Index -1
    // selects the average, whose caption carries no number.
    doc.set.computeMeanSpectrum();
    SpectrumPanel average(doc, -1);
    average.drawSpectrum(true, false, false);
    EXPECT_EQ(average.graph->curveColor(), 0xC80000u);
    EXPECT_EQ(average.caption(), "Average");
}

TEST_F(PanelTest, UndoZoomStepsBackThroughTheHistoryAndNeverPastTheFirstRange) {
    panel->drawSpectrum(true, false, false);
    const GraphRange full = panel->current();
    panel->undoZoom();  // one entry: nothing to go back to
    EXPECT_DOUBLE_EQ(panel->xMin, full.xMin);
    EXPECT_DOUBLE_EQ(panel->xMax, full.xMax);

    // The history now grows to full, 2..8, 3..5. The first undo drops 3..5 and shows 2..8, the
    // second drops 2..8 and shows the full range, and the third finds one entry and changes
    // nothing.
    panel->setRange(2, 8, 0, 50);
    panel->setRange(3, 5, 0, 20);
    panel->undoZoom();
    EXPECT_DOUBLE_EQ(panel->xMin, 2.0);
    panel->undoZoom();
    EXPECT_DOUBLE_EQ(panel->xMin, full.xMin);
    EXPECT_DOUBLE_EQ(panel->xMax, full.xMax);
    // The graph is checked besides the panel's own fields, as an undo has to update both.
    EXPECT_DOUBLE_EQ(panel->graph->shownXMax(), full.xMax);
    panel->undoZoom();
    EXPECT_DOUBLE_EQ(panel->xMax, full.xMax);
}

TEST_F(PanelTest, UndoAllZoomReturnsToTheFullRangeWithRelativeTopAt115) {
    panel->drawSpectrum(true, false, false);
    panel->setRange(2, 8, 0, 50);
    panel->undoAllZoom(true);
    EXPECT_DOUBLE_EQ(panel->graph->shownXMin(), 0.0);
    // With true the intensity axis is relative to the largest value: 115 / 100 = 1.15.
    EXPECT_DOUBLE_EQ(panel->graph->shownYMax(), 1.15);
    EXPECT_DOUBLE_EQ(panel->yMax, 115.0);  // the stored range stays the full one
    // The one entry left is the full range, so a following undoZoom() has nowhere to go.
    EXPECT_EQ(panel->rangeHistory.size(), 1u);

    // After a reset the next range becomes the full range.
    panel->clearZoomHistory();
    EXPECT_FALSE(panel->hasFullRange());
    panel->setRange(1, 4, 0, 9);
    EXPECT_DOUBLE_EQ(panel->fullXMin, 1.0);
}

// Dropping the second decimal is not the same as rounding to one. 1234.567 becomes "1234.57" and
// then "1234.5", where rounding to one decimal would give 1234.6. 1234.999 becomes "1235.00" and
// then "1235.0". For 0.5 the text "0.50" loses its last digit and its leading zero, which leaves
// ".5".
TEST(PeakLabel, RoundsToTwoDecimalsThenDropsTheLastWithoutSignOrLeadingZero) {
    const struct {
        double x;
        const char* text;
    } cases[] = {{1234.567, "1234.5"}, {1234.999, "1235.0"}, {0.5, ".5"},
                 {-12.34, "12.3"},     {7.0, "7.0"},         {0.0, ".0"}};
    for (const auto& c : cases) EXPECT_EQ(SpectrumPanel::peakLabel(c.x), c.text) << c.x;
}

TEST_F(PanelTest, PeaksOfHeightZeroGetNoLabel) {
    Peak a;
    a.x = 2.0;
    a.height = 100.0;
    Peak b;
    b.x = 7.0;
    b.height = 0.0;
    spectrum().peaks = {a, b};
    panel->drawSpectrum(true, false, false);
    panel->labelPeaks();
    EXPECT_EQ(panel->graph->noteCount(), 1);
    EXPECT_EQ(panel->graph->noteText(), "2.0");
    EXPECT_DOUBLE_EQ(panel->graph->noteY(), 100.0);

    panel->plotPeakBars();
    EXPECT_TRUE(panel->peakBarsShown);
    // The bars take the place of the spectrum in curve 0. The peak of height zero counts here,
    // although it got no label.
    EXPECT_EQ(panel->graph->pointCount(0), 2);
    EXPECT_EQ(panel->graph->curveStyle(), kCurveBars);
    panel->drawSpectrum(false, false, false);
    EXPECT_FALSE(panel->peakBarsShown);
}

TEST_F(PanelTest, ModelWindowReachingTheFirstPointDrawsNothingForThatPeak) {
    spectrum().baseline.assign(10, 2.0);
    // The window reaches two widths to either side of the centre. For the first peak that is
    // -0.5..1.5, which passes the first point; for the second it is 4..6, well inside.
    spectrum().peaks = {modelledPeak(0.5, 0.5), modelledPeak(5.0, 0.5)};
    panel->drawSpectrum(true, false, false);
    // Spectrum, baseline, one curve per modelled peak.
    ASSERT_EQ(panel->graph->curveCount(), 4);
    EXPECT_EQ(panel->baselineElement, 1);
    // The first peak keeps an empty curve instead of none, so the curves after the baseline still
    // match the peaks one to one.
    EXPECT_EQ(panel->graph->pointCount(2), 0);
    EXPECT_GT(panel->graph->pointCount(3), 0);
    // The model stands on the baseline: its top, at the centre x = 5, lies above it.
    ASSERT_EQ(panel->graph->pointCount(3), 7);  // window 4..6 widened to 2..8
    // The curve starts at x = 2, so its point 3 is x = 5.
    EXPECT_DOUBLE_EQ(panel->graph->pointAt(3, 3).x(), 5.0);
    // The bound is loose so that the test does not fix the exact height of the model.
    EXPECT_GT(panel->graph->pointAt(3, 3).y(), 2.0 + 1.0);

    // The models are the last curves, so removing them leaves the baseline's position as it was.
    panel->removeModelCurves();
    EXPECT_EQ(panel->graph->curveCount(), 2);
    EXPECT_EQ(panel->baselineElement, 1);
    panel->removeBaseline();
    EXPECT_EQ(panel->graph->curveCount(), 1);
    EXPECT_EQ(panel->baselineElement, -1);
}

TEST_F(PanelTest, NoiseCurveComesFromTheDocumentBesideTheBaselineAndModels) {
    spectrum().baseline.assign(10, 2.0);
    spectrum().peaks = {modelledPeak(5.0, 0.5)};
    panel->drawSpectrum(true, false, false);
    EXPECT_EQ(panel->noiseElement, -1);  // not shown: nothing drawn
    doc.settings.methods.noiseMethod = 1;
    doc.settings.methods.noiseHalfWindow = 2;
    doc.showNoise(true);
    panel->drawSpectrum(true, false, false);
    // Spectrum, baseline, noise, model.
    ASSERT_EQ(panel->graph->curveCount(), 4);
    ASSERT_EQ(panel->noiseElement, 2);
    const std::vector<double>& noise = *doc.noiseCurve(0);
    ASSERT_EQ(panel->graph->pointCount(2), 10);
    // Compared exactly, not within a tolerance: the panel plots the document's values without
    // reworking them.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(panel->graph->pointAt(2, i).y(), noise[static_cast<std::size_t>(i)]) << i;

    // The models go and the noise stays; the baseline goes and the noise moves up.
    panel->removeModelCurves();
    EXPECT_EQ(panel->graph->curveCount(), 3);
    EXPECT_EQ(panel->baselineElement, 1);
    EXPECT_EQ(panel->noiseElement, 2);
    panel->removeBaseline();
    ASSERT_EQ(panel->noiseElement, 1);
    EXPECT_EQ(panel->graph->pointAt(1, 4).y(), noise[4]);
    // Drawn again in place of itself, then away with the document's switch.
    panel->drawNoise();
    // Still two curves, spectrum and noise. A drawNoise() that merely added would leave three.
    EXPECT_EQ(panel->graph->curveCount(), 2);
    doc.showNoise(false);
    panel->removeNoise();
    // With the switch off this call draws nothing, and the position stays at -1.
    panel->drawNoise();
    EXPECT_EQ(panel->graph->curveCount(), 1);
    EXPECT_EQ(panel->noiseElement, -1);
}

TEST_F(PanelTest, MatchedCalibrantsAreMarkedBesideTheBaselineNoiseAndModels) {
    spectrum().baseline.assign(10, 2.0);
    spectrum().peaks = {modelledPeak(5.0, 0.5)};
    doc.settings.methods.noiseMethod = 1;
    doc.settings.methods.noiseHalfWindow = 2;
    doc.showNoise(true);
    // One list of x positions for each spectrum, in the order of the set: two marks for the first,
    // none for the second.
    doc.setCalibrantMarks({{2.0, 7.0}, {}});
    panel->drawSpectrum(true, false, false);
    // Spectrum, baseline, noise, marks, model; each mark's bar reaches the spectrum there.
    ASSERT_EQ(panel->graph->curveCount(), 5);
    ASSERT_EQ(panel->marksElement, 3);
    ASSERT_EQ(panel->graph->pointCount(3), 2);
    EXPECT_DOUBLE_EQ(panel->graph->pointAt(3, 0).x(), 2.0);
    // The heights are the spectrum's own values at x = 2 and x = 7, which are 100 and 30.
    EXPECT_DOUBLE_EQ(panel->graph->pointAt(3, 0).y(), 100.0);
    EXPECT_DOUBLE_EQ(panel->graph->pointAt(3, 1).y(), 30.0);
    // The marks follow the other curves as they come and go.
    panel->removeModelCurves();
    EXPECT_EQ(panel->graph->curveCount(), 4);
    EXPECT_EQ(panel->graph->pointCount(panel->marksElement), 2);
    panel->removeBaseline();
    panel->removeNoise();
    // Two curves below the marks have gone, so their position fell from 3 to 1.
    ASSERT_EQ(panel->marksElement, 1);
    EXPECT_DOUBLE_EQ(panel->graph->pointAt(1, 1).x(), 7.0);
    // The second spectrum matched none; marks the set no longer fits are not drawn.
    SpectrumPanel second(doc, 1);
    second.created = true;
    second.drawSpectrum(true, false, false);
    EXPECT_EQ(second.marksElement, -1);
    // One spectrum now stands against two lists of marks. The first spectrum loses its marks too,
    // although its own list has not changed.
    doc.set.spectra.pop_back();
    panel->drawSpectrum(true, false, false);
    EXPECT_EQ(panel->marksElement, -1);
}

TEST_F(PanelTest, SampleButtonRenamesAndReportsAMoveOutsideTheSet) {
    panel->drawSpectrum(true, false, false);
    // The answer is prepared before the click because the dialog runs within it. Position 7 does
    // not exist in a set of two, so the move is refused with a message, while the new name is
    // still taken.
    user.fillDialog<SamplePropertiesParams>([](SamplePropertiesParams& d) {
        d.name = "renamed";
        d.position = 7;
    });
    panel->sampleButton->click();
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].text, "New position does not exist");
    EXPECT_EQ(spectrum().name, "renamed");
    EXPECT_EQ(panel->caption(), "1. renamed");

    // An empty name keeps the old one.
    user.fillDialog<SamplePropertiesParams>([](SamplePropertiesParams& d) { d.name.clear(); });
    panel->sampleButton->click();
    EXPECT_EQ(spectrum().name, "renamed");
    EXPECT_EQ(panel->caption(), "1. renamed");
}

// Smoothing changes the curve, and a plain drawSpectrum() ends the peak bars, as
// PeaksOfHeightZeroGetNoLabel shows. The button's handler therefore has to leave the bars showing
// when it is done.
TEST_F(PanelTest, SampleButtonSmoothingKeepsPeakBarsShown) {
    Peak p;
    p.x = 2.0;
    p.index = 2;
    p.height = 100.0;
    spectrum().peaks = {p};
    panel->drawSpectrum(true, false, false);
    panel->plotPeakBars();
    user.fillDialog<SamplePropertiesParams>([](SamplePropertiesParams& d) {
        d.smooth = true;
        d.smoothWidth = 5;
    });
    panel->sampleButton->click();
    EXPECT_TRUE(user.messages.empty());
    EXPECT_TRUE(panel->peakBarsShown);
    EXPECT_EQ(panel->graph->curveStyle(), kCurveBars);
}

}  // namespace
}  // namespace veltrane
