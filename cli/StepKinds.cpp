#include "StepKinds.h"

#include <map>

namespace veltrane::cli {

namespace {

constexpr StepKind kPer = StepKind::PerSpectrum;

const std::map<std::string, StepKind>& table() {
    static const std::map<std::string, StepKind> kinds{
        // Per spectrum: each spectrum (and an existing average) is changed on its own.
        {"baseline", kPer},
        {"subtract-baseline", kPer},
        {"remove-peaks-range", kPer},
        // Per spectrum against the average: its peaks carried to every spectrum, alignment to
        // it as the fixed reference, model fits seeded from the average's fit.
        {"add-peak", kPer},
        {"align", kPer},
        // Reductions are said by their registrations (tic, average).
        // The outputs are said by their registrations too.
        // Everything else is whole-set: compare, compare-all, correlograph, evaluate (all
        // pairs of spectra), info, plot; and, by their registrations, merge-average, undo,
        // undo-all, save, open, the imports (the inputs are the run's), remove-spectrum,
        // combine, subtract, set-properties (spectrum numbers of the whole set),
        // export-separate (renames depend on every name), export-mzml (one index over all
        // spectra).
    };
    return kinds;
}

}  // namespace

StepKind stepKind(const std::string& step) {
    if (const StepSpec* spec = findStep(step); spec && spec->stream) return *spec->stream;
    const auto it = table().find(step);
    return it == table().end() ? StepKind::WholeSet : it->second;
}

}  // namespace veltrane::cli
