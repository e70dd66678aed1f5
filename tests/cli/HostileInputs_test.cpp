// Inputs made to take the machine: devices and pipes where a recipe or a table belongs, and
// small files that unpack or expand to gigabytes. Each ends quickly in a message.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <sstream>

#include "Pipeline.h"
#include "RecipeFixtures.h"

namespace veltrane::cli {
namespace {

class HostileInputs : public testing::RecipeTest {
protected:
    // Runs the tool; the exit code, with what it printed on stderr in `said`.
    int run(const std::vector<std::string>& args, std::string& said) {
        std::ostringstream out, err;
        CliSession session(out, err);
        const int code = runPipeline(args, out, err, session);
        said = err.str();
        return code;
    }
};

// /dev/zero read as a recipe or a table never ends; a pipe with no writer is waited on for
// ever: both are refused before they are read.
TEST_F(HostileInputs, ADeviceOrAPipeIsNoRecipeOrTable) {
    const std::string zero = file("zero");
    ASSERT_EQ(::mknod(zero.c_str(), S_IFCHR | 0666, makedev(1, 5)), 0) << "needs root";
    const std::string pipe = file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const std::string data = writeCohort("cohort.csv");
    const std::string big = file("big.recipe");
    testing::writeText(big, std::string(1100000, '#'));
    const struct {
        std::vector<std::string> args;
        int code;
        std::string said;
    } cases[] = {
        {{"--recipe", zero}, kExitUsage,
         "Cannot read recipe " + zero + ": it is not a regular file\n"},
        {{"--recipe", pipe}, kExitUsage,
         "Cannot read recipe " + pipe + ": it is not a regular file\n"},
        {{"--recipe", big}, kExitUsage,
         "Cannot read recipe " + big + ": it is larger than 1 MB, the limit for a recipe\n"},
        {{"import-file", zero}, kExitStepFailed,
         "import-file: Error reading file zero: it is not a regular file\n"},
        {{"import-file", pipe}, kExitStepFailed,
         "import-file: Error reading file pipe: it is not a regular file\n"},
        {{"import-file", data, "import-average", zero}, kExitStepFailed,
         "import-average: Error reading file " + zero + ": it is not a regular file\n"},
    };
    for (const auto& c : cases) {
        std::string said;
        EXPECT_EQ(run(c.args, said), c.code) << c.args.back();
        EXPECT_EQ(said, c.said);
    }
}

}  // namespace
}  // namespace veltrane::cli
