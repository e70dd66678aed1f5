#pragma once

#include <iosfwd>
#include <string>

#include "data/SpectrumSet.h"

namespace veltrane::cli {

// What the steps of one run share: the spectrum set and the output streams.
struct CliSession {
    CliSession(std::ostream& outStream, std::ostream& errStream) : out(outStream), err(errStream) {}

    SpectrumSet set;
    std::ostream& out;
    std::ostream& err;
};

}  // namespace veltrane::cli
