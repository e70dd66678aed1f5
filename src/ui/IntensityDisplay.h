#pragma once

// How the graphs show intensities: as they are, as their square root or on a log scale. Only
// the display changes; the data stay as they are. The square root and the log keep the sign
// and zero (log: log10(1 + |y|)), so baselines, negative values and empty stretches still
// show. One choice for every graph of the program (View > Intensity scale).
//
// Relative intensity (View > Relative intensity, a setting of each document), beside the
// scale, shows every spectrum as a percentage of its own largest absolute intensity, so spectra
// of very different heights compare by shape. It too is display only: the graphs divide as
// they draw.

#include <QFontMetricsF>
#include <QString>
#include <span>
#include <qcustomplot.h>

#include <optional>

#include "ui/IntensityScale.h"

namespace veltrane {

[[nodiscard]] IntensityScale intensityScale();
void setIntensityScale(IntensityScale scale);

// The intensity a spectrum's values are drawn relative to (as 100 %): the largest finite |y|;
// 0 for an empty or all-zero spectrum, which is then drawn as it is.
[[nodiscard]] double fullIntensity(std::span<const double> values);
// The factor that turns a value of a spectrum with that full intensity into its percentage;
// 1 for a full intensity of 0 (relative display off, or nothing to scale).
[[nodiscard]] double relativeFactor(double full);

// An intensity as drawn, and back: in the chosen scale, or in a given one (a figure's).
[[nodiscard]] double shownIntensity(double y);
[[nodiscard]] double dataIntensity(double shown);
[[nodiscard]] double shownIntensity(double y, IntensityScale scale);
[[nodiscard]] double dataIntensity(double shown, IntensityScale scale);

// "" for linear absolute intensities, else " (square root)", " (log)", " (% of max)" or
// " (% of max, log)" ...: appended to the y title of a graph.
[[nodiscard]] QString intensityScaleNote(bool relative = false);
[[nodiscard]] QString intensityScaleNote(bool relative, IntensityScale scale);

// The y title of an intensity axis with what the scale shows, fitted into `room` pixels of
// the font: "Intensity (% of max, square root)", else "Intensity (%, √)", else "%, √", else
// empty (a low panel leaves it out rather than cutting it or running into its neighbour).
[[nodiscard]] QString fittedIntensityTitle(const QString& title, bool relative,
                                           IntensityScale scale, const QFontMetricsF& font,
                                           double room);

// Ticks of an intensity axis drawn in the chosen scale: at round data values (0, 10, 100, 1k
// on the log scale), labelled with them in few characters ("100k"). It follows the chosen
// scale, or keeps the one it is made with (a figure's axis).
class IntensityTicker final : public QCPAxisTicker {
public:
    IntensityTicker() = default;
    explicit IntensityTicker(IntensityScale fixed) : fixed_(fixed) {}

protected:
    QVector<double> createTickVector(double tickStep, const QCPRange& range) override;
    QString getTickLabel(double tick, const QLocale&, QChar, int) override;
    int getSubTickCount(double) override { return 0; }

private:
    [[nodiscard]] IntensityScale scale() const;
    std::optional<IntensityScale> fixed_;
};

}  // namespace veltrane
