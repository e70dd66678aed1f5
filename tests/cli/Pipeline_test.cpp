/*
 * Checks how runPipeline treats bad command lines and an empty data set, without any input file.
 * Each call to runTool has its own streams and session, so no case affects another.
 */
#include "Pipeline.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace veltrane::cli;

namespace {

struct PipelineRun {
    int status;
    std::string out;
    std::string err;
};

PipelineRun runTool(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    CliSession session(out, err);
    const int status = runPipeline(args, out, err, session);
    return {status, out.str(), err.str()};
}

TEST(Pipeline, UsageErrorsExitWithTwoBeforeAnyStepRuns) {
    EXPECT_EQ(runTool({}).status, kExitUsage);
    // A valid step follows the unknown one, and the whole line is still refused.
    const PipelineRun unknown = runTool({"no-such-step", "info"});
    EXPECT_EQ(unknown.status, kExitUsage);
    EXPECT_NE(unknown.err.find("Unknown step: no-such-step"), std::string::npos);
    // A stray word after a step is that step's usage error, found before anything runs.
    const PipelineRun stray = runTool({"info", "extra"});
    EXPECT_EQ(stray.status, kExitUsage);
    // Empty output shows that info did not run, although the step itself is valid.
    EXPECT_EQ(stray.out, "");
    EXPECT_EQ(runTool({"info", "--bogus"}).status, kExitUsage);
}

// A set without spectra is a normal state for info, reported with exit code 0 rather than as a
// failure.
TEST(Pipeline, InfoOnAnEmptySet) {
    const PipelineRun r = runTool({"info"});
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_NE(r.out.find("spectra: 0"), std::string::npos);
    EXPECT_NE(r.out.find("average: no"), std::string::npos);
}

}  // namespace
