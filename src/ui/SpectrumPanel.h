#pragma once

// One spectrum panel: a graph of the spectrum (or of its peaks as bars) with its baseline, peak
// models and peak labels, and a flat button naming the spectrum that opens its properties.

#include <QWidget>
#include <vector>

#include "ui/ZoomState.h"

class QLabel;
class QPushButton;

namespace veltrane {

class PlotWidget;
class CVeltraneDoc;
class Spectrum;

class SpectrumPanel : public QWidget, public ZoomState {
    Q_OBJECT

public:
    // Size of a new panel in pixels; the view keeps the height and sets the width.
    static constexpr int kWidth = 740;
    static constexpr int kHeight = 163;
    // Space around every panel graph's plot area, fixed so that panels of one width share their
    // plot edges and the first panel's edges convert mouse columns for all of them.
    static const QMargins kPlotMargins;
    // Headroom of a panel's y range over the data it shows, as a factor of the extremes.
    static constexpr double kLimitFactor = 1.15;

    // `index` -1 shows the set's average.
    SpectrumPanel(CVeltraneDoc& doc, int index, QWidget* parent = nullptr);

    QPushButton* sampleButton = nullptr;
    bool peakBarsShown = false;
    bool created = false;
    bool fastDraw = false;
    int index = -1;
    int baselineElement = -1;
    int noiseElement = -1;
    int marksElement = -1;
    PlotWidget* graph = nullptr;

    // The spectrum shown: looked up by `index` at every use, so that a set whose spectra were
    // reallocated never leaves the panel pointing at freed storage. Null when `index` names no
    // spectrum.
    [[nodiscard]] Spectrum* spectrum() const;
    // The whole caption ("3. name"); the button shows it broken into lines that fit, with a
    // name too long for them cut in the middle, and the whole of it in its tooltip.
    [[nodiscard]] QString caption() const;
    [[nodiscard]] QString shownCaption() const;

    void drawSpectrum(bool fitRange, bool fastDraw, bool barMode);
    void setRange(double xmin, double xmax, double ymin, double ymax);
    void undoZoom();
    void undoAllZoom(bool relative);
    void clearZoomHistory();
    void copyStateFrom(const SpectrumPanel& other);
    void labelPeaks();
    void plotPeakBars();
    void drawBaseline();
    void removeBaseline();
    // The document's noise curve of this spectrum, in place of one drawn before (none while
    // the noise is not shown or the panel shows bars).
    void drawNoise();
    void removeNoise();
    // Bars at the calibrants the last recalibration matched (CVeltraneDoc::calibrantMarks).
    void drawCalibrantMarks();
    // Returns whether any peak of the spectrum is modelled.
    bool drawModels();
    void removeModelCurves();

    // The range a redraw with range fitting gives: the whole axis, and y from the smallest
    // value (0 when that is positive) to the largest, times the headroom. False for an empty
    // axis.
    static bool fittedRange(const std::vector<double>& axis, const Spectrum& s, GraphRange& range);

    // The peak label: x rounded to two decimals, the last one dropped, no sign and no leading
    // zero (1234.567 -> "1234.5", 0.5 -> ".5").
    [[nodiscard]] static QString peakLabel(double x);

public slots:
    // The button: the sample properties of the spectrum, then the panel's own steps.
    void onSampleButton();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // `fullName` goes into the tooltip when the caption shows only part of the name.
    void setCaption(const QString& text, const QString& fullName = {});
    void captionFromSpectrum(const Spectrum& s);

    CVeltraneDoc& doc_;
    QLabel* captionLabel_ = nullptr;
    QString caption_;
};

}  // namespace veltrane
