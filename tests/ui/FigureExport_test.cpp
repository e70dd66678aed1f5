/*
 * Builds figures and label plots from small made-up spectra with known peaks, then measures the
 * result instead of comparing it with stored pictures. Some checks read the plot that buildFigure
 * fills: its axis rects, ticks, curves and text items. Others reopen the PNG, SVG or PDF that
 * exportFigure wrote and look at its size, pixels or text. The fixture gives its tests four
 * spectra and a temporary folder, while the two seven-panel tests make their own sets. The label
 * tests at the end work on a shown PlotWidget, which has to be exposed and replotted before label
 * positions mean anything.
 */
#include "ui/FigureExport.h"

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "../document/DocFixture.h"
#include "QtApplication.h"
#include "data/SpectrumSet.h"
#include "ui/IntensityDisplay.h"
#include "ui/PlotWidget.h"

namespace veltrane {
namespace {

// Four spectra of 300 points, each with one peak at its own place, two labelled peaks close
// together on the first.
class FigureTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApplication();
        // A fatal failure here makes gtest skip the test body, so no test goes on to write through
        // path() without a valid folder.
        ASSERT_TRUE(dir.isValid());
        std::vector<double> x;
        for (int i = 0; i < 300; ++i) x.push_back(2000.0 + 10.0 * i);
        std::vector<std::vector<double>> rows(4, std::vector<double>(300, 5.0));
        // The peaks sit at points 50, 110, 170 and 230, which is x = 2500, 3100, 3700 and 4300.
        // The scale test below relies on point 230 being the fourth spectrum's peak.
        for (int j = 0; j < 4; ++j)
            rows[static_cast<std::size_t>(j)][static_cast<std::size_t>(50 + 60 * j)] = 100.0;
        testing::loadRows(set, x, rows);
        // The peaks are added after loading because their x is read from the set's axis: 2500 and
        // 2510. The second height, 60, belongs to the peak record alone; the curve at point 51
        // stays at 5.
        for (const auto& [index, height] : {std::pair{50, 100.0}, std::pair{51, 60.0}}) {
            Peak p;
            p.index = index;
            p.x = set.xAxis[static_cast<std::size_t>(index)];
            p.height = height;
            set.spectra[0].peaks.push_back(p);
        }
    }
    // Joins the name to the folder without creating a file, so a test can also use it to check
    // that nothing was written. The same name gives the same file within a test, and a later
    // export replaces the earlier one.
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // gtest makes a new fixture for each test, so the files of one test cannot satisfy the
    // existence checks of another.
    QTemporaryDir dir{test::scratchTemplate()};
    SpectrumSet set;
};

// Seven panels of instrument-named spectra with crowded peaks, at the dialog's defaults
// (1200 x 800 px, 150 dpi): laid out for that size, every panel keeps a plot with its titles,
// tick labels apart and peak labels that do not overlap.
TEST(FigurePanels, SevenPanelsAtTheDefaultsAreLaidOutForTheirSize) {
    test::qtApplication();
    SpectrumSet set;
    std::vector<double> x;
    for (int i = 0; i < 2000; ++i) x.push_back(1000.0 + 4.0 * i);
    std::vector<std::vector<double>> rows(7, std::vector<double>(2000, 200.0));
    // Peaks stand every 37 points, or 148 x units, which gives 49 per spectrum. Their heights rise
    // steadily from 43000 at point 100 to 96280 at point 1876, so two neighbours are never equally
    // high.
    for (auto& r : rows)
        for (int i = 100; i < 1900; i += 37) r[static_cast<std::size_t>(i)] = 40000.0 + 30.0 * i;
    testing::loadRows(set, x, rows);
    for (std::size_t k = 0; k < set.spectra.size(); ++k) {
        Spectrum& s = set.spectra[k];
        // The part that tells the spectra apart is in the middle and the ending is shared, so the
        // title check on "_0020740_18" fails if a long name is cut at its end.
        s.name = "sPankreas_HB_L_061019_G1" + std::to_string(k) + ".M19.T_0209513_0020740_18";
        for (int i = 100; i < 1900; i += 37) {
            Peak p;
            p.index = i;
            p.x = x[static_cast<std::size_t>(i)];
            p.height = s.intensities[static_cast<std::size_t>(i)];
            s.peaks.push_back(p);
        }
    }
    FigureRequest r;
    r.kind = FigureKind::Panels;
    r.positions = {0, 1, 2, 3, 4, 5, 6};
    // The request's size is left untouched on purpose. If the defaults change, the test stops
    // here, since the layout limits below were set for these numbers.
    ASSERT_EQ(r.width, 1200);
    ASSERT_EQ(r.height, 800);
    ASSERT_EQ(r.dpi, 150);
    for (const char* format : {"png", "svg"}) {
        // A fresh plot for each format keeps the titles and labels of the first round out of the
        // counts of the second.
        QCustomPlot plot;
        buildFigure(plot, set, r, QString::fromLatin1(format));
        const QList<QCPAxisRect*> rects = plot.axisRects();
        ASSERT_EQ(rects.size(), 7) << format;
        for (int k = 0; k < rects.size(); ++k) {
            QCPAxisRect* rect = rects[k];
            EXPECT_GE(rect->height(), 25) << format << " panel " << k;
            QCPAxis* y = rect->axis(QCPAxis::atLeft);
            QCPAxis* bottom = rect->axis(QCPAxis::atBottom);
            EXPECT_FALSE(y->label().isEmpty());
            // Only the lowest panel labels the shared x axis, with its title whole.
            EXPECT_EQ(bottom->tickLabels(), k == 6) << k;
            if (k == 6) {
                EXPECT_EQ(bottom->label(), QStringLiteral("m/z"));
            }
            // y tick labels apart by at least their height.
            const QVector<double> ticks = y->tickVector();
            ASSERT_GE(ticks.size(), 2) << format << " panel " << k;
            // The first pair of ticks stands for the rest. The absolute value is needed because
            // pixel y shrinks as the data value grows.
            const double gap = std::abs(y->coordToPixel(ticks[1]) - y->coordToPixel(ticks[0]));
            EXPECT_GE(gap, QFontMetricsF(y->tickLabelFont()).height()) << format << " " << k;
        }
        // A grid layout counts its cells, and an empty one yields null, which qobject_cast passes
        // on. The count proves afterwards that the title checks ran for seven titles and not for
        // none.
        int titles = 0;
        for (int i = 0; i < plot.plotLayout()->elementCount(); ++i)
            if (auto* t = qobject_cast<QCPTextElement*>(plot.plotLayout()->elementAt(i))) {
                ++titles;
                EXPECT_TRUE(t->text().contains(QStringLiteral("_0020740_18")));
                EXPECT_TRUE(t->textFlags() & Qt::TextDontClip);  // underscores not cut off
                EXPECT_GE(t->outerRect().height(), QFontMetrics(t->font()).height());
            }
        EXPECT_EQ(titles, 7);
        // The peak labels shown do not overlap.
        std::vector<QRectF> shown;
        for (int i = 0; i < plot.itemCount(); ++i) {
            auto* text = qobject_cast<QCPItemText*>(plot.item(i));
            // Hidden labels are skipped, because hiding one is an allowed way to settle a
            // collision.
            if (!text || !text->visible()) continue;
            const QPointF a = text->position->pixelPosition();
            const QFontMetricsF fm(text->font());
            // The box is rebuilt from the font, centred over the anchor and standing on it. Both
            // boxes are then shrunk by 2 px at each side and 1 px at top and bottom, so an overlap
            // of up to 4 px across or 2 px down still passes as font rounding.
            const QRectF box(a.x() - fm.horizontalAdvance(text->text()) / 2, a.y() - fm.height(),
                             fm.horizontalAdvance(text->text()), fm.height());
            for (const QRectF& other : shown)
                EXPECT_FALSE(other.adjusted(2, 1, -2, -1).intersects(box.adjusted(2, 1, -2, -1)))
                    << text->text().toStdString();
            shown.push_back(box);
        }
        // Without this the overlap check would pass on a figure with no labels. More than seven
        // labels over seven panels also means that at least one panel shows two.
        EXPECT_GT(shown.size(), 7u);
    }
    // Each panel's band of the written PNG holds its curve: not a blank figure.
    QTemporaryDir dir(test::scratchTemplate());
    const QString png = dir.filePath(QStringLiteral("panels.png"));
    ASSERT_TRUE(exportFigure(set, r, png));
    const QImage image(png);
    ASSERT_EQ(image.size(), QSize(1200, 800));
    for (int band = 0; band < 7; ++band) {
        int dark = 0;
        // Multiplying before dividing makes the bands meet without gaps: the first covers rows 0
        // to 113, the last 685 to 799. Taking every second column from 200 to 1098 gives 450
        // samples a row.
        for (int yy = band * 800 / 7; yy < (band + 1) * 800 / 7; ++yy)
            for (int xx = 200; xx < 1100; xx += 2) dark += qGray(image.pixel(xx, yy)) < 160;
        EXPECT_GT(dark, 200) << "band " << band;
    }
}

TEST_F(FigureTest, EveryKindIsWrittenInEveryFormatAtTheRequestedSize) {
    const FigureKind kinds[] = {FigureKind::Panel, FigureKind::Panels, FigureKind::Combined,
                                FigureKind::HeatMap};
    for (const FigureKind kind : kinds) {
        FigureRequest r;
        r.kind = kind;
        // Positions count from 0 and need not be neighbours: {0, 2} asks for the first and third
        // spectra.
        r.positions = kind == FigureKind::Panels ? std::vector<int>{0, 2} : std::vector<int>{1};
        r.width = 400;
        r.height = 300;
        r.dpi = 144;
        QString error;
        ASSERT_TRUE(exportFigure(set, r, path("f.png"), &error)) << error.toStdString();
        const QImage png(path("f.png"));
        EXPECT_EQ(png.size(), QSize(400, 300));
        // PNG stores its resolution as whole dots per metre, so 144 dpi becomes 5669 and reads
        // back as about 143.99. The tolerance covers that rounding.
        EXPECT_NEAR(png.dotsPerMeterX() * 0.0254, 144.0, 1.0);
        ASSERT_TRUE(exportFigure(set, r, path("f.svg"), &error)) << error.toStdString();
        QSvgRenderer svg(path("f.svg"));
        EXPECT_TRUE(svg.isValid());
        EXPECT_EQ(svg.defaultSize(), QSize(400, 300));
        ASSERT_TRUE(exportFigure(set, r, path("f.pdf"), &error)) << error.toStdString();
        QFile pdf(path("f.pdf"));
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        EXPECT_TRUE(bytes.startsWith("%PDF"));
        // Latin-1 turns each byte into one character, so the binary streams in the PDF do not
        // upset the search. The page must be 400 by 300 points: one point per requested pixel,
        // whatever the dpi.
        EXPECT_TRUE(QString::fromLatin1(bytes).contains(
            QRegularExpression(QStringLiteral("/MediaBox \\[0 0 400(\\.0+)? 300(\\.0+)?\\]"))));
    }
}

TEST_F(FigureTest, TheCombinedGraphHasAxisTitlesAndALegendOfItsVisibleSpectra) {
    FigureRequest r;
    r.kind = FigureKind::Combined;
    // One flag per position, 1 meaning hidden. The list is shorter than the set, and spectra 3 and
    // 4 beyond its end must still be drawn. They also keep their numbers: the legend says "3. S3",
    // not "2. S3".
    r.scope.hidden = {0, 1};  // spectrum 2 left out
    ASSERT_TRUE(exportFigure(set, r, path("c.svg")));
    QFile svg(path("c.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(svg.readAll());
    for (const char* expected : {"m/z", "Intensity", "1. S1", "3. S3", "4. S4"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected;
    EXPECT_FALSE(text.contains(QLatin1String("2. S2")));
}

TEST_F(FigureTest, ALegendOfManySpectraListsTheFirstAndCountsTheRest) {
    // Twenty spectra replace the fixture's four. The legend names the first 12 and sums up the
    // other 20 - 12 = 8 in one line.
    std::vector<std::vector<double>> rows(20, std::vector<double>(set.xAxis.size(), 1.0));
    testing::loadRows(set, set.xAxis, rows);
    FigureRequest r;
    ASSERT_TRUE(exportFigure(set, r, path("many.svg")));
    QFile svg(path("many.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(svg.readAll());
    EXPECT_TRUE(text.contains(QLatin1String("12. S12")));
    EXPECT_FALSE(text.contains(QLatin1String("13. S13")));
    EXPECT_TRUE(text.contains(QLatin1String("and 8 more")));
}

// The figure draws the intensities as the screen shows them: in the scale chosen, relative to
// each spectrum's maximum when asked, with the y axis's ticks at round data values and a title
// that says so and fits the panel it belongs to.
TEST_F(FigureTest, TheIntensitiesAreDrawnInTheScaleShownWithItsTicksAndTitle) {
    // The fourth spectrum ten times lower than the others.
    for (double& v : set.spectra[3].intensities) v /= 10.0;
    // Works out the expected drawn value independently of the figure code. The percentage comes
    // first and the scale second: 0.5 with a maximum of 10 is 5 %, drawn at 2.236 on the square
    // root scale. The 1 added under the logarithm keeps zero at zero.
    const auto shown = [](double v, double full, bool relative, IntensityScale scale) {
        const double y = relative ? 100.0 * v / full : v;
        return scale == IntensityScale::Log          ? std::log10(1.0 + y)
               : scale == IntensityScale::SquareRoot ? std::sqrt(y)
                                                     : y;
    };
    struct Case {
        IntensityScale scale;
        bool relative;
        const char* note;
    };
    // Three cases are enough to cover each scale once and both absolute and relative values.
    for (const Case c : {Case{IntensityScale::Log, false, "(log)"},
                         Case{IntensityScale::SquareRoot, true, "(% of max, square root)"},
                         Case{IntensityScale::Linear, true, "(% of max)"}}) {
        SCOPED_TRACE(c.note);
        FigureRequest r;
        r.scope.scale = c.scale;
        r.scope.relative = c.relative;
        for (const FigureKind kind : {FigureKind::Combined, FigureKind::Panel}) {
            r.kind = kind;
            // The single panel takes its spectrum from here. The combined graph still holds the
            // spectra before it, which is why the fourth curve is graph 3 there and graph 0 in the
            // panel.
            r.positions = {3};
            QCustomPlot plot;
            buildFigure(plot, set, r, QStringLiteral("svg"));
            // Combined: the fourth curve; a panel: its spectrum.
            QCPGraph* curve = plot.graph(kind == FigureKind::Combined ? 3 : 0);
            const std::vector<double>& v = set.spectra[3].intensities;
            const double full = *std::max_element(v.begin(), v.end());
            // Point 10 is background, 0.5 after the division, and point 230 is the peak, 10. On
            // the log scale they are expected at log10(1.5) = 0.176 and log10(11) = 1.041; as
            // linear percentages at 5 and 100.
            EXPECT_NEAR(curve->data()->at(10)->value, shown(v[10], full, c.relative, c.scale), 1e-9);
            EXPECT_NEAR(curve->data()->at(230)->value, shown(v[230], full, c.relative, c.scale),
                        1e-9);
            QCPAxis* y = plot.axisRect()->axis(QCPAxis::atLeft);
            EXPECT_TRUE(y->label().endsWith(QLatin1String(c.note))) << y->label().toStdString();
            // Every tick is where its labelled data value is drawn.
            const QVector<double> ticks = y->tickVector();
            const QVector<QString> labels = y->tickVectorLabels();
            ASSERT_GE(ticks.size(), 2);
            for (qsizetype i = 0; i < ticks.size(); ++i) {
                bool ok = false;
                // Turns a label back into its number, with a trailing k meaning thousands: "2k"
                // gives 2000.
                const double value = QString(labels[i]).remove(QLatin1Char('k')).toDouble(&ok) *
                                     (labels[i].endsWith(QLatin1Char('k')) ? 1000.0 : 1.0);
                ASSERT_TRUE(ok) << labels[i].toStdString();
                // The label is already a percentage when the figure is relative, so the scale
                // alone is applied here, with relative off. A label of 25 on the square root scale
                // must sit at 5.
                EXPECT_NEAR(ticks[i], shown(value, 100.0, false, c.scale), 1e-6)
                    << labels[i].toStdString();
            }
        }
        r.kind = FigureKind::HeatMap;
        QCustomPlot plot;
        buildFigure(plot, set, r, QStringLiteral("png"));
        QCPColorMap* map = nullptr;
        QCPColorScale* colours = nullptr;
        // The map is picked by name among the plottables, while the colour scale is a layout
        // element and has to be looked for there.
        for (int i = 0; i < plot.plottableCount(); ++i)
            if (auto* m = qobject_cast<QCPColorMap*>(plot.plottable(i)); m && m->name() == "heatmap")
                map = m;
        for (int i = 0; i < plot.plotLayout()->elementCount(); ++i)
            if (auto* e = qobject_cast<QCPColorScale*>(plot.plotLayout()->elementAt(i))) colours = e;
        ASSERT_NE(map, nullptr);
        ASSERT_NE(colours, nullptr);
        EXPECT_TRUE(colours->axis()->label().contains(QLatin1String(c.note)));
        // Row 3 is the fourth spectrum. The highest cell is compared, not one at a fixed column,
        // so the check does not depend on how points are spread over the map's columns. Its peak
        // is its own maximum, so relative cases expect 100 % before scaling.
        double top = 0.0;
        for (int col = 0; col < map->data()->keySize(); ++col)
            top = std::max(top, map->data()->cell(col, 3));
        EXPECT_NEAR(top, shown(10.0, 10.0, c.relative, c.scale), 1e-9);
    }
}

TEST(FigurePanels, ALowPanelGetsAShorterIntensityTitleNotACutOne) {
    test::qtApplication();
    SpectrumSet set;
    std::vector<double> x;
    for (int i = 0; i < 500; ++i) x.push_back(1000.0 + 4.0 * i);
    testing::loadRows(set, x, std::vector<std::vector<double>>(7, std::vector<double>(500, 300.0)));
    FigureRequest r;
    r.kind = FigureKind::Panels;
    r.positions = {0, 1, 2, 3, 4, 5, 6};
    r.scope.scale = IntensityScale::SquareRoot;
    r.scope.relative = true;
    // At 800 px the seven panels are too low for the full title, at 4000 px there is room for it.
    // The exact wording is therefore required for the tall figure, while the low one may use any
    // title that fits and is not empty.
    for (const int height : {800, 4000}) {
        r.height = height;
        QCustomPlot plot;
        buildFigure(plot, set, r, QStringLiteral("svg"));
        for (QCPAxisRect* rect : plot.axisRects()) {
            QCPAxis* y = rect->axis(QCPAxis::atLeft);
            // Drawn along the plot area and its margins, never longer than them.
            EXPECT_LE(QFontMetricsF(y->labelFont()).horizontalAdvance(y->label()),
                      rect->outerRect().height())
                << y->label().toStdString();
            EXPECT_FALSE(y->label().isEmpty());
            if (height == 4000) {
                EXPECT_EQ(y->label(), QStringLiteral("Intensity (% of max, square root)"));
            }
        }
    }
}

TEST_F(FigureTest, RefusesRequestsItCannotDraw) {
    FigureRequest r;
    QString error;
    // The output format follows the file name's ending, and this one is refused with an otherwise
    // default request.
    EXPECT_FALSE(exportFigure(set, r, path("f.jpg"), &error));
    r.width = 50;
    EXPECT_FALSE(checkFigure(set, r, path("f.png")).isEmpty());
    // A valid width is put back so that the refusals below can come from the positions alone.
    r.width = 400;
    r.kind = FigureKind::Panel;
    r.positions = {-1};  // no average yet
    EXPECT_FALSE(checkFigure(set, r, path("f.png")).isEmpty());
    // Four spectra have positions 0 to 3, so 4 is the first one past the end.
    r.positions = {4};
    EXPECT_FALSE(checkFigure(set, r, path("f.png")).isEmpty());
    EXPECT_FALSE(QFile::exists(path("f.png")));
    EXPECT_FALSE(QFile::exists(path("f.jpg")));
}

TEST(GraphLabels, APanelShowsOnlyTheHigherOfTwoCollidingLabelsUntilZoomedIn) {
    test::qtApplication();
    PlotWidget graph;
    graph.resize(400, 200);
    graph.show();
    // Until the window is exposed its layout may not have its final size, and the label collisions
    // depend on pixels.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&graph));
    // Nearly as high as each other: the labels overlap until the peaks move apart.
    const double peaks[][2] = {{1000.0, 79.0}, {1001.0, 80.0}};
    // The setters take no index and act on the note just appended, so each note must be filled
    // before the next is added. The lower one goes in first, which shows that height decides and
    // not order.
    for (const auto& p : peaks) {
        graph.appendNote();
        graph.setNoteX(p[0]);
        graph.setNoteY(p[1]);
        graph.setNoteText(QStringLiteral("1000.0"));
    }
    // The immediate replot brings label visibility up to date before it is read. Labels are
    // identified by their data y, since both carry the same text.
    const auto visibleTexts = [&] {
        graph.plot()->replot(QCustomPlot::rpImmediateRefresh);
        std::vector<double> shown;
        for (int i = 0; i < graph.plot()->itemCount(); ++i)
            if (auto* t = qobject_cast<QCPItemText*>(graph.plot()->item(i)); t && t->visible())
                shown.push_back(t->position->coords().y());
        return shown;
    };
    // Across 5000 units in at most 400 px the two peaks are less than a tenth of a pixel apart.
    // The later range of 3 units spreads them by many pixels, and both labels fit.
    graph.showRange(0.0, 5000.0, 0.0, 100.0);
    EXPECT_EQ(visibleTexts(), std::vector<double>{80.0});
    graph.showRange(999.0, 1002.0, 0.0, 100.0);
    EXPECT_EQ(visibleTexts().size(), 2u);
}

// A label at either edge of the plot area is drawn inside it, not cut in half.
TEST(GraphLabels, LabelsAtTheEdgesStayInsideThePlotArea) {
    test::qtApplication();
    PlotWidget graph;
    graph.resize(400, 200);
    graph.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&graph));
    // Two labels lie exactly on the edges of the range and one in the middle as a control. They
    // are far enough apart that none has to give way to another.
    for (const double x : {1000.0, 1500.0, 2000.0}) {
        graph.appendNote();
        graph.setNoteX(x);
        graph.setNoteY(50.0);
        graph.setNoteText(QStringLiteral("1234.5678"));
    }
    graph.showRange(1000.0, 2000.0, 0.0, 100.0);
    graph.plot()->replot(QCustomPlot::rpImmediateRefresh);
    const QRect area = graph.plot()->axisRect()->rect();
    int checked = 0;
    for (int i = 0; i < graph.plot()->itemCount(); ++i) {
        auto* t = qobject_cast<QCPItemText*>(graph.plot()->item(i));
        if (!t || !t->visible()) continue;
        const QFontMetricsF fm(t->font());
        const double width = fm.horizontalAdvance(t->text());
        const double anchor = t->position->pixelPosition().x();
        const Qt::Alignment a = t->positionAlignment();
        // The alignment says which part of the text touches the anchor. With the anchor at 60 and
        // a width of 50, the text starts at 60 when left-aligned, at 10 when right-aligned and at
        // 35 when centred.
        const double left = a & Qt::AlignLeft    ? anchor
                            : a & Qt::AlignRight ? anchor - width
                                                 : anchor - width / 2.0;
        EXPECT_GE(left, area.left() - 1.0) << t->position->coords().x();
        EXPECT_LE(left + width, area.right() + 1.0) << t->position->coords().x();
        ++checked;
    }
    // A label that was hidden instead of moved inside would be skipped by the loop, so the count
    // makes sure all three were measured.
    EXPECT_EQ(checked, 3);
}

}  // namespace
}  // namespace veltrane
