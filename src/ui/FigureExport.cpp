#include "ui/FigureExport.h"

#include <qcustomplot.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSvgGenerator>
#include <cmath>

#include "data/SpectrumSet.h"
#include "document/FileMessages.h"
#include "ui/IntensityDisplay.h"

namespace veltrane {

namespace {

// Pixels per logical unit at the screen's standard resolution: a PNG at 96 dpi is drawn 1:1.
constexpr double kScreenDpi = 96.0;
// Used for heat maps whatever size or resolution is asked for.
constexpr int kHeatMapColumns = 2000;

// Panels one under another on the figure's own size: the text shrinks with the room a row
// has, only the lowest panel carries the shared x axis's labels, and the plots line up, so
// that even many low panels keep a plot, tick labels that do not run into each other and
// titles that are not cut.
void fillPanels(QCustomPlot& plot, const SpectrumSet& set, const FigureRequest& request,
                QSize logical) {
    plot.plotLayout()->clear();
    QCPLayoutGrid& grid = *plot.plotLayout();
    grid.setRowSpacing(0);
    const int n = static_cast<int>(request.positions.size());
    const double rowHeight = static_cast<double>(logical.height()) / std::max(n, 1);
    // About a ninth of a row for the text, between 5 and 9.5 points (at 96 logical dots per
    // inch a point is 4/3 of a unit).
    const double points = std::clamp(rowHeight / 12.0, 5.0, 9.5);
    QFont titleFont;
    titleFont.setPointSizeF(points);
    QFont tickFont;
    tickFont.setPointSizeF(points * 0.9);
    auto* margins = new QCPMarginGroup(&plot);
    int row = 0;
    for (int k = 0; k < n; ++k) {
        const int position = request.positions[static_cast<std::size_t>(k)];
        const Spectrum& s =
            position < 0 ? set.average : set.spectra[static_cast<std::size_t>(position)];
        auto* title = new QCPTextElement(
            &plot,
            position < 0
                ? QStringLiteral("Average")
                : QStringLiteral("%1. %2").arg(position + 1).arg(QString::fromStdString(s.name)),
            titleFont);
        // Drawn unclipped, with room below: an underscore reaches below the font's descent,
        // and the names of instrument files are full of them.
        title->setMargins(QMargins(2, 1, 2, 3));
        title->setTextFlags(Qt::AlignCenter | Qt::TextDontClip);
        grid.addElement(row, 0, title);
        grid.setRowStretchFactor(row++, 0.001);
        auto* rect = new QCPAxisRect(&plot);
        grid.addElement(row++, 0, rect);
        plotSpectrum(plot, *rect, set, position, request.scope);
        rect->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
        for (QCPAxis* axis : rect->axes()) {
            axis->setTickLabelFont(tickFont);
            axis->setLabelFont(titleFont);
            axis->setLabelPadding(2);
            axis->setTickLabelPadding(2);
        }
        QCPAxis* x = rect->axis(QCPAxis::atBottom);
        QCPAxis* y = rect->axis(QCPAxis::atLeft);
        // Few ticks on a low axis: their labels must not touch.
        y->ticker()->setTickCount(rowHeight < 140.0 ? 2 : rowHeight < 260.0 ? 4 : 5);
        if (k + 1 < n) {
            x->setTickLabels(false);
            x->setLabel(QString());
        }
    }
    QFont labelFont;
    labelFont.setPointSizeF(points * 0.85);
    for (int i = 0; i < plot.itemCount(); ++i)
        if (auto* text = qobject_cast<QCPItemText*>(plot.item(i))) text->setFont(labelFont);
}

void fill(QCustomPlot& plot, const SpectrumSet& set, const FigureRequest& request, QSize logical) {
    switch (request.kind) {
        case FigureKind::Combined:
            plotCombined(plot, set, request.scope);
            break;
        case FigureKind::HeatMap:
            plotHeatMap(plot, set, request.scope, kHeatMapColumns);
            break;
        case FigureKind::Panel:
        case FigureKind::Panels:
            fillPanels(plot, set, request, logical);
            break;
    }
}

// Lays the plot out at the logical size so that the peak labels can be thinned for it.
void layOut(QCustomPlot& plot, int width, int height) {
    plot.setViewport(QRect(0, 0, width, height));
    plot.replot(QCustomPlot::rpImmediateRefresh);
    // An intensity title runs along its plot area and the margins above and below it: on a
    // low panel a shorter one, not one running into the next panel's. Titles change only the
    // width of the margin.
    bool shortened = false;
    for (QCPAxisRect* rect : plot.axisRects()) {
        QCPAxis* y = rect->axis(QCPAxis::atLeft);
        const QVariant title = y ? y->property(kIntensityTitleProperty) : QVariant();
        if (!title.isValid()) continue;
        const QString fitted = fittedIntensityTitle(
            title.toString(), y->property(kIntensityRelativeProperty).toBool(),
            static_cast<IntensityScale>(y->property(kIntensityScaleProperty).toInt()),
            QFontMetricsF(y->labelFont()), rect->outerRect().height() - 2.0);
        if (fitted != y->label()) {
            y->setLabel(fitted);
            shortened = true;
        }
    }
    if (shortened) plot.replot(QCustomPlot::rpImmediateRefresh);
    thinPeakLabels(plot, true);
}

bool writePng(QCustomPlot& plot, const FigureRequest& r, const QString& path) {
    const double scale = r.dpi / kScreenDpi;
    const int w = std::max(1, static_cast<int>(std::lround(r.width / scale)));
    const int h = std::max(1, static_cast<int>(std::lround(r.height / scale)));
    layOut(plot, w, h);
    QImage image(r.width, r.height, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Painted at the screen's resolution and scaled once by the painter: an image that said
    // 150 dpi while being painted would grow its text a second time, past the room the
    // layout gave it (cut titles, labels running into each other).
    const auto screenDotsPerMeter = static_cast<int>(std::lround(kScreenDpi / 0.0254));
    image.setDotsPerMeterX(screenDotsPerMeter);
    image.setDotsPerMeterY(screenDotsPerMeter);
    {
        QCPPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(static_cast<double>(r.width) / w, static_cast<double>(r.height) / h);
        plot.toPainter(&painter, w, h);
    }
    // The file states the resolution asked for.
    const int dotsPerMeter = static_cast<int>(std::lround(r.dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    return image.save(path, "PNG");
}

// One logical unit is one pixel here and dpi is not used. The file is written by the generator,
// then rewritten with its size attributes replaced.
bool writeSvg(QCustomPlot& plot, const FigureRequest& r, const QString& path) {
    layOut(plot, r.width, r.height);
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(r.width, r.height));
    svg.setViewBox(QRect(0, 0, r.width, r.height));
    svg.setResolution(static_cast<int>(kScreenDpi));
    svg.setTitle(QStringLiteral("Veltrane figure"));
    QCPPainter painter;
    if (!painter.begin(&svg)) return false;
    // setMode adds to the modes already set. Without pmNoCaching, labels could be drawn from
    // cached pixmaps and end up as bitmaps in the drawing.
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    plot.toPainter(&painter, r.width, r.height);
    // Ending the painter completes the file, so it must happen before the file is read back.
    if (!painter.end()) return false;
    // The generator states the size in millimetres, which readers turn into different pixel
    // sizes (90 or 96 per inch); the size asked for is in pixels.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QByteArray svgText = file.readAll();
    file.close();
    // At 96 dpi a width of 1200 is stated as 317.5mm; the replacement says 1200.
    static const QRegularExpression size(
        QStringLiteral("<svg width=\"[0-9.]+mm\" height=\"[0-9.]+mm\""));
    const QString text = QString::fromUtf8(svgText);
    const QRegularExpressionMatch m = size.match(text);
    // When the header does not match, the file stays as the generator wrote it and still counts as
    // written.
    if (!m.hasMatch()) return true;
    // Match offsets count QString characters, not UTF-8 bytes, so the pieces are cut from text and
    // encoded again.
    svgText =
        text.left(m.capturedStart()).toUtf8() +
        QStringLiteral("<svg width=\"%1\" height=\"%2\"").arg(r.width).arg(r.height).toUtf8() +
        text.mid(m.capturedEnd()).toUtf8();
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(svgText) == svgText.size();
}

bool writePdf(QCustomPlot& plot, const FigureRequest& r, const QString& path) {
    layOut(plot, r.width, r.height);
    QPdfWriter pdf(path);
    pdf.setCreator(QStringLiteral("Veltrane"));
    pdf.setTitle(QStringLiteral("Veltrane figure"));
    // One logical unit a point: fonts keep their sizes on the page.
    pdf.setResolution(72);
    pdf.setPageSize(QPageSize(QSizeF(r.width, r.height), QPageSize::Point));
    // Without margins the painter's origin is the corner of the page.
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    QCPPainter painter;
    if (!painter.begin(&pdf)) return false;
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    plot.toPainter(&painter, r.width, r.height);
    return painter.end();
}

// Writes the plot in the format of the path's extension, which checkFigureFile accepted.
bool writeFigure(QCustomPlot& plot, const FigureRequest& request, const QString& path,
                 QString* error) {
    const QString format = figureFormat(path);
    bool written = false;
    if (format == QLatin1String("png"))
        written = writePng(plot, request, path);
    else if (format == QLatin1String("svg"))
        written = writeSvg(plot, request, path);
    else
        written = writePdf(plot, request, path);
    if (!written && error) {
        // The image and PDF writers keep no errno: the reason is asked of the system again.
        const std::string reason =
            fileReason(QFile::encodeName(path).toStdString(), FileAccess::Write);
        *error = QStringLiteral("Error writing to file %1").arg(path);
        if (!reason.empty()) *error += QStringLiteral(": ") + QString::fromStdString(reason);
    }
    return written;
}

}  // namespace

// Case is ignored and the last extension decides: "a.b.PNG" gives "png".
QString figureFormat(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png") || suffix == QLatin1String("svg") ||
        suffix == QLatin1String("pdf"))
        return suffix;
    return {};
}

QString checkFigure(const SpectrumSet& set, const FigureRequest& request, const QString& path) {
    if (figureFormat(path).isEmpty()) return checkFigureFile(request, path);
    if (set.spectra.empty() || set.xAxis.empty()) return QStringLiteral("No spectra to draw.");
    const QString file = checkFigureFile(request, path);
    if (!file.isEmpty()) return file;
    const bool panels = request.kind == FigureKind::Panel || request.kind == FigureKind::Panels;
    if (panels && request.positions.empty()) return QStringLiteral("No panel to draw.");
    for (const int p : request.positions) {
        if (p == -1 && !set.hasAverage()) return QStringLiteral("There is no average spectrum.");
        if (p < -1 || p >= static_cast<int>(set.spectra.size()))
            return QStringLiteral("No spectrum %1: the set holds %2.")
                .arg(p + 1)
                .arg(set.spectra.size());
    }
    return {};
}

QString checkFigureFile(const FigureRequest& request, const QString& path) {
    if (figureFormat(path).isEmpty())
        return QStringLiteral("A figure is written as .png, .svg or .pdf: %1").arg(path);
    const auto side = [](int v) { return v >= kMinFigureSide && v <= kMaxFigureSide; };
    if (!side(request.width) || !side(request.height))
        return QStringLiteral("Width and height must lie between %1 and %2.")
            .arg(kMinFigureSide)
            .arg(kMaxFigureSide);
    if (request.dpi < kMinFigureDpi || request.dpi > kMaxFigureDpi)
        return QStringLiteral("The resolution must lie between %1 and %2 dpi.")
            .arg(kMinFigureDpi)
            .arg(kMaxFigureDpi);
    return {};
}

QSize buildFigure(QCustomPlot& plot, const SpectrumSet& set, const FigureRequest& request,
                  const QString& format) {
    plot.setBackground(Qt::white);
    // The size the figure is laid out for: a PNG at more than 96 dpi is drawn at a smaller
    // logical size and scaled up, so that its text and lines grow with the resolution.
    QSize logical(request.width, request.height);
    if (format == QLatin1String("png")) {
        const double scale = request.dpi / kScreenDpi;
        logical = QSize(std::max(1, static_cast<int>(std::lround(request.width / scale))),
                        std::max(1, static_cast<int>(std::lround(request.height / scale))));
    }
    fill(plot, set, request, logical);
    layOut(plot, logical.width(), logical.height());
    return logical;
}

bool exportFigure(const SpectrumSet& set, const FigureRequest& request, const QString& path,
                  QString* error) {
    const QString problem = checkFigure(set, request, path);
    if (!problem.isEmpty()) {
        if (error) *error = problem;
        return false;
    }
    QCustomPlot plot;
    buildFigure(plot, set, request, figureFormat(path));
    return writeFigure(plot, request, path, error);
}

bool exportPlot(QCustomPlot& plot, const FigureRequest& request, const QString& path,
                QString* error) {
    const QString problem = checkFigureFile(request, path);
    if (!problem.isEmpty()) {
        if (error) *error = problem;
        return false;
    }
    const QRect own = plot.viewport();
    const bool written = writeFigure(plot, request, path, error);
    plot.setViewport(own);
    plot.replot();
    return written;
}

}  // namespace veltrane
