#pragma once

#include <string>

#include "document/MethodSettings.h"
#include "peaks/PeakPicking.h"

namespace veltrane {

// The user's last parameters and the display choices of one document. They live as long as the
// document and are not written to the project file.
struct DocSettings {
    bool showAverage = false;  // the average panel is shown above the spectra
    // View mode: exactly one of the four is true at any time.
    bool lineGraph = true;
    bool barGraph = false;
    bool stackedGraph = false;
    bool overlappingGraph = false;
    bool plotPeaks = false;        // panels show the peak list as bars
    double pickHeightRatio = 1.5;  // "Height ratio:" of peak picking, 1 to 100
    double pickCutoff = 0.5;       // "Baseline cutoff:" of peak picking, 0 to 100
    int pickWindow = 21;           // "Window:" of peak picking, in points
    bool peaksPicked = false;
    // Which picking made the current peaks: "Pick peaks..." with the three settings above, or
    // "Detect peaks (S/N)..." with the parameters it ran with (kept apart from the dialog's
    // memory, which View > Noise shares). Every command that picks peaks again after changing
    // the data picks this way (picking()), so an alignment does not swap the user's peaks for
    // another method's.
    bool peaksBySnr = false;
    SnrPeakOptions snrPicking;
    // The noise a peak's S/N is measured against: that of the S/N detection that made the
    // peaks, else the one its dialog (and View > Noise) last used.
    [[nodiscard]] PeakNoise peakNoise() const {
        if (peaksBySnr) return {snrPicking.noise, snrPicking.noiseHalfWindow};
        return {methods.noiseMethod == 1 ? NoiseMethod::kRunningMad : NoiseMethod::kMad,
                methods.noiseHalfWindow};
    }
    [[nodiscard]] PeakPicking picking() const {
        if (peaksBySnr) return PeakPicking(snrPicking);
        return PickOptions{pickWindow, pickCutoff, pickHeightRatio};
    }
    bool relativeIntensities = false;  // while true, a full-range reset shows y up to 1.15
    // The graphs show each spectrum as a percentage of its largest intensity (display only).
    bool relativeDisplay = false;
    bool fastDraw = false;
    // Every table export also writes the history beside it, as NAME.history.txt.
    bool historySidecar = false;
    // Significant digits of the numbers in exported tables, 1 to 17; 0: the shortest text that
    // reads back to the same value.
    int tableDigits = 6;
    // The peak tables add each peak's S/N after every spectrum's column (peakNoise()).
    bool tableSnr = false;
    bool showBaseline = false;
    bool peaksModelled = false;
    int baselineWindow = 20;  // "Window size:" of baselines, percent of the spectrum range
    int modelType = 1;        // 0 Gaussian, 1 Lorentzian, 2 Pseudo-Voigt, 3 Log-normal, 4 Auto
    double denoiseThreshold = 0.5;
    std::string lastImportFolder;
    std::string projectPath;
    int evaluateSegments = 1;
    // Where Compare all writes its matrices; empty: the current folder.
    std::string comparisonFolder;
    MethodSettings methods;  // the literature's baselines and peak detection
    // The last "Recalibrate..." (its fields, the list as the dialog's box held it).
    struct Recalibration {
        std::string calibrants;
        double tolerance = 0.002;
        int model = 1;
        int minMatches = 0;
        int onFail = 0;
        std::string report;
        bool perGroup = false;
        int from = 0;
        std::string list;
    } recalibration;
};

// Tool and display flags of one view. Commands act on the first view's flags only. The four
// tool modes are independent; manual pick/remove switch themselves off after one use, crop after
// one successful crop; zoom and track stay on until toggled.
struct ViewFlags {
    bool trackMode = false;
    bool zoomMode = false;
    bool cropMode = false;
    bool manualPickMode = false;
    bool manualRemoveMode = false;
    bool combinedMode = false;  // all spectra in one combined graph instead of the panels
};

}  // namespace veltrane
