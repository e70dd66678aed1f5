// Inputs made to take the machine: devices and pipes where a recipe or a table belongs, and
// small files that unpack or expand to gigabytes. Each ends quickly in a message.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <sstream>

#include "Pipeline.h"
#include "RecipeFixtures.h"
#include "ToolRun.h"
#include "support/AddressSpaceLimit.h"

namespace veltrane::cli {
namespace {

class HostileInputs : public testing::RecipeTest {
protected:
    // Runs the tool; the exit code, with what it printed on stderr in `said`.
    int run(const std::vector<std::string>& args, std::string& said) {
        const testing::ToolRun r = testing::runTool(args);
        said = r.err;
        return r.status;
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
    testing::writeBytes(big, std::string(1100000, '#'));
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

// Small files that claim or unpack to gigabytes end in a message, under a 2 GB address-space
// limit (a run that needs more dies of it) and well within the minute the test waits.
TEST_F(HostileInputs, SmallBombsEndInAMessageUnderTwoGigabytes) {
    const std::string a = file("a.csv"), b = file("b.csv");
    testing::writeBytes(a, "x,A\n1,1\n2,2\n2000000000,3\n");
    testing::writeBytes(b, "x,B\n1.5,1\n2.5,2\n3.5,3\n");
    // An mzML whose one attribute is 16 MB of the same letter: 16 KB packed.
    const std::string attribute = file("attr.mzML.gz");
    {
        gzFile out = gzopen(attribute.c_str(), "wb9");
        const std::string head = "<?xml version=\"1.0\"?><mzML><run><spectrumList><spectrum id=\"";
        gzwrite(out, head.data(), static_cast<unsigned>(head.size()));
        const std::string block(1 << 20, 'a');
        for (int k = 0; k < 16; ++k) gzwrite(out, block.data(), static_cast<unsigned>(block.size()));
        gzwrite(out, "\"/></spectrumList></run></mzML>", 30);
        gzclose(out);
    }
    const struct {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{"import-file", a, "import-file", "--reconcile", "grid", b},
         "The grid would hold more than 10000000 points (the limit)"},
        {{"import-file", attribute},
         "Error reading file attr.mzML.gz: attr.mzML: an element's attributes are longer than 1 "
         "MB, the limit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const std::string said = file("said.txt");
        const pid_t child = ::fork();
        if (child == 0) {
            veltrane::testing::limitAddressSpace(rlim_t{2} << 30);
            ::alarm(60);
            std::string text;
            const int code = run(c.args, text);
            testing::writeBytes(said, text);
            ::_exit(code);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), kExitStepFailed);
        EXPECT_NE(testing::readBytes(said).find(c.said), std::string::npos)
            << testing::readBytes(said);
    }
}

}  // namespace
}  // namespace veltrane::cli
