#pragma once

// Figures of the spectrum set drawn straight from the data onto a QCustomPlot: one panel, the
// combined (overlapping) graph with its legend, and the heat map with the average above it.
// Shared by the heat map view and the figure export, so that what is exported looks like what
// is shown.

#include <QString>
#include <vector>

#include "data/AxisTitles.h"
#include "ui/IntensityScale.h"

class QCPAxisRect;
class QCustomPlot;

namespace veltrane {

class SpectrumSet;

// What a figure shows of the set. An empty x range (xMin >= xMax) is the whole axis. `hidden`
// marks spectra (by position) left out of the combined graph and the heat map; it may be
// shorter than the set.
// The order of the heat map's rows.
enum class HeatMapRows { BySpectrum, ByClass, ByName };

struct PlotScope {
    HeatMapRows rowOrder = HeatMapRows::BySpectrum;
    double xMin = 0.0;
    double xMax = 0.0;
    std::vector<char> hidden;
    QString xTitle = QString::fromLatin1(kDefaultXTitle);
    QString yTitle = QString::fromLatin1(kDefaultYTitle);
    // The intensities as the screen shows them: in this scale, and with `relative` each
    // spectrum as a percentage of its own largest intensity. The y axis's ticks and title
    // follow (the data stay as they are).
    IntensityScale scale = IntensityScale::Linear;
    bool relative = false;

    // The titles the set's data give its axes.
    void setTitles(const AxisTitles& titles) {
        xTitle = QString::fromStdString(titles.x);
        yTitle = QString::fromStdString(titles.y);
    }
};

// An intensity axis of a figure carries its title, relative flag and scale as these
// properties, so that the title can be fitted to the plot area once laid out.
inline constexpr const char* kIntensityTitleProperty = "intensityTitle";
inline constexpr const char* kIntensityRelativeProperty = "intensityRelative";
inline constexpr const char* kIntensityScaleProperty = "intensityScale";

// Titles, fonts, grid and frame of one axis rect in the program's look.
void styleAxisRect(QCPAxisRect& rect, const PlotScope& scope);

// One spectrum (position, or -1 for the average) into `rect`: its curve, its baseline, its peak
// labels; y from the data in the x range with headroom. The rect's title row is not touched.
void plotSpectrum(QCustomPlot& plot, QCPAxisRect& rect, const SpectrumSet& set, int position,
                  const PlotScope& scope);

// Every visible spectrum in the plot's main axis rect, each in its palette colour, the average
// thicker in black, with a legend (the first entries and a count of the rest for large sets).
void plotCombined(QCustomPlot& plot, const SpectrumSet& set, const PlotScope& scope);

// Rows of spectra against columns of m/z (at most `columns` columns, each the largest value of
// the points it covers), intensity as colour, under a strip that shows the average spectrum
// (the mean of the rows when the set has none) on the same x axis. Clears the plot first.
void plotHeatMap(QCustomPlot& plot, const SpectrumSet& set, const PlotScope& scope, int columns);

// Hides the peak labels that collide with a higher peak's label at the plot's current size and
// ranges (after a layout). Labels are the text items with the property "peakHeight".
// `dropCut` also hides the labels that the top of their plot area would cut.
void thinPeakLabels(QCustomPlot& plot, bool dropCut = false);

}  // namespace veltrane
