// The editing and analysis steps of the command-line tool, run on a small table.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Pipeline.h"
#include "support/ScratchFolder.h"

namespace veltrane::cli {
namespace {

// Holds what a test inspects after a run. The names and the point count are copied out because the
// session they come from ends with the run.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
    std::vector<std::string> names;
    std::size_t points = 0;
};

class TransformAnalysisSteps : public ::testing::Test {
protected:
    // Four spectra A..D on x = 1..12; C is 2 * A.
    void SetUp() override {
        std::ofstream f(dir_ / "in.csv", std::ios::binary);
        f << "m/z,A,B,C,D\n";
        for (int i = 1; i <= 12; ++i) {
            // At i = 1 this is 10 + 1 + 0.5 = 11.5, so the first row reads 1,11.5,19,23,1.
            const double a = 10 + (i % 4) + i * 0.5;
            f << i << ',' << a << ',' << 20 - i << ',' << 2 * a << ',' << (i % 3) << '\n';
        }
        table_ = (dir_ / "in.csv").string();
    }

    // Puts the import of the table in front of the given steps and uses a new session, so no run
    // sees spectra or edits left by an earlier one.
    ToolRun run(std::vector<std::string> args) const {
        args.insert(args.begin(), {"import-file", table_});
        std::ostringstream out, err;
        CliSession session(out, err);
        // Braced initialisers are evaluated left to right, so the pipeline has finished before the
        // two streams are read; with parentheses that order would not be guaranteed.
        ToolRun r{runPipeline(args, out, err, session), out.str(), err.str(), {}, 0};
        for (const auto& s : session.set.spectra) r.names.push_back(s.name);
        r.points = session.set.xAxis.size();
        return r;
    }

    // Must stay declared before dir_, which is initialised from it: members are built in
    // declaration order.
    veltrane::testing::ScratchFolder scratch_;
    const std::filesystem::path dir_ = scratch_.path();
    std::string table_;
};

TEST_F(TransformAnalysisSteps, EditingStepsChainLikeTheCommands) {
    // Numbers refer to the list as the previous step left it. Subtract and combine put their
    // result in front, so in 1,3,3 the 1 is the difference and 3 is B; removing 2,2 drops the
    // difference and then A, which has moved into its place.
    const ToolRun r = run({"subtract", "1",
                           "2",        "combine",
                           "1,3,3",    "remove-spectrum",
                           "2,2",      "bin",
                           "--width",  "1",
                           "crop",     "--lower",
                           "3",        "--upper",
                           "11",       "set-properties",
                           "1",        "--name",
                           "Mix",      "--position",
                           "3",        "--line-type",
                           "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Combine, Subtract, A..D -> remove 2 twice -> Combine, B, C, D -> Mix moved to 3.
    EXPECT_EQ(r.names, (std::vector<std::string>{"B", "C", "Mix", "D"}));
    EXPECT_EQ(r.points, 4u);  // bins at 1, 3, ..., 11; crop keeps 3 .. 9
}

TEST_F(TransformAnalysisSteps, CompareAllWritesIntoTheChosenFolder) {
    const ToolRun r =
        run({"compare", "1", "3", "--measures", "cc,eu", "compare-all", "--dir", dir_.string(),
             "--measures", "sca,scaw", "--window", "5", "evaluate", (dir_ / "eval.csv").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The ticked measures in their fixed order, whatever order the option lists them in.
    EXPECT_EQ(r.out.rfind("Euclidean distance\t", 0), 0u) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
    // C is A doubled, and scaling by a positive factor leaves a correlation at exactly 1.
    EXPECT_NE(r.out.find("Correlation coefficient\t1.0000000\n"), std::string::npos);
    for (const char* f : {"comp_sca.csv", "comp_scaw_5.csv", "eval.csv"})
        EXPECT_TRUE(std::filesystem::exists(dir_ / f)) << f;
    // The eu measure was given to compare alone, so compare-all must not pick it up.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "comp_eu.csv"));
}

TEST_F(TransformAnalysisSteps, FailuresStopWithTheProgramsMessages) {
    // The limits follow from the table: x runs from 1 to 12 and there are four spectra, so 0 lies
    // below the axis, a bin of 13 is wider than the data, and numbers 5 and 9 match no spectrum.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"remove-spectrum", "0"}, 1, "Specified spectrum does not exist"},
        {{"combine", "2,5"}, 1, "Specified spectrum does not exist"},
        {{"subtract", "-1", "2"}, 1, "Specified spectrum does not exist"},  // no average
        {{"bin", "--width", "0.0001"}, 1, "Bin size too small"},
        {{"bin", "--width", "13"}, 1, "Bin size too large"},
        {{"crop", "--lower", "0"}, 1, "Range specified exceeds limits of dataset"},
        {{"compare", "1", "0"}, 1, "Specified spectrum does not exist"},
        {{"compare", "1", "2", "--window", "0"}, 1, "Window size must be at least 1"},
        {{"correlograph"}, 1, "Please generate or import an average spectrum first."},
        {{"set-properties", "2", "--position", "9"}, 1, "New position does not exist"},
        {{"set-properties", "5"}, 1, "Specified spectrum does not exist"},
        {{"compare", "1", "2", "--measures", "xx"}, 2, ""},
    };
    for (const auto& c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << r.err;
        // An empty message is found in any text, so the xx case checks only its status.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace veltrane::cli
