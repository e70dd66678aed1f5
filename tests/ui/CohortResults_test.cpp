// The desktop's results of Peak statistics... and PCA..., read through their real forms: the
// table sorts by number, picking a row or a volcano point zooms the panels to that bin, the
// volcano and the box plot show the statistics, the scores plot one point per spectrum in its
// class's colour; each window exports its plots as figures.

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <utility>

#include "../document/FakeUi.h"
#include "QtApplication.h"
#include "analysis/cohort/CohortState.h"
#include "document/CVeltraneDoc.h"
#include "document/CommandIds.h"
#include "document/CommandRegistry.h"
#include "document/dialogs/CohortParams.h"
#include "document/dialogs/MethodDialogs.h"
#include "ui/CohortResultsView.h"
#include "ui/DocumentWindow.h"
#include "ui/FigureExportDialog.h"
#include "ui/MainWindow.h"
#include "ui/PanelsView.h"
#include "ui/forms/DialogForms.h"

namespace veltrane {
namespace {

using cohort::PeakMatrix;

// Eight spectra, a..a b..b, four bins: one far higher in b, one a little lower, one alike and
// one where b is spread wide (its box has an outlier).
struct Cohort {
    PeakMatrix matrix;
    CohortRows rows;
};

Cohort smallCohort() {
    Cohort c;
    c.matrix.mz = {1100.5, 1300.25, 1450.0, 2000.0};
    c.matrix.rows = 8;
    const double cells[8][4] = {{10, 50, 7, 3},     {11, 52, 8, 3.2}, {9, 49, 6, 2.9},
                                {10.5, 51, 7, 3.1}, {40, 45, 7.5, 3}, {42, 44, 6.5, 3.1},
                                {39, 46, 7, 2.8},   {41, 43.5, 8, 9}};
    for (const auto& row : cells)
        for (double v : row) c.matrix.values.push_back(v);
    for (int i = 0; i < 8; ++i) {
        c.rows.names.push_back("run_2019_spot" + std::to_string(i + 1) + "_linear.txt");
        c.rows.classes.push_back(i < 4 ? "control" : "cancer");
    }
    return c;
}

void clickRow(QTableWidget* table, int row) {
    const QRect cell = table->visualItemRect(table->item(row, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
}

// The table's numbers of a column in row order.
std::vector<double> columnValues(QTableWidget* table, int col) {
    std::vector<double> out;
    for (int r = 0; r < table->rowCount(); ++r)
        out.push_back(table->item(r, col)->text().toDouble());
    return out;
}

int columnNamed(QTableWidget* table, const QString& name) {
    for (int c = 0; c < table->columnCount(); ++c)
        if (table->horizontalHeaderItem(c)->text() == name) return c;
    return -1;
}

TEST(PeakStatsResults, TheTableSortsByNumberAndARowShowsAndZoomsToItsBin) {
    test::qtApplication();
    const Cohort c = smallCohort();
    PeakStatsResults results;
    results.stats = cohort::peakStatistics(c.matrix, c.rows.classes, cohort::ClassTest::kWelch,
                                           cohort::PAdjust::kBenjaminiHochberg);
    results.matrix = &c.matrix;
    results.rows = c.rows;
    results.path = "/somewhere/stats.csv";
    std::vector<double> zoomed;
    results.zoomTo = [&zoomed](double mz) { zoomed.push_back(mz); };
    const std::unique_ptr<ParamForm> form = createParamForm(results);
    form->show();
    auto* view = form->findChild<PeakStatsView*>();
    ASSERT_NE(view, nullptr);
    QTableWidget* table = view->table();
    ASSERT_EQ(table->rowCount(), 4);
    EXPECT_EQ(form->findChild<QPushButton*>(QStringLiteral("ok"))->text(), QStringLiteral("Close"));
    EXPECT_EQ(form->findChild<QPushButton*>(QStringLiteral("cancel")), nullptr);

    // A click on the p header sorts the rows by p as numbers (text order would put 1e-05
    // after 0.3), and every row keeps its own m/z.
    const int pCol = columnNamed(table, QStringLiteral("p"));
    const int mzCol = columnNamed(table, QStringLiteral("m/z"));
    ASSERT_GE(pCol, 0);
    QHeaderView* header = table->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(pCol) + 4, header->height() / 2));
    std::vector<double> p;
    for (int r = 0; r < table->rowCount(); ++r) {
        const int bin = view->binOfRow(r);
        const cohort::BinStatistics& b = results.stats.bins[static_cast<std::size_t>(bin)];
        p.push_back(b.test.p);
        EXPECT_NEAR(table->item(r, mzCol)->text().toDouble(), b.mz, 1e-3);
        EXPECT_NEAR(table->item(r, pCol)->text().toDouble(), b.test.p, 1e-3 * b.test.p);
    }
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
    EXPECT_EQ(view->binOfRow(0), 0);  // the peak that is four times higher
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(pCol) + 4, header->height() / 2));
    const std::vector<double> down = columnValues(table, pCol);
    EXPECT_TRUE(std::is_sorted(down.rbegin(), down.rend()));

    // A row: the panels zoom to its bin, and the box plot shows its values by class, the
    // boxes' medians those of the statistics.
    const int row = view->rowOfBin(3);
    ASSERT_GE(row, 0);
    zoomed.clear();
    clickRow(table, row);
    ASSERT_EQ(zoomed.size(), 1u);
    EXPECT_EQ(zoomed[0], 2000.0);
    EXPECT_EQ(view->shownBin(), 3);
    QCustomPlot* boxes = view->boxes();
    QCPStatisticalBox* box = nullptr;
    for (int i = 0; i < boxes->plottableCount(); ++i)
        if (auto* b = qobject_cast<QCPStatisticalBox*>(boxes->plottable(i))) box = b;
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->dataCount(), 2);
    const cohort::BinStatistics& shown = results.stats.bins[3];
    for (int k = 0; k < 2; ++k) {
        const QCPStatisticalBoxData& d = *(box->data()->constBegin() + k);
        EXPECT_DOUBLE_EQ(d.median, shown.median[static_cast<std::size_t>(k)]) << k;
    }
    // The spread class (2.8, 3, 3.1, 9; quartiles 2.95 and 4.575): 9 lies beyond 1.5 IQR of
    // the box and is drawn as an outlier; the lower whisker reaches the lowest value, the upper
    // one has none above the box within its reach.
    const QCPStatisticalBoxData& cancer = *(box->data()->constBegin() + 1);
    EXPECT_EQ(cancer.outliers, QVector<double>{9.0});
    EXPECT_DOUBLE_EQ(cancer.lowerQuartile, 2.95);
    EXPECT_DOUBLE_EQ(cancer.upperQuartile, 4.575);
    EXPECT_DOUBLE_EQ(cancer.maximum, 4.575);
    EXPECT_DOUBLE_EQ(cancer.minimum, 2.8);
}

TEST(PeakStatsResults, TheVolcanoHoldsEveryBinsFoldChangeAndPAndAPointPicksItsRow) {
    test::qtApplication();
    const Cohort c = smallCohort();
    PeakStatsResults results;
    results.stats = cohort::peakStatistics(c.matrix, c.rows.classes, cohort::ClassTest::kWilcoxon,
                                           cohort::PAdjust::kNone);
    results.matrix = &c.matrix;
    results.rows = c.rows;
    std::vector<double> zoomed;
    results.zoomTo = [&zoomed](double mz) { zoomed.push_back(mz); };
    const std::unique_ptr<ParamForm> form = createParamForm(results);
    form->resize(1300, 800);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    auto* view = form->findChild<PeakStatsView*>();
    ASSERT_NE(view, nullptr);
    QCustomPlot* volcano = view->volcano();
    QCoreApplication::processEvents();
    std::multiset<std::pair<double, double>> expected;
    std::multiset<std::pair<double, double>> findings;
    for (const cohort::BinStatistics& b : results.stats.bins) {
        expected.emplace(b.log2FoldChange, -std::log10(b.test.p));
        if (b.adjustedP < 0.05) findings.emplace(b.log2FoldChange, -std::log10(b.test.p));
    }
    const auto points = [](QCPGraph* g) {
        std::multiset<std::pair<double, double>> out;
        for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
            out.emplace(it->key, it->value);
        return out;
    };
    EXPECT_EQ(points(volcano->graph(0)), expected);
    EXPECT_EQ(points(volcano->graph(1)), findings);
    EXPECT_FALSE(findings.empty());
    EXPECT_EQ(volcano->xAxis->label(), QStringLiteral("log2 fold change (cancer / control)"));

    // A click on the point of bin 0 (four times higher in cancer) selects its row.
    const cohort::BinStatistics& b0 = results.stats.bins[0];
    volcano->replot();
    const QPoint at(static_cast<int>(volcano->xAxis->coordToPixel(b0.log2FoldChange)),
                    static_cast<int>(volcano->yAxis->coordToPixel(-std::log10(b0.test.p))));
    zoomed.clear();
    QTest::mouseClick(volcano, Qt::LeftButton, {}, at);
    ASSERT_FALSE(view->table()->selectedItems().isEmpty());
    EXPECT_EQ(view->binOfRow(view->table()->selectedItems().front()->row()), 0);
    EXPECT_EQ(view->shownBin(), 0);
    ASSERT_EQ(zoomed.size(), 1u);
    EXPECT_EQ(zoomed[0], 1100.5);
}

TEST(PeakStatsResults, ThreeClassesHaveNoFoldChangeColumnsNorVolcanoPoints) {
    test::qtApplication();
    Cohort c = smallCohort();
    c.rows.classes[6] = c.rows.classes[7] = "qc";
    PeakStatsResults results;
    results.stats = cohort::peakStatistics(c.matrix, c.rows.classes, cohort::ClassTest::kKruskal,
                                           cohort::PAdjust::kBonferroni);
    results.matrix = &c.matrix;
    results.rows = c.rows;
    const std::unique_ptr<ParamForm> form = createParamForm(results);
    auto* view = form->findChild<PeakStatsView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(columnNamed(view->table(), QStringLiteral("log2 fold change")), -1);
    EXPECT_EQ(columnNamed(view->table(), QStringLiteral("AUC")), -1);
    EXPECT_GE(columnNamed(view->table(), QStringLiteral("Median qc")), 0);
    EXPECT_GE(columnNamed(view->table(), QStringLiteral("H")), 0);
    EXPECT_EQ(view->volcano()->graph(0)->dataCount(), 0);
    // The box plot has a box for each of the three classes.
    QCPStatisticalBox* box = nullptr;
    for (int i = 0; i < view->boxes()->plottableCount(); ++i)
        if (auto* b = qobject_cast<QCPStatisticalBox*>(view->boxes()->plottable(i))) box = b;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->dataCount(), 3);
}

TEST(PcaResults, TheScoresHaveOnePointPerSpectrumInItsClasssColourAndItsName) {
    test::qtApplication();
    Cohort c = smallCohort();
    // A third class, and a spectrum without any.
    c.rows.classes[2] = "qc";
    c.rows.classes[6] = "";
    PcaResults results;
    results.pca = cohort::principalComponents(c.matrix, {3, true});
    results.mz = c.matrix.mz;
    results.rows = c.rows;
    std::vector<double> zoomed;
    results.zoomTo = [&zoomed](double mz) { zoomed.push_back(mz); };
    const std::unique_ptr<ParamForm> form = createParamForm(results);
    form->show();
    auto* view = form->findChild<PcaView*>();
    ASSERT_NE(view, nullptr);
    const std::vector<std::string> classes = {"control", "qc", "cancer", ""};
    ASSERT_EQ(view->classes(), classes);

    const auto check = [&](std::size_t cx, std::size_t cy) {
        QCustomPlot* s = view->scores();
        ASSERT_EQ(s->graphCount(), 4);
        std::set<QRgb> colours;
        int points = 0;
        for (int k = 0; k < 4; ++k) {
            QCPGraph* g = s->graph(k);
            colours.insert(g->scatterStyle().brush().color().rgb());
            std::multiset<std::pair<double, double>> got;
            std::multiset<std::pair<double, double>> want;
            for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
                got.emplace(it->key, it->value);
            for (std::size_t r = 0; r < 8; ++r)
                if (c.rows.classes[r] == classes[static_cast<std::size_t>(k)])
                    want.emplace(results.pca.score(r, cx), results.pca.score(r, cy));
            EXPECT_EQ(got, want) << k;
            points += g->dataCount();
        }
        EXPECT_EQ(points, 8);
        EXPECT_EQ(colours.size(), 4u);  // every class its own colour
        EXPECT_EQ(s->graph(0)->name(), QStringLiteral("control"));
        EXPECT_EQ(s->graph(3)->name(), QStringLiteral("(no class)"));
        // Every point labelled by its name, with the part all names share left out.
        std::set<QString> labels;
        for (int i = 0; i < s->itemCount(); ++i)
            if (auto* t = qobject_cast<QCPItemText*>(s->item(i))) labels.insert(t->text());
        EXPECT_EQ(labels.size(), 8u);
        EXPECT_EQ(labels.count(QString::fromUtf8("\u20263\u2026")), 1u);
        // The loadings of both components against the bins' m/z.
        QCustomPlot* l = view->loadings();
        ASSERT_EQ(l->graphCount(), 2);
        auto it = l->graph(1)->data()->constBegin();
        for (std::size_t b = 0; b < 4; ++b, ++it) {
            EXPECT_EQ(it->key, c.matrix.mz[b]);
            EXPECT_EQ(it->value, results.pca.loading(b, cy));
        }
    };
    check(0, 1);
    EXPECT_TRUE(view->scores()->xAxis->label().startsWith(QStringLiteral("PC1 (")));
    // A click on a loading zooms the panels to its bin.
    form->resize(1300, 800);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QCoreApplication::processEvents();
    QCustomPlot* l = view->loadings();
    l->replot();
    const QPoint at(static_cast<int>(l->xAxis->coordToPixel(c.matrix.mz[2])),
                    static_cast<int>(l->yAxis->coordToPixel(results.pca.loading(2, 0))));
    QTest::mouseClick(l, Qt::LeftButton, {}, at);
    ASSERT_EQ(zoomed.size(), 1u);
    EXPECT_EQ(zoomed[0], c.matrix.mz[2]);
    view->yComponent()->setCurrentIndex(2);
    check(0, 2);
    EXPECT_TRUE(view->scores()->yAxis->label().startsWith(QStringLiteral("PC3 (")));
}

// Both results windows export their plots through Export Figure...: each plot chosen by name,
// as PNG (the size and resolution asked for), SVG and PDF, drawn as the window shows it, and
// the window's plot laid out for itself again afterwards. A file of another kind is refused
// with the reason, nothing written. The button opens the same dialog.
TEST(CohortResults, EveryPlotIsExportedAsPngSvgAndPdf) {
    test::qtApplication();
    QTemporaryDir folder(test::scratchTemplate());
    ASSERT_TRUE(folder.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    const Cohort c = smallCohort();
    PeakStatsResults stats;
    stats.stats = cohort::peakStatistics(c.matrix, c.rows.classes, cohort::ClassTest::kWelch,
                                         cohort::PAdjust::kBenjaminiHochberg);
    stats.matrix = &c.matrix;
    stats.rows = c.rows;
    stats.path = folder.filePath(QStringLiteral("stats.csv")).toStdString();
    PcaResults pca;
    pca.pca = cohort::principalComponents(c.matrix, {3, true});
    pca.mz = c.matrix.mz;
    pca.rows = c.rows;
    const std::unique_ptr<ParamForm> statsForm = createParamForm(stats);
    const std::unique_ptr<ParamForm> pcaForm = createParamForm(pca);
    statsForm->resize(1300, 800);
    pcaForm->resize(1300, 800);
    statsForm->show();
    pcaForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(statsForm.get()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pcaForm.get()));
    auto* statsView = statsForm->findChild<PeakStatsView*>();
    auto* pcaView = pcaForm->findChild<PcaView*>();
    ASSERT_TRUE(statsView && pcaView);
    clickRow(statsView->table(), statsView->rowOfBin(0));  // the box plot shows a bin

    const struct {
        std::function<std::unique_ptr<FigureExportDialog>()> open;
        QCustomPlot* plot;
        int index;
        QString name;
    } plots[] = {
        {[&] { return statsView->exportDialog(); }, statsView->volcano(), 0, "volcano"},
        {[&] { return statsView->exportDialog(); }, statsView->boxes(), 1, "boxes"},
        {[&] { return pcaView->exportDialog(); }, pcaView->scores(), 0, "scores"},
        {[&] { return pcaView->exportDialog(); }, pcaView->loadings(), 1, "loadings"},
    };
    for (const auto& p : plots) {
        SCOPED_TRACE(p.name.toStdString());
        const QRect own = p.plot->viewport();
        for (const char* format : {"png", "svg", "pdf"}) {
            const std::unique_ptr<FigureExportDialog> dialog = p.open();
            dialog->kindBox()->setCurrentIndex(p.index);
            const QString path = folder.filePath(p.name + QStringLiteral(".") + format);
            dialog->pathEdit()->setText(path);
            dialog->widthBox()->setValue(900);
            dialog->heightBox()->setValue(600);
            dialog->dpiBox()->setValue(192);
            ASSERT_TRUE(dialog->write()) << format;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << format;
            const QByteArray bytes = file.readAll();
            if (QString::fromLatin1(format) == QLatin1String("png")) {
                const QImage image(path);
                ASSERT_EQ(image.size(), QSize(900, 600));
                EXPECT_EQ(image.dotsPerMeterX(), static_cast<int>(std::lround(192 / 0.0254)));
                int drawn = 0;
                for (int y = 0; y < image.height(); y += 3)
                    for (int x = 0; x < image.width(); x += 3)
                        drawn += image.pixel(x, y) != qRgb(255, 255, 255);
                EXPECT_GT(drawn, 500);  // axes, points and text, not a blank page
            } else if (QString::fromLatin1(format) == QLatin1String("svg")) {
                EXPECT_TRUE(bytes.contains("<svg width=\"900\" height=\"600\""));
                EXPECT_TRUE(bytes.contains("<text"));
            } else {
                EXPECT_TRUE(bytes.startsWith("%PDF"));
            }
            EXPECT_EQ(p.plot->viewport(), own) << format;
        }
    }
    // The title names what was drawn: each plot exports its own.
    QFile scores(folder.filePath(QStringLiteral("scores.svg")));
    QFile loadings(folder.filePath(QStringLiteral("loadings.svg")));
    ASSERT_TRUE(scores.open(QIODevice::ReadOnly) && loadings.open(QIODevice::ReadOnly));
    const QByteArray s = scores.readAll(), l = loadings.readAll();
    EXPECT_TRUE(s.contains(">Scores<"));
    EXPECT_TRUE(l.contains(">Loadings<"));

    const std::unique_ptr<FigureExportDialog> wrong = pcaView->exportDialog();
    wrong->pathEdit()->setText(folder.filePath(QStringLiteral("scores.jpg")));
    EXPECT_FALSE(wrong->write());
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("scores.jpg"))));
    EXPECT_TRUE(wrong->findChild<QLabel*>(QStringLiteral("error"))->text().contains(".png, .svg"));

    // The button: the dialog it opens writes the volcano, offered under the table's name.
    QString offered;
    statsView->setModalRunner([&](QDialog& window) {
        auto* d = qobject_cast<FigureExportDialog*>(&window);
        if (!d) return static_cast<int>(QDialog::Rejected);
        offered = QFileInfo(d->pathEdit()->text()).fileName();
        d->pathEdit()->setText(folder.filePath(QStringLiteral("button.png")));
        d->accept();
        return d->result();
    });
    statsView->exportButton()->click();
    EXPECT_EQ(offered, QStringLiteral("stats-volcano.png"));
    EXPECT_EQ(QImage(folder.filePath(QStringLiteral("button.png"))).size(), QSize(1200, 800));
}

// Through the desktop: Peak statistics... on the sample cohort shows its results after the
// run, and a row picked there zooms every panel of the document window to that bin.
TEST(PeakStatsResults, ARowPickedAfterTheRunZoomsTheDocumentsPanels) {
    test::qtApplication();
    QTemporaryDir folder(test::scratchTemplate());
    ASSERT_TRUE(folder.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    MainWindow frame;
    frame.resize(1100, 760);
    frame.show();
    testing::FakeUser user;
    DocumentWindow* child = frame.newDocument();
    ASSERT_NE(child, nullptr);
    child->document()->user.setScript(&user);
    const auto run = [&](const char* step) {
        const CommandRegistration* c = commandRegistry().findStep(step);
        ASSERT_NE(c, nullptr) << step;
        frame.onCommand(c->id);
    };
    user.queuePath(std::string(VELTRANE_SOURCE_DIR) + "/examples/sample_cohort.csv");
    frame.onCommand(kCmdImportFile);
    CVeltraneDoc& doc = child->doc();
    ASSERT_EQ(doc.set.spectra.size(), 24u);
    user.fillDialog<SetClassParams>([](SetClassParams& d) {
        d.list = "1-12";
        d.className = "control";
    });
    run("set-class");
    user.fillDialog<SetClassParams>([](SetClassParams& d) {
        d.list = "13-24";
        d.className = "case";
    });
    run("set-class");
    user.fillDialog<SnrPeakParams>([](SnrPeakParams&) {});
    run("detect-peaks-each");
    user.fillDialog<BinPeaksParams>([](BinPeaksParams&) {});
    run("bin-peaks");
    ASSERT_TRUE(doc.cohort.binned);
    ASSERT_FALSE(doc.cohort.bins.mz.empty());

    double picked = 0.0;
    XRange seen;
    user.fillDialog<PeakStatsParams>([](PeakStatsParams&) {});
    user.queuePath(folder.filePath(QStringLiteral("stats.csv")).toStdString());
    user.fillDialog<PeakStatsResults>([&](PeakStatsResults& shown) {
        // The results as the desktop shows them, a row clicked in their table.
        ASSERT_EQ(shown.stats.bins.size(), doc.cohort.bins.mz.size());
        const std::unique_ptr<ParamForm> form = createParamForm(shown);
        form->show();
        auto* view = form->findChild<PeakStatsView*>();
        ASSERT_NE(view, nullptr);
        const int bin = static_cast<int>(shown.stats.bins.size() / 2);
        picked = shown.stats.bins[static_cast<std::size_t>(bin)].mz;
        clickRow(view->table(), view->rowOfBin(bin));
        seen = child->view().panelXRange(0);
    });
    run("peak-stats");
    ASSERT_TRUE(user.messages.empty()) << user.messages.front().text;
    ASSERT_GT(picked, 0.0);
    EXPECT_NEAR(seen.min, picked * 0.99, 1e-9 * picked);
    EXPECT_NEAR(seen.max, picked * 1.01, 1e-9 * picked);
    // The zoom stays once the results are closed, on every panel.
    for (int i = 0; i < doc.panelCount(); ++i) {
        const XRange x = child->view().panelXRange(i);
        EXPECT_NEAR(x.min, picked * 0.99, 1e-9 * picked) << i;
        EXPECT_NEAR(x.max, picked * 1.01, 1e-9 * picked) << i;
    }
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("stats.csv"))));
    doc.setModified(false);
}

// The whole program: the sample cohort imported into the main window, its classes read, an
// average made, the peaks of every spectrum detected and binned, then Peak statistics... and
// PCA... run from their menu items, their fields through the real forms. In the results a
// volcano point, a table row and a loading are clicked, each a different bin; after each click
// every spectrum panel and the average's show that bin's m/z plus and minus 1%.
TEST(CohortResults, ClicksInTheResultsZoomEveryPanelOfTheMainWindowsDocument) {
    test::qtApplication();
    QTemporaryDir folder(test::scratchTemplate());
    ASSERT_TRUE(folder.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    MainWindow frame;
    frame.resize(1100, 760);
    frame.show();
    testing::FakeUser user;
    frame.setDocumentScript(&user);
    DocumentWindow* child = frame.newDocument();
    ASSERT_NE(child, nullptr);
    child->document()->user.setScript(&user);
    CVeltraneDoc& doc = child->doc();
    const auto menu = [&](const char* step) {
        const CommandRegistration* c = commandRegistry().findStep(step);
        ASSERT_NE(c, nullptr) << step;
        QAction* item = frame.action(c->id);
        ASSERT_NE(item, nullptr) << step;
        ASSERT_TRUE(item->isEnabled()) << step;
        item->trigger();
        ASSERT_TRUE(user.messages.empty()) << step << ": " << user.messages.front().text;
    };
    user.queuePath(std::string(VELTRANE_SOURCE_DIR) + "/examples/sample_cohort.csv");
    frame.action(kCmdImportFile)->trigger();
    ASSERT_EQ(doc.set.spectra.size(), 24u);
    std::string classes = "name,class\n";
    for (std::size_t i = 0; i < 24; ++i)
        classes += doc.set.spectra[i].name + (i < 12 ? ",control\n" : ",case\n");
    const QString classFile = folder.filePath(QStringLiteral("classes.csv"));
    QFile written(classFile);
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write(classes.c_str());
    written.close();
    user.queuePath(classFile.toStdString());
    menu("classes");
    menu("average");
    ASSERT_TRUE(doc.set.hasAverage());
    user.fillDialog<SnrPeakParams>([](SnrPeakParams&) {});
    menu("detect-peaks-each");
    user.fillDialog<BinPeaksParams>([](BinPeaksParams&) {});
    menu("bin-peaks");
    ASSERT_GE(doc.cohort.bins.mz.size(), 3u);

    const auto expectZoomedTo = [&](double mz, const char* by) {
        SCOPED_TRACE(by);
        ASSERT_GT(doc.panelCount(), 1);
        for (int i = -1; i < doc.panelCount(); ++i) {  // -1: the average's panel
            const XRange x = child->view().panelXRange(i);
            EXPECT_NEAR(x.min, mz * 0.99, 1e-9 * mz) << i;
            EXPECT_NEAR(x.max, mz * 1.01, 1e-9 * mz) << i;
        }
    };
    // Of the given pixel positions, the one farthest from every other (among those `allowed`):
    // a click there finds no other bin's mark.
    const auto loneliest = [](const std::vector<QPointF>& at,
                              const std::function<bool(std::size_t)>& allowed) {
        std::size_t best = 0;
        double bestDistance = -1;
        for (std::size_t i = 0; i < at.size(); ++i) {
            if (!allowed(i)) continue;
            double nearest = std::numeric_limits<double>::infinity();
            for (std::size_t j = 0; j < at.size(); ++j)
                if (j != i) nearest = std::min(nearest, QLineF(at[i], at[j]).length());
            if (nearest > bestDistance) bestDistance = nearest, best = i;
        }
        return best;
    };

    std::set<double> clicked;
    user.fillDialog<PeakStatsParams>([](PeakStatsParams&) {});
    user.queuePath(folder.filePath(QStringLiteral("stats.csv")).toStdString());
    user.fillDialog<PeakStatsResults>([&](PeakStatsResults& shown) {
        const std::unique_ptr<ParamForm> form = createParamForm(shown);
        form->resize(1300, 800);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        auto* view = form->findChild<PeakStatsView*>();
        ASSERT_NE(view, nullptr);
        QCustomPlot* volcano = view->volcano();
        volcano->replot();
        std::vector<QPointF> at;
        for (const cohort::BinStatistics& b : shown.stats.bins)
            at.emplace_back(volcano->xAxis->coordToPixel(b.log2FoldChange),
                            volcano->yAxis->coordToPixel(-std::log10(b.test.p)));
        const std::size_t point = loneliest(at, [](std::size_t) { return true; });
        QTest::mouseClick(volcano, Qt::LeftButton, {}, at[point].toPoint());
        EXPECT_EQ(view->shownBin(), static_cast<int>(point));
        expectZoomedTo(shown.stats.bins[point].mz, "a volcano point");
        clicked.insert(shown.stats.bins[point].mz);
        const std::size_t row = point == 0 ? 1 : 0;  // another bin's row
        clickRow(view->table(), view->rowOfBin(static_cast<int>(row)));
        EXPECT_EQ(view->shownBin(), static_cast<int>(row));
        expectZoomedTo(shown.stats.bins[row].mz, "a table row");
        clicked.insert(shown.stats.bins[row].mz);
    });
    menu("peak-stats");
    EXPECT_TRUE(user.scriptUsedUp());

    user.fillDialog<PcaParams>([](PcaParams&) {});
    user.queuePath(folder.filePath(QStringLiteral("pca.csv")).toStdString());
    user.fillDialog<PcaResults>([&](PcaResults& shown) {
        const std::unique_ptr<ParamForm> form = createParamForm(shown);
        form->resize(1300, 800);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        auto* view = form->findChild<PcaView*>();
        ASSERT_NE(view, nullptr);
        QCustomPlot* l = view->loadings();
        l->replot();
        // The loadings of the first component: a bin not clicked before, alone on the axis.
        std::vector<QPointF> at;
        for (const double mz : shown.mz) at.emplace_back(l->xAxis->coordToPixel(mz), 0.0);
        const std::size_t bin =
            loneliest(at, [&](std::size_t b) { return clicked.count(shown.mz[b]) == 0; });
        const QPoint tip(static_cast<int>(l->xAxis->coordToPixel(shown.mz[bin])),
                         static_cast<int>(l->yAxis->coordToPixel(shown.pca.loading(bin, 0))));
        QTest::mouseClick(l, Qt::LeftButton, {}, tip);
        expectZoomedTo(shown.mz[bin], "a loading");
        EXPECT_EQ(clicked.count(shown.mz[bin]), 0u);
    });
    menu("pca");
    EXPECT_TRUE(user.scriptUsedUp());
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("stats.csv"))));
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("pca.csv"))));
    doc.setModified(false);
}

}  // namespace
}  // namespace veltrane
