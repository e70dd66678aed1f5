#pragma once

// What each step needs of the set, for runs that hold only a block of the spectra at a time
// (veltrane-cli run --stream). The table in StepKinds.cpp is the one place that says it.

#include <string>

namespace veltrane::cli {

enum class StepKind {
    // Works on each spectrum alone (and on the average, the same in every block): runs per block.
    PerSpectrum,
    // Needs one small result over every spectrum (the TIC target, the mean spectrum): one more
    // pass over the inputs before the steps after it can run. Runs per block otherwise.
    Reduction,
    // Writes a table with one column per spectrum: every block writes its columns, joined in
    // input order at the end.
    ColumnTable,
    // Writes the average alone: the same in every block, written once.
    AverageTable,
    // Needs all spectra at once, or changes which spectra the set holds: refused.
    WholeSet,
};

// Steps not in the table count as whole-set, so a new step is refused until it is classified.
// Besides tic and average, a step that builds a temporary mean (baseline or pick-peaks without
// an average, an export that needs one) is a reduction too: the run finds those as they ask
// for the whole set's mean (see WholeSetTotals) and adds a pass for each.
[[nodiscard]] StepKind stepKind(const std::string& step);

}  // namespace veltrane::cli
