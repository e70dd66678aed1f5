#pragma once

// One call of the command-line tool, as a shell would make it: a fresh session, the words of
// the call, and what it ended with and printed.

#include <sstream>
#include <string>
#include <vector>

#include "Pipeline.h"

namespace veltrane::cli::testing {

struct ToolRun {
    int status = 0;
    std::string out;
    std::string err;
};

inline ToolRun runTool(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    CliSession session(out, err);
    const int status = runPipeline(args, out, err, session);
    return {status, out.str(), err.str()};
}

}  // namespace veltrane::cli::testing
