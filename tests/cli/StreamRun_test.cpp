#include "StreamRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "Communicator.h"
#include "Pipeline.h"
#include "RecipeFixtures.h"
#include "ToolRun.h"

namespace veltrane::cli {
namespace {

using testing::readBytes;
using testing::writeBytes;
namespace fs = std::filesystem;

const std::string kSample = std::string(VELTRANE_SOURCE_DIR) + "/examples/sample_cohort.csv";

using testing::ToolRun;

ToolRun streamed(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    SerialCommunicator serial;
    const int status = runStreamed(args, out, err, serial);
    return {status, out.str(), err.str()};
}

ToolRun inMemory(const std::vector<std::string>& args) { return testing::runTool(args); }

// The files of a folder with their bytes, by name.
std::map<std::string, std::string> filesIn(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(folder))
        files[e.path().filename().string()] = readBytes(e.path());
    return files;
}

// Recipes that cross every kind of step: reductions where the recipe asks for them (tic, the
// average) and where a step builds a temporary mean itself (baseline and pick-peaks without an
// average, export-peaks picking its own peaks), per-spectrum steps against the average, and
// every table. OUT stands for the output folder of the run.
const char* const kRecipes[] = {
    // The run of the benchmark.
    "tic --lower 1500 --upper 10000\nsmooth --width 8\nbaseline --window 20\nsubtract-baseline\n"
    "average\npick-peaks\nalign-rafft --shift 20\nmodel-peaks --type 0 --auto-baseline\n"
    "export-areas --percent 68 OUT/{name}-areas.csv\nexport-average OUT/avg.csv\n",
    // Temporary means: the baseline picks peaks on one, pick-peaks builds the average itself.
    "denoise\nbaseline --window 10\npick-peaks\naverage\nalign-pafft\nexport-peaks OUT/peaks.csv\n"
    "export-single OUT/all.csv\n",
    // The range and value transforms, then an export that picks its own peaks on a mean.
    "crop --lower 2000 --upper 8000\nbin --width 4\nscale --factor 0.5\nremove-negative\n"
    "export-peaks OUT/peaks.csv\n",
    // A mean taken after the TIC, with models and their curves.
    "tic\nrelative\naverage\nmodel-peaks --type 0 --auto-baseline --auto-peaks\n"
    "export-areas OUT/areas.csv\n",
    // The cohort steps: peaks per spectrum, their bins and filter over every block's peaks, and
    // the matrix filled row by row (from the spectra, and left empty).
    "smooth --width 8\nbaseline --window 20\nsubtract-baseline\ndetect-peaks --each\n"
    "bin-peaks --tolerance 0.002\nfilter-peaks --min-frequency 0.25\n"
    "export-matrix OUT/matrix.csv\nexport-matrix --fill empty OUT/empty.csv\n",
    // Quality control of every spectrum against the others of every block, before and after
    // the spectra change (the Spectra dock's flags follow the last).
    "qc OUT/qc0.csv\nsmooth --width 8\nqc --z-limit 2 OUT/qc.csv\nexport-single OUT/all.csv\n",
    // Binned twice (the second bins replace the first), filtered by class, after a TIC and
    // beside a table of columns.
    "tic\ndetect-peaks-each --half-window 15\nbin-peaks --method relaxed\n"
    "bin-peaks --tolerance 0.004\nfilter-peaks --min-frequency 0.5 --by-class 1\n"
    "export-matrix OUT/m.csv\nexport-single OUT/all.csv\n",
};

class StreamRun : public testing::RecipeTest {
protected:
    // The sample cohort cut into files of 5, 1, 7 and 11 spectra.
    std::vector<std::string> cutCohort() {
        std::ifstream in(kSample, std::ios::binary);
        std::vector<std::vector<std::string>> rows;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::vector<std::string> cells;
            std::istringstream split(line);
            for (std::string c; std::getline(split, c, ',');) cells.push_back(c);
            rows.push_back(cells);
        }
        const std::size_t cuts[] = {0, 5, 6, 13, 24};
        std::vector<std::string> files;
        for (std::size_t k = 0; k + 1 < std::size(cuts); ++k) {
            std::string text;
            for (const auto& cells : rows) {
                text += cells[0];
                for (std::size_t c = cuts[k]; c < cuts[k + 1]; ++c) text += "," + cells[c + 1];
                text += "\r\n";
            }
            files.push_back(file("part" + std::to_string(k) + ".csv"));
            writeBytes(files.back(), text);
        }
        return files;
    }

    // Runs the recipe in memory and streamed (blocks of 1, 3 and 1000 spectra, on one input and,
    // with `cut`, on the cohort cut into four) and expects the same tables byte for byte.
    void expectTablesOfTheInMemoryRun(const std::string& recipe, bool cut = true);

    std::string recipeFor(const std::string& text, const std::string& out) {
        std::string r = text;
        for (std::size_t at; (at = r.find("OUT")) != std::string::npos;) r.replace(at, 3, out);
        const std::string path = file("recipe-" + fs::path(out).filename().string() + ".txt");
        writeBytes(path, r);
        fs::create_directories(out);
        return path;
    }
};

TEST_F(StreamRun, TablesEqualTheInMemoryRunByteForByteWhateverTheBlocks) {
    for (const char* recipe : kRecipes) expectTablesOfTheInMemoryRun(recipe);
}

TEST_F(StreamRun, CohortAnalysesOfTheGatheredMatrixEqualTheInMemoryRun) {
    // Two classes, alternating, and pairs of replicates, over spectra of every block.
    std::string classes = "name,class\n", groups = "name,group\n";
    for (int i = 1; i <= 24; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "syn%04d", i);
        classes += std::string(name) + (i % 2 ? ",control\n" : ",cancer\n");
        groups += std::string(name) + ",p" + std::to_string((i + 1) / 2) + "\n";
    }
    writeBytes(file("classes.csv"), classes);
    writeBytes(file("groups.csv"), groups);
    const std::string head = "classes " + file("classes.csv") + "\ngroups " + file("groups.csv") +
                             "\nsmooth --width 8\ndetect-peaks --each\nbin-peaks\n";
    expectTablesOfTheInMemoryRun(head +
                                     "filter-peaks --min-frequency 0.25 --by-class 1\n"
                                     "export-matrix OUT/matrix.csv\npeak-stats OUT/stats.csv "
                                     "--test wilcoxon\npca OUT/pca.csv\nclassify OUT/cls.csv "
                                     "--method lda\n",
                                 false);  // the cut's one-spectrum file names it otherwise
    // Classes by the run's spectrum numbers, over blocks and files.
    expectTablesOfTheInMemoryRun(
        "set-class 1-6,13-18 cancer\nset-class 7-12,19-24 control\n"
        "detect-peaks --each\nbin-peaks\nfilter-peaks --by-class 1\n"
        "export-matrix OUT/matrix.csv\npeak-stats OUT/stats.csv\n");
    // A class file naming a spectrum no block holds is refused as in memory, nothing written;
    // so is a class test of one class.
    writeBytes(file("unknown.csv"), classes + "nope,control\n");
    const struct {
        std::string recipe, message;
    } refused[] = {
        {"classes " + file("unknown.csv") + "\nexport-single OUT/a.csv\n",
         "names spectra that are not in the set: nope"},
        {"smooth\ndetect-peaks --each\nbin-peaks\npeak-stats OUT/s.csv\nexport-single OUT/a.csv\n",
         "only one class"},
        {"set-class 20-25 x\nexport-single OUT/a.csv\n", "between 1 and 24"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.recipe);
        const std::string out = file("refused");
        fs::remove_all(out);
        const ToolRun r =
            streamed({"--recipe", recipeFor(c.recipe, out), "--block", "5", "--stream", kSample});
        EXPECT_EQ(r.status, kExitStepFailed);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_empty(out));
    }
}

void StreamRun::expectTablesOfTheInMemoryRun(const std::string& recipe, bool cut) {
    std::vector<std::vector<std::string>> inputs = {{kSample}};
    if (cut) inputs.push_back(cutCohort());
    for (const auto& files : inputs) {
        SCOPED_TRACE(recipe + " on " + std::to_string(files.size()) + " file(s)");
        const std::string memory = file("memory"), stream = file("stream");
        fs::remove_all(memory);
        fs::remove_all(stream);
        std::vector<std::string> args;
        for (const std::string& f : files) args.insert(args.end(), {"import-file", f});
        args.insert(args.end(), {"--recipe", recipeFor(recipe, memory)});
        const ToolRun m = inMemory(args);
        ASSERT_EQ(m.status, kExitOk) << m.err;
        const auto expected = filesIn(memory);
        ASSERT_FALSE(expected.empty());
        for (const char* block : {"1", "3", "1000"}) {
            SCOPED_TRACE(std::string("block ") + block);
            fs::remove_all(stream);
            std::vector<std::string> run = {"--recipe", recipeFor(recipe, stream), "--block", block,
                                            "--stream"};
            run.insert(run.end(), files.begin(), files.end());
            const ToolRun s = streamed(run);
            ASSERT_EQ(s.status, kExitOk) << s.err;
            // Same names (no parts folder left behind), same bytes.
            EXPECT_EQ(filesIn(stream), expected);
        }
    }
}

// One input of 7 spectra (a headerless table, whose spectra are named by their place in the
// file, and an mzML made from it) cut into blocks of 2 and 3: every block holds at most that
// many spectra, so a block may hold part of a file, and the tables are those of the in-memory
// run byte for byte.
TEST_F(StreamRun, ASingleInputIsCutIntoBlocksOfSpectra) {
    std::ifstream in(kSample, std::ios::binary);
    std::string text;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
        std::size_t end = 0;
        for (int column = 0; column <= 7; ++column) end = line.find(',', end + 1);
        text += line.substr(0, end) + "\r\n";
    }
    const std::string table = file("seven.csv");
    writeBytes(table, text);
    const std::string mzml = file("seven.mzML");
    writeBytes(file("to-mzml.txt"), "export-mzml --intensity-bits 64 " + mzml + "\n");
    ASSERT_EQ(inMemory({"import-file", table, "--recipe", file("to-mzml.txt")}).status, kExitOk);

    ::setenv("VELTRANE_STREAM_BLOCKS", "1", 1);
    for (const std::string& input : {table, mzml}) {
        for (const char* recipe : kRecipes) {
            SCOPED_TRACE(input + " with " + recipe);
            const std::string memory = file("memory"), stream = file("stream");
            fs::remove_all(memory);
            const ToolRun m =
                inMemory({"import-file", input, "--recipe", recipeFor(recipe, memory)});
            ASSERT_EQ(m.status, kExitOk) << m.err;
            for (const std::size_t block : {2u, 3u}) {
                SCOPED_TRACE("block " + std::to_string(block));
                fs::remove_all(stream);
                const ToolRun s = streamed({"--recipe", recipeFor(recipe, stream), "--block",
                                            std::to_string(block), "--stream", input});
                ASSERT_EQ(s.status, kExitOk) << s.err;
                EXPECT_EQ(filesIn(stream), filesIn(memory));
                // What each block held in memory, as the run reports it.
                std::vector<std::size_t> held;
                std::istringstream lines(s.err);
                for (std::string line; std::getline(lines, line);)
                    if (const auto at = line.find(" holds "); at != std::string::npos)
                        held.push_back(std::stoul(line.substr(at + 7)));
                const std::vector<std::size_t> expected = block == 2
                                                              ? std::vector<std::size_t>{2, 2, 2, 1}
                                                              : std::vector<std::size_t>{3, 3, 1};
                EXPECT_EQ(held, expected) << s.err;
            }
        }
    }
    ::unsetenv("VELTRANE_STREAM_BLOCKS");
}

// The bytes this process has read through system calls so far (page-cache hits included).
std::uint64_t bytesReadSoFar() {
    std::ifstream in("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (in >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

// A recipe with a reduction after the per-spectrum steps before it, three times over (the TIC
// target, the mean the baseline picks its peaks on, the average): the text is read once, its
// parsed rows once to make the cache, and the cache once for each reduction and once more for
// the tables, the blocks stopping at the step that hands out their share.
TEST_F(StreamRun, EachReductionCostsOnePassAndTheTextIsReadOnce) {
    // The sample cohort eight times over side by side: 192 spectra, about 8 MB of text.
    std::ifstream in(kSample, std::ios::binary);
    std::string text;
    std::size_t rows = 0, spectra = 0;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t comma = line.find(',');
        const std::string rest = line.substr(comma);
        text += line.substr(0, comma);
        for (int copy = 0; copy < 8; ++copy) text += rest;
        text += "\n";
        if (std::isdigit(static_cast<unsigned char>(line[0]))) ++rows;
        spectra = 8 * static_cast<std::size_t>(std::count(rest.begin(), rest.end(), ','));
    }
    const std::string table = file("wide.csv");
    writeBytes(table, text);
    const char* recipe =
        "tic\nsmooth --width 8\nbaseline --window 20\nsubtract-baseline\naverage\npick-peaks\n"
        "export-peaks OUT/peaks.csv\n";
    const std::string memory = file("memory"), stream = file("stream");
    ASSERT_EQ(inMemory({"import-file", table, "--recipe", recipeFor(recipe, memory)}).status,
              kExitOk);
    ::setenv("VELTRANE_STREAM_IO", "1", 1);
    const std::uint64_t before = bytesReadSoFar();
    const ToolRun s =
        streamed({"--recipe", recipeFor(recipe, stream), "--block", "50", "--stream", table});
    const std::uint64_t read = bytesReadSoFar() - before;
    ::unsetenv("VELTRANE_STREAM_IO");
    ASSERT_EQ(s.status, kExitOk) << s.err;
    EXPECT_EQ(filesIn(stream), filesIn(memory));
    EXPECT_NE(s.err.find(" in 4 passes\n"), std::string::npos) << s.err;
    const double binary = static_cast<double>(rows * spectra * sizeof(double));
    EXPECT_GT(read, text.size());
    EXPECT_LE(static_cast<double>(read),
              static_cast<double>(text.size()) + 5 * 1.02 * binary + (256 << 10))
        << "text " << text.size() << ", values " << binary;
}

TEST_F(StreamRun, WholeSetStepsAreRefusedByLineBeforeAnythingIsWritten) {
    const struct {
        const char* step;
        const char* line;       // the refused line of the recipe
        const char* says = "";  // the reason given, beyond the standard one
    } cases[] = {{"compare-all", "compare-all --dir cmp"},
                 {"save", "save x.vtn"},
                 {"remove-spectrum", "remove-spectrum 2"},
                 {"export-mzml", "export-mzml x.mzML"},
                 {"evaluate", "evaluate ev.csv"},
                 {"average-groups", "average-groups",
                  "a group's mean needs all its replicates, which may lie in any block"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        const std::string out = file("refused");
        const std::string recipe =
            recipeFor(std::string("smooth\nexport-single OUT/a.csv\n") + c.line + "\n", out);
        const ToolRun r = streamed({"--recipe", recipe, "--stream", kSample});
        EXPECT_EQ(r.status, kExitUsage);
        EXPECT_NE(r.err.find(recipe + ":3: " + c.step + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_empty(out));
    }
}

TEST_F(StreamRun, ABadInputFailsTheRunNamingItAndLeavesNoTable) {
    std::vector<std::string> files = cutCohort();
    writeBytes(files[2], "this is not\na spectrum table\n");
    const std::string out = file("out");
    const std::string recipe = recipeFor("average\nexport-peaks OUT/peaks.csv\n", out);
    std::vector<std::string> run = {"--recipe", recipe, "--block", "2", "--stream"};
    run.insert(run.end(), files.begin(), files.end());
    const ToolRun r = streamed(run);
    EXPECT_EQ(r.status, kExitStepFailed);
    EXPECT_NE(r.err.find(files[2] + ": import-file: "), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(out));
}

// The later passes read binary caches of the text inputs from --temp; the run removes them
// whether it succeeds or fails (here the last input is broken, after the caches of the others
// were written), and the tables are those of the in-memory run or none at all.
TEST_F(StreamRun, TemporaryFilesAreRemovedWhetherTheRunSucceedsOrFails) {
    for (const bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "broken last input" : "good inputs");
        std::vector<std::string> files = cutCohort();
        if (broken) writeBytes(files.back(), "this is not\na spectrum table\n");
        const std::string temp = file(broken ? "temp-broken" : "temp-good");
        fs::create_directories(temp);
        const std::string out = file(broken ? "out-broken" : "out-good");
        const std::string recipe = recipeFor(kRecipes[0], out);
        std::vector<std::string> run = {"--recipe", recipe, "--block", "2",
                                        "--temp",   temp,   "--stream"};
        run.insert(run.end(), files.begin(), files.end());
        const ToolRun r = streamed(run);
        EXPECT_EQ(r.status, broken ? kExitStepFailed : kExitOk) << r.err;
        EXPECT_TRUE(fs::is_empty(temp));
        EXPECT_EQ(fs::is_empty(out), broken);
    }
}

// The model table is written only when the first spectrum is modelled; the one-spectrum file
// of the cut cohort is not, so its block writes nothing. The run must not join the others'
// columns into a table that lacks it.
TEST_F(StreamRun, ATableSomeBlocksDoNotWriteFailsRatherThanLosingColumns) {
    const std::vector<std::string> files = cutCohort();
    const std::string out = file("out");
    const std::string recipe = recipeFor(
        "tic\nrelative\naverage\nmodel-peaks --type 0 --auto-baseline --auto-peaks\n"
        "export-model OUT/model.csv\n",
        out);
    std::vector<std::string> run = {"--recipe", recipe, "--block", "1", "--stream"};
    run.insert(run.end(), files.begin(), files.end());
    const ToolRun r = streamed(run);
    EXPECT_EQ(r.status, kExitStepFailed);
    EXPECT_NE(r.err.find("blocks had something to write"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(StreamRun, InputsOnAnotherAxisAreRefused) {
    const std::string a = writeCohort("a.csv", 3, 300);
    const std::string b = writeCohort("b.csv", 3, 200);
    const std::string recipe = recipeFor("smooth\nexport-single OUT/s.csv\n", file("out"));
    const ToolRun r = streamed({"--recipe", recipe, "--block", "1", "--stream", a, b});
    EXPECT_EQ(r.status, kExitStepFailed);
    EXPECT_NE(r.err.find(b + " is not on the x axis"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(file("out/s.csv")));
}

TEST_F(StreamRun, ColumnPartsJoinRowByRowAndPartsOfOtherRowsAreRefused) {
    writeBytes(file("p1"), "m/z,a,b\r\n1,2,3\r\n4,5,6");
    writeBytes(file("p2"), "m/z,c\r\n1,7\r\n4,8");
    writeBytes(file("short"), "m/z,c\r\n1,7");
    std::string error;
    ASSERT_TRUE(joinColumnParts({file("p1"), file("p2")}, file("t.csv"), error)) << error;
    EXPECT_EQ(readBytes(file("t.csv")), "m/z,a,b,c\r\n1,2,3,7\r\n4,5,6,8");
    EXPECT_FALSE(joinColumnParts({file("p1"), file("short")}, file("u.csv"), error));
    EXPECT_FALSE(fs::exists(file("u.csv")));
    EXPECT_FALSE(error.empty());
}

TEST_F(StreamRun, RowPartsJoinUnderOneHeaderAndMissingOrOtherPartsAreRefused) {
    writeBytes(file("r1"), "name,class,1.5\na,,2\nb,,3\n");
    writeBytes(file("r2"), "name,class,1.5\nc,x,4\n");
    writeBytes(file("other"), "name,class,1.6\nc,x,4\n");
    std::string error;
    ASSERT_TRUE(joinRowParts({file("r1"), file("r2")}, 2, file("t.csv"), error)) << error;
    EXPECT_EQ(readBytes(file("t.csv")), "name,class,1.5\na,,2\nb,,3\nc,x,4\n");
    EXPECT_FALSE(joinRowParts({file("r1"), file("other")}, 2, file("u.csv"), error));
    EXPECT_NE(error.find("different columns"), std::string::npos) << error;
    EXPECT_FALSE(joinRowParts({file("r1")}, 2, file("u.csv"), error));
    EXPECT_NE(error.find("only 1 of 2"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(file("u.csv")));
}

// A folder gives every file of its tree in name order, and the run says which files it read
// and in what order (the order of the spectra in every table): a stray file would otherwise be
// read without a word. A folder with no files is refused.
TEST_F(StreamRun, AFolderNamesTheFilesItGaveInTheirOrderAndAnEmptyOneIsRefused) {
    fs::create_directories(file("in/a"));
    fs::create_directories(file("empty"));
    writeCohort("in/b.csv", 2, 300);
    writeCohort("in/a/c.csv", 1, 300);
    writeCohort("in/d.txt", 3, 300);
    const std::string recipe = recipeFor("smooth\nexport-single OUT/s.csv\n", file("out"));
    const ToolRun r = streamed({"--recipe", recipe, "--block", "2", "--stream", file("in")});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_NE(r.err.find("run: the folder " + file("in") +
                         " gives 3 files, each read as import-file reads it, in this order: "
                         "a/c.csv, b.csv, d.txt\n"),
              std::string::npos)
        << r.err;
    const std::string expected = recipeFor("smooth\nexport-single OUT/s.csv\n", file("mem"));
    ASSERT_EQ(inMemory({"import-file", file("in/a/c.csv"), "import-file", file("in/b.csv"),
                        "import-file", file("in/d.txt"), "--recipe", expected})
                  .status,
              kExitOk);
    EXPECT_EQ(readBytes(file("out/s.csv")), readBytes(file("mem/s.csv")));

    const ToolRun empty = streamed({"--recipe", recipe, "--stream", file("in"), file("empty")});
    EXPECT_EQ(empty.status, kExitUsage);
    EXPECT_NE(empty.err.find("the folder " + file("empty") + " holds no files"), std::string::npos)
        << empty.err;
}

TEST_F(StreamRun, UsageErrors) {
    const std::string recipe = recipeFor("smooth\n", file("out"));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--recipe", recipe, kSample},
          {"--stream", kSample},
          {"--recipe", recipe, "--stream"},
          {"--recipe", recipe, "--block", "0", "--stream", kSample},
          {"--recipe", recipe, "--block", "2", "--block", "3", "--stream", kSample},
          {"--recipe", recipe, "--stream", file("missing.csv")}})
        EXPECT_EQ(streamed(args).status, kExitUsage);
}

}  // namespace
}  // namespace veltrane::cli
