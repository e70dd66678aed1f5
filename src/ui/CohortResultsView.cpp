/*
 * Shows the results of a peak test and of a principal component analysis as interactive tables and
 * plots inside a form. The two form functions at the end write a summary note and add a view,
 * whose constructor builds its widgets and does the first drawing. In the peak view the table's
 * selection drives the rest: a click on a volcano point is turned into a row selection, and the
 * selection handler redraws the box plot and asks the panels to zoom. Rows can be sorted freely,
 * so bins are found through an index stored in the table and not by row number. The component view
 * redraws both plots whenever one of its two component choices changes.
 */
#include "ui/CohortResultsView.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "data/Spectrum.h"
#include "ui/FigureExportDialog.h"
#include "ui/NameElision.h"
#include "ui/Palette.h"
#include "ui/forms/ParamForm.h"

namespace veltrane {

namespace {

// Holds the bin's index in the results, on the first cell of each row, so that it travels with the
// row when the table is sorted.
constexpr int kBinRole = Qt::UserRole + 1;
// Holds the full-precision number a cell sorts by, as the shown text is rounded.
constexpr int kSortRole = Qt::UserRole + 2;
// Adjusted p below this is drawn as a finding in the volcano.
constexpr double kSignificant = 0.05;

// A cell that sorts by its number, not its text; an empty (NaN) cell sorts below every number.
class NumberItem final : public QTableWidgetItem {
public:
    // NaN is stored as minus infinity because NaN compares false with everything, which would
    // leave the sort without a consistent order.
    NumberItem(double value, const QString& text) : QTableWidgetItem(text) {
        setData(kSortRole, std::isnan(value) ? -std::numeric_limits<double>::infinity() : value);
        setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    bool operator<(const QTableWidgetItem& other) const override {
        return data(kSortRole).toDouble() < other.data(kSortRole).toDouble();
    }
};

// NaN becomes an empty text, which marks a value that does not exist; 0.012345 with 'g' and 3
// becomes "0.0123".
QString numberText(double v, char format, int precision) {
    if (std::isnan(v)) return {};
    return QString::number(v, format, precision);
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point at a
// test added later; the last return covers values outside the cases.
const char* statisticName(cohort::ClassTest test) {
    switch (test) {
        case cohort::ClassTest::kWelch:
            return "t";
        case cohort::ClassTest::kWilcoxon:
            return "W";
        case cohort::ClassTest::kKruskal:
            return "H";
        case cohort::ClassTest::kAnova:
            return "F";
    }
    return "statistic";
}

// Quantile of sorted values, interpolated between order statistics as R's default (type 7).
double quantile(const std::vector<double>& sorted, double q) {
    // This check must come first: on an empty vector size() - 1 would wrap round to a huge number.
    if (sorted.empty()) return std::nan("");
    // h is the fractional position of the quantile, for q in [0, 1]. For 1, 2, 3, 10 and q = 0.25
    // it is 0.75, so lo = 0, hi = 1 and the result is 1 + 0.75 * (2 - 1) = 1.75.
    const double h = q * static_cast<double>(sorted.size() - 1);
    const auto lo = static_cast<std::size_t>(std::floor(h));
    // At q = 1, or with a single value, lo is already the last index; the limit keeps hi inside
    // the data.
    const std::size_t hi = std::min(lo + 1, sorted.size() - 1);
    return sorted[lo] + (h - static_cast<double>(lo)) * (sorted[hi] - sorted[lo]);
}

QCustomPlot* newPlot(const char* name, QWidget* parent) {
    auto* p = new QCustomPlot(parent);
    p->setObjectName(QString::fromLatin1(name));
    p->setMinimumSize(360, 240);
    p->setInteraction(QCP::iSelectPlottables, true);
    return p;
}

// The results table's name without its extension, for the figures' file names.
QString baseOf(const std::string& path, const char* fallback) {
    // The cut is at the last dot: "run.v2.csv" gives "run.v2". An empty path, or a name such as
    // ".csv", leaves nothing and takes the fallback.
    const QString base = QFileInfo(QString::fromStdString(path)).completeBaseName();
    return base.isEmpty() ? QString::fromLatin1(fallback) : base;
}

// The view is both the button's parent and the connection's context, so `open`, which captures the
// view, is not called once the view is gone.
QPushButton* exportButtonFor(QWidget* view, const std::function<void()>& open) {
    auto* b = new QPushButton(QStringLiteral("Export Figure..."), view);
    b->setObjectName(QStringLiteral("export-figure"));
    b->setToolTip(QStringLiteral("Writes one of the plots as a PNG, SVG or PDF file"));
    QObject::connect(b, &QPushButton::clicked, view, open);
    return b;
}

QCPScatterStyle disc(const QColor& c, double size) {
    return QCPScatterStyle(QCPScatterStyle::ssDisc, c, c, size);
}

// Class names as the spectra's shown names are: what every class shares left out.
std::vector<QString> shownNames(const std::vector<std::string>& names) {
    // sharedAffixes works on spectra, so throwaway ones carrying just a name are made for it. The
    // result keeps the order and length of `names`, which lets draw() index it by row.
    std::vector<Spectrum> labels(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) labels[i].name = names[i];
    const SharedAffixes shared = sharedAffixes(labels);
    std::vector<QString> out;
    for (const std::string& n : names) out.push_back(distinctName(n, shared));
    return out;
}

}  // namespace

// ---- Peak statistics ----------------------------------------------------------------------

PeakStatsView::PeakStatsView(const PeakStatsResults& results, QWidget* parent)
    : QWidget(parent), r_(results) {
    auto* split = new QSplitter(Qt::Horizontal, this);
    table_ = new QTableWidget(split);
    table_->setObjectName(QStringLiteral("peak-table"));
    auto* plots = new QWidget(split);
    auto* column = new QVBoxLayout(plots);
    column->setContentsMargins(0, 0, 0, 0);
    volcano_ = newPlot("volcano", plots);
    boxes_ = newPlot("boxes", plots);
    caption_ = new QLabel(plots);
    caption_->setObjectName(QStringLiteral("bin-caption"));
    column->addWidget(volcano_, 3);
    column->addWidget(caption_);
    column->addWidget(boxes_, 2);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    // The dialog is made anew at each click. The temporary unique_ptr lives to the end of the
    // whole expression, so the dialog outlasts the modal run.
    export_ = exportButtonFor(this, [this] { runModal(runner_, *exportDialog()); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(export_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);
    layout->addLayout(buttons);

    // Both come before the showBin(0) below: it marks the bin on the volcano's graph 2, which
    // drawVolcano adds.
    fillTable();
    drawVolcano();

    // Whole rows are selected, so the first picked item is enough to name the row. An emptied
    // selection leaves the last bin on display.
    connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
        const QList<QTableWidgetItem*> picked = table_->selectedItems();
        if (picked.isEmpty()) return;
        const int bin = binOfRow(picked.front()->row());
        if (bin < 0) return;
        showBin(bin);
        // The zoom belongs to the selection and not to showBin, so the first bin shown on opening
        // does not move the panels.
        if (r_.zoomTo) r_.zoomTo(r_.stats.bins[static_cast<std::size_t>(bin)].mz);
    });
    // A volcano point picks its row, which does the rest. The click lands on the topmost
    // graph there (a finding, the shown bin's ring), whose point is one of every bin's.
    connect(volcano_, &QCustomPlot::plottableClick, this,
            [this](QCPAbstractPlottable* plottable, int index, QMouseEvent*) {
                auto* g = qobject_cast<QCPGraph*>(plottable);
                // Clicks that do not name an existing point of a graph are dropped before the
                // index is used.
                if (!g || index < 0 || index >= g->dataCount()) return;
                const double x = g->dataMainKey(index);
                const double y = g->dataMainValue(index);
                // The exact comparison of doubles works because all three graphs get their
                // coordinates from the same expressions on the same bin. Bins with identical
                // coordinates cannot be told apart, and the first one is taken.
                QCPGraph* all = volcano_->graph(0);
                int point = -1;
                for (int i = 0; i < all->dataCount() && point < 0; ++i)
                    if (all->dataMainKey(i) == x && all->dataMainValue(i) == y) point = i;
                // A position in graph 0 is also a position in volcanoBins_, as drawVolcano fills
                // both in step.
                if (point < 0 || point >= static_cast<int>(volcanoBins_.size())) return;
                const int row = rowOfBin(volcanoBins_[static_cast<std::size_t>(point)]);
                if (row >= 0) {
                    // Selecting the row fires the selection handler above, which shows the bin and
                    // zooms.
                    table_->selectRow(row);
                    table_->scrollToItem(table_->item(row, 0));
                }
            });
    // No row is selected here, so the table opens without a highlighted row.
    if (!r_.stats.bins.empty()) showBin(0);
}

// The header and the cells are built separately and must list the columns in the same order. Two
// classes give 2 + 2 + 2 + 1 + 3 + 1 = 11 columns; three give 2 + 3 + 3 + 3 = 11, without fold
// change and AUC. Each bin needs one mean and one median per class, or the cells after them shift.
void PeakStatsView::fillTable() {
    const cohort::PeakStatistics& s = r_.stats;
    const bool twoClasses = s.classes.size() == 2;
    QStringList header{QStringLiteral("m/z"), QStringLiteral("n")};
    for (const std::string& c : s.classes)
        header << QStringLiteral("Mean %1").arg(QString::fromStdString(c));
    for (const std::string& c : s.classes)
        header << QStringLiteral("Median %1").arg(QString::fromStdString(c));
    if (twoClasses) header << QStringLiteral("log2 fold change");
    header << QString::fromLatin1(statisticName(s.test)) << QStringLiteral("p")
           << QStringLiteral("Adjusted p");
    if (twoClasses) header << QStringLiteral("AUC");
    table_->setColumnCount(static_cast<int>(header.size()));
    table_->setHorizontalHeaderLabels(header);
    table_->setRowCount(static_cast<int>(s.bins.size()));
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Sorting is still off in this loop. With it on, a row could move as soon as its sort cell is
    // set, and the following cells would land in another bin's row.
    for (std::size_t b = 0; b < s.bins.size(); ++b) {
        const cohort::BinStatistics& bin = s.bins[b];
        const int row = static_cast<int>(b);
        int col = 0;
        // Each call moves on by one column, so the order of the calls is the order of the columns.
        // The table takes ownership of the item.
        auto put = [&](double v, char format, int precision) {
            table_->setItem(row, col++, new NumberItem(v, numberText(v, format, precision)));
        };
        put(bin.mz, 'f', 3);
        // Row and bin index are equal at this moment only; after sorting, binOfRow has to read the
        // stored index.
        table_->item(row, 0)->setData(kBinRole, row);
        put(static_cast<double>(bin.n), 'f', 0);
        for (double m : bin.mean) put(m, 'g', 4);
        for (double m : bin.median) put(m, 'g', 4);
        if (twoClasses) put(bin.log2FoldChange, 'f', 3);
        put(bin.test.statistic, 'g', 4);
        put(bin.test.p, 'g', 3);
        put(bin.adjustedP, 'g', 3);
        if (twoClasses) put(bin.auc, 'f', 3);
    }
    table_->resizeColumnsToContents();
    // Switching sorting on sorts at once by the header's current indicator, so the next line sets
    // the starting order, ascending m/z, explicitly.
    table_->setSortingEnabled(true);
    table_->sortItems(0, Qt::AscendingOrder);
    table_->setMinimumWidth(420);
}

// Gives -1 for a row without a first cell, which the selection handler takes as nothing to show.
int PeakStatsView::binOfRow(int row) const {
    const QTableWidgetItem* item = table_->item(row, 0);
    return item ? item->data(kBinRole).toInt() : -1;
}

// Searches row by row because the user may have sorted by any column; -1 when the bin has no row.
int PeakStatsView::rowOfBin(int bin) const {
    for (int row = 0; row < table_->rowCount(); ++row)
        if (binOfRow(row) == bin) return row;
    return -1;
}

// Meant to run once per view: another call would add three more graphs and a second title, and
// append to volcanoBins_ again. showBin and the click handler rely on the graph numbers 0 and 2.
void PeakStatsView::drawVolcano() {
    const cohort::PeakStatistics& s = r_.stats;
    QCustomPlot* p = volcano_;
    // Graph 0 holds every point (for the clicks), graph 1 the findings over it, graph 2 the
    // bin shown below.
    QCPGraph* all = p->addGraph();
    QCPGraph* found = p->addGraph();
    QCPGraph* shown = p->addGraph();
    for (QCPGraph* g : {all, found, shown}) g->setLineStyle(QCPGraph::lsNone);
    all->setScatterStyle(disc(QColor(0x80, 0x80, 0x80), 6));
    all->setName(QStringLiteral("bins"));
    found->setScatterStyle(disc(seriesColor(3), 7));
    found->setName(QStringLiteral("adjusted p < 0.05"));
    found->setSelectable(QCP::stSingleData);
    shown->setScatterStyle(
        QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(Qt::black, 2), Qt::NoBrush, 13));
    shown->setSelectable(QCP::stSingleData);
    shown->removeFromLegend();
    all->setSelectable(QCP::stSingleData);
    // Points kept in bin order with their keys: QCPGraph sorts its data by key, so the data
    // are added one sorted batch and volcanoBins_ follows that order.
    std::vector<std::pair<double, int>> order;
    // Bins without a finite position are left out of the plot but stay in the table: a p of 0
    // would lie at infinity, and an undefined fold change has no place on the axis. A p of 0.01 is
    // drawn at height 2.
    for (std::size_t b = 0; b < s.bins.size(); ++b) {
        const cohort::BinStatistics& bin = s.bins[b];
        const double y = -std::log10(bin.test.p);
        if (std::isfinite(bin.log2FoldChange) && std::isfinite(y))
            order.emplace_back(bin.log2FoldChange, static_cast<int>(b));
    }
    // The stable sort keeps bins of equal fold change in bin order, so the pairing with
    // volcanoBins_ stays definite for ties as well.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [x, b] : order) {
        const cohort::BinStatistics& bin = s.bins[static_cast<std::size_t>(b)];
        const double y = -std::log10(bin.test.p);
        all->addData(x, y);
        volcanoBins_.push_back(b);
        // A NaN adjusted p compares false and is not drawn as a finding.
        if (bin.adjustedP < kSignificant) found->addData(x, y);
    }
    // The second class is the numerator: classes A and B, in that order, are labelled "B / A".
    // Both names go in through one arg() call, so a "%2" within a class name is not replaced.
    p->xAxis->setLabel(s.classes.size() == 2 ? QStringLiteral("log2 fold change (%1 / %2)")
                                                   .arg(QString::fromStdString(s.classes[1]),
                                                        QString::fromStdString(s.classes[0]))
                                             : QStringLiteral("log2 fold change"));
    p->yAxis->setLabel(QStringLiteral("-log10 p"));
    // The new row moves the axes down to row 1 and frees cell (0, 0) for the title.
    p->plotLayout()->insertRow(0);
    const QString title = order.empty() && s.classes.size() != 2
                              ? QStringLiteral("Volcano: the fold change needs two classes")
                              : QStringLiteral("Volcano (%1 test)")
                                    .arg(QString::fromLatin1(cohort::testName(s.test)));
    p->plotLayout()->addElement(
        0, 0, new QCPTextElement(p, title, QFont(font().family(), 10, QFont::Bold)));
    p->legend->setVisible(true);
    p->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
    // Fits the axes to the points first, as the ranges set below are derived from the result.
    p->rescaleAxes();
    // Room around the outermost points, and the fold change symmetric about 0.
    const double reach =
        std::max(std::abs(p->xAxis->range().lower), std::abs(p->xAxis->range().upper));
    // A fitted range of -1.5 to 3 gives reach = 3 and an axis from -3.4 to 3.4. The added 0.1
    // keeps the axis from collapsing when every fold change is 0.
    p->xAxis->setRange(-reach * 1.1 - 0.1, reach * 1.1 + 0.1);
    p->yAxis->setRange(0.0, p->yAxis->range().upper * 1.1 + 0.1);
    p->replot();
}

// Redraws the caption, the volcano's ring and the box plot for one bin; an index out of range
// leaves all three as they are. The index serves both the statistics and the matrix columns, so
// the two must be in the same order.
void PeakStatsView::showBin(int bin) {
    const cohort::PeakStatistics& s = r_.stats;
    if (bin < 0 || bin >= static_cast<int>(s.bins.size())) return;
    shown_ = bin;
    const cohort::BinStatistics& stats = s.bins[static_cast<std::size_t>(bin)];
    const QString p = numberText(stats.test.p, 'g', 3);
    caption_->setText(
        QStringLiteral("m/z %1: p = %2, adjusted p = %3")
            .arg(QString::number(stats.mz, 'f', 3), p, numberText(stats.adjustedP, 'g', 3)));

    // The ring is cleared first and then set under the same finiteness conditions as in
    // drawVolcano, so a bin that has no point gets no ring.
    QCPGraph* mark = volcano_->graph(2);
    mark->data()->clear();
    if (std::isfinite(stats.log2FoldChange) && std::isfinite(-std::log10(stats.test.p)))
        mark->addData(stats.log2FoldChange, -std::log10(stats.test.p));
    volcano_->replot();

    // One box per class of the bin's values, with the values themselves beside it.
    QCustomPlot* b = boxes_;
    // Deletes the previous bin's box and point graphs, which would otherwise pile up with each
    // selection.
    b->clearPlottables();
    auto* box = new QCPStatisticalBox(b->xAxis, b->yAxis);
    box->setName(QStringLiteral("classes"));
    box->setSelectable(QCP::stNone);
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    const std::size_t col = static_cast<std::size_t>(bin);
    // Starting from opposite infinities, the first value replaces both limits. If no class has a
    // value they stay infinite, which is tested before the axis is set.
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (std::size_t k = 0; k < s.classes.size(); ++k) {
        std::vector<double> values;
        // The loop does not run without a matrix, and it stops at the shorter of the matrix and
        // the class list.
        for (std::size_t row = 0; r_.matrix && row < r_.matrix->rows &&
                                  row < r_.rows.classes.size() && col < r_.matrix->cols();
             ++row) {
            const double v = r_.matrix->at(row, col);
            if (r_.rows.classes[row] == s.classes[k] && !std::isnan(v)) values.push_back(v);
        }
        const auto key = static_cast<double>(k + 1);
        // The tick is added before the check for values, so a class with none keeps its labelled
        // place on the axis.
        ticker->addTick(key, QString::fromStdString(s.classes[k]));
        if (values.empty()) continue;
        // quantile needs sorted input, and front() and back() below serve as minimum and maximum.
        std::sort(values.begin(), values.end());
        const double q1 = quantile(values, 0.25);
        const double q3 = quantile(values, 0.75);
        // For 1, 2, 3, 4, 20 the quartiles are 2 and 4 and reach is 3, so values outside -1 to 7
        // are outliers: 20 is one, and the whiskers end at 1 and 4.
        const double reach = 1.5 * (q3 - q1);
        // Whiskers to the furthest values within 1.5 IQR of the box; the rest are outliers.
        double lowWhisker = q1;
        // The whiskers start at the box's edges and can only move outwards. For 0, 10, 10, 10 the
        // lower quartile is 7.5 and 0 is an outlier, so the lower whisker stays at 7.5 though the
        // next value is 10.
        double highWhisker = q3;
        QVector<double> outliers;
        for (double v : values) {
            if (v < q1 - reach || v > q3 + reach)
                outliers << v;
            else {
                lowWhisker = std::min(lowWhisker, v);
                highWhisker = std::max(highWhisker, v);
            }
        }
        box->addData(key, lowWhisker, q1, quantile(values, 0.5), q3, highWhisker, outliers);
        QCPGraph* points = b->addGraph();
        points->setLineStyle(QCPGraph::lsNone);
        points->setScatterStyle(disc(seriesColor(static_cast<int>(k)), 6));
        points->setSelectable(QCP::stNone);
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Spread sideways so equal values stay visible.
            const double spread = 0.3 * (static_cast<double>(i % 7) / 6.0 - 0.5);
            // The remainder by 7 gives seven side-by-side columns, from 0.305 to 0.395 right of
            // the class's key, so class 1 has its points between 1.305 and 1.395.
            points->addData(key + 0.35 + spread * 0.3, values[i]);
        }
        low = std::min(low, values.front());
        high = std::max(high, values.back());
    }
    b->xAxis->setTicker(ticker);
    b->xAxis->setRange(0.4, static_cast<double>(s.classes.size()) + 0.8);
    if (std::isfinite(low)) {
        // The padding is 8 % of the span. When all values are equal the second term takes over:
        // about 0.005 for values of 5, and 1e-12 for zeros, so the range is never empty.
        const double pad = std::max((high - low) * 0.08, std::abs(high) * 1e-3 + 1e-12);
        b->yAxis->setRange(low - pad, high + pad);
    }
    b->yAxis->setLabel(QStringLiteral("intensity"));
    b->replot();
}

// ---- PCA ------------------------------------------------------------------------------------

PcaView::PcaView(const PcaResults& results, QWidget* parent) : QWidget(parent), r_(results) {
    // Classes are kept in order of first appearance; the position in this list picks the class's
    // colour and its graph in draw().
    for (const std::string& c : r_.rows.classes)
        if (std::find(classes_.begin(), classes_.end(), c) == classes_.end()) classes_.push_back(c);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* choose = new QHBoxLayout;
    xPc_ = new QComboBox(this);
    xPc_->setObjectName(QStringLiteral("pc-x"));
    yPc_ = new QComboBox(this);
    yPc_->setObjectName(QStringLiteral("pc-y"));
    // The explained share is a fraction: 0.4237 is listed as "42.4 %".
    for (std::size_t c = 0; c < r_.pca.components; ++c) {
        const QString text =
            QStringLiteral("PC%1 (%2 %)").arg(c + 1).arg(100.0 * r_.pca.explained[c], 0, 'f', 1);
        xPc_->addItem(text);
        yPc_->addItem(text);
    }
    // The plot starts as component 1 against 2; with a single component both axes show the same
    // one.
    yPc_->setCurrentIndex(r_.pca.components > 1 ? 1 : 0);
    choose->addWidget(new QLabel(QStringLiteral("Horizontal:"), this));
    choose->addWidget(xPc_);
    choose->addWidget(new QLabel(QStringLiteral("Vertical:"), this));
    choose->addWidget(yPc_);
    choose->addStretch();
    layout->addLayout(choose);
    auto* split = new QSplitter(Qt::Horizontal, this);
    scores_ = newPlot("scores", split);
    loadings_ = newPlot("loadings", split);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    layout->addWidget(split);
    export_ = exportButtonFor(this, [this] { runModal(runner_, *exportDialog()); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(export_);
    layout->addLayout(buttons);
    scores_->plotLayout()->insertRow(0);
    scores_->plotLayout()->addElement(0, 0,
                                      new QCPTextElement(scores_, QStringLiteral("Scores"),
                                                         QFont(font().family(), 10, QFont::Bold)));
    loadings_->plotLayout()->insertRow(0);
    loadings_->plotLayout()->addElement(
        0, 0,
        new QCPTextElement(loadings_, QStringLiteral("Loadings"),
                           QFont(font().family(), 10, QFont::Bold)));
    // Connected after the lists are filled: adding the first entry to an empty combo box changes
    // its current index and would call draw() before the plots exist. The first drawing is the
    // explicit call below.
    connect(xPc_, &QComboBox::currentIndexChanged, this, [this] { draw(); });
    connect(yPc_, &QComboBox::currentIndexChanged, this, [this] { draw(); });
    // A loading picks its bin: the panels zoom to it. The sticks stand upright, so the bin is
    // the one nearest the click's m/z (the graph's nearest dot may be another bin's, above a
    // longer stick).
    connect(loadings_, &QCustomPlot::plottableClick, this,
            [this](QCPAbstractPlottable* plottable, int, QMouseEvent* event) {
                // The empty check matters for more than the zoom: min_element on an empty list
                // returns the end, which must not be dereferenced.
                if (!qobject_cast<QCPGraph*>(plottable) || r_.mz.empty() || !r_.zoomTo) return;
                const double x = loadings_->xAxis->pixelToCoord(event->position().x());
                const auto nearest = std::min_element(
                    r_.mz.begin(), r_.mz.end(),
                    [x](double a, double b) { return std::abs(a - x) < std::abs(b - x); });
                r_.zoomTo(*nearest);
            });
    draw();
}

// Rebuilds both plots from the two choices. The titles are layout elements, so clearing graphs and
// items leaves them in place.
void PcaView::draw() {
    const cohort::PcaResult& pca = r_.pca;
    // An empty combo box reports -1, which becomes 0 before the conversion to an unsigned index.
    const auto cx = static_cast<std::size_t>(std::max(0, xPc_->currentIndex()));
    const auto cy = static_cast<std::size_t>(std::max(0, yPc_->currentIndex()));
    QCustomPlot* s = scores_;
    s->clearGraphs();
    // The name labels are items, not graphs, and need clearing of their own.
    s->clearItems();
    const std::vector<QString> names = shownNames(r_.rows.names);
    // One graph per class, in the order of classes_, so that graph k holds class k when the points
    // are added below.
    for (std::size_t k = 0; k < classes_.size(); ++k) {
        QCPGraph* g = s->addGraph();
        g->setLineStyle(QCPGraph::lsNone);
        g->setScatterStyle(disc(seriesColor(static_cast<int>(k)), 8));
        g->setName(classes_[k].empty() ? QStringLiteral("(no class)")
                                       : QString::fromStdString(classes_[k]));
        g->setSelectable(QCP::stNone);
    }
    for (std::size_t row = 0; row < pca.rows && pca.components > 0; ++row) {
        const std::string cls = row < r_.rows.classes.size() ? r_.rows.classes[row] : std::string();
        const auto k = static_cast<std::size_t>(std::find(classes_.begin(), classes_.end(), cls) -
                                                classes_.begin());
        const double x = pca.score(row, cx);
        const double y = pca.score(row, cy);
        s->graph(static_cast<int>(k))->addData(x, y);
        if (row < names.size()) {
            auto* label = new QCPItemText(s);
            label->position->setCoords(x, y);
            label->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
            label->setText(names[row]);
            label->setColor(seriesColor(static_cast<int>(k)).darker(130));
            QFont f = font();
            f.setPointSizeF(f.pointSizeF() * 0.8);
            label->setFont(f);
            label->setClipToAxisRect(true);
        }
    }
    s->xAxis->setLabel(xPc_->currentText());
    s->yAxis->setLabel(yPc_->currentText());
    s->legend->setVisible(true);
    s->rescaleAxes();
    // Room for the labels right of the points.
    const QCPRange xr = s->xAxis->range();
    const QCPRange yr = s->yAxis->range();
    // The sides are uneven because the names run to the right of and above their points: a range
    // of 0 to 10 becomes -0.9 to 13.1. The constant 0.1 leaves some width when all scores
    // coincide.
    s->xAxis->setRange(xr.lower - 0.08 * xr.size() - 0.1, xr.upper + 0.3 * xr.size() + 0.1);
    s->yAxis->setRange(yr.lower - 0.08 * yr.size() - 0.1, yr.upper + 0.15 * yr.size() + 0.1);
    s->replot();

    QCustomPlot* l = loadings_;
    l->clearGraphs();
    const std::size_t shown[] = {cx, cy};
    // The same component chosen twice is drawn once, not as two identical sets of sticks.
    const int count = cx == cy ? 1 : 2;
    for (int i = 0; i < count; ++i) {
        QCPGraph* g = l->addGraph();
        g->setLineStyle(QCPGraph::lsImpulse);
        g->setPen(QPen(seriesColor(i == 0 ? 0 : 3), 1.5));
        g->setScatterStyle(disc(seriesColor(i == 0 ? 0 : 3), 4));
        g->setName(QStringLiteral("PC%1").arg(shown[i] + 1));
        g->setSelectable(QCP::stSingleData);
        // Stops where either the m/z list or the loadings end: with 3 components and 12 loadings,
        // bins 0 to 3 are drawn.
        for (std::size_t b = 0; b < r_.mz.size() && b * pca.components < pca.loadings.size(); ++b)
            g->addData(r_.mz[b], pca.loading(b, shown[i]));
    }
    l->xAxis->setLabel(QStringLiteral("m/z"));
    l->yAxis->setLabel(QStringLiteral("loading"));
    l->legend->setVisible(true);
    l->rescaleAxes();
    // The outermost sticks and dots inside the frame.
    l->xAxis->scaleRange(1.04);
    l->yAxis->scaleRange(1.12);
    l->replot();
}

// The caller owns the dialog. A results file "run.csv" suggests the name "run-volcano"; without a
// usable path it is "peak-stats-volcano".
std::unique_ptr<FigureExportDialog> PeakStatsView::exportDialog() {
    return std::make_unique<FigureExportDialog>(
        std::vector<std::pair<QString, QCustomPlot*>>{
            {QStringLiteral("Volcano plot"), volcano_},
            {QStringLiteral("Box plot of the bin"), boxes_}},
        0, baseOf(r_.path, "peak-stats") + QStringLiteral("-volcano"), this);
}

std::unique_ptr<FigureExportDialog> PcaView::exportDialog() {
    return std::make_unique<FigureExportDialog>(
        std::vector<std::pair<QString, QCustomPlot*>>{{QStringLiteral("Scores"), scores_},
                                                      {QStringLiteral("Loadings"), loadings_}},
        0, baseOf(r_.path, "pca") + QStringLiteral("-scores"), this);
}

// ---- The forms ------------------------------------------------------------------------------

namespace {

QString writtenNote(const std::string& path) {
    return QStringLiteral("Written to %1.").arg(QFileInfo(QString::fromStdString(path)).fileName());
}

}  // namespace

// Counts findings with the same limit as the volcano, but over all bins, so the number can exceed
// the coloured points when some bins have no finite position. The 0.05 in this note and in the
// volcano's legend is plain text and has to be changed along with kSignificant.
void peakStatsResultsForm(ParamForm& form, PeakStatsResults& results) {
    const std::size_t found = static_cast<std::size_t>(
        std::count_if(results.stats.bins.begin(), results.stats.bins.end(),
                      [](const cohort::BinStatistics& b) { return b.adjustedP < kSignificant; }));
    // The file name is filled in last, so a "%1" or "%2" within it is not taken for a placeholder
    // of the note.
    form.addNote(QStringLiteral("%1 bins, %2 with an adjusted p below 0.05. %3 Click a row or a "
                                "point to zoom the panels to that peak.")
                     .arg(results.stats.bins.size())
                     .arg(found)
                     .arg(writtenNote(results.path)));
    auto* view = new PeakStatsView(results, &form);
    view->setObjectName(QStringLiteral("peak-stats"));
    view->setMinimumSize(1100, 620);
    form.addRow(QString(), {view});
}

void pcaResultsForm(ParamForm& form, PcaResults& results) {
    form.addNote(QStringLiteral("%1 spectra, %2 bins. %3 Click a loading to zoom the panels to "
                                "its peak.")
                     .arg(results.pca.rows)
                     .arg(results.mz.size())
                     .arg(writtenNote(results.path)));
    auto* view = new PcaView(results, &form);
    view->setObjectName(QStringLiteral("pca"));
    view->setMinimumSize(1100, 560);
    form.addRow(QString(), {view});
}

}  // namespace veltrane
