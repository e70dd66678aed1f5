#pragma once

// Dialogs of the literature's baseline and peak methods: SNIP, TopHat and running-median
// baselines, peak detection by signal-to-noise ratio, and the noise shown as a curve.

#include "document/ParamDialog.h"

namespace veltrane {

inline constexpr double kMaxMethodWindow = 1000000;

// "SNIP baseline": the number of clipping iterations (the widest clipping window, in points)
// and whether the windows grow instead of shrinking.
class SnipBaselineParams final : public ParamDialog {
public:
    static constexpr const char* kId = "SnipBaselineDlg";

    int iterations = 100;
    bool increasing = false;

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "SNIP baseline"; }

protected:
    void describe(FieldList& f) override {
        f.integer("iterations", iterations,
                  "Iterations:", "Clipping iterations: the widest clipping window, in points")
            .range(1, kMaxMethodWindow);
        f.flag("increasing", increasing, "Increasing clipping window",
               "Let the clipping window grow from 1 point instead of shrinking to it");
    }
};

// A baseline over a flat window of 2h + 1 points; the TopHat and median dialogs differ only
// in id and title.
template <const char* Id, const char* Title>
class HalfWindowBaselineParams final : public ParamDialog {
public:
    static constexpr const char* kId = Id;

    int halfWindow = 100;

    [[nodiscard]] const char* id() const override { return Id; }
    [[nodiscard]] const char* title() const override { return Title; }

protected:
    void describe(FieldList& f) override {
        f.integer("half-window", halfWindow,
                  "Half window:", "Points on each side of the window (wider than the widest peak)")
            .range(1, kMaxMethodWindow);
    }
};

inline constexpr char kTopHatDlgId[] = "TopHatBaselineDlg";
inline constexpr char kTopHatDlgTitle[] = "TopHat baseline";
inline constexpr char kMedianDlgId[] = "MedianBaselineDlg";
inline constexpr char kMedianDlgTitle[] = "Median baseline";
using TopHatBaselineParams = HalfWindowBaselineParams<kTopHatDlgId, kTopHatDlgTitle>;
using MedianBaselineParams = HalfWindowBaselineParams<kMedianDlgId, kMedianDlgTitle>;

// The noise estimate's fields, shared by the S/N peak detection and View > Noise so that the
// curves shown are the levels the detection compares against.
inline void describeNoiseFields(FieldList& f, int& noiseMethod, int& noiseHalfWindow) {
    f.choice("noise", noiseMethod, "Noise:", "Noise estimate",
             {"MAD of the whole spectrum", "Running MAD"})
        .keys({"mad", "running-mad"});
    f.integer("noise-window", noiseHalfWindow,
              "Noise half window:", "Half window of the running MAD, in points")
        .range(1, kMaxMethodWindow);
}

// "Noise": the noise estimate shown as a curve on every spectrum and on the average.
class NoiseParams final : public ParamDialog {
public:
    static constexpr const char* kId = "NoiseDlg";

    int noiseMethod = 0;  // 0 MAD of the whole spectrum, 1 running MAD
    int noiseHalfWindow = 100;

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Noise"; }

protected:
    void describe(FieldList& f) override { describeNoiseFields(f, noiseMethod, noiseHalfWindow); }
};

// "Detect peaks (S/N)": local maxima of a window of 2h + 1 points on the average whose
// intensity exceeds S/N times the noise, by the MAD of the whole average or a running MAD.
class SnrPeakParams final : public ParamDialog {
public:
    static constexpr const char* kId = "SnrPeakDlg";

    int halfWindow = 20;
    double snr = 3.0;
    int noiseMethod = 0;  // 0 MAD of the whole average, 1 running MAD
    int noiseHalfWindow = 100;

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Detect peaks (S/N)"; }

protected:
    void describe(FieldList& f) override {
        f.integer("half-window", halfWindow,
                  "Half window:", "Points on each side a maximum must dominate")
            .range(1, kMaxMethodWindow);
        f.number("snr", snr, "Signal to noise:", "Intensity over noise a peak must exceed")
            .range(0.0, 1e6);
        describeNoiseFields(f, noiseMethod, noiseHalfWindow);
    }
};

}  // namespace veltrane
