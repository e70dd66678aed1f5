#pragma once

// How the graphs show intensities: as they are, as their square root or on a log scale. Only
// the display changes; the data stay as they are. The square root and the log keep the sign
// and zero (log: log10(1 + |y|)), so baselines, negative values and empty stretches still
// show. One choice for every graph of the program (View > Intensity scale).

#include <QString>
#include <qcustomplot.h>

namespace veltrane {

enum class IntensityScale { Linear, SquareRoot, Log };

[[nodiscard]] IntensityScale intensityScale();
void setIntensityScale(IntensityScale scale);

// An intensity as drawn, and back.
[[nodiscard]] double shownIntensity(double y);
[[nodiscard]] double dataIntensity(double shown);

// "" for linear, else "(square root)" or "(log)": appended to the y title of a graph.
[[nodiscard]] QString intensityScaleNote();

// Ticks of an intensity axis drawn in the chosen scale: at round data values (0, 10, 100, 1k
// on the log scale), labelled with them in few characters ("100k").
class IntensityTicker final : public QCPAxisTicker {
protected:
    QVector<double> createTickVector(double tickStep, const QCPRange& range) override;
    QString getTickLabel(double tick, const QLocale&, QChar, int) override;
    int getSubTickCount(double) override { return 0; }
};

}  // namespace veltrane
