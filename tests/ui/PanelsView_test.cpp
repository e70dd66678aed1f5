#include "ui/PanelsView.h"

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../document/DocFixture.h"
#include "QtApplication.h"
#include "document/CVeltraneDoc.h"
#include "ui/CombinedGraph.h"
#include "ui/FigureExportDialog.h"
#include "ui/PlotWidget.h"
#include "ui/SpectrumPanel.h"
#include "support/RecordingProgressBar.h"

namespace veltrane {
namespace {

using RecordingBar = veltrane::testing::RecordingProgressBar;

double yAt(const PlotWidget& g, int element, int k) {
    return g.pointAt(static_cast<short>(element), k).y();
}

// curveColor() answers for the active curve, so the element is made active first. The graph is
// left changed, which is why it is not const here.
quint32 colourOf(PlotWidget& g, int element) {
    g.setActiveCurve(static_cast<short>(element));
    return g.curveColor();
}

// A document on the scripted user with a real view, shown offscreen at 900 by 600 pixels.
class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApplication();
        doc.set.setProgressBar(&bar);
        view = std::make_unique<PanelsView>(doc);
        view->resize(900, 600);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    void load(const std::vector<double>& x, const std::vector<std::vector<double>>& rows) {
        testing::loadRows(doc.set, x, rows);
    }

    // The order counts: data first, then the zoom history of the previous data is dropped, and
    // only then are the panels drawn and laid out. The layout width is 20 less than the window's,
    // as the width test below also expects.
    void loadAndDraw(const std::vector<double>& x, const std::vector<std::vector<double>>& rows) {
        load(x, rows);
        view->resetZoomHistory();
        view->redrawPanels(true, false);
        view->layoutPanels(view->windowWidth() - 20);
    }

    static std::vector<double> ramp(int n, double from = 0.0, double step = 1.0) {
        std::vector<double> v(static_cast<std::size_t>(n));
        // Computed from the index, so no rounding error builds up. ramp(101, 50.0, -1.0) runs from
        // 50 down to -50.
        for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = from + step * i;
        return v;
    }

    // The widget of a panel in sight (the test fails rather than crash when it is not).
    SpectrumPanel& panel(int i) {
        SpectrumPanel* p = view->panel(i);
        if (!p) ADD_FAILURE() << "panel " << i << " is not in sight";
        return p ? *p : *view->averagePanel;
    }
    // A panel's zoom state, in sight or not.
    const ZoomState& zoom(int i) { return *view->panelZoom(i); }
    // Where a panel's top edge lies in the scrolled content.
    int topOf(const SpectrumPanel& p) const { return p.mapTo(view->content(), QPoint(0, 0)).y(); }

    // Members are destroyed in reverse order: the view goes before the document it draws, and the
    // document before the user and the progress bar it was given.
    RecordingBar bar;
    testing::FakeUser user;
    CVeltraneDoc doc{user};
    std::unique_ptr<PanelsView> view;
};

TEST_F(ViewTest, StackedGraphGivesEachSpectrumAnEqualBandBelowTheAverage) {
    loadAndDraw({1, 2, 3}, {{10, 40, 20}, {5, 30, 60}, {0, 15, 45}});
    // The largest intensity of the set. Each of the three bands is 60 / 3 = 20 high and the first
    // spectrum has the top one, so its 40 is drawn at 40 / 3 + 40 = 53.33, while the last
    // spectrum's 45 is drawn at 15.
    const double m = 60.0;
    ASSERT_TRUE(doc.onCommand(kCmdViewStacked));
    ASSERT_TRUE(view->flags().combinedMode);
    PlotWidget& g = *view->combinedGraph->graph;
    ASSERT_EQ(g.curveCount(), 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(yAt(g, 0, k), doc.set.spectra[0].intensities[std::size_t(k)] / 3 + 2 * m / 3,
                    1e-9);
        EXPECT_NEAR(yAt(g, 2, k), doc.set.spectra[2].intensities[std::size_t(k)] / 3, 1e-9);
    }
    EXPECT_TRUE(view->combinedGraph->isVisible());
    EXPECT_FALSE(panel(0).isVisible());

    // Line graph brings the panels back and hides the combined graph.
    ASSERT_TRUE(doc.onCommand(kCmdViewLine));
    EXPECT_FALSE(view->flags().combinedMode);
    EXPECT_FALSE(view->combinedGraph->isVisible());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(panel(i).isVisible()) << i;
    EXPECT_EQ(bar.open, 0);
}

TEST_F(ViewTest, StackedAverageIsThinnedByFastDrawWhileSpectraKeepEveryPoint) {
    const int n = 12000;
    loadAndDraw(ramp(n, 1000.0, 0.5), {ramp(n), ramp(n, 5.0)});
    doc.set.computeMeanSpectrum();
    doc.settings.showAverage = true;
    doc.settings.fastDraw = true;
    ASSERT_TRUE(doc.onCommand(kCmdViewStacked));
    PlotWidget& g = *view->combinedGraph->graph;
    ASSERT_EQ(g.curveCount(), 3);
    // With the average shown it is element 0 and the spectra follow from 1. Fast draw leaves it
    // 4000 of its 12000 points, a third.
    EXPECT_EQ(g.pointCount(0), 4000);
    EXPECT_EQ(g.pointCount(1), n);
    EXPECT_EQ(g.pointCount(2), n);
    EXPECT_EQ(colourOf(g, 0), 0xC80000u);
}

// The matched calibrants are marked in the combined graph too, where each spectrum is drawn:
// bars over the overlapping spectra, dots in the stacked bands; none once the marks are gone.
TEST_F(ViewTest, TheCombinedGraphMarksTheMatchedCalibrants) {
    loadAndDraw({1, 2, 3, 4}, {{10, 40, 20, 5}, {5, 30, 60, 0}});
    doc.setCalibrantMarks({{2.0}, {3.0, 4.0}});
    ASSERT_TRUE(doc.onCommand(kCmdViewOverlapping));
    PlotWidget& g = *view->combinedGraph->graph;
    ASSERT_EQ(g.curveCount(), 3);
    ASSERT_EQ(g.pointCount(2), 3);
    EXPECT_DOUBLE_EQ(g.pointAt(2, 0).x(), 2.0);
    EXPECT_DOUBLE_EQ(yAt(g, 2, 0), 40.0);
    EXPECT_DOUBLE_EQ(yAt(g, 2, 1), 60.0);
    EXPECT_DOUBLE_EQ(yAt(g, 2, 2), 0.0);
    EXPECT_EQ(colourOf(g, 2), 0xC800C8u);

    ASSERT_TRUE(doc.onCommand(kCmdViewStacked));
    ASSERT_EQ(g.curveCount(), 3);
    ASSERT_EQ(g.pointCount(2), 3);
    // Two bands of height 60: the first spectrum's mark in the upper one.
    EXPECT_NEAR(yAt(g, 2, 0), (60.0 + 40.0) / 2, 1e-9);
    EXPECT_NEAR(yAt(g, 2, 1), 60.0 / 2, 1e-9);
    EXPECT_NEAR(yAt(g, 2, 0), yAt(g, 0, 1), 1e-9);

    doc.setCalibrantMarks({});
    ASSERT_TRUE(doc.onCommand(kCmdViewOverlapping));
    EXPECT_EQ(g.curveCount(), 2);
}

TEST_F(ViewTest, LargeSetsGiveTheCombinedGraphEnvelopesAtItsResolution) {
    const int n = 24000;
    std::vector<double> wave(n);
    // The spike at j = 7000 is a single sample of about 100.8 on a wave between 9 and 11. Thinning
    // that skipped points could lose it, where an envelope that keeps the extremes does not.
    for (int j = 0; j < n; ++j)
        wave[std::size_t(j)] = 10.0 + std::sin(j * 0.01) + (j == 7000 ? 90.0 : 0.0);
    loadAndDraw(ramp(n), std::vector<std::vector<double>>(90, wave));
    ASSERT_TRUE(doc.onCommand(kCmdViewOverlapping));
    PlotWidget& g = *view->combinedGraph->graph;
    ASSERT_EQ(g.curveCount(), 90);
    EXPECT_FALSE(g.hasBackdrop());
    // An envelope needs a low and a high point for each pixel column, hence twice the columns with
    // two points to spare.
    const int columns = g.plotRightPixel() - g.plotLeftPixel();
    EXPECT_LE(g.pointCount(89), 2 * columns + 2);
    double top = 0.0;
    for (int k = 0; k < g.pointCount(89); ++k) top = std::max(top, yAt(g, 89, k));
    EXPECT_GT(top, 99.0);  // a one-point spike is still drawn

    // A zoom draws the narrower range at the same resolution: every point of 100 in sight.
    doc.onCommand(kCmdZoomIn);
    view->zoomCombinedGraph(5000.0, 5100.0);
    // From 5000 to 5100 there are 101 samples one apart; up to one more on either side makes 103.
    EXPECT_GE(g.pointCount(0), 101);
    EXPECT_LE(g.pointCount(0), 103);
}

// Hundreds of overlapping spectra are one picture of how many cross each pixel, with the
// average a curve on top. Stacked in bands too low for a trace each, a sample of them is drawn
// as curves instead (the picture of so many thin bands was a block of ink).
TEST_F(ViewTest, HundredsOfOverlappingSpectraAreADensityPicture) {
    const int n = 12000;
    std::vector<double> wave(n);
    for (int j = 0; j < n; ++j) wave[std::size_t(j)] = 10.0 + std::sin(j * 0.01);
    loadAndDraw(ramp(n), std::vector<std::vector<double>>(200, wave));
    doc.set.computeMeanSpectrum();
    ASSERT_TRUE(doc.onCommand(kCmdViewAverage));
    ASSERT_TRUE(doc.onCommand(kCmdViewOverlapping));
    PlotWidget& g = *view->combinedGraph->graph;
    ASSERT_EQ(g.curveCount(), 201);
    EXPECT_TRUE(g.hasBackdrop());
    EXPECT_GT(g.pointCount(0), 0);  // the average
    for (short e = 1; e < 201; ++e) ASSERT_EQ(g.pointCount(e), 0) << e;

    ASSERT_TRUE(doc.onCommand(kCmdViewStacked));
    ASSERT_GT(view->stackedEvery(), 1);
    EXPECT_FALSE(g.hasBackdrop());
    EXPECT_GT(g.pointCount(0), 0);
    EXPECT_GT(g.pointCount(1), 0);  // spectrum 1 is drawn, spectrum 2 is not
    EXPECT_EQ(g.pointCount(2), 0);
}

TEST_F(ViewTest, OverlappingSingleSpectrumShowsItsBaselineInRedAndDividesANegativeMinimum) {
    loadAndDraw({1, 2, 3, 4}, {{-8, 4, 10, 2}});
    doc.set.spectra[0].baseline = {1, 1, 1, 1};
    ASSERT_TRUE(doc.onCommand(kCmdViewOverlapping));
    PlotWidget& g = *view->combinedGraph->graph;
    ASSERT_EQ(g.curveCount(), 2);
    EXPECT_EQ(colourOf(g, 0), 0x000000u);
    // Colours carry red in the lowest byte, so this is pure red.
    EXPECT_EQ(colourOf(g, 1), 0x0000FFu);
    EXPECT_EQ(g.pointCount(1), 4);
    EXPECT_DOUBLE_EQ(view->combinedGraph->dataMin, -8.0);  // one spectrum: divided by 1
    EXPECT_NEAR(view->combinedGraph->dataMax, 10.5, 1e-12);
    EXPECT_DOUBLE_EQ(view->combinedGraph->yMax, 10.0);

    load({1, 2, 3, 4}, {{-8, 4, 10, 2}, {0, 1, 2, 3}});
    view->drawCombinedGraph(false);
    // A negative minimum is divided by the number of spectra: -8 / 2 = -4, where the single
    // spectrum above kept its -8. load() alone draws nothing, so the graph is redrawn first.
    EXPECT_DOUBLE_EQ(view->combinedGraph->dataMin, -4.0);
    EXPECT_DOUBLE_EQ(view->combinedGraph->yMin, -4.0);
}

TEST_F(ViewTest, AveragePanelPushesTheSpectrumPanelsDownByOneHeight) {
    loadAndDraw({1, 2, 3}, {{1, 2, 3}, {3, 2, 1}});
    // Read before the average appears. The later positions are whole multiples of it, so the test
    // also requires panels to keep their height when a panel is added.
    const int h = panel(0).height();
    EXPECT_EQ(topOf(panel(0)), 0);
    EXPECT_EQ(topOf(panel(1)), h);
    doc.set.computeMeanSpectrum();
    ASSERT_TRUE(doc.onCommand(kCmdViewAverage));  // shows the average
    view->redrawPanels(true, false);
    view->update();
    ASSERT_NE(view->averagePanel, nullptr);
    EXPECT_TRUE(view->averagePanel->isVisible());
    EXPECT_EQ(topOf(*view->averagePanel), 0);
    EXPECT_EQ(view->averagePanel->caption(), "Average");
    EXPECT_EQ(topOf(panel(0)), h);
    EXPECT_EQ(topOf(panel(1)), 2 * h);
    EXPECT_EQ(view->content()->height(), 3 * h);

    ASSERT_TRUE(doc.onCommand(kCmdViewAverage));  // hides it again
    EXPECT_FALSE(view->averagePanel->isVisible());
    EXPECT_EQ(topOf(panel(0)), 0);
    EXPECT_EQ(topOf(panel(1)), h);
}

TEST_F(ViewTest, PanelsFollowTheWindowWidthWhileTheScrollWidthStaysAtLeast600) {
    loadAndDraw({1, 2}, {{1, 2}});
    for (int width : {300, 599, 600, 900}) {
        view->resize(width, 400);
        view->updateScrollSizes();
        // The fixed 600 applies to windows narrower than 600: the content is 600 wide at 599 and
        // 580 at 600. Panels take the window width less 20 on both sides of that limit, 280 in a
        // window of 300.
        EXPECT_EQ(view->content()->width(), width < 600 ? 600 : width - 20) << width;
        QCoreApplication::processEvents();
        EXPECT_EQ(panel(0).width(), width - 20) << width;
    }
}

TEST_F(ViewTest, FiveThousandSpectraShareAScreenfulOfPanelsBoundAsTheViewScrolls) {
    const int n = 5000;
    std::vector<std::vector<double>> rows(n, std::vector<double>{1, 3, 2});
    rows[n - 1] = {1, 30, 2};
    loadAndDraw({1, 2, 3}, rows);
    QCoreApplication::processEvents();
    const int h = view->panelHeight();
    EXPECT_EQ(view->content()->height(), n * h);
    // As many widgets as the window shows, plus one; not one per spectrum.
    const int screen = view->viewport()->height() / h + 1;
    EXPECT_LE(view->poolSize(), screen + 1);
    EXPECT_EQ(view->panel(n - 1), nullptr);
    // The zoom of a spectrum out of sight is kept as data and shown once it is bound.
    EXPECT_DOUBLE_EQ(zoom(n - 1).yMax, 30 * 1.15);
    view->setPanelRange(n - 1, 1.5, 2.5, 0, 40);

    QScrollBar* scroll = view->verticalScrollBar();
    EXPECT_EQ(scroll->maximum(), n * h - view->viewport()->height());
    scroll->setValue(scroll->maximum());
    SpectrumPanel& last = panel(n - 1);
    EXPECT_EQ(topOf(last), (n - 1) * h);
    EXPECT_EQ(last.caption(), "5000. S5000");
    const QPoint top = last.mapTo(view->viewport(), QPoint(0, 0));
    EXPECT_EQ(top.y() + h, view->viewport()->height());
    EXPECT_FALSE(last.visibleRegion().isEmpty());
    EXPECT_DOUBLE_EQ(last.graph->shownXMin(), 1.5);
    EXPECT_DOUBLE_EQ(last.graph->shownYMax(), 40.0);
    EXPECT_LE(view->poolSize(), screen + 1);
    // Back at the top, the first spectrum's panel shows its own curve again.
    scroll->setValue(0);
    EXPECT_EQ(panel(0).caption(), "1. S1");
    // The first widget may have served the last spectrum in between: 3 is the first one's middle
    // value, 30 would be the other's.
    EXPECT_DOUBLE_EQ(panel(0).graph->pointAt(0, 1).y(), 3.0);
    view->undoZoom(n - 1);
    EXPECT_DOUBLE_EQ(zoom(n - 1).xMin, 1.0);
}

TEST_F(ViewTest, RemovingASpectrumMovesTheZoomOfThePanelsBelowUp) {
    loadAndDraw({1, 2, 3, 4}, std::vector<std::vector<double>>(5, {1, 2, 3, 4}));
    // Panel i starts at 1.0 + 0.1 * i, so each start tells which spectrum a state came from. After
    // index 2 is removed, 1.3 and 1.4 are expected at indexes 2 and 3.
    for (int i = 0; i < 5; ++i) view->setPanelRange(i, 1.0 + 0.1 * i, 4.0, 0, 10);
    ASSERT_TRUE(doc.set.removeSpectrum(2));
    // The set and the view are told separately; the view's states would otherwise stay one index
    // off from the spectra.
    view->removePanelState(2);
    EXPECT_DOUBLE_EQ(zoom(1).xMin, 1.1);
    EXPECT_DOUBLE_EQ(zoom(2).xMin, 1.3);
    EXPECT_DOUBLE_EQ(zoom(3).xMin, 1.4);
    EXPECT_DOUBLE_EQ(panel(2).graph->shownXMin(), 1.3);
    // An index past the last spectrum has no state. zoom() dereferences the result, so it needs an
    // index that exists.
    EXPECT_EQ(view->panelZoom(4), nullptr);
    // The history came along: one step back returns to the fitted range of that panel.
    view->undoZoom(3);
    EXPECT_DOUBLE_EQ(zoom(3).xMin, 1.0);
}

TEST_F(ViewTest, ZoomBandSetsEveryPanelToTheBandAndRightClickStepsBack) {
    loadAndDraw(ramp(101, 0.0, 1.0), {ramp(101), ramp(101, 50.0, -1.0)});
    doc.onCommand(kCmdZoomIn);
    const PlotWidget& g = *panel(0).graph;
    const int l = g.plotLeftPixel();
    const int r = g.plotRightPixel();
    const auto column = [&](double x) {
        return l + static_cast<int>(std::lround(x / 100.0 * (r - l)));
    };
    view->rubberBandDone(column(60), column(20));  // corners in either order
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(zoom(i).xMin, 20.0, 0.5) << i;
        EXPECT_NEAR(zoom(i).xMax, 60.0, 0.5) << i;
    }
    // Panel limits over the band: spectrum 0 runs 20..59, spectrum 1 from 30 down to -9.
    EXPECT_NEAR(zoom(0).yMax, 1.15 * 59, 1.15 * 1.01);
    EXPECT_DOUBLE_EQ(zoom(0).yMin, 0.0);
    EXPECT_LT(zoom(1).yMin, 0.0);
    EXPECT_TRUE(view->flags().zoomMode);

    // A right click in one panel steps back in all of them.
    view->graphPressed(panel(1).graph, Qt::RightButton, QPoint(l + 5, 20));
    for (int i = 0; i < 2; ++i) EXPECT_DOUBLE_EQ(zoom(i).xMin, 0.0) << i;

    // A band wider than the plot area is clipped to the plot edges.
    view->rubberBandDone(l - 50, r + 50);
    EXPECT_NEAR(zoom(0).xMin, 0.0, 1e-9);
    EXPECT_NEAR(zoom(0).xMax, 100.0, 1e-9);
}

TEST_F(ViewTest, DraggingABandWithTheMouseZoomsEveryPanel) {
    loadAndDraw(ramp(101, 0.0, 1.0), {ramp(101), ramp(101)});
    QCoreApplication::processEvents();
    doc.onCommand(kCmdZoomIn);
    PlotWidget& g = *panel(1).graph;
    QWidget* target = g.plotWidget();
    const int l = g.plotLeftPixel();
    const int r = g.plotRightPixel();
    // Columns are counted in the graph's coordinates, but the mouse events go to the plot widget
    // inside it; the offset converts between the two.
    const QPoint offset = target->mapFrom(&g, QPoint(0, 0));
    const auto at = [&](double x) {
        return QPoint(l + static_cast<int>(std::lround(x / 100.0 * (r - l))), 40) + offset;
    };
    QTest::mousePress(target, Qt::LeftButton, {}, at(25));
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
    QTest::mouseMove(target, at(50));
    // The button comes up at 75 although the last move was at 50, so the release position must set
    // the end of the band.
    QTest::mouseRelease(target, Qt::LeftButton, {}, at(75));
    // Override cursors are stacked by Qt; null means that the one set on the press was taken off
    // again.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(zoom(i).xMin, 25.0, 1.0) << i;
        EXPECT_NEAR(zoom(i).xMax, 75.0, 1.0) << i;
    }
}

TEST_F(ViewTest, AViewHiddenWhenItsSetEmptiedShowsAgainForNewSpectra) {
    loadAndDraw({1, 2}, {{1, 2}});
    view->hideWindow();
    EXPECT_FALSE(view->isVisible());
    // No show() here: drawing new data has to bring the view back by itself.
    loadAndDraw({1, 2}, {{2, 1}});
    EXPECT_TRUE(view->isVisible());
}

TEST_F(ViewTest, CropBandKeepsTheBandAndSwitchesCropOff) {
    loadAndDraw(ramp(101, 0.0, 1.0), {ramp(101)});
    doc.onCommand(kCmdCrop);
    const PlotWidget& g = *panel(0).graph;
    const int l = g.plotLeftPixel();
    const int r = g.plotRightPixel();
    const auto column = [&](double x) {
        return l + static_cast<int>(std::lround(x / 100.0 * (r - l)));
    };
    EXPECT_FALSE(doc.isModified());  // arming the tool changes nothing
    view->rubberBandDone(column(30), column(70));
    // Crop works once and switches itself off, where the zoom tool stays on after a band.
    EXPECT_FALSE(view->flags().cropMode);
    EXPECT_TRUE(doc.isModified());
    ASSERT_FALSE(doc.set.xAxis.empty());
    EXPECT_NEAR(doc.set.xAxis.front(), 30.0, 1.0);
    EXPECT_NEAR(doc.set.xAxis.back(), 69.0, 1.0);
    EXPECT_DOUBLE_EQ(zoom(0).xMin, doc.set.xAxis.front());
    EXPECT_DOUBLE_EQ(zoom(0).fullXMax, doc.set.xAxis.back());
}

TEST_F(ViewTest, ManualPickAddsAPeakAtTheClickedXToEverySpectrumAndLabelsIt) {
    std::vector<double> y(101, 1.0);
    y[40] = 9.0;
    loadAndDraw(ramp(101), {y, y});
    doc.onCommand(kCmdManualPickPeak);
    const PlotWidget& g = *panel(0).graph;
    const int column = g.plotLeftPixel() + (g.plotRightPixel() - g.plotLeftPixel()) * 40 / 100;
    view->graphPressed(panel(1).graph, Qt::LeftButton, QPoint(column, 30));
    EXPECT_FALSE(view->flags().manualPickMode);
    EXPECT_TRUE(doc.isModified());
    // One click in the second panel gives both spectra a peak and a label.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(doc.set.spectra[std::size_t(i)].peaks.size(), 1u) << i;
        EXPECT_NEAR(doc.set.spectra[std::size_t(i)].peaks[0].x, 40.0, 2.0);
        EXPECT_EQ(panel(i).graph->noteCount(), 1);
    }
}

TEST_F(ViewTest, ProgressIsShownForSpectraAndModelsAndAlwaysCleared) {
    loadAndDraw({1, 2, 3}, {{1, 2, 3}});
    view->drawAllModels();
    // The first caption comes from loadAndDraw(), the second from drawAllModels(); a further
    // create() would make the list differ.
    EXPECT_EQ(bar.captions, (std::vector<std::string>{"Drawing spectra", "Drawing models"}));
    EXPECT_EQ(bar.open, 0);
}

// The titles the data give the axes are those of every graph on screen (and so of its print
// and copy): the panels, the average's and the overlapping graph.
TEST_F(ViewTest, GraphsShowTheAxisTitlesOfTheData) {
    doc.axisTitles = {"Time", "Counts"};
    loadAndDraw({1, 2, 3}, {{10, 40, 20}, {5, 30, 60}});
    doc.set.computeMeanSpectrum();
    view->redrawPanels(true, false);
    ASSERT_NE(view->averagePanel, nullptr);
    for (PlotWidget* g : {panel(0).graph, panel(1).graph, view->averagePanel->graph}) {
        EXPECT_EQ(g->plot()->xAxis->label(), QStringLiteral("Time"));
        EXPECT_EQ(g->plot()->yAxis->label(), QStringLiteral("Counts"));
    }
    ASSERT_TRUE(doc.onCommand(kCmdViewOverlapping));
    EXPECT_EQ(view->combinedGraph->graph->plot()->xAxis->label(), QStringLiteral("Time"));
    EXPECT_EQ(view->combinedGraph->graph->plot()->yAxis->label(), QStringLiteral("Counts"));
    // Export Figure draws with them too.
    const FigureRequest figure = FigureExportDialog(*view, 0).request();
    EXPECT_EQ(figure.scope.xTitle, QStringLiteral("Time"));
    EXPECT_EQ(figure.scope.yTitle, QStringLiteral("Counts"));
}

}  // namespace
}  // namespace veltrane
