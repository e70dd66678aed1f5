/*
 * Checks a figure request, builds an undisplayed plot from the spectrum set and writes it in the
 * format named by the path's extension. exportFigure runs the steps in order: checkFigure, then
 * fill, then one of three writers, which lays the plot out at its logical size before painting it.
 * fill and the writers rely on the check having passed and do not repeat it. The formats share the
 * same plot contents and differ in the paint device and in how its units relate to logical pixels.
 */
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

namespace veltrane {

namespace {

// Pixels per logical unit at the screen's standard resolution: a PNG at 96 dpi is drawn 1:1.
constexpr double kScreenDpi = 96.0;
// Used for heat maps whatever size or resolution is asked for.
constexpr int kHeatMapColumns = 2000;

// Builds the plot's contents for the requested kind; size and format play no part yet. Positions
// index the spectra without a bounds test, so checkFigure must have accepted the request.
void fill(QCustomPlot& plot, const SpectrumSet& set, const FigureRequest& request) {
    switch (request.kind) {
        case FigureKind::Combined:
            plotCombined(plot, set, request.scope);
            break;
        case FigureKind::HeatMap:
            plotHeatMap(plot, set, request.scope, kHeatMapColumns);
            break;
        case FigureKind::Panel:
        case FigureKind::Panels: {
            // Clearing deletes the default axis rect, so each panel makes its own and hands it to
            // plotSpectrum. A panel takes two layout rows: positions {-1, 2} put "Average" in row
            // 0 above its graph in row 1, then "3. name" in row 2 above row 3. The layout owns the
            // elements added to it.
            plot.plotLayout()->clear();
            int row = 0;
            for (const int position : request.positions) {
                const Spectrum& s =
                    position < 0 ? set.average : set.spectra[static_cast<std::size_t>(position)];
                auto* title = new QCPTextElement(
                    &plot, position < 0 ? QStringLiteral("Average")
                                        : QStringLiteral("%1. %2")
                                              .arg(position + 1)
                                              .arg(QString::fromStdString(s.name)));
                plot.plotLayout()->addElement(row++, 0, title);
                auto* rect = new QCPAxisRect(&plot);
                plot.plotLayout()->addElement(row++, 0, rect);
                plotSpectrum(plot, *rect, set, position, request.scope);
            }
            break;
        }
    }
}

// Lays the plot out at the logical size so that the peak labels can be thinned for it.
void layOut(QCustomPlot& plot, int width, int height) {
    plot.setViewport(QRect(0, 0, width, height));
    // The replot works out the layout for the viewport just set, so it has to come before the
    // thinning.
    plot.replot(QCustomPlot::rpImmediateRefresh);
    thinPeakLabels(plot);
}

// Lays out at the 96 dpi size and scales up, so fonts and lines grow with the resolution. For 1200
// x 800 at 150 dpi the scale is 1.5625 and the plot is laid out at 768 x 512.
bool writePng(QCustomPlot& plot, const FigureRequest& r, const QString& path) {
    const double scale = r.dpi / kScreenDpi;
    const int w = std::max(1, static_cast<int>(std::lround(r.width / scale)));
    const int h = std::max(1, static_cast<int>(std::lround(r.height / scale)));
    layOut(plot, w, h);
    QImage image(r.width, r.height, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels.
    image.fill(Qt::white);
    // The image keeps its resolution in dots per metre: 150 dpi becomes 5906.
    const int dotsPerMeter = static_cast<int>(std::lround(r.dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    {
        // The block ends the painter before the image is saved.
        QCPPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The factors come from the rounded w and h rather than from scale, so the drawing fills
        // the image exactly.
        painter.scale(static_cast<double>(r.width) / w, static_cast<double>(r.height) / h);
        plot.toPainter(&painter, w, h);
    }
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

}  // namespace

// Case is ignored and the last extension decides: "a.b.PNG" gives "png".
QString figureFormat(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png") || suffix == QLatin1String("svg") ||
        suffix == QLatin1String("pdf"))
        return suffix;
    return {};
}

// Reports the first problem it meets. dpi is checked for SVG and PDF too, and positions also for
// kinds that do not draw them.
QString checkFigure(const SpectrumSet& set, const FigureRequest& request, const QString& path) {
    if (figureFormat(path).isEmpty())
        return QStringLiteral("A figure is written as .png, .svg or .pdf: %1").arg(path);
    if (set.spectra.empty() || set.xAxis.empty()) return QStringLiteral("No spectra to draw.");
    const auto side = [](int v) { return v >= kMinFigureSide && v <= kMaxFigureSide; };
    if (!side(request.width) || !side(request.height))
        return QStringLiteral("Width and height must lie between %1 and %2.")
            .arg(kMinFigureSide)
            .arg(kMaxFigureSide);
    if (request.dpi < kMinFigureDpi || request.dpi > kMaxFigureDpi)
        return QStringLiteral("The resolution must lie between %1 and %2 dpi.")
            .arg(kMinFigureDpi)
            .arg(kMaxFigureDpi);
    const bool panels = request.kind == FigureKind::Panel || request.kind == FigureKind::Panels;
    if (panels && request.positions.empty()) return QStringLiteral("No panel to draw.");
    for (const int p : request.positions) {
        if (p == -1 && !set.hasAverage()) return QStringLiteral("There is no average spectrum.");
        // The size is cast to int because -1 compared with an unsigned size would become a huge
        // number and be rejected. Messages count from 1: position 7 in a set of 5 is reported as
        // spectrum 8.
        if (p < -1 || p >= static_cast<int>(set.spectra.size()))
            return QStringLiteral("No spectrum %1: the set holds %2.")
                .arg(p + 1)
                .arg(set.spectra.size());
    }
    return {};
}

// error may be null, and is left untouched on success.
bool exportFigure(const SpectrumSet& set, const FigureRequest& request, const QString& path,
                  QString* error) {
    const QString problem = checkFigure(set, request, path);
    if (!problem.isEmpty()) {
        if (error) *error = problem;
        return false;
    }
    QCustomPlot plot;
    plot.setBackground(Qt::white);
    fill(plot, set, request);
    // The check has ruled out an empty format, so the last branch below is PDF.
    const QString format = figureFormat(path);
    bool written = false;
    if (format == QLatin1String("png"))
        written = writePng(plot, request, path);
    else if (format == QLatin1String("svg"))
        written = writeSvg(plot, request, path);
    else
        written = writePdf(plot, request, path);
    if (!written && error) *error = QStringLiteral("Error writing to file %1").arg(path);
    return written;
}

}  // namespace veltrane
