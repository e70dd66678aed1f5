#pragma once

// Recalibration: putting every spectrum onto the true m/z scale from calibrants of known m/z.
//
// Alignment moves spectra onto each other; this moves each onto the calibrants. Per spectrum:
// its peaks are found, each calibrant is matched to the nearest peak within a relative
// tolerance (a peak serves at most one calibrant), the m/z error of the matched peaks is
// fitted as a polynomial of the m/z by least squares (in ppm, so every calibrant weighs alike
// whatever its mass), and the intensities are re-sampled onto the set's axis at the corrected
// m/z by linear interpolation. As in the alignment moves, every spectrum keeps its length and
// an axis point beyond the moved data repeats the nearest end point.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/SpectrumSet.h"
#include "peaks/PeakDetection.h"
#include "peaks/SnrPeakDetection.h"
#include "signal/MedianBaseline.h"

namespace veltrane {

struct Calibrant {
    double mz = 0.0;
    std::string name;  // may be empty
};

// The calibrant list read from text: one m/z a line, or a table "mz,name" (comma, tab or
// space between the cells). Blank lines and lines starting with '#' are skipped, and so is a
// first line headed "mz" or "m/z". Anything else that is no positive m/z is refused with its
// line number, as is an m/z listed twice or a list without calibrants. The calibrants come out
// ascending. A UTF-8 byte order mark at the start is skipped.
struct CalibrantParse {
    std::vector<Calibrant> calibrants;
    std::string error;  // empty when the list is usable
};
[[nodiscard]] CalibrantParse parseCalibrants(std::string_view text);

enum class CalibrationModel : int { Linear = 1, Quadratic = 2, Cubic = 3 };  // the degree

// What to do with a spectrum whose correction cannot be fitted (too few calibrants matched, or
// a fit that would fold the axis).
enum class OnFail : int {
    Keep = 0,    // keep the whole set as it is: nothing is recalibrated, the command says why
    Skip = 1,    // leave those spectra as they are, recalibrate the others
    Remove = 2,  // take those spectra out of the set, recalibrate the others
};

// Which detector finds the peaks the calibrants are matched to.
struct RecalibrationPeaks {
    bool snr = true;  // S/N detection; false: the window pick with `pick`
    SnrPeakOptions snrOptions{};
    PickOptions pick{};
};

struct RecalibrationOptions {
    std::vector<Calibrant> calibrants;  // ascending (parseCalibrants' order)
    double tolerance = 0.002;           // relative: |peak - calibrant| <= tolerance * calibrant
    CalibrationModel model = CalibrationModel::Quadratic;
    int minMatches = 0;  // 0: as many as the model has coefficients; never fewer than that
    OnFail onFail = OnFail::Keep;
    bool perGroup = false;  // one correction per group: the mean of its members' fits
    int from = 0;  // > 0: the correction of this spectrum (number from 1) is applied to all
    RecalibrationPeaks peaks{};
};

// The correction of one spectrum: the m/z error  d(x) = sum_k c[k] u^k  with
// u = (x - centre) / scale, in m/z units, where x is an m/z as measured; the corrected m/z is
// x - d(x). centre and scale come from the calibrant list (the middle and half the span of
// their m/z), the same for every spectrum of a run, so corrections can be averaged
// coefficient by coefficient.
struct MzCorrection {
    double centre = 0.0;
    double scale = 1.0;
    std::vector<double> coefficients;  // c[0] .. c[degree]; empty: no correction

    [[nodiscard]] double error(double x) const;
    [[nodiscard]] double corrected(double x) const { return x - error(x); }
    // The coefficients of d as a polynomial of (x - centre): c[k] / scale^k.
    [[nodiscard]] std::vector<double> perUnitCoefficients() const;
};

struct CalibrantMatch {
    int calibrant = 0;     // index into the calibrant list
    double peakMz = 0.0;   // the matched peak's apex, as measured
    double beforePpm = 0;  // (peak - calibrant) / calibrant, in ppm
    double afterPpm = 0;   // the same after the applied correction (0 when none was applied)
};

// One row of the report: what happened to one spectrum.
struct SpectrumRecalibration {
    int number = 0;  // spectrum number (from 1) in the set as it was before the command
    std::string name;
    int group = 0;
    std::vector<CalibrantMatch> matches;
    bool fitted = false;       // its own correction could be fitted
    MzCorrection applied;      // the correction applied (empty when none)
    std::string source;        // "own fit", "group mean", "spectrum N"; empty when none
    std::string outcome;       // "recalibrated", "kept", "skipped", "removed"
    std::string problem;       // why it has no correction of its own, when it has none
    double beforeMedian = 0.0, beforeMax = 0.0;  // |ppm| over its matched calibrants
    double afterMedian = 0.0, afterMax = 0.0;
};

struct RecalibrationResult {
    // Non-empty when nothing was changed because of it (bad options, failed spectra under
    // OnFail::Keep, a calibration spectrum that cannot be fitted, no spectrum left).
    std::string refusal;
    // A one-line summary of what was done, when something was.
    std::string summary;
    std::vector<SpectrumRecalibration> rows;  // one per spectrum (empty after a refusal of
                                              // the options themselves)
    bool changed = false;
};

// Checks the options against the set: a tolerance above 0 and finite, calibrants inside the
// x axis, a spectrum number for `from` that names a spectrum, not both `from` and perGroup.
// Returns the message, or empty.
[[nodiscard]] std::string checkRecalibration(const SpectrumSet& set,
                                             const RecalibrationOptions& options);

// The whole command on the set. groups: one group key per spectrum (empty: every spectrum in
// group 0), used by perGroup and shown in the report. Takes one undo snapshot (kind
// recalibration) when it changes anything, and then nothing else. The average is left as it
// is. Progress "Recalibrating", one step per spectrum matched, then one per spectrum re-sampled
// (or left as it is); the spectra are handled in parallel and the result does not depend on the
// number of threads.
RecalibrationResult recalibrate(SpectrumSet& set, const RecalibrationOptions& options,
                                std::span<const int> groups = {});

// The parts, for tests and for callers that need one step alone.

// The apexes of a spectrum's peaks, ascending: each detected peak's position refined by the
// vertex of the parabola through its highest point and the two neighbours, so a match is not
// limited to the spacing of the points.
[[nodiscard]] std::vector<double> peakApexes(std::span<const double> axis,
                                             std::span<const double> intensities,
                                             std::span<const double> baseline,
                                             const RecalibrationPeaks& peaks);
// The buffers of one peakApexes or resampleCorrected call, reused by a caller that handles
// many spectra (one per thread), so no spectrum-sized buffer is allocated per spectrum.
struct RecalibrationWork {
    std::vector<double> noise, scratch, values, positions;
    MedianWork median;
};
void peakApexes(std::span<const double> axis, std::span<const double> intensities,
                std::span<const double> baseline, const RecalibrationPeaks& peaks,
                RecalibrationWork& work, std::vector<double>& apexes);
[[nodiscard]] double refineApex(std::span<const double> axis, std::span<const double> values,
                                int index);

// Each calibrant matched to the nearest apex within the tolerance; a closer pair (relative
// distance) is settled first, and an apex serves one calibrant only. Ordered by calibrant.
[[nodiscard]] std::vector<CalibrantMatch> matchCalibrants(std::span<const Calibrant> calibrants,
                                                          std::span<const double> apexes,
                                                          double tolerance);

// The least-squares fit (ppm residuals) of the matched errors; nullopt when there are fewer
// matches than coefficients or they do not determine the polynomial.
[[nodiscard]] std::optional<MzCorrection> fitCorrection(std::span<const Calibrant> calibrants,
                                                        std::span<const CalibrantMatch> matches,
                                                        CalibrationModel model, double centre,
                                                        double scale);

// Re-samples `values` (given on `axis`) onto `axis` at the corrected m/z: the value at axis
// point j is the linear interpolation between the two points whose corrected m/z enclose
// axis[j]; points before the first or after the last corrected m/z take the first or last
// value. false (and `values` unchanged) when the correction does not keep the axis ascending.
bool resampleCorrected(std::span<const double> axis, const MzCorrection& correction,
                       std::vector<double>& values, std::vector<double>& scratch);

// Whether the corrected m/z rises strictly over [from, to] (the derivative of x - d(x) stays
// above 0 there: checked exactly, at the ends and where the derivative turns).
[[nodiscard]] bool keepsOrder(const MzCorrection& correction, double from, double to);

// The report as a comma-separated table (CR LF): a header, then one row per spectrum with its
// group, the calibrants matched, the model, where its correction came from, what was done,
// the coefficients of the error polynomial in (x - centre), the median and largest |ppm| at
// its calibrants before and after, then each calibrant's error before and after.
[[nodiscard]] std::string recalibrationReport(const RecalibrationResult& result,
                                              std::span<const Calibrant> calibrants,
                                              CalibrationModel model);

[[nodiscard]] const char* modelName(CalibrationModel model);
[[nodiscard]] const char* onFailName(OnFail onFail);

}  // namespace veltrane
