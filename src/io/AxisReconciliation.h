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

// Message for a grid that cannot be built (step below 1, no whole number in the range, or
// values beyond the 32-bit range); empty when buildGrid(from, to, step) gives points.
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
// it, with 0 at the points they lack. Returns the new spectrum's values on the union.
std::vector<double> mergeScales(SpectrumSet& set, std::span<const double> n,
                                std::span<const double> y);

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
