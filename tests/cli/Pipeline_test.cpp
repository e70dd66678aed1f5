#include "Pipeline.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "ToolRun.h"
#include "document/CommandRegistry.h"
#include "support/FileBytes.h"

using namespace veltrane::cli;

namespace {

using veltrane::cli::testing::runTool;
using PipelineRun = veltrane::cli::testing::ToolRun;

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

// The steps of the document's table read their words with the same reader as recipes and
// Apply Recipe: a repeated option is refused, a choice takes its word or its old number, and
// the help lists the words with the default as a word.
TEST(Pipeline, TableStepsReadTheirWordsAsRecipesDo) {
    const PipelineRun twice = runTool({"smooth", "--width", "5", "--width", "8"});
    EXPECT_EQ(twice.status, kExitUsage);
    EXPECT_NE(twice.err.find("smooth: --width is given twice"), std::string::npos) << twice.err;
    const PipelineRun flagTwice = runTool({"baseline-snip", "--increasing", "--increasing"});
    EXPECT_EQ(flagTwice.status, kExitUsage);
    EXPECT_NE(flagTwice.err.find("--increasing is given twice"), std::string::npos);

    // On the empty set the command does nothing; what counts is that the words were read.
    for (const char* noise : {"mad", "running-mad", "0", "1", "Running MAD"})
        EXPECT_EQ(runTool({"detect-peaks", "--noise", noise}).status, kExitOk) << noise;
    const PipelineRun unknown = runTool({"detect-peaks", "--noise", "median"});
    EXPECT_EQ(unknown.status, kExitUsage);
    EXPECT_NE(unknown.err.find("--noise: Enter one of: mad running-mad."), std::string::npos)
        << unknown.err;

    const PipelineRun help = runTool({"detect-peaks", "--help"});
    EXPECT_NE(help.out.find("(mad|running-mad) [default: mad]"), std::string::npos) << help.out;
    const PipelineRun modelHelp = runTool({"model-peaks", "--help"});
    EXPECT_NE(modelHelp.out.find("gaussian|lorentzian|pseudo-voigt|log-normal|auto"),
              std::string::npos)
        << modelHelp.out;
}

// A set without spectra is a normal state for info, reported with exit code 0 rather than as a
// failure.
TEST(Pipeline, InfoOnAnEmptySet) {
    const PipelineRun r = runTool({"info"});
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_NE(r.out.find("spectra: 0"), std::string::npos);
    EXPECT_NE(r.out.find("average: no"), std::string::npos);
}

// The manual's table of steps is the tool's own list: every step has its row, which starts with
// the step's --help line, and every row names a step. A step added or renamed without its row,
// or a row left behind, fails here.
TEST(Pipeline, TheManualListsEveryStepWithItsHelpLine) {
    std::map<std::string, std::string> rows;
    std::istringstream page(
        veltrane::testing::readBytes(std::string(VELTRANE_SOURCE_DIR) + "/docs/manual/cli.md"));
    for (std::string line; std::getline(page, line) && line.rfind("## ", 0) != 0;) {
        if (line.rfind("| `", 0) != 0) continue;
        const std::size_t end = line.find('`', 3);
        ASSERT_NE(end, std::string::npos) << line;
        const std::size_t text = line.find("| ", end);
        ASSERT_NE(text, std::string::npos) << line;
        rows[line.substr(3, end - 3)] = line.substr(text + 2);
    }
    for (const StepInfo& step : allSteps().steps()) {
        const auto row = rows.find(step.name);
        if (row == rows.end()) {
            ADD_FAILURE() << "docs/manual/cli.md has no row for the step " << step.name;
            continue;
        }
        EXPECT_EQ(row->second.rfind(step.help, 0), 0u)
            << step.name << ": the row does not start with \"" << step.help << "\"";
        rows.erase(row);
    }
    for (const auto& [name, text] : rows) ADD_FAILURE() << "a row for no step: " << name;
}

// A registration that leaves its step to the tool (compare, compare-all) names one it has.
TEST(Pipeline, TheToolHasTheOwnStepsRegistrationsName) {
    int named = 0;
    for (const veltrane::CommandRegistration& r : veltrane::commandRegistry().all()) {
        if (r.commandLineStep.empty()) continue;
        ++named;
        EXPECT_NE(allSteps().find(r.commandLineStep), nullptr) << r.commandLineStep;
        EXPECT_EQ(veltrane::findStep(r.commandLineStep), nullptr) << r.commandLineStep;
    }
    EXPECT_GT(named, 0);
}

}  // namespace
