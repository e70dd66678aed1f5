#include "StepKinds.h"

#include <map>

namespace veltrane::cli {

namespace {

constexpr StepKind kPer = StepKind::PerSpectrum;

const std::map<std::string, StepKind>& table() {
    static const std::map<std::string, StepKind> kinds{
        // The steps of the document's step table say theirs in their registrations; these are
        // the tool's own steps. Per spectrum: each spectrum (and an existing average) on its
        // own, a peak added at x carried to every spectrum.
        {"remove-peaks-range", kPer},
        {"add-peak", kPer},
        // The rest need the whole set: compare and compare-all (pairs of spectra), info, plot,
        // set-properties (spectrum numbers of the whole set).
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
