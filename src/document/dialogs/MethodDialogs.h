#pragma once

// Dialogs of the literature's baseline and peak methods: SNIP, TopHat and running-median
// baselines, and peak detection by signal-to-noise ratio.

#include <limits>

#include "document/ParamDialog.h"

namespace veltrane {

inline constexpr int kMaxMethodWindow = 1000000;

// "SNIP baseline": the number of clipping iterations (the widest clipping window, in points)
// and whether the windows grow instead of shrinking.
class SnipBaselineDlg final : public ParamDialog {
public:
    static constexpr const char* kId = "SnipBaselineDlg";

    int iterations = 100;     // "Iterations:", 1 to 1000000
    bool increasing = false;  // "Increasing clipping window"

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "SNIP baseline"; }
    [[nodiscard]] std::string validate() const override {
        return checkRange(iterations, 1, kMaxMethodWindow);
    }
};

// A baseline over a flat window of 2h + 1 points; the TopHat and median dialogs differ only
// in id and title.
template <const char* Id, const char* Title>
class HalfWindowBaselineDlg final : public ParamDialog {
public:
    static constexpr const char* kId = Id;

    int halfWindow = 100;  // "Half window:", points on each side, 1 to 1000000

    [[nodiscard]] const char* id() const override { return Id; }
    [[nodiscard]] const char* title() const override { return Title; }
    [[nodiscard]] std::string validate() const override {
        return checkRange(halfWindow, 1, kMaxMethodWindow);
    }
};

inline constexpr char kTopHatDlgId[] = "TopHatBaselineDlg";
inline constexpr char kTopHatDlgTitle[] = "TopHat baseline";
inline constexpr char kMedianDlgId[] = "MedianBaselineDlg";
inline constexpr char kMedianDlgTitle[] = "Median baseline";
using TopHatBaselineDlg = HalfWindowBaselineDlg<kTopHatDlgId, kTopHatDlgTitle>;
using MedianBaselineDlg = HalfWindowBaselineDlg<kMedianDlgId, kMedianDlgTitle>;

// "Detect peaks (S/N)": local maxima of a window of 2h + 1 points on the average whose
// intensity exceeds S/N times the noise, by the MAD of the whole average or a running MAD.
class SnrPeakDlg final : public ParamDialog {
public:
    static constexpr const char* kId = "SnrPeakDlg";

    int halfWindow = 20;        // "Half window:", 1 to 1000000
    double snr = 3.0;           // "Signal to noise:", 0 to 1e6
    int noiseMethod = 0;        // "Noise:", 0 MAD, 1 running MAD
    int noiseHalfWindow = 100;  // "Noise half window:", running MAD only, 1 to 1000000

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Detect peaks (S/N)"; }
    [[nodiscard]] std::string validate() const override {
        if (auto m = checkRange(halfWindow, 1, kMaxMethodWindow); !m.empty()) return m;
        if (auto m = checkRange(snr, 0.0, 1e6); !m.empty()) return m;
        if (auto m = checkRange(noiseMethod, 0, 1); !m.empty()) return m;
        return checkRange(noiseHalfWindow, 1, kMaxMethodWindow);
    }
};

}  // namespace veltrane
