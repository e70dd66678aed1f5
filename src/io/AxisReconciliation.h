#pragma once

// Bringing a newly read x axis together with the set's own: interpolation onto the set's axis,
// the union of both axes, or a whole-number grid that every spectrum is re-binned onto.
//
// Every operation that changes xAxis keeps the whole set consistent with it: the intensities
// and baselines of the existing spectra and of the average get the same treatment, point
// indices held by peaks and hand-placed peaks are moved to the point their data moved to, and
// the model-curve cache is dropped (its readers rebuild it).

#include <span>
#include <string>
#include <vector>

#include "data/SpectrumSet.h"

namespace veltrane {

// Intensity given to axis points where an interpolated spectrum has no value of its own: tiny
// and positive, so a later logarithm or ratio stays finite.
inline constexpr double kInterpolationFill = 1e-8;

enum RescaleChoice : int { kRescaleInterpolate = 0, kRescaleMerge = 1, kRescaleGrid = 2 };

// The answers of the "Warning" dialog that asks how to reconcile two axes. The importer fills
// from/to with the covering range of both axes before asking; the rest starts at the dialog's
// defaults.
class AxisReconcileChoice {
public:
    int choice = kRescaleInterpolate;
    double from = 0.0;
    double to = 1000.0;
    double step = 1.0;  // distance between grid points
    bool confirmed = false;

    // Why the grid choice cannot be used with these numbers, or empty when it can (or when
    // another choice is selected). Front ends show it and keep the dialog open.
    [[nodiscard]] std::string validate() const;
};

// Asks the user (or a script, or a test) how to reconcile. Receives the dialog prefilled and
// returns true when "Continue" was pressed, leaving the answers in the dialog.
class IRescaleAsker {
public:
    virtual ~IRescaleAsker() = default;
    virtual bool ask(AxisReconcileChoice& dialog) = 0;
};

// The most points a grid may hold.
inline constexpr std::size_t kMaxGridPoints = 10000000;

// Message for a grid that cannot be built (step below 1, no whole number in the range, values
// beyond the 32-bit range, or more than kMaxGridPoints points); empty when buildGrid(from, to,
// step) gives points.
[[nodiscard]] std::string gridError(double from, double to, double step);

// Values of a new spectrum (own ascending axis `n`, values `y`, at least two points) on the
// set's axis. Axis points outside the new spectrum get kInterpolationFill; new points beyond
// either end of xAxis extend it, and the first `existing` spectra (plus the average) are padded
// with kInterpolationFill there. Fewer than two new points: returns an empty vector and changes
// nothing (a single point gives no line to interpolate on).
std::vector<double> interpolateSpectrum(SpectrumSet& set, std::span<const double> n,
                                        std::span<const double> y, int existing);

// Replaces xAxis by the ascending union of xAxis and `n` (values present in both kept once) and
// re-samples every spectrum but the last (the new one, already appended) and the average onto
// it as mergeAxes does. Returns the new spectrum's (a profile's) values on the union.
std::vector<double> mergeScales(SpectrumSet& set, std::span<const double> n,
                                std::span<const double> y);

// A spectrum on its own axis, to be brought onto a merged one.
struct MergedSpectrum {
    std::span<const double> x;  // ascending
    std::span<const double> y;
    bool centroid = false;  // a peak list: no values between its points
};

// Re-samples values given at `x` onto the ascending `onto`, which holds every value of `x`: a
// profile by linear interpolation between its neighbours inside its own range [x front, x
// back] and 0 outside it; a centroid spectrum keeps its own points and 0 between them.
[[nodiscard]] std::vector<double> resampleOnto(std::span<const double> x,
                                               std::span<const double> y,
                                               std::span<const double> onto, bool centroid);

// The merge of many axes at once: xAxis becomes the ascending union of xAxis and every added
// axis (equal values kept once) and every spectrum of the set and the average are re-sampled
// onto it (resampleOnto; their `centroid` says which way), peaks and hand-placed peaks keeping
// their points. Returns the added spectra's values on the union, in order. Costs one pass over
// the union per spectrum, however many axes there are. Spectra on axes of their own make a union
// of about all their points, and a matrix of every spectrum on it: when its values would take
// more than `limitBytes` (by default the computer's memory) it throws std::bad_alloc before
// anything is changed.
std::vector<std::vector<double>> mergeAxes(SpectrumSet& set,
                                           const std::vector<MergedSpectrum>& added,
                                           std::size_t limitBytes = 0);

// How many times mergeAxes has re-sampled a set in this process (each call is one pass over
// the union per spectrum): how an import's cost in merges can be seen from outside.
[[nodiscard]] std::size_t mergeAxesPasses();

// Whole numbers from trunc(from) while below `to`, each next = trunc(previous + step). Empty
// (never endless) when gridError() objects.
[[nodiscard]] std::vector<double> buildGrid(double from, double to, double step);

// Re-bins the first `count` spectra and the average from xAxis onto `grid` by summing the values
// of the old points below each grid point + 0.5 (points at or beyond the last grid point + 0.5
// are dropped), then sets xAxis to `grid`. An empty grid changes nothing.
void rebinSpectra(SpectrumSet& set, std::span<const double> grid, int count);

// The same summation for one spectrum given on its own axis `f`, onto the set's current xAxis.
[[nodiscard]] std::vector<double> rebinSpectrum(const SpectrumSet& set, std::span<const double> f,
                                                std::span<const double> v);

}  // namespace veltrane
