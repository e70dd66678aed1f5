#include "ui/HeatMapView.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QTest>
#include <cmath>

#include "DesktopFixture.h"
#include "ui/CombinedGraph.h"
#include "ui/SpectrumPanel.h"
#include "ui/SpectrumVisibility.h"
#include "ui/ViewNavigation.h"

namespace veltrane {
namespace {

using HeatMapTest = test::DesktopWindowTest;

TEST_F(HeatMapTest, EachSpectrumIsARowWithItsPeakWhereItIs) {
    load(5);
    HeatMapView& map = HeatMapView::show(view());
    EXPECT_TRUE(HeatMapView::shown(view()));
    EXPECT_EQ(map.geometry(), view().viewport()->rect());
    QCPColorMap* colour = map.colorMap();
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->data()->valueSize(), 5);
    for (int j = 0; j < 5; ++j) {
        // Spectrum j (row j + 1) is brightest at its own peak's m/z.
        const double peakX = 1000.0 + 5.0 * (40 + 20 * j);
        EXPECT_NEAR(colour->data()->data(peakX, j + 1), 100.0 + j, 1e-9) << j;
        EXPECT_NEAR(colour->data()->data(peakX + 250.0, j + 1), 1.0, 1e-9) << j;
    }
    // The average strip above shares the x axis.
    EXPECT_EQ(map.plot()->axisRectCount(), 2);
    HeatMapView::hide(view());
    EXPECT_FALSE(HeatMapView::shown(view()));
}

// What the colours mean, which spectrum a row is, and which class: a scale bar with the
// intensity range, whole spectrum numbers as row ticks (also when sorted), class colours.
TEST_F(HeatMapTest, ScaleBarRowNumbersAndClassesAreShownAndRowsSortByClass) {
    load(6);
    HeatMapView& map = HeatMapView::show(view());
    QCPColorScale* scale = nullptr;
    for (int i = 0; i < map.plot()->plotLayout()->elementCount(); ++i)
        if (auto* s = qobject_cast<QCPColorScale*>(map.plot()->plotLayout()->elementAt(i)))
            scale = s;
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->dataRange(), map.colorMap()->dataRange());
    EXPECT_FALSE(scale->axis()->label().isEmpty());
    map.plot()->replot();
    QCPAxis* rows = map.colorMap()->valueAxis();
    for (const double t : rows->tickVector()) EXPECT_DOUBLE_EQ(t, std::round(t));
    EXPECT_EQ(rows->tickVectorLabels().value(0), QStringLiteral("1"));
    // No classes yet: no class colours.
    EXPECT_EQ(map.plot()->axisRectCount(), 2);

    for (int j = 0; j < 6; ++j) doc().set.spectra[static_cast<std::size_t>(j)].classText = j % 2 ? "b" : "a";
    auto* order = map.findChild<QComboBox*>(QStringLiteral("heatMapRows"));
    ASSERT_NE(order, nullptr);
    order->setCurrentIndex(1);  // by class: spectra 1, 3, 5, then 2, 4, 6
    EXPECT_EQ(map.plot()->axisRectCount(), 3);
    QCPColorMap* classes = nullptr;
    for (int i = 0; i < map.plot()->plottableCount(); ++i)
        if (map.plot()->plottable(i)->name() == QStringLiteral("classes"))
            classes = qobject_cast<QCPColorMap*>(map.plot()->plottable(i));
    ASSERT_NE(classes, nullptr);
    EXPECT_EQ(classes->data()->cell(0, 0), classes->data()->cell(0, 2));
    EXPECT_NE(classes->data()->cell(0, 2), classes->data()->cell(0, 3));
    map.plot()->replot();
    rows = map.colorMap()->valueAxis();  // the map was drawn anew
    const QVector<double> ticks = rows->tickVector();
    const QVector<QString> labels = rows->tickVectorLabels();
    for (int i = 0; i < ticks.size(); ++i) {
        const int row = static_cast<int>(ticks[i]);
        const int expected = row <= 3 ? 2 * row - 1 : 2 * (row - 3);
        EXPECT_EQ(labels[i], QString::number(expected)) << row;
    }
    // Spectrum 2 (row 4 now) is brightest at its own peak.
    EXPECT_NEAR(map.colorMap()->data()->data(1000.0 + 5.0 * 60, 4), 101.0, 1e-9);
}

// Which class each strip colour stands for: a swatch of the strip's colour and the class name,
// whole inside the plot; spectra without a class are not listed, many classes are counted.
TEST_F(HeatMapTest, TheClassColoursAreNamedInALegend) {
    load(6);
    const std::vector<std::string> classOf = {"tumour", "control", "", "tumour", "control", ""};
    for (std::size_t j = 0; j < 6; ++j) doc().set.spectra[j].classText = classOf[j];
    HeatMapView& map = HeatMapView::show(view());
    QCustomPlot& plot = *map.plot();
    plot.replot();
    const auto legendLines = [&plot] {
        std::vector<std::pair<QColor, QString>> lines;
        QCPLayoutGrid* legend = nullptr;
        for (int i = 0; i < plot.plotLayout()->elementCount(); ++i)
            if (auto* g = qobject_cast<QCPLayoutGrid*>(plot.plotLayout()->elementAt(i));
                g && g->objectName() == QStringLiteral("classLegend"))
                legend = g;
        if (!legend) return lines;
        for (int r = 0; r < legend->rowCount(); ++r) {
            const auto at = [legend, r](int c) {
                return legend->hasElement(r, c) ? legend->element(r, c) : nullptr;
            };
            auto* swatch = qobject_cast<QCPTextElement*>(at(0));
            auto* name = qobject_cast<QCPTextElement*>(at(1));
            if (!name) continue;
            // Whole inside the plot, not cut at its edge.
            EXPECT_LE(name->rect().left() + QFontMetrics(name->font()).horizontalAdvance(name->text()),
                      plot.viewport().right() + 1)
                << name->text().toStdString();
            lines.emplace_back(swatch ? swatch->textColor() : QColor(), name->text());
        }
        return lines;
    };
    const auto lines = legendLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].second, QStringLiteral("control"));
    EXPECT_EQ(lines[1].second, QStringLiteral("tumour"));
    QCPColorMap* band = nullptr;
    for (int i = 0; i < plot.plottableCount(); ++i)
        if (plot.plottable(i)->name() == QStringLiteral("classes"))
            band = qobject_cast<QCPColorMap*>(plot.plottable(i));
    ASSERT_NE(band, nullptr);
    // Each swatch has the colour of its class's rows in the strip (rows by spectrum: row 1 is
    // spectrum 1, a tumour, row 2 a control).
    const auto stripColour = [band](int row) {
        return QColor(band->gradient().color(band->data()->cell(0, row), band->dataRange()));
    };
    EXPECT_EQ(lines[1].first, stripColour(0));
    EXPECT_EQ(lines[0].first, stripColour(1));
    EXPECT_NE(lines[0].first, lines[1].first);

    // Fifteen classes: twelve named, the rest counted.
    load(15);
    for (std::size_t j = 0; j < 15; ++j)
        doc().set.spectra[j].classText = "class " + std::string(1, static_cast<char>('a' + j));
    map.refresh();
    plot.replot();
    const auto many = legendLines();
    ASSERT_EQ(many.size(), 13u);
    EXPECT_EQ(many.back().second, QStringLiteral("... and 3 more"));
}

// Ten thousand spectra of full width cost a third of the data's memory again as map rows no
// screen shows one by one: more than 2000 share rows, each cell the largest of its spectra,
// the row named by its first spectrum, and the axis says so.
TEST_F(HeatMapTest, ThousandsOfSpectraShareRowsKeepingTheirLargestValues) {
    std::vector<double> x;
    for (int i = 0; i < 20; ++i) x.push_back(1000.0 + i);
    std::vector<std::vector<double>> rows(4500, std::vector<double>(20, 1.0));
    rows[4][7] = 500.0;     // in the third row of three spectra
    rows[4499][3] = 900.0;  // the last, a row of its own
    testing::loadRows(doc().set, x, rows);
    doc().set.commitLoaded();
    for (std::size_t j = 0; j < 4500; ++j) doc().set.spectra[j].classText = j < 6 ? "a" : "b";
    HeatMapView& map = HeatMapView::show(view());
    QCPColorMap* colour = map.colorMap();
    ASSERT_NE(colour, nullptr);
    ASSERT_EQ(colour->data()->valueSize(), 1500);  // three spectra a row
    EXPECT_DOUBLE_EQ(colour->data()->cell(7, 1), 500.0);
    EXPECT_DOUBLE_EQ(colour->data()->cell(7, 0), 1.0);
    EXPECT_DOUBLE_EQ(colour->data()->cell(3, 1499), 900.0);
    EXPECT_EQ(colour->valueAxis()->label(), QStringLiteral("Spectrum (3 per row, the largest shown)"));
    EXPECT_EQ(colour->property("rowSpectra").toList().value(1).toInt(), 4);
    // The class strip follows the rows: two rows of class a, then b.
    QCPColorMap* classes = nullptr;
    for (int i = 0; i < map.plot()->plottableCount(); ++i)
        if (map.plot()->plottable(i)->name() == QStringLiteral("classes"))
            classes = qobject_cast<QCPColorMap*>(map.plot()->plottable(i));
    ASSERT_NE(classes, nullptr);
    ASSERT_EQ(classes->data()->valueSize(), 1500);
    EXPECT_EQ(classes->data()->cell(0, 0), classes->data()->cell(0, 1));
    EXPECT_NE(classes->data()->cell(0, 1), classes->data()->cell(0, 2));
}

// An m/z axis whose spacing grows with m/z, as a time-of-flight axis: each peak is still shown
// at its own m/z.
TEST_F(HeatMapTest, PeaksSitAtTheirMzOnAnUnevenAxis) {
    std::vector<double> x;
    for (int i = 0; i < 400; ++i) x.push_back(1000.0 + 0.05 * i * i);
    load(5, x);
    HeatMapView& map = HeatMapView::show(view());
    QCPColorMap* colour = map.colorMap();
    ASSERT_NE(colour, nullptr);
    for (int j = 0; j < 5; ++j) {
        const double peakX = x[static_cast<std::size_t>(40 + 20 * j)];
        EXPECT_NEAR(colour->data()->data(peakX, j + 1), 100.0 + j, 1e-9) << j;
    }
}

TEST_F(HeatMapTest, HiddenSpectraLeaveTheMapAndZoomIsSharedWithThePanels) {
    load(4);
    HeatMapView& map = HeatMapView::show(view());
    SpectrumVisibility::of(view()).setHidden(0, true, 4);
    EXPECT_EQ(map.colorMap()->data()->valueSize(), 3);

    zoomViewTo(view(), 1200.0, 1400.0);
    const QCPRange shown = map.colorMap()->keyAxis()->range();
    EXPECT_DOUBLE_EQ(shown.lower, 1200.0);
    EXPECT_DOUBLE_EQ(shown.upper, 1400.0);
    EXPECT_DOUBLE_EQ(view().panelZoom(2)->xMin, 1200.0);
    EXPECT_DOUBLE_EQ(view().panelZoom(2)->xMax, 1400.0);
    // Each panel's y follows its own data in the new range: spectrum 2 peaks at 1300 in it,
    // spectrum 4 only at 1500, outside.
    EXPECT_NEAR(view().panelZoom(1)->yMax, 101.0 * SpectrumPanel::kLimitFactor, 1e-9);
    EXPECT_NEAR(view().panelZoom(3)->yMax, 1.0 * SpectrumPanel::kLimitFactor, 1e-9);
}

// With the zoom tool armed, a band dragged over the map zooms the panels and the map to its x
// range; without a tool, a drag does nothing.
TEST_F(HeatMapTest, ABandDraggedOverTheMapZoomsToItsRange) {
    load(4);
    HeatMapView& map = HeatMapView::show(view());
    map.plot()->replot(QCustomPlot::rpImmediateRefresh);
    QWidget* target = map.plot();
    const int y = target->height() / 2;
    const auto drag = [&](int from, int to) {
        QTest::mousePress(target, Qt::LeftButton, {}, QPoint(from, y));
        QTest::mouseMove(target, QPoint((from + to) / 2, y));
        QTest::mouseMove(target, QPoint(to, y));
        QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(to, y));
    };
    const int left = target->width() / 4;
    const int right = target->width() / 2;
    const double before = view().panelXRange(0).max;
    drag(left, right);
    EXPECT_DOUBLE_EQ(view().panelXRange(0).max, before);

    doc().onCommand(kCmdZoomIn);  // arms the zoom tool
    ASSERT_TRUE(view().bandToolArmed());
    const double x1 = map.xAt(left);
    const double x2 = map.xAt(right);
    drag(left, right);
    EXPECT_NEAR(view().panelXRange(0).min, x1, 1e-6);
    EXPECT_NEAR(view().panelXRange(0).max, x2, 1e-6);
    const QCPRange shown = map.colorMap()->keyAxis()->range();
    EXPECT_NEAR(shown.lower, x1, 1e-6);
    EXPECT_NEAR(shown.upper, x2, 1e-6);
}

TEST_F(HeatMapTest, ZoomingTheOverlappingGraphFitsYToTheDataShown) {
    load(3);
    doc().onCommand(kCmdViewOverlapping);
    ASSERT_NE(view().combinedGraph, nullptr);
    zoomViewTo(view(), 1500.0, 1900.0);  // no peak in there: all values are 1
    EXPECT_NEAR(view().combinedGraph->yMax, 1.05, 1e-9);
    zoomViewAround(view(), 1700.0, 1.0 / 0.8);
    EXPECT_LT(view().combinedGraph->xMin, 1500.0);
    EXPECT_GT(view().combinedGraph->xMax, 1900.0);
}

TEST(CursorReadout, NamesMzIntensityAndSpectrum) {
    EXPECT_EQ(cursorReadout(1234.5, 678.25, QStringLiteral("3. serum")),
              QStringLiteral("m/z 1234.5   intensity 678.25   spectrum 3. serum"));
    EXPECT_EQ(cursorReadout(2.0, 1.0, {}), QStringLiteral("m/z 2   intensity 1"));
    // The axes as the data name them.
    EXPECT_EQ(cursorReadout(2.0, 1.0, {}, {"Time", "Counts"}), QStringLiteral("Time 2   Counts 1"));
}

// The tip of a peak gives its S/N as the peak tables do: height above the baseline (40) over
// the MAD noise of the data above it (1.4826 for a +-1 alternation).
TEST(PeakToolTip, GivesMzHeightAndSignalToNoise) {
    std::vector<double> axis;
    Spectrum s;
    for (int i = 0; i < 40; ++i) {
        axis.push_back(1000.0 + i);
        s.intensities.push_back(10.0 + (i % 2 == 0 ? -1.0 : 1.0) + (i == 21 ? 40.0 : 0.0));
    }
    s.axis = &axis;
    s.baseline.assign(40, 10.0);
    Peak p;
    p.index = 21;
    p.x = 1021;
    p.height = s.intensities[21];
    s.peaks = {p};
    EXPECT_EQ(peakToolTip(s, 0, PeakNoise{}),
              QStringLiteral("Peak at m/z 1021\nheight 51\nS/N 27.65412"));
}

}  // namespace
}  // namespace veltrane
