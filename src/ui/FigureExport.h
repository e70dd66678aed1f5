#pragma once

// Export Figure: a panel, several panels, the combined graph or the heat map of a spectrum set,
// drawn from the data into a PNG (size in pixels and a resolution), an SVG or a PDF file, with
// axis titles and, for the combined graph, a legend. Used by File > Export Figure... and by the
// command line's plot step; needs a QApplication (any platform, offscreen included).

#include <QSize>
#include <QString>
#include <vector>

#include "ui/SpectraPlot.h"

namespace veltrane {

class SpectrumSet;

}  // namespace veltrane

class QCustomPlot;

namespace veltrane {

enum class FigureKind { Panel, Panels, Combined, HeatMap };

struct FigureRequest {
    FigureKind kind = FigureKind::Combined;
    // Panel: the position of the spectrum (-1 the average); Panels: the positions, top to bottom.
    std::vector<int> positions;
    PlotScope scope;
    int width = 1200;  // pixels for PNG and SVG; the page in points for PDF
    int height = 800;
    int dpi = 150;  // PNG only: fonts and lines scale with it, and it is stored in the file
};

inline constexpr int kMinFigureSide = 100;
inline constexpr int kMaxFigureSide = 10000;
inline constexpr int kMinFigureDpi = 72;
inline constexpr int kMaxFigureDpi = 1200;

// The file's format from its extension: "png", "svg", "pdf", or empty when it is none of them.
[[nodiscard]] QString figureFormat(const QString& path);

// What is wrong with the request for this set (nothing to draw, sizes out of range, unknown
// format), or empty.
[[nodiscard]] QString checkFigure(const SpectrumSet& set, const FigureRequest& request,
                                  const QString& path);

// Draws the figure into `plot` and lays it out for the size it is written at in `format`
// ("png", "svg" or "pdf"): what exportFigure writes, for a look at the layout. The request
// must have passed checkFigure. Returns that logical size.
QSize buildFigure(QCustomPlot& plot, const SpectrumSet& set, const FigureRequest& request,
                  const QString& format);

// Draws and writes the figure; false with `error` set when it cannot.
bool exportFigure(const SpectrumSet& set, const FigureRequest& request, const QString& path,
                  QString* error = nullptr);

// What is wrong with the file or the size and resolution of the request (whatever it draws),
// or empty.
[[nodiscard]] QString checkFigureFile(const FigureRequest& request, const QString& path);

// Writes a plot drawn elsewhere (the cohort results' volcano, box plot, scores, loadings) as
// exportFigure writes its figures: laid out at the request's size and, for PNG, resolution;
// request.kind and the rest are not used. The plot gets its own layout back afterwards.
bool exportPlot(QCustomPlot& plot, const FigureRequest& request, const QString& path,
                QString* error = nullptr);

}  // namespace veltrane
