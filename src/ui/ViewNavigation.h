#pragma once

// Moving about the spectra with the mouse and the keys, wherever the pointer is: the wheel
// scrolls the panels (also over a graph), Ctrl+wheel zooms the x axis of every panel, the
// combined graph and the heat map around the pointer with each y axis fitted to the data in the
// new range; Home, End, Page Up and Page Down move through the panels. While the pointer is over
// a graph the status bar reads out m/z, intensity and spectrum, and a peak under the pointer
// shows its m/z, height and S/N.

#include <QString>
#include <utility>

#include "data/AxisTitles.h"
#include "peaks/SnrPeakDetection.h"

class QMainWindow;
class QWidget;

namespace veltrane {

class PanelsView;

// The main window's handlers: one per application (the window's status bar gets the read-out).
void installViewNavigation(QMainWindow& window, PanelsView* (*activeView)(QMainWindow&));

// Shows x from x1 to x2 in every panel of the view, the combined graph and the heat map, each y
// axis fitted to its data there (the panels with their headroom). Keeps the zoom histories.
void zoomViewTo(PanelsView& view, double x1, double x2);
// Zooms around x by `factor` (below 1 zooms in), within the data's axis.
void zoomViewAround(PanelsView& view, double x, double factor);

// The y range of the combined graph for the points [h, m): the data there in the overlapping
// layout (largest value + 5 %), the whole ladder in the stacked one.
[[nodiscard]] std::pair<double, double> combinedYRange(PanelsView& view, int h, int m);

enum class NavigationKey { Home, End, PageUp, PageDown };
void navigate(PanelsView& view, NavigationKey key);

// The read-out for a point of a graph: "m/z 1234.5   intensity 678   spectrum 3. name", with the
// axes named as the set's titles name them ("Time 12.5   intensity 678").
[[nodiscard]] QString cursorReadout(double x, double y, const QString& spectrum,
                                    const AxisTitles& titles = AxisTitles());

// The tip of a peak under the pointer: "Peak at m/z 1234.5\nheight 678\nS/N 12.3", the S/N
// measured as the peak tables measure it (peakSignalToNoise with the document's noise).
[[nodiscard]] QString peakToolTip(const Spectrum& spectrum, std::size_t peak,
                                  const PeakNoise& noise);

// The text the status bar's read-out shows now (for tests).
[[nodiscard]] QString currentReadout(QMainWindow& window);

}  // namespace veltrane
