#include "StepKinds.h"

#include "document/CommandRegistry.h"

namespace veltrane::cli {

StepKind stepKind(const std::string& step) {
    if (const StepSpec* spec = findStep(step); spec && spec->stream) return *spec->stream;
    // The command line's own steps that run a registered command (the mouse tools, the
    // comparisons) take its class; the rest need the whole set: info, plot, set-properties.
    if (const CommandRegistration* r = commandRegistry().findAnyStep(step)) return r->stream;
    return StepKind::WholeSet;
}

}  // namespace veltrane::cli
