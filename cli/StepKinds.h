#pragma once

// What each step needs of the set, for runs that hold only a block of the spectra at a time
// (veltrane-cli run --stream): a registered command's step, or the command line's own step that
// runs it, says it in its registration (document/CommandRegistry.h).

#include <string>

#include "document/StepTable.h"

namespace veltrane::cli {

using StepKind = StreamClass;

// Steps no registration classifies count as whole-set, so a new step is refused until it is classified.
// Besides tic and average, a step that builds a temporary mean (baseline or pick-peaks without
// an average, an export that needs one) is a reduction too: the run finds those as they ask
// for the whole set's mean (see WholeSetTotals) and adds a pass for each.
[[nodiscard]] StepKind stepKind(const std::string& step);

}  // namespace veltrane::cli
