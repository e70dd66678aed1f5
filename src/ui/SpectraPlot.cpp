#include "ui/SpectraPlot.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "data/SpectrumSet.h"
#include "ui/FormatTicker.h"
#include "ui/IntensityDisplay.h"
#include "ui/LineStyles.h"
#include "ui/Palette.h"
#include "ui/PeakLabelLayout.h"
#include "ui/SpectrumPanel.h"

namespace veltrane {

namespace {

// Legend entries beyond this make the legend cover the graph; the rest are counted.
constexpr int kLegendEntries = 12;
// Map rows at most: more spectra share rows (a screen shows fewer pixel rows than this).
constexpr std::size_t kMaxHeatMapRows = 2000;
// Classes named beside the heat map; the rest are counted.
constexpr int kClassLegendEntries = 12;

// A half-open slice [first, end) of the x axis and of the value vectors that run parallel to it.
// The default is the empty slice.
struct IndexRange {
    std::size_t first = 0;
    std::size_t end = 0;  // one past the last
};

// Both limits are inclusive, and the binary searches need an ascending axis. For an axis of 100,
// 101, 102, 103 and a scope of 101 to 102, lo is index 1 and hi is index 3, so the slice holds the
// two points 101 and 102.
IndexRange indicesIn(const std::vector<double>& axis, const PlotScope& scope) {
    if (axis.empty()) return {};
    if (!(scope.xMin < scope.xMax)) return {0, axis.size()};
    const auto lo = std::lower_bound(axis.begin(), axis.end(), scope.xMin);
    const auto hi = std::upper_bound(axis.begin(), axis.end(), scope.xMax);
    IndexRange r{static_cast<std::size_t>(lo - axis.begin()),
                 static_cast<std::size_t>(hi - axis.begin())};
    // A window that falls between two points, say 101.2 to 101.8, finds none. The whole axis is
    // used then, so that the line crossing the window is still drawn; shownXRange keeps the view
    // at the window.
    if (r.end <= r.first) r = {0, axis.size()};
    return r;
}

// The x range to display, which is not the same as the slice: the scope's limits are taken as they
// are, even where they reach beyond the data.
std::pair<double, double> shownXRange(const std::vector<double>& axis, const PlotScope& scope) {
    if (scope.xMin < scope.xMax) return {scope.xMin, scope.xMax};
    if (axis.empty()) return {0.0, 1.0};
    // A one-point axis would give a range of no width, so its end is moved up by 1e-9.
    return {axis.front(), std::max(axis.back(), axis.front() + 1e-9)};
}

// A position past the end of the vector counts as visible, so an empty vector hides nothing.
bool isHidden(const PlotScope& scope, std::size_t i) {
    return i < scope.hidden.size() && scope.hidden[i] != 0;
}

// The slice is clamped to v, because a spectrum may hold fewer values than the axis has points.
// The result is then shorter than the keys, and QCPGraph uses the shorter of the two lengths.
QVector<double> toVector(const std::vector<double>& v, IndexRange r) {
    const std::size_t end = std::min(r.end, v.size());
    if (end <= r.first) return {};
    return QVector<double>(v.begin() + static_cast<std::ptrdiff_t>(r.first),
                           v.begin() + static_cast<std::ptrdiff_t>(end));
}

QString label(double x) { return SpectrumPanel::peakLabel(x); }

// How the figure draws the intensities of one spectrum: the factor to its percentage (1 unless
// relative) and then the scale.
struct Shown {
    double factor = 1.0;
    IntensityScale scale = IntensityScale::Linear;
    Shown(const PlotScope& scope, const std::vector<double>& spectrum)
        : factor(scope.relative ? relativeFactor(fullIntensity(spectrum)) : 1.0),
          scale(scope.scale) {}
    [[nodiscard]] double operator()(double y) const { return shownIntensity(y * factor, scale); }
    [[nodiscard]] QVector<double> operator()(const std::vector<double>& v, IndexRange r) const {
        QVector<double> out = toVector(v, r);
        if (factor != 1.0 || scale != IntensityScale::Linear)
            for (double& y : out) y = (*this)(y);
        return out;
    }
};

// The intensity axis of a spectrum or combined graph: ticks at round data values in the
// figure's scale, and the title with what the scale shows.
void intensityAxis(QCPAxis& y, const PlotScope& scope) {
    y.setTicker(QSharedPointer<QCPAxisTicker>(new IntensityTicker(scope.scale)));
    y.setLabel(scope.yTitle + intensityScaleNote(scope.relative, scope.scale));
    y.setProperty(kIntensityTitleProperty, scope.yTitle);
    y.setProperty(kIntensityRelativeProperty, scope.relative);
    y.setProperty(kIntensityScaleProperty, static_cast<int>(scope.scale));
}

// A spectrum's class as the heat map groups and colours it: the class read from a table, else
// the class number of the sample properties; empty when it has none.
std::string classOf(const Spectrum& s) {
    if (!s.classText.empty()) return s.classText;
    return s.classLabel != 0 ? std::to_string(s.classLabel) : std::string();
}

// The heat map's rows as spectrum numbers: ticks only on whole rows, each labelled with the
// number of the spectrum drawn there (rows skip hidden spectra and may be sorted).
class RowTicker final : public QCPAxisTicker {
public:
    explicit RowTicker(std::vector<int> numbers) : numbers_(std::move(numbers)) {}

protected:
    double getTickStep(const QCPRange& range) override {
        return std::max(1.0, std::ceil(QCPAxisTicker::getTickStep(range)));
    }
    int getSubTickCount(double) override { return 0; }
    QString getTickLabel(double tick, const QLocale&, QChar, int) override {
        const auto row = static_cast<long>(std::lround(tick));
        if (row < 1 || row > static_cast<long>(numbers_.size())) return {};
        return QString::number(numbers_[static_cast<std::size_t>(row - 1)]);
    }
    QVector<double> createTickVector(double step, const QCPRange& range) override {
        QVector<double> ticks;
        const double first = std::max(1.0, std::ceil(range.lower / step) * step);
        for (double t = first; t <= range.upper && ticks.size() < 1000; t += step)
            ticks.push_back(std::round(t));
        return ticks;
    }

private:
    std::vector<int> numbers_;
};

}  // namespace

void styleAxisRect(QCPAxisRect& rect, const PlotScope& scope) {
    const QColor frame(0x40, 0x40, 0x40);
    const QColor grid(0xE8, 0xE8, 0xE8);
    QFont tickFont;
    tickFont.setPointSizeF(8.5);
    QFont titleFont;
    titleFont.setPointSizeF(9.5);
    for (QCPAxis* axis : rect.axes()) {
        axis->setBasePen(QPen(frame));
        axis->setTickPen(QPen(frame));
        axis->setSubTickPen(QPen(frame));
        axis->setTickLabelFont(tickFont);
        axis->setLabelFont(titleFont);
        axis->grid()->setPen(QPen(grid, 0));
        axis->grid()->setZeroLinePen(QPen(grid, 0));
    }
    rect.axis(QCPAxis::atBottom)->setLabel(scope.xTitle);
    rect.axis(QCPAxis::atLeft)->setLabel(scope.yTitle);
    rect.axis(QCPAxis::atLeft)->setTicker(QSharedPointer<QCPAxisTicker>(new CompactTicker));
}

void plotSpectrum(QCustomPlot& plot, QCPAxisRect& rect, const SpectrumSet& set, int position,
                  const PlotScope& scope) {
    const bool average = position < 0;
    if (!average && position >= static_cast<int>(set.spectra.size())) return;
    const Spectrum& s = average ? set.average : set.spectra[static_cast<std::size_t>(position)];
    styleAxisRect(rect, scope);
    QCPAxis* x = rect.axis(QCPAxis::atBottom);
    QCPAxis* y = rect.axis(QCPAxis::atLeft);
    const IndexRange r = indicesIn(set.xAxis, scope);
    const QVector<double> keys = toVector(set.xAxis, r);

    intensityAxis(*y, scope);
    const Shown shown(scope, s.intensities);

    QCPGraph* curve = plot.addGraph(x, y);
    curve->setPen(QPen(average ? averageColor() : seriesColor(0), average ? 1.5 : 1.0));
    curve->setData(keys, shown(s.intensities, r), true);
    curve->setName(average ? QStringLiteral("Average") : QString::fromStdString(s.name));
    double top = 0.0;
    double bottom = 0.0;
    for (std::size_t i = r.first; i < std::min(r.end, s.intensities.size()); ++i) {
        top = std::max(top, s.intensities[i]);
        bottom = std::min(bottom, s.intensities[i]);
    }
    if (s.baseline.size() == set.xAxis.size()) {
        QCPGraph* base = plot.addGraph(x, y);
        base->setPen(QPen(QColor(0xD5, 0x5E, 0x00), 1.0));
        base->setData(keys, shown(s.baseline, r), true);
        base->setName(QStringLiteral("Baseline"));
    }
    const auto [lo, hi] = shownXRange(set.xAxis, scope);
    x->setRange(lo, hi);
    // The headroom of the panels, in data units, then drawn as the curve is.
    y->setRange(shown(bottom * SpectrumPanel::kLimitFactor),
                std::max(shown(top * SpectrumPanel::kLimitFactor), 1e-12));
    for (const Peak& p : s.peaks) {
        if (p.height == 0.0 || p.x < lo || p.x > hi) continue;
        auto* text = new QCPItemText(&plot);
        text->setClipAxisRect(&rect);
        text->setClipToAxisRect(true);
        text->position->setAxes(x, y);
        text->position->setType(QCPItemPosition::ptPlotCoords);
        text->position->setCoords(p.x, shown(p.height));
        text->setPositionAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        text->setPadding(QMargins(1, 0, 1, 2));
        text->setText(label(p.x));
        text->setProperty("peakHeight", p.height);
    }
}

void plotCombined(QCustomPlot& plot, const SpectrumSet& set, const PlotScope& scope) {
    QCPAxisRect& rect = *plot.axisRect();
    styleAxisRect(rect, scope);
    intensityAxis(*rect.axis(QCPAxis::atLeft), scope);
    // The legend lists the first spectra only; the plot would otherwise list every graph.
    plot.setAutoAddPlottableToLegend(false);
    const IndexRange r = indicesIn(set.xAxis, scope);
    const QVector<double> keys = toVector(set.xAxis, r);
    double top = 0.0;
    double bottom = 0.0;
    int shown = 0;
    plot.legend->setVisible(true);
    plot.legend->setFont(rect.axis(QCPAxis::atBottom)->tickLabelFont());
    plot.legend->setBrush(QColor(255, 255, 255, 225));
    plot.legend->setBorderPen(QPen(QColor(0xB0, 0xB0, 0xB0)));
    for (std::size_t i = 0; i < set.spectra.size(); ++i) {
        if (isHidden(scope, i)) continue;
        const Spectrum& s = set.spectra[i];
        QCPGraph* g = plot.addGraph();
        g->setPen(QPen(seriesColor(static_cast<int>(i)), 1.0, linePenStyle(s.lineType)));
        const Shown shownOf(scope, s.intensities);
        g->setData(keys, shownOf(s.intensities, r), true);
        g->setName(QStringLiteral("%1. %2").arg(i + 1).arg(QString::fromStdString(s.name)));
        g->setAdaptiveSampling(true);
        for (std::size_t k = r.first; k < std::min(r.end, s.intensities.size()); ++k) {
            top = std::max(top, shownOf(s.intensities[k]));
            bottom = std::min(bottom, shownOf(s.intensities[k]));
        }
        if (shown++ < kLegendEntries) g->addToLegend();
    }
    if (shown > kLegendEntries) {
        // A legend entry without a curve: a graph with no points and no pen.
        QCPGraph* more = plot.addGraph();
        more->setPen(Qt::NoPen);
        more->setName(QStringLiteral("... and %1 more").arg(shown - kLegendEntries));
        more->addToLegend();
    }
    if (set.hasAverage()) {
        QCPGraph* g = plot.addGraph();
        g->setPen(QPen(averageColor(), 2.5));
        const Shown shownOf(scope, set.average.intensities);
        g->setData(keys, shownOf(set.average.intensities, r), true);
        g->setName(QStringLiteral("Average"));
        g->addToLegend();
        for (std::size_t k = r.first; k < std::min(r.end, set.average.intensities.size()); ++k)
            top = std::max(top, shownOf(set.average.intensities[k]));
    }
    const auto [lo, hi] = shownXRange(set.xAxis, scope);
    rect.axis(QCPAxis::atBottom)->setRange(lo, hi);
    rect.axis(QCPAxis::atLeft)->setRange(bottom * 1.05, std::max(top * 1.05, 1e-12));
}

void plotHeatMap(QCustomPlot& plot, const SpectrumSet& set, const PlotScope& scope, int columns) {
    plot.clearPlottables();
    plot.clearItems();
    plot.plotLayout()->clear();
    auto* strip = new QCPAxisRect(&plot);
    auto* map = new QCPAxisRect(&plot);
    QCPLayoutGrid& grid = *plot.plotLayout();
    grid.addElement(0, 0, strip);
    grid.addElement(1, 0, map);
    grid.setRowStretchFactors({1, 4});
    grid.setRowSpacing(4);
    grid.setColumnSpacing(4);
    // The two share the x axis: their plot areas line up column for column.
    auto* margins = new QCPMarginGroup(&plot);
    strip->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    map->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    styleAxisRect(*strip, scope);
    PlotScope mapScope = scope;
    mapScope.yTitle = QStringLiteral("Spectrum");
    styleAxisRect(*map, mapScope);
    strip->axis(QCPAxis::atBottom)->setLabel(QString());
    strip->axis(QCPAxis::atBottom)->setTickLabels(false);
    strip->axis(QCPAxis::atLeft)->setLabel(QStringLiteral("Average"));

    const IndexRange r = indicesIn(set.xAxis, scope);
    const auto [lo, hi] = shownXRange(set.xAxis, scope);
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < set.spectra.size(); ++i)
        if (!isHidden(scope, i)) rows.push_back(i);
    // Rows grouped by class or in the order of the names, when asked; spectrum order within.
    if (scope.rowOrder == HeatMapRows::ByClass)
        std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
            return classOf(set.spectra[a]) < classOf(set.spectra[b]);
        });
    else if (scope.rowOrder == HeatMapRows::ByName)
        std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
            return set.spectra[a].name < set.spectra[b].name;
        });
    const std::size_t points = r.end - r.first;
    const int nx = static_cast<int>(std::max<std::size_t>(
        1, std::min<std::size_t>(points, static_cast<std::size_t>(std::max(columns, 1)))));
    // More spectra than a screen has pixel rows share map rows, each cell the largest of its
    // spectra (as a column is of its points): ten thousand rows of full width cost a third of
    // the data's memory again, for rows a screen could not show one by one.
    const std::size_t per = std::max<std::size_t>(1, (rows.size() + kMaxHeatMapRows - 1) / kMaxHeatMapRows);
    const int ny = static_cast<int>(std::max<std::size_t>((rows.size() + per - 1) / per, 1));

    auto* colour = new QCPColorMap(map->axis(QCPAxis::atBottom), map->axis(QCPAxis::atLeft));
    colour->data()->setSize(nx, ny);
    colour->data()->setRange(QCPRange(lo, hi), QCPRange(1, ny));
    // Column c is the cell the map centres at lo + c (hi - lo) / (nx - 1) and holds the points
    // of x within half a cell of that. Dividing the points evenly instead put the peaks of the
    // middle of an m/z axis, whose spacing grows with m/z, tens of m/z from where they are.
    std::vector<std::size_t> bounds(static_cast<std::size_t>(nx) + 1, r.end);
    {
        const auto first = set.xAxis.begin() + static_cast<std::ptrdiff_t>(r.first);
        const auto last = set.xAxis.begin() + static_cast<std::ptrdiff_t>(r.end);
        const double cell = nx > 1 ? (hi - lo) / (nx - 1) : (hi - lo);
        for (int c = 0; c < nx; ++c) {
            const double edge = nx > 1 ? lo + cell * (c - 0.5) : lo;
            bounds[static_cast<std::size_t>(c)] =
                static_cast<std::size_t>(std::lower_bound(first, last, edge) - set.xAxis.begin());
        }
    }
    std::vector<double> mean(static_cast<std::size_t>(nx), 0.0);
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        const int mapRow = static_cast<int>(static_cast<std::size_t>(row) / per);
        const bool firstOfRow = static_cast<std::size_t>(row) % per == 0;
        const std::vector<double>& v = set.spectra[rows[static_cast<std::size_t>(row)]].intensities;
        const Shown shownOf(scope, v);
        for (int c = 0; c < nx; ++c) {
            // Column c covers the points [b, e): the largest keeps narrow peaks in sight. A
            // column narrower than the point spacing shows the next point.
            const std::size_t b = std::min(bounds[static_cast<std::size_t>(c)], r.end - 1);
            const std::size_t e = std::max(bounds[static_cast<std::size_t>(c) + 1], b + 1);
            double best = -std::numeric_limits<double>::infinity();
            for (std::size_t k = b; k < e && k < v.size(); ++k) best = std::max(best, v[k]);
            if (!std::isfinite(best)) best = 0.0;
            // Row 1 is spectrum 1; the reversed axis puts it on top, as in the panels.
            // Coloured in the intensity scale shown; the average strip keeps data units.
            const double shown = shownOf(best);
            colour->data()->setCell(
                c, mapRow, firstOfRow ? shown : std::max(shown, colour->data()->cell(c, mapRow)));
            mean[static_cast<std::size_t>(c)] += best / static_cast<double>(rows.size());
        }
    }
    std::vector<double> cells;
    if (!rows.empty()) {
        cells.reserve(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny));
        for (int row = 0; row < ny; ++row)
            for (int c = 0; c < nx; ++c) cells.push_back(colour->data()->cell(c, row));
    }
    // One very tall peak would leave everything else dark: the scale ends at the 99.5th
    // percentile of the cells.
    double top = 1.0;
    double bottom = 0.0;
    if (!cells.empty()) {
        const auto at = cells.begin() +
                        static_cast<std::ptrdiff_t>(static_cast<double>(cells.size() - 1) * 0.995);
        std::nth_element(cells.begin(), at, cells.end());
        top = *at;
        bottom = std::min(0.0, *std::min_element(cells.begin(), cells.end()));
        if (!(top > bottom)) top = bottom + 1.0;
    }
    QCPColorGradient viridis;
    viridis.setColorStops({{0.0, QColor(0x44, 0x01, 0x54)},
                           {0.25, QColor(0x3B, 0x52, 0x8B)},
                           {0.5, QColor(0x21, 0x91, 0x8C)},
                           {0.75, QColor(0x5E, 0xC9, 0x62)},
                           {1.0, QColor(0xFD, 0xE7, 0x25)}});
    colour->setGradient(viridis);
    colour->setDataRange(QCPRange(bottom, top));
    colour->setInterpolate(false);
    colour->setName(QStringLiteral("heatmap"));
    map->axis(QCPAxis::atBottom)->setRange(lo, hi);
    map->axis(QCPAxis::atLeft)->setRange(0.5, ny + 0.5);
    map->axis(QCPAxis::atLeft)->setRangeReversed(true);
    // A shared row is named by its first spectrum.
    std::vector<int> numbers;
    QVariantList rowSpectra;
    for (std::size_t k = 0; k < rows.size(); k += per) {
        numbers.push_back(static_cast<int>(rows[k]) + 1);
        rowSpectra.push_back(static_cast<int>(rows[k]) + 1);
    }
    if (per > 1)
        map->axis(QCPAxis::atLeft)
            ->setLabel(QStringLiteral("Spectrum (%1 per row, the largest shown)").arg(per));
    colour->setProperty("rowSpectra", rowSpectra);
    map->axis(QCPAxis::atLeft)->setTicker(QSharedPointer<QCPAxisTicker>(new RowTicker(numbers)));

    // The colour scale beside the map says what the colours mean.
    auto* scale = new QCPColorScale(&plot);
    grid.addElement(1, 1, scale);
    grid.setColumnStretchFactor(1, 0.01);
    scale->setType(QCPAxis::atRight);
    scale->setBarWidth(12);
    colour->setColorScale(scale);
    scale->setGradient(viridis);
    scale->setDataRange(QCPRange(bottom, top));
    {
        QFont f;
        f.setPointSizeF(8.5);
        scale->axis()->setTickLabelFont(f);
        f.setPointSizeF(9.5);
        scale->axis()->setLabelFont(f);
    }
    scale->axis()->setTicker(QSharedPointer<QCPAxisTicker>(new IntensityTicker(scope.scale)));
    scale->axis()->setLabel(scope.yTitle + intensityScaleNote(scope.relative, scope.scale) +
                            QStringLiteral(" (top: 99.5th percentile)"));
    auto* rowsGroup = new QCPMarginGroup(&plot);
    scale->setMarginGroup(QCP::msTop | QCP::msBottom, rowsGroup);
    map->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    map->setMarginGroup(QCP::msTop | QCP::msBottom, rowsGroup);

    // Class colours beside the rows, once classes are set.
    // Each class a palette colour, in the order of the class names.
    std::map<std::string, int> classColour;
    for (const std::size_t i : rows)
        if (const std::string c = classOf(set.spectra[i]); !c.empty()) classColour[c] = 0;
    {
        int next = 0;
        for (auto& [name, index] : classColour) index = next++ % kPaletteSize;
    }
    if (!classColour.empty()) {
        auto* side = new QCPAxisRect(&plot, false);
        side->addAxes(QCPAxis::atBottom | QCPAxis::atLeft);
        side->axis(QCPAxis::atBottom)->setVisible(false);
        side->axis(QCPAxis::atLeft)->setVisible(false);
        side->setMinimumSize(14, 0);
        side->setMaximumSize(14, QWIDGETSIZE_MAX);
        // Top and bottom follow the map's, row for row; no room at the sides.
        side->setAutoMargins(QCP::msTop | QCP::msBottom);
        side->setMargins(QMargins(0, 0, 0, 0));
        side->setMarginGroup(QCP::msTop | QCP::msBottom, rowsGroup);
        // Right beside the map, before the colour scale.
        grid.insertColumn(1);
        grid.addElement(1, 1, side);
        grid.setColumnStretchFactor(1, 0.01);
        grid.setColumnStretchFactor(2, 0.01);
        auto* band =
            new QCPColorMap(side->axis(QCPAxis::atBottom), side->axis(QCPAxis::atLeft));
        band->data()->setSize(1, ny);
        band->data()->setRange(QCPRange(0, 1), QCPRange(1, ny));
        QCPColorGradient palette;
        QMap<double, QColor> stops;
        for (int c = 0; c < kPaletteSize; ++c)
            stops[static_cast<double>(c) / (kPaletteSize - 1)] = seriesColor(c);
        palette.setColorStops(stops);
        palette.setLevelCount(kPaletteSize);
        palette.setNanHandling(QCPColorGradient::nhTransparent);
        band->setGradient(palette);
        band->setInterpolate(false);
        band->setDataRange(QCPRange(0, kPaletteSize - 1));
        for (int row = 0; row < ny; ++row) {
            // A spectrum without a class is left white, and so is a shared row of mixed ones.
            const std::size_t from = static_cast<std::size_t>(row) * per;
            std::string c = classOf(set.spectra[rows[from]]);
            for (std::size_t k = from + 1; k < std::min(from + per, rows.size()); ++k)
                if (classOf(set.spectra[rows[k]]) != c) c.clear();
            band->data()->setCell(0, row, c.empty() ? std::nan("") : classColour[c]);
        }
        band->setName(QStringLiteral("classes"));
        side->axis(QCPAxis::atBottom)->setRange(0, 1);
        side->axis(QCPAxis::atLeft)->setRange(0.5, ny + 0.5);
        side->axis(QCPAxis::atLeft)->setRangeReversed(true);

        // What the strip's colours mean, beside the average (above the colour scale): a
        // swatch and the class name per line; many classes end with a count of the rest.
        auto* legend = new QCPLayoutGrid;
        legend->setObjectName(QStringLiteral("classLegend"));
        grid.addElement(0, 2, legend);
        legend->setRowSpacing(0);
        legend->setColumnSpacing(3);
        legend->setMargins(QMargins(4, 2, 6, 2));
        QFont f;
        f.setPointSizeF(8.5);
        QFont swatchFont = f;
        swatchFont.setPointSizeF(10.5);
        int line = 0;
        const int listed = std::min<int>(static_cast<int>(classColour.size()), kClassLegendEntries);
        for (const auto& [name, index] : classColour) {
            if (line == listed) break;
            auto* swatch = new QCPTextElement(&plot, QStringLiteral("\u25A0"), swatchFont);
            swatch->setTextColor(seriesColor(index));
            swatch->setMargins(QMargins(0, 0, 0, 0));
            auto* text = new QCPTextElement(&plot, QString::fromStdString(name), f);
            text->setTextFlags(Qt::AlignLeft | Qt::AlignVCenter);
            text->setMargins(QMargins(0, 0, 0, 0));
            legend->addElement(line, 0, swatch);
            legend->addElement(line, 1, text);
            ++line;
        }
        if (static_cast<int>(classColour.size()) > listed) {
            auto* more = new QCPTextElement(
                &plot,
                QStringLiteral("... and %1 more").arg(static_cast<int>(classColour.size()) - listed),
                f);
            more->setTextFlags(Qt::AlignLeft | Qt::AlignVCenter);
            more->setMargins(QMargins(0, 0, 0, 0));
            legend->addElement(line, 1, more);
        }
        // The lines keep their own height at the top; the rest of the cell stays empty.
        legend->addElement(line + 1, 1, new QCPLayoutGrid);
        for (int k = 0; k <= line; ++k) legend->setRowStretchFactor(k, 0.001);
        legend->setColumnStretchFactors({0.001, 1.0});
    }

    QCPGraph* avg = plot.addGraph(strip->axis(QCPAxis::atBottom), strip->axis(QCPAxis::atLeft));
    avg->setPen(QPen(averageColor(), 1.2));
    avg->setName(QStringLiteral("Average"));
    double avgTop = 0.0;
    if (set.hasAverage()) {
        const QVector<double> keys = toVector(set.xAxis, r);
        avg->setData(keys, toVector(set.average.intensities, r), true);
        for (std::size_t k = r.first; k < std::min(r.end, set.average.intensities.size()); ++k)
            avgTop = std::max(avgTop, set.average.intensities[k]);
    } else {
        QVector<double> keys(nx), values(nx);
        for (int c = 0; c < nx; ++c) {
            keys[c] = lo + (hi - lo) * (c + 0.5) / nx;
            values[c] = mean[static_cast<std::size_t>(c)];
            avgTop = std::max(avgTop, values[c]);
        }
        avg->setData(keys, values, true);
    }
    strip->axis(QCPAxis::atBottom)->setRange(lo, hi);
    strip->axis(QCPAxis::atLeft)->setRange(0.0, std::max(avgTop * 1.1, 1e-12));
    strip->axis(QCPAxis::atLeft)->ticker()->setTickCount(2);
}

void thinPeakLabels(QCustomPlot& plot, bool dropCut) {
    std::vector<QCPItemText*> items;
    std::vector<PeakLabelBox> boxes;
    for (int i = 0; i < plot.itemCount(); ++i) {
        auto* text = qobject_cast<QCPItemText*>(plot.item(i));
        if (!text || !text->property("peakHeight").isValid()) continue;
        const QPointF anchor = text->position->pixelPosition();
        // A label whose peak is outside the plot area is clipped away: it hides no other.
        const QCPAxisRect* area = text->clipAxisRect();
        if (area && !QRectF(area->rect()).adjusted(-1, -1, 1, 1).contains(anchor)) {
            text->setVisible(false);
            continue;
        }
        const QFontMetricsF fm(text->font());
        const QSizeF size(fm.horizontalAdvance(text->text()) + 2.0, fm.height() + 2.0);
        // Centred above the anchor; a label that would stick out of the plot area at its left
        // or right edge (and be cut there) is set against the anchor from the inside instead.
        double left = anchor.x() - size.width() / 2.0;
        Qt::Alignment side = Qt::AlignHCenter;
        if (area && left < area->left()) {
            side = Qt::AlignLeft;
            left = anchor.x();
        } else if (area && left + size.width() > area->right()) {
            side = Qt::AlignRight;
            left = anchor.x() - size.width();
        }
        text->setPositionAlignment(side | Qt::AlignBottom);
        const QRectF rect(left, anchor.y() - size.height(), size.width(), size.height());
        // On paper a label cut at the top of the plot area is left out rather than shown in
        // part (on screen it comes back whole as one zooms).
        if (dropCut && area && rect.top() < area->top() - 1) {
            text->setVisible(false);
            continue;
        }
        items.push_back(text);
        boxes.push_back({rect, text->property("peakHeight").toDouble()});
    }
    const std::vector<bool> shown = visiblePeakLabels(boxes);
    for (std::size_t i = 0; i < items.size(); ++i) items[i]->setVisible(shown[i]);
}

}  // namespace veltrane
