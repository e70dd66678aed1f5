/*
 * Runs the command-line tool on recipes, text files with one step per line, and compares exit
 * status, error text and written files with what the same steps should give. Each test that runs
 * the tool first cuts a small table from the sample cohort into the scratch folder, writes its
 * recipes beside it and passes both to runTool. The status tells when a run stopped: kExitUsage
 * for a recipe or argument refused up front, kExitStepFailed for a step that failed while running.
 * The last test calls describeInput directly, which gives the name and folder of an input path.
 */
#include "Recipe.h"

#include <gtest/gtest.h>

#include <sstream>

#include "RecipeFixtures.h"
#include "ToolRun.h"

namespace veltrane::cli {
namespace {

using testing::readBytes;
using testing::writeBytes;
namespace fs = std::filesystem;

using testing::runTool;
using testing::ToolRun;

class RecipeRun : public testing::RecipeTest {};

// The same steps run twice, once through a recipe that includes another and once as plain
// arguments, and both runs must write identical bytes.
TEST_F(RecipeRun, StepsRunAtTheRecipesPlaceAsOnTheCommandLine) {
    const std::string data = writeCohort("cohort a.csv");
    // The input's name holds a space, so {name} turns the target into "cohort a peaks.csv"; the
    // quotes keep that path one argument.
    writeBytes(folder / "inner.txt",
               "smooth --width 8\n"
               "average\n"
               "pick-peaks  # on the average\n"
               "export-peaks \"{dir}/{name} peaks.csv\"\n");
    writeBytes(folder / "outer.txt",
               "# cleaning first\n"
               "\n"
               "tic --lower 1100\n"
               "--recipe " +
                   file("inner.txt") + "\n");
    // export-average follows the recipe on the command line, so it also checks that later steps
    // see the average made inside the inner recipe.
    const ToolRun viaRecipe = runTool({"import-file", data, "--recipe=" + file("outer.txt"),
                                       "export-average", file("avg-recipe.csv")});
    ASSERT_EQ(viaRecipe.status, kExitOk) << viaRecipe.err;
    const ToolRun direct =
        runTool({"import-file", data, "tic", "--lower", "1100", "smooth", "--width", "8", "average",
                 "pick-peaks", "export-peaks", file("peaks-direct.csv"), "export-average",
                 file("avg-direct.csv")});
    ASSERT_EQ(direct.status, kExitOk) << direct.err;

    const std::string peaks = readBytes(folder / "cohort a peaks.csv");
    // Looks for a header first, since two equally empty files would pass the comparison below.
    EXPECT_NE(peaks.find("Average m/z"), std::string::npos);
    EXPECT_EQ(peaks, readBytes(folder / "peaks-direct.csv"));
    EXPECT_EQ(readBytes(folder / "avg-recipe.csv"), readBytes(folder / "avg-direct.csv"));
}

TEST_F(RecipeRun, BadLineStopsTheRunBeforeAnyStepAndNamesTheLine) {
    const std::string data = writeCohort("c.csv");
    struct Case {
        std::string line;
        std::string error;
    };
    // Each error is a fragment looked for anywhere in the error text. The last row makes r.txt
    // include itself, as the loop writes every case to that name.
    const Case cases[] = {
        {"smoth --width 8", "Unknown step: smoth"},
        {"smooth --wdth 8", "smooth: unknown option --wdth"},
        {"smooth --width 5 --width 8", "smooth: --width is given twice"},
        {"detect-peaks --noise median", "detect-peaks: --noise: Enter one of: mad running-mad."},
        {"smooth --width 800", "smooth: --width: Enter an integer between 2 and 100."},
        {"smooth average", "smooth: unexpected argument average"},
        {"export-single \"x.csv", "unterminated quote \""},
        {"export-single {nmae}.csv", "export-single: unknown placeholder {nmae}"},
        {"export-single --help", "export-single: --help has no place in a recipe"},
        {"--recipe " + file("missing.txt"),
         "Cannot read recipe " + file("missing.txt") + ": No such file or directory"},
        // A folder opens like a file; it was taken for an empty recipe.
        {"--recipe " + folder.string(),
         "Cannot read recipe " + folder.string() + ": Is a directory"},
        {"--recipe " + file("r.txt"), "recipe " + file("r.txt") + " includes itself"},
    };
    for (const Case& c : cases) {
        // The first line would write a file if anything ran.
        writeBytes(folder / "r.txt", "export-single " + file("written.csv") + "\n" + c.line + "\n");
        const ToolRun r = runTool({"import-file", data, "--recipe", file("r.txt")});
        EXPECT_EQ(r.status, kExitUsage) << c.line;
        // The bad line is always the second, hence ":2: ", even when the fault lies in a recipe it
        // includes, such as the missing one.
        EXPECT_NE(r.err.find(file("r.txt") + ":2: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(folder / "written.csv")) << c.line;
    }
}

// Order decides here: the recipe stands before import-file, so {name} has no input to take its
// value from.
TEST_F(RecipeRun, PlaceholdersNeedAnInputReadBeforeThem) {
    const std::string data = writeCohort("c.csv");
    writeBytes(folder / "r.txt", "export-single {name}.csv\n");
    const ToolRun r = runTool({"--recipe", file("r.txt"), "import-file", data});
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_NE(r.err.find(":1: export-single: {name} needs an input read before it"),
              std::string::npos)
        << r.err;
    // A --recipe with no file after it is a usage error too.
    EXPECT_EQ(runTool({"import-file", data, "--recipe"}).status, kExitUsage);
}

TEST_F(RecipeRun, FailingStepNamesItsRecipeLine) {
    const std::string data = writeCohort("c.csv", 2, 50);
    writeBytes(folder / "r.txt",
               "average\npick-peaks --window 100\nexport-peaks " + file("p.csv") + "\n");
    const ToolRun r = runTool({"import-file", data, "--recipe", file("r.txt")});
    EXPECT_EQ(r.status, kExitStepFailed);
    EXPECT_NE(r.err.find(file("r.txt") + ":2: pick-peaks: Window too large"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(folder / "p.csv"));
}

TEST_F(RecipeRun, HistoryTravelsThroughTheProjectAndIntoSidecarsOnlyWhenAsked) {
    const std::string data = writeCohort("c.csv", 2, 50);
    ToolRun r = runTool({"import-file", data, "smooth", "--width", "8", "export-single",
                         file("plain.csv"), "save", file("p.vtn")});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_FALSE(fs::exists(folder / "plain.history.txt"));

    // No smoothing is asked for here, so equal tables show that the project kept the smoothed
    // spectra.
    r = runTool({"open", file("p.vtn"), "--history-sidecar", "export-single", file("with.csv")});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(readBytes(folder / "with.csv"), readBytes(folder / "plain.csv"));
    const std::string history = readBytes(folder / "with.history.txt");
    std::vector<std::string> steps;
    std::istringstream lines(history);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.front() != '#') steps.push_back(line);
    // The first run's steps come before those of this run. Neither save nor the --history-sidecar
    // option appears among them.
    EXPECT_EQ(steps,
              std::vector<std::string>(
                  {"import-file " + data, "smooth --width 8", "export-single " + file("plain.csv"),
                   "open " + file("p.vtn"), "export-single " + file("with.csv")}));
}

TEST_F(RecipeRun, InputNameAndFolder) {
    fs::create_directory(folder / "plate");
    // Only the last extension is dropped, so run.2.txt gives "run.2", and a path without a folder
    // gives ".". A trailing slash must not leave the name empty: "plate/" and "plate" give the
    // same result.
    const struct {
        std::string path, name, dir;
    } cases[] = {
        {"data/run 1.csv", "run 1", "data"},
        {"run.2.txt", "run.2", "."},
        {"/abs/p.vtn", "p", "/abs"},
        {file("plate") + "/", "plate", folder.string()},
        {file("plate"), "plate", folder.string()},
    };
    for (const auto& c : cases) {
        const RecipeInput input = describeInput(c.path);
        EXPECT_EQ(input.name, c.name) << c.path;
        EXPECT_EQ(input.dir, c.dir) << c.path;
    }
}

}  // namespace
}  // namespace veltrane::cli
