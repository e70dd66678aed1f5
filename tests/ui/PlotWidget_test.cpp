/*
 * Drives a plot control from outside and checks what it reports, draws, signals, copies and
 * prints. Curve and note setters act on a current element or note, so the tests append or select
 * one first and then read the result back through getters or Qt properties. Where getters are not
 * enough, they look at the inner QCustomPlot's ticks and data, or search a rendered image for a
 * red bar and convert its column back to x. Printing is checked with a paint device that records
 * text positions instead of drawing. Mouse events go to the inner plot, from where they have to
 * come out as signals and reach the parent widget.
 */
#include "ui/PlotWidget.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QBuffer>
#include <QClipboard>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "QtApplication.h"

namespace veltrane {
namespace {

// An input for limits that cannot be drawn. It is not used as an expected value, since NaN
// compares unequal to itself and EXPECT_EQ would fail.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One fresh control per test, shown at a fixed size inside a parent that records the mouse
// presses reaching it.
class PressRecorder : public QWidget {
public:
    // In order of arrival, in this widget's own coordinates rather than those of the child that
    // was pressed.
    std::vector<QPoint> presses;

protected:
    // The base class is not called: its default handler would mark the event as ignored, while
    // here the press ends at the parent.
    void mousePressEvent(QMouseEvent* event) override {
        presses.push_back(event->position().toPoint());
    }
};

// Rebuilds the widgets for every test, so curves, notes and ranges do not carry over from one test
// to the next.
class GraphControl : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt requires an application object before the first QWidget is constructed, so this call
        // has to stay ahead of the parent's creation.
        test::qtApplication();
        parent = std::make_unique<PressRecorder>();
        parent->resize(700, 260);
        graph = new PlotWidget(parent.get());
        graph->setGeometry(30, 20, 600, 200);
        parent->show();
        // Grabs and mouse events need a window that is really on screen. A fatal failure here
        // makes GoogleTest skip the test's body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(parent.get()));
    }

    // Elements are told apart by the number of points given to them.
    void fillElement(short element, int points) {
        // The same vector serves as x and y, so the points lie on the diagonal: 3 points give
        // (0,0), (1,1) and (2,2).
        std::vector<double> x(static_cast<std::size_t>(points));
        for (int i = 0; i < points; ++i) x[static_cast<std::size_t>(i)] = i;
        graph->setCurvePoints(x, x, element);
    }

    // The pixel column holding the most red inside the plot area (the axes' inward ticks may
    // cover single rows); -1 when nothing there is red.
    int reddestColumn(const QImage& image) const {
        // The axis rectangle is used directly as image coordinates, so the image must start at the
        // control's corner and have one pixel per widget pixel.
        const QRect area = graph->plot()->axisRect()->rect();
        int best = -1, bestRedness = 0;
        for (int c = area.left(); c <= area.right(); ++c) {
            int redness = 0;
            for (int r = area.top(); r <= area.bottom(); ++r) {
                const QColor p = image.pixelColor(c, r);
                // Counts red only as far as it exceeds both other channels: white and grey give 0,
                // pure red gives 255. The clamp at 0 keeps green or blue pixels from cancelling
                // red ones in the same column.
                redness += std::max(0, p.red() - std::max(p.green(), p.blue()));
            }
            // The strict comparison keeps the leftmost of equally red columns, and leaves best at
            // -1 when the sums are all 0.
            if (redness > bestRedness) best = c, bestRedness = redness;
        }
        return best;
    }

    // Owns the control as well: Qt deletes child widgets together with their parent.
    std::unique_ptr<PressRecorder> parent;
    // Not owning; valid from SetUp until parent is destroyed.
    PlotWidget* graph = nullptr;
};

// Red sits in the lowest byte and blue in the third: 0x123456 is red 0x56, green 0x34, blue 0x12.
// Black and white read the same in either order, so the uneven values are what would expose
// swapped channels.
TEST(OleColor, MapsBgrLayoutToRgbAndBack) {
    struct Case {
        std::uint32_t ole;
        QColor rgb;
    };
    const Case cases[] = {{0x000000, QColor(0, 0, 0)},         {0xC80000, QColor(0, 0, 200)},
                          {0x00C800, QColor(0, 200, 0)},       {0x0000C8, QColor(200, 0, 0)},
                          {0x0000FF, QColor(255, 0, 0)},       {0xFFFFFF, QColor(255, 255, 255)},
                          {0x123456, QColor(0x56, 0x34, 0x12)}};
    for (const Case& c : cases) {
        EXPECT_EQ(colorFromOle(c.ole), c.rgb) << std::hex << c.ole;
        EXPECT_EQ(oleFromColor(c.rgb), c.ole) << std::hex << c.ole;
    }
    // The top byte is ignored. This stands outside the table because it works one way only:
    // QColor(200, 0, 0) converts back to 0x0000C8, without the 0xFF.
    EXPECT_EQ(colorFromOle(0xFF0000C8u), QColor(200, 0, 0));
}

TEST_F(GraphControl, AppendedElementBecomesCurrentAndTakesTheProperties) {
    graph->resetCurves();
    EXPECT_EQ(graph->curveCount(), 1);
    graph->appendCurve();
    ASSERT_EQ(graph->curveCount(), 2);
    EXPECT_EQ(graph->activeCurve(), 1);
    graph->setCurveColor(0x0000C8);
    graph->setCurveStyle(kCurveModel);
    graph->setCurveWidth(2);
    graph->setCurveLabel(QStringLiteral("baseline"));
    graph->setCurveStacked(true);
    // The setters above went to the current element, but points are given by index; curveCount() -
    // 1 is the element just appended.
    fillElement(static_cast<short>(graph->curveCount() - 1), 7);
    EXPECT_EQ(graph->pointCount(1), 7);
    EXPECT_EQ(graph->pointCount(0), 0);

    // Selecting element 0 redirects the getters. Finding the defaults there shows that the setters
    // changed element 1 alone.
    graph->setActiveCurve(0);
    EXPECT_EQ(graph->curveColor(), 0x000000u);
    EXPECT_EQ(graph->curveStyle(), kCurveLine);
    EXPECT_EQ(graph->curveWidth(), 1);
    EXPECT_FALSE(graph->curveStacked());
    // The property names are also reachable through Qt's property system.
    EXPECT_TRUE(graph->setProperty("activeCurve", QVariant::fromValue<short>(1)));
    EXPECT_EQ(graph->property("curveColor").value<quint32>(), 0x0000C8u);
    EXPECT_EQ(graph->property("curveStyle").toInt(), kCurveModel);
    EXPECT_EQ(graph->property("curveWidth").toInt(), 2);
    EXPECT_EQ(graph->property("curveLabel").toString(), QStringLiteral("baseline"));
    EXPECT_TRUE(graph->property("curveStacked").toBool());
    EXPECT_EQ(graph->property("curveCount").toInt(), 2);
}

// A narrow panel (beside a dock, or at a device pixel ratio of 2) keeps its x tick labels
// apart; a wide one keeps its usual count of them.
TEST_F(GraphControl, XTickLabelsNeverTouchWhateverTheWidth) {
    ASSERT_TRUE(graph->setXTickFormat(QStringLiteral("%.1f")));
    // The labels have about the same length at each width, so the narrow widths force fewer ticks.
    for (const int width : {170, 260, 400, 600}) {
        graph->setGeometry(30, 20, width, 200);
        graph->showRange(1000.02, 9999.73, 0.0, 100.0);
        // QCustomPlot computes tick positions and labels during a replot, so it has to run before
        // the vectors are read.
        graph->plot()->replot();
        QCPAxis* x = graph->plot()->xAxis;
        const QVector<double> ticks = x->tickVector();
        const QVector<QString> labels = x->tickVectorLabels();
        ASSERT_GE(ticks.size(), 1) << width;
        const QFontMetricsF fm(x->tickLabelFont());
        for (qsizetype i = 1; i < ticks.size(); ++i) {
            const double gap = x->coordToPixel(ticks[i]) - x->coordToPixel(ticks[i - 1]);
            // Labels are centred on their ticks, so two neighbours take up half of each width
            // between the ticks. Labels of 40 and 36 pixels need 38, and with the 4 pixels of
            // clearance the ticks must be at least 42 apart.
            const double half = (fm.horizontalAdvance(labels[i]) + fm.horizontalAdvance(labels[i - 1])) / 2;
            EXPECT_GE(gap - half, 4.0) << width << ": " << labels[i - 1].toStdString() << " "
                                       << labels[i].toStdString();
        }
        // With a single tick the loop above compares nothing and would pass, so the wide control
        // must also show a minimum number of labels.
        if (width == 600) {
            EXPECT_GE(ticks.size(), 4);
        }
    }
}

TEST_F(GraphControl, RemoveCurveShiftsLaterElementsAndIgnoresMissingIndices) {
    fillElement(0, 3);
    graph->appendCurve();
    fillElement(1, 5);
    graph->appendCurve();
    fillElement(2, 9);

    // One below the first index, one just past the last of the three elements, and one far beyond.
    for (short missing : {short(-1), short(3), short(100)}) {
        graph->removeCurve(missing);
        EXPECT_EQ(graph->curveCount(), 3) << missing;
    }
    // Takes out the middle element with 5 points; the one with 9 moves from index 2 to index 1.
    graph->removeCurve(1);
    ASSERT_EQ(graph->curveCount(), 2);
    EXPECT_EQ(graph->pointCount(0), 3);
    EXPECT_EQ(graph->pointCount(1), 9);

    // The last element cannot vanish: removing it leaves one empty element 0.
    graph->removeCurve(1);
    // Index 0 is the sole element by now, so it is emptied instead of dropped, and the current
    // index stays valid at 0.
    graph->removeCurve(0);
    EXPECT_EQ(graph->curveCount(), 1);
    EXPECT_EQ(graph->pointCount(0), 0);
    EXPECT_EQ(graph->activeCurve(), 0);
}

TEST_F(GraphControl, ResetLeavesOneDefaultElementButKeepsNotesAndRange) {
    graph->appendNote();
    graph->setNoteX(5.0);
    graph->showRange(2.0, 8.0, -1.0, 3.0);
    graph->setCurveColor(0x00C800);
    // These points run from x = 0 to 9, beyond the shown 2 to 8, so the range checks at the end
    // would also notice a refit caused by filling or resetting.
    fillElement(0, 10);
    graph->appendCurve();
    graph->appendCurve();

    graph->resetCurves();
    EXPECT_EQ(graph->curveCount(), 1);
    EXPECT_EQ(graph->activeCurve(), 0);
    EXPECT_EQ(graph->pointCount(0), 0);
    EXPECT_EQ(graph->curveColor(), 0x000000u);
    EXPECT_EQ(graph->noteCount(), 1);
    EXPECT_EQ(graph->shownXMin(), 2.0);
    EXPECT_EQ(graph->shownXMax(), 8.0);
}

TEST_F(GraphControl, SetCurvePointsTakesTheShorterLengthAndSortsByX) {
    struct Case {
        std::vector<double> x, y;
        int expected;
    };
    // Surplus values have no partner and are dropped: three x and one y make one point. The cases
    // share element 0, so a count that falls from 3 to 1 also shows that the points are replaced,
    // not added to.
    const std::vector<Case> cases = {{{}, {}, 0},
                                     {{1, 2, 3}, {4, 5, 6}, 3},
                                     {{1, 2, 3}, {4}, 1},
                                     {{1}, {4, 5, 6}, 1},
                                     {{}, {1}, 0}};
    for (const Case& c : cases) {
        graph->setCurvePoints(c.x, c.y, 0);
        EXPECT_EQ(graph->pointCount(0), c.expected) << c.x.size() << "/" << c.y.size();
    }
    // Each y must travel with its x: (3,30), (1,10), (2,20) has to be stored as (1,10), (2,20),
    // (3,30).
    const std::vector<double> x = {3.0, 1.0, 2.0}, y = {30.0, 10.0, 20.0};
    graph->setCurvePoints(x, y, 0);
    graph->setCurvePoints(x, y, 4);  // names no element
    const auto data = graph->plot()->graph(0)->data();
    ASSERT_EQ(data->size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(data->at(i)->key, i + 1.0);
        EXPECT_EQ(data->at(i)->value, 10.0 * (i + 1));
    }

    graph->appendPoint(4.0, 40.0, 0);
    // -1 names no element, so the point is dropped and the count stops at 3 + 1 = 4.
    graph->appendPoint(5.0, 50.0, -1);
    EXPECT_EQ(graph->pointCount(0), 4);
}

TEST_F(GraphControl, NoteCallsFollowTheCurrentNoteAndAreHarmlessWithoutOne) {
    // Starts without a current note, so the two setters that follow have nothing to write to.
    graph->removeNotes(0);
    graph->setNoteX(1.0);
    graph->setNoteText(QStringLiteral("lost"));
    EXPECT_EQ(graph->noteCount(), 0);
    EXPECT_TRUE(graph->noteText().isEmpty());

    graph->appendNote();
    graph->setNoteX(1234.567);
    graph->setNoteY(88.0);
    graph->setNoteColorB(0xFFFFFF);
    graph->setNoteColorA(0x000000);
    graph->setNoteText(QStringLiteral("1234.5"));
    graph->appendNote();
    graph->setNoteText(QStringLiteral("second"));
    EXPECT_EQ(graph->noteCount(), 2);
    EXPECT_EQ(graph->property("noteText").toString(), QStringLiteral("second"));
    // The appended note is current and starts at 0; it does not take over the 1234.567 of the note
    // before it.
    EXPECT_EQ(graph->noteX(), 0.0);

    // The 0 does not pick out one note: two exist here and both go, along with their items in the
    // plot.
    graph->removeNotes(0);
    EXPECT_EQ(graph->noteCount(), 0);
    EXPECT_EQ(graph->plot()->itemCount(), 0);
}

TEST_F(GraphControl, ShownRangeReportsWhatWasSetInAnyState) {
    struct Case {
        double xmin, xmax, ymin, ymax;
        double shownMin, shownMax;
    };
    // The rows run in order on one control and depend on it: the NaN row expects 3 to 9 because
    // the row before it left that range.
    const Case cases[] = {
        {1000.0, 2000.0, 0.0, 10.0, 1000.0, 2000.0},
        {5.0, 5.0, 0.0, 0.0, 5.0, 5.0},  // one x: drawn widened, reported exactly
        {0.0, 0.0, 1.0, 1.0, 0.0, 0.0},
        {9.0, 3.0, 0.0, 1.0, 3.0, 9.0},   // reversed limits are put in order
        {kNaN, 4.0, 0.0, 1.0, 3.0, 9.0},  // an undrawable x range keeps the last one
        {-1e-3, 1e-3, -5.0, 5.0, -1e-3, 1e-3},
    };
    for (const Case& c : cases) {
        graph->showRange(c.xmin, c.xmax, c.ymin, c.ymax);
        EXPECT_EQ(graph->shownXMin(), c.shownMin) << c.xmin << ".." << c.xmax;
        EXPECT_EQ(graph->shownXMax(), c.shownMax) << c.xmin << ".." << c.xmax;
        EXPECT_LE(graph->plotLeftPixel(), graph->plotRightPixel());
        EXPECT_FALSE(graph->picture().isNull());
    }
}

TEST_F(GraphControl, FitToDataCoversEveryElementAndIgnoresAnEmptyGraph) {
    graph->showRange(0.0, 1.0, 0.0, 1.0);
    // No element has points yet, so there is nothing to fit and the range stays at 0 to 1.
    graph->fitToData();
    EXPECT_EQ(graph->shownXMin(), 0.0);
    EXPECT_EQ(graph->shownXMax(), 1.0);

    // The extremes come from different elements: x starts at 10 in the first and ends at 40 in the
    // second, y starts at -3 in the first and peaks at 7 in the second. Fitting a single element
    // would miss one side of both.
    const std::vector<double> x0 = {10.0, 20.0}, y0 = {-3.0, 4.0};
    const std::vector<double> x1 = {15.0, 40.0}, y1 = {7.0, 1.0};
    graph->setCurvePoints(x0, y0, 0);
    graph->appendCurve();
    graph->setCurvePoints(x1, y1, 1);
    graph->fitToData();
    EXPECT_EQ(graph->shownXMin(), 10.0);
    EXPECT_EQ(graph->shownXMax(), 40.0);
    EXPECT_EQ(graph->shownYMin(), -3.0);
    EXPECT_EQ(graph->shownYMax(), 7.0);
}

// The panel converts a mouse column to x with the plot edges and the shown range; a bar drawn
// at a known x must come back within one pixel's worth of x.
TEST_F(GraphControl, PlotEdgeColumnsMapPixelsBackToX) {
    graph->setCurveColor(0x0000FF);
    graph->setCurveStyle(kCurveBars);
    for (QSize size : {QSize(600, 200), QSize(333, 120), QSize(1201, 300)}) {
        graph->resize(size);
        for (double barX : {1020.0, 1500.25, 1980.0}) {
            // Resetting removes the last bar but also restores the default colour and style, so
            // both are set again before the new point. Without red, reddestColumn finds nothing.
            graph->resetCurves();
            graph->setCurveColor(0x0000FF);
            graph->setCurveStyle(kCurveBars);
            graph->appendPoint(barX, 10.0, 0);
            graph->showRange(1000.0, 2000.0, 0.0, 10.0);
            const int left = graph->plotLeftPixel();
            const int right = graph->plotRightPixel();
            ASSERT_GT(right, left);
            const int column = reddestColumn(graph->picture());
            ASSERT_GE(column, 0) << "bar not drawn at " << barX;
            const double xmin = graph->shownXMin(), xmax = graph->shownXMax();
            // With edges at 50 and 550, for example, 1000 units spread over 500 pixels, 2 per
            // pixel, and column 60 maps back to 1000 + 10 * 2 = 1020.
            const double perPixel = (xmax - xmin) / (right - left);
            const double x = xmin + (column - left) * perPixel;
            EXPECT_NEAR(x, barX, perPixel) << size.width() << "x" << size.height();
        }
    }
}

// Controls out of sight skip their replots and may drop their pixel buffers; the next paint
// must still show the current curve where it belongs.
TEST_F(GraphControl, ControlOutOfSightDrawsItsCurrentStateWhenPaintedAgain) {
    // Sets up the complete state from a reset, so it works the same for a visible and a hidden
    // control.
    auto drawBarAt = [&](double x) {
        graph->resetCurves();
        graph->setCurveColor(0x0000FF);
        graph->setCurveStyle(kCurveBars);
        graph->appendPoint(x, 10.0, 0);
        graph->showRange(1000.0, 2000.0, 0.0, 10.0);
    };
    auto expectBarAt = [&](double x) {
        const QImage painted = graph->grab().toImage();  // through the paint buffers
        const int column = reddestColumn(painted);
        // A fatal assertion leaves only this lambda; the test itself goes on to its next step.
        ASSERT_GE(column, 0) << "nothing drawn for " << x;
        const int left = graph->plotLeftPixel(), right = graph->plotRightPixel();
        // 1000 is the width of the range set in drawBarAt, so the two lambdas have to be changed
        // together.
        const double perPixel = 1000.0 / (right - left);
        EXPECT_NEAR(1000.0 + (column - left) * perPixel, x, perPixel);
    };

    drawBarAt(1500.0);
    // Lets pending paint events run first, so that the buffers are released after the bar has been
    // drawn, not before.
    QApplication::processEvents();
    graph->releasePaintBuffers();
    expectBarAt(1500.0);

    // The bar moves from 1500 to 1200 and the size changes while hidden. A stale image would put
    // the bar about 300 units off, far beyond the tolerance of one pixel.
    graph->hide();
    drawBarAt(1200.0);
    graph->resize(450, 150);
    graph->show();
    expectBarAt(1200.0);
}

TEST_F(GraphControl, FixedMarginsGiveEqualPlotEdgesWhateverTheTickLabels) {
    // Lives on the stack although it has a parent: it is destroyed at the end of the test, before
    // the fixture's parent, and takes itself off the parent's list of children, so it is not
    // deleted twice.
    PlotWidget other(parent.get());
    other.setGeometry(graph->geometry());
    other.show();
    graph->showRange(0.0, 1.0, 0.0, 1.0);
    other.showRange(0.0, 1.0, -123456.0, 987654.0);  // much wider y tick labels
    // Margins are automatic at first, so the wider y labels push the other control's plot further
    // right.
    EXPECT_LT(graph->plotLeftPixel(), other.plotLeftPixel());

    for (PlotWidget* g : {graph, &other}) g->setPlotMargins(QMargins(70, 8, 12, 24));
    EXPECT_EQ(graph->plotLeftPixel(), 70);
    EXPECT_EQ(other.plotLeftPixel(), 70);
    EXPECT_EQ(graph->plotRightPixel(), other.plotRightPixel());
    // A width of 600 less the right margin of 12 puts the edge at 588, and 588 - 70 = 518 is the
    // width of the plot.
    EXPECT_EQ(graph->plotRightPixel(), graph->width() - 12);

    // Negative margins switch back to automatic ones, which follow the tick labels again.
    graph->setPlotMargins(QMargins(-1, -1, -1, -1));
    EXPECT_LT(graph->plotLeftPixel(), 70);
}

TEST_F(GraphControl, MousePressIsSignalledAndReachesTheParent) {
    QSignalSpy spy(graph, &PlotWidget::mousePressed);
    const QPoint inGraph(100, 50);
    // Sent to the inner plot widget, which lies over the control and is what a real click would
    // hit.
    QTest::mousePress(graph->plot(), Qt::LeftButton, {}, inGraph);
    QTest::mouseRelease(graph->plot(), Qt::LeftButton, {}, inGraph);
    QTest::mousePress(graph->plot(), Qt::RightButton, {}, inGraph);
    // Two presses and one release were sent, so a release must not emit the signal.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).value<Qt::MouseButton>(), Qt::LeftButton);
    EXPECT_EQ(spy.at(0).at(1).toPoint(), inGraph);
    EXPECT_EQ(spy.at(1).at(0).value<Qt::MouseButton>(), Qt::RightButton);
    ASSERT_EQ(parent->presses.size(), 2u);
    // The position is translated on its way up: (100, 50) in the control, which sits at (30, 20),
    // arrives as (130, 70).
    EXPECT_EQ(parent->presses[0], inGraph + graph->pos());
}

TEST_F(GraphControl, TrackingCursorReadsOutThePositionUnderTheMouse) {
    graph->cursorOff(0);  // already off: nothing happens
    EXPECT_EQ(graph->cursorTracking(), 0);
    graph->showRange(100.0, 200.0, 0.0, 50.0);
    graph->setXTickFormat(QStringLiteral("%.0f"));
    graph->cursorOn();
    graph->setCursorTracking(1);
    EXPECT_EQ(graph->cursorTracking(), 1);
    QSignalSpy spy(graph, &PlotWidget::cursorMoved);

    const int left = graph->plotLeftPixel(), right = graph->plotRightPixel();
    // Integer division can land half a pixel left of the true middle, so the signalled x may be
    // slightly below 150 and is compared with a tolerance of one pixel.
    const int column = (left + right) / 2;
    const int row = graph->plot()->axisRect()->center().y();
    QTest::mouseMove(graph->plot(), QPoint(column, row));
    ASSERT_EQ(spy.count(), 1);
    const double perPixel = 100.0 / (right - left);
    EXPECT_NEAR(spy.at(0).at(0).toDouble(), 100.0 + (column - left) * perPixel, perPixel);
    EXPECT_THAT(graph->trackingReadout().toStdString(), ::testing::StartsWith("x = 150"));

    graph->cursorOff(0);
    graph->setCursorTracking(0);
    EXPECT_EQ(graph->cursorTracking(), 0);
    EXPECT_TRUE(graph->trackingReadout().isEmpty());
    // A different column makes this a real move; the count staying at 1 shows that nothing is
    // emitted while the cursor is off.
    QTest::mouseMove(graph->plot(), QPoint(column + 5, row));
    EXPECT_EQ(spy.count(), 1);
    graph->cursorOn();  // on again after off works the same
    // Tracking was last set to 0, so cursorOn by itself has brought it back to 1.
    EXPECT_EQ(graph->cursorTracking(), 1);
}

TEST_F(GraphControl, XTickFormatRefusesFormatsThatReadOtherArguments) {
    EXPECT_EQ(graph->xTickFormat(), QStringLiteral("%g"));
    EXPECT_TRUE(graph->setXTickFormat(QStringLiteral("%.1f")));
    // The format is applied to a double; %s would make the formatting function read it as a
    // pointer, which is undefined behaviour. A refused format leaves the previous one in force.
    EXPECT_FALSE(graph->setXTickFormat(QStringLiteral("%s")));
    EXPECT_EQ(graph->xTickFormat(), QStringLiteral("%.1f"));
    graph->showRange(1000.0, 1010.0, 0.0, 1.0);
    graph->plot()->replot();
    const QVector<QString> labels = graph->plot()->xAxis->tickVectorLabels();
    ASSERT_FALSE(labels.isEmpty());
    for (const QString& label : labels) {
        bool number = false;
        const double value = label.toDouble(&number);
        EXPECT_TRUE(number) << label.toStdString();
        // Formatting the parsed value again must give the same text: "1002.0" passes, while "1002"
        // would come back as "1002.0" and fail.
        EXPECT_EQ(label, QString::asprintf("%.1f", value));
    }
}

TEST_F(GraphControl, PicturesGoToTheClipboardAndThePrinter) {
    fillElement(0, 100);
    graph->fitToData();
    // Emptied first, so an image found afterwards can only come from copyPicture.
    QApplication::clipboard()->clear();
    graph->copyPicture();
    const QImage copied = QApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), graph->size());

    // Declared before the printer and the file so that it is destroyed after them, when nothing
    // holds the PDF open any more.
    QTemporaryDir dir{test::scratchTemplate()};
    ASSERT_TRUE(dir.isValid());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("graph.pdf")));
    graph->printTo(printer);
    // Read while the printer object still exists, so printTo must have finished the document by
    // the time it returns.
    QFile pdf(printer.outputFileName());
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));
    EXPECT_GT(pdf.size(), 1000);
}

// A page of a 1200 dpi printer that records where each text lands and how tall it comes out,
// in device pixels, instead of drawing anything.
class TextRecordingPage final : public QPaintDevice {
public:
    struct Text {
        QString text;
        double top = 0.0;     // device pixels from the page's top
        double height = 0.0;  // device pixels
    };
    static constexpr int kDpi = 1200;
    // The engine receives a reference to a page still under construction, which works because its
    // constructor merely stores it.
    TextRecordingPage(int width, int height) : width_(width), height_(height), engine_(*this) {}
    // Qt declares this function const yet expects a pointer to a modifiable engine, which is why
    // engine_ is mutable.
    QPaintEngine* paintEngine() const override { return &engine_; }
    // In painting order, and added to across paintings: use a new page for each rendering.
    std::vector<Text> texts;

protected:
    // Qt asks here for the device's size and resolution. Fonts set in points are scaled by the
    // logical dpi, so a 12 point font becomes 12 * 1200 / 72 = 200 pixels.
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            case PdmWidth:
                return width_;
            case PdmHeight:
                return height_;
            case PdmWidthMM:
                // An inch is 25.4 mm, written as 254 / 10 to stay in integers: 6000 pixels give
                // 127 mm. Fractions are cut off, so 4000 pixels give 84 mm.
                return width_ * 254 / (10 * kDpi);
            case PdmHeightMM:
                return height_ * 254 / (10 * kDpi);
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return kDpi;
            case PdmDepth:
                return 32;
            case PdmNumColors:
                return 0x7fffffff;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return static_cast<int>(devicePixelRatioFScale());
            default:
                return 0;
        }
    }

private:
    class Engine final : public QPaintEngine {
    public:
        // Claiming every feature makes QPainter pass its calls on instead of emulating parts of
        // them, so text arrives as text items, not yet transformed.
        explicit Engine(TextRecordingPage& page) : QPaintEngine(AllFeatures), page_(page) {}
        // QPainter refuses to paint on a device whose engine returns false here.
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        // Nothing needs to be kept, since drawTextItem asks the painter for its transform at the
        // moment of drawing.
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawLines(const QLineF*, int) override {}
        void drawRects(const QRectF*, int) override {}
        void drawTextItem(const QPointF& p, const QTextItem& item) override {
            const QTransform t = painter()->combinedTransform();
            // The scale across the text's lines, whether it is drawn upright or rotated.
            const double scale = std::hypot(t.m21(), t.m22());
            const double height = (item.ascent() + item.descent()) * scale;
            // The point handed in lies on the baseline, so the scaled ascent is taken off to reach
            // the top of the line. That holds for upright text; for turned text, top is not the
            // edge of the line.
            page_.texts.push_back({item.text(), t.map(p).y() - item.ascent() * scale, height});
        }
        Type type() const override { return User; }

    private:
        TextRecordingPage& page_;
    };

    int width_;
    int height_;
    mutable Engine engine_;
};

TEST_F(GraphControl, PrintedTextComesOutAtItsPointSizeAndTheGraphFillsThePage) {
    fillElement(0, 100);
    graph->showRange(0, 99, 0, 99);
    // A landscape page of 5 by 3.3 inches at 1200 dpi.
    TextRecordingPage page(6000, 4000);
    ASSERT_TRUE(graph->renderPage(page, QRectF(0, 0, 6000, 4000)));
    ASSERT_FALSE(page.texts.empty());
    // A tick label's line is as tall in inches as on a screen: sized for the printer's
    // resolution once (sizing it for 1200 dpi and scaling the layout too made it 151 pt).
    const QFontMetrics screen(graph->plot()->xAxis->tickLabelFont());
    const double expected =
        screen.height() * double(TextRecordingPage::kDpi) / graph->plot()->logicalDpiY();
    int bottomLabels = 0;
    for (const auto& text : page.texts) {
        // The axis titles are set in a font of their own, the y title turned upright.
        if (text.text == graph->plot()->xAxis->label() ||
            text.text == graph->plot()->yAxis->label())
            continue;
        // The 30 percent leaves room for font rounding: 140 to 260 around an expected 200. Scaling
        // twice for the resolution would miss by a factor of about ten.
        EXPECT_NEAR(text.height, expected, 0.3 * expected) << text.text.toStdString();
        // Counts text that starts in the lowest 15 percent of the page, between 3400 and 4000.
        if (text.top > 4000 * 0.85 && text.top < 4000) ++bottomLabels;
    }
    // The x axis's tick labels are on the page, along its bottom edge: the graph fills it.
    EXPECT_GE(bottomLabels, 3);
    // The screen keeps its own layout and fonts.
    EXPECT_EQ(graph->plot()->viewport().size(), graph->size());
    // pointSizeF returns -1 for a font sized in pixels, so this would notice a pixel size left
    // behind by printing.
    EXPECT_GT(graph->plot()->xAxis->tickLabelFont().pointSizeF(), 0.0);
}

// The orders in which the panels rebuild a graph, replayed on a graph left in a busy state.
TEST_F(GraphControl, PanelCallingOrdersWorkFromAnyState) {
    graph->appendCurve();
    graph->appendNote();
    graph->cursorOn();
    graph->showRange(3.0, 3.0, 1.0, 1.0);

    // Rebuild with a baseline and two model curves.
    graph->resetCurves();
    graph->setCurveColor(0x000000);
    graph->setCurveStyle(kCurveLine);
    graph->setCurveWidth(1);
    fillElement(0, 50);
    // The first round adds the baseline with 50 points as element 1, the other two add the model
    // curves as elements 2 and 3.
    for (int points : {50, 12, 8}) {
        graph->appendCurve();
        graph->setCurveColor(0x00C800);
        graph->setCurveStyle(kCurveModel);
        graph->setCurveWidth(1);
        fillElement(static_cast<short>(graph->curveCount() - 1), points);
    }
    ASSERT_EQ(graph->curveCount(), 4);

    // Remove the model curves, keeping the baseline element 1.
    const int baselineElement = 1;
    // The index does not advance after a removal, because the next element moves into the freed
    // place. With 4 elements, 1 is skipped, 2 is removed, the former 3 is now 2 and is removed
    // too, and the loop ends at a count of 2.
    for (int i = 1; i < graph->curveCount();) {
        if (i == baselineElement) {
            ++i;
            continue;
        }
        graph->removeCurve(static_cast<short>(i));
    }
    ASSERT_EQ(graph->curveCount(), 2);
    EXPECT_EQ(graph->pointCount(1), 50);

    // Peak bars, then back to the line style.
    graph->resetCurves();
    graph->setCurveStyle(kCurveBars);
    for (double x : {2.0, 5.0, 9.0}) graph->appendPoint(x, x * 2.0, 0);
    graph->setActiveCurve(0);
    // Changing the style affects how the element is drawn, not its data: the three points must
    // survive.
    graph->setCurveStyle(kCurveLine);
    EXPECT_EQ(graph->pointCount(0), 3);
    EXPECT_FALSE(graph->picture().isNull());
}

}  // namespace
}  // namespace veltrane
