/*
 * Runs whole batches in process and checks their exit status, messages, report and written files.
 * batch() hands a command line to runBatch with two string streams and returns what came back as a
 * ToolRun; the tests then compare that, and the files on disk, with what the recipe asked for.
 * Recipes are text files the tests write themselves, so a recipe has to be on disk before the
 * batch() call that names it. One test stands apart: it checks the arithmetic of batchWorkers and
 * runs no batch.
 */
#include "BatchRun.h"

#include <gtest/gtest.h>

#include <sstream>

#include "Pipeline.h"
#include "RecipeFixtures.h"

namespace veltrane::cli {
namespace {

using testing::readBytes;
using testing::writeBytes;
namespace fs = std::filesystem;

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

ToolRun batch(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = runBatch(args, out, err);
    return {status, out.str(), err.str()};
}

// Drops a trailing carriage return from each line, so a report compares the same with LF and with
// CRLF line ends.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
    }
    return out;
}

class BatchRun : public testing::RecipeTest {};

// Two jobs share fifty inputs, and number 17 is no spectrum table. The failure has to stay with
// that input: the other 49 write their peaks, while the exit status still tells that a step
// failed.
TEST_F(BatchRun, OneBrokenInputAmongFiftyIsReportedAndTheOthersFinish) {
    // The 3 spectra and 300 points given here come back as the last two columns of each successful
    // report row.
    const std::string cohort = writeCohort("cohort.csv", 3, 300);
    fs::create_directory(folder / "in");
    std::vector<std::string> args = {"--recipe",  file("r.txt"), "--output",
                                     file("out"), "--jobs",      "2"};
    for (int i = 0; i < 50; ++i) {
        const fs::path input = folder / "in" / ("c" + std::to_string(i) + ".csv");
        if (i == 17)
            writeBytes(input, "this is not\na spectrum table\n");
        else
            fs::copy_file(cohort, input);
        args.push_back(input.string());
    }
    // {name} becomes the input's file name without its extension, so c0.csv yields peaks/c0.csv.
    // Nothing here makes the peaks folder; the batch has to.
    writeBytes(folder / "r.txt",
               "smooth --width 8\n"
               "average\n"
               "pick-peaks\n"
               "export-peaks peaks/{name}.csv\n");

    const ToolRun r = batch(args);
    EXPECT_EQ(r.status, kExitStepFailed);
    // The recipe has no import-file line. The batch imports each input itself before the recipe's
    // first step, and names that import as the step that failed.
    EXPECT_NE(r.err.find("c17.csv: import-file: File format not recognised"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("batch: 49 of 50 inputs done, 1 failed"), std::string::npos) << r.err;

    const std::vector<std::string> report = lines(readBytes(folder / "out" / "batch-report.csv"));
    // One header and fifty rows: the failed input has a row too.
    ASSERT_EQ(report.size(), 51u);
    EXPECT_EQ(report[0], "input,status,message,seconds,spectra,points");
    for (int i = 0; i < 50; ++i) {
        // Row 0 is the header, so input i is on row i + 1. The rows must follow the order of the
        // arguments, although two jobs may finish in another order.
        const std::string& row = report[static_cast<std::size_t>(i) + 1];
        const std::string input = (folder / "in" / ("c" + std::to_string(i) + ".csv")).string();
        ASSERT_EQ(row.rfind(input + ",", 0), 0u) << row;
        if (i == 17) {
            EXPECT_NE(row.find(",failed,import-file: File format not recognised"),
                      std::string::npos)
                << row;
            EXPECT_FALSE(fs::exists(folder / "out" / "peaks" / "c17.csv"));
        } else {
            // The two commas after ok enclose an empty message.
            EXPECT_NE(row.find(",ok,,"), std::string::npos) << row;
            // The seconds vary from run to run, so the check takes just the last six characters,
            // the spectra and points columns.
            EXPECT_EQ(row.substr(row.size() - 6), ",3,300") << row;
        }
    }
    // Every result is the one the plain pipeline gives on that input.
    std::ostringstream out, err;
    // The fifty inputs are copies of this cohort, so one direct run serves as the reference for
    // any of them. The comparison is byte for byte, which also means that the exported table must
    // not depend on the input's name.
    CliSession session(out, err);
    ASSERT_EQ(runPipeline({"import-file", cohort, "smooth", "--width", "8", "average", "pick-peaks",
                           "export-peaks", file("direct.csv")},
                          out, err, session),
              kExitOk);
    const std::string expected = readBytes(folder / "direct.csv");
    // The first and last inputs, and the two neighbours of the broken one, where a failure would
    // most likely spill over.
    for (int i : {0, 16, 18, 49})
        EXPECT_EQ(readBytes(folder / "out" / "peaks" / ("c" + std::to_string(i) + ".csv")),
                  expected)
            << i;
}

// Two inputs that would write the same file are a usage error, found before any work: the output
// folder is not even created. The clash can come from a path without {name}, or from inputs in
// different folders whose names are equal.
TEST_F(BatchRun, ClashingOutputsStopTheBatchBeforeItStarts) {
    const std::string a = writeCohort("a.csv", 2, 50);
    fs::create_directory(folder / "other");
    const std::string alsoA = (folder / "other" / "a.csv").string();
    fs::copy_file(a, alsoA);
    const std::string b = writeCohort("b.csv", 2, 50);

    writeBytes(folder / "fixed.txt", "average\nexport-average average.csv\n");
    ToolRun r = batch({"--recipe", file("fixed.txt"), "--output", file("out"), a, b});
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_NE(
        r.err.find("fixed.txt:2: export-average: the written path average.csv must contain {name}"),
        std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(folder / "out"));

    writeBytes(folder / "named.txt", "average\nexport-average {name}.csv\n");
    r = batch({"--recipe", file("named.txt"), "--output", file("out"), a, alsoA});
    EXPECT_EQ(r.status, kExitUsage);
    // a.csv and other/a.csv both turn {name} into a, so the placeholder alone does not keep their
    // outputs apart.
    EXPECT_NE(r.err.find("share the name a"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(folder / "out"));

    // One input cannot clash with anything.
    r = batch({"--recipe", file("fixed.txt"), "--output", file("out"), a});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_TRUE(fs::exists(folder / "out" / "average.csv"));
}

TEST(BatchWorkers, ProcessorsAndMemoryBoundHowManyInputsRunAtOnce) {
    constexpr std::uintmax_t MiB = 1u << 20;
    // The memory figures below are multiples of this estimate, not fixed byte counts, so the cases
    // need not change when the estimate does.
    const std::uintmax_t small = estimateRunBytes(MiB);
    struct Case {
        std::vector<std::uintmax_t> sizes;
        std::uintmax_t available;
        unsigned processors;
        unsigned workers;
    };
    // The smallest bound wins. In the third case half of 6 * small is 3 * small, so three of the
    // four inputs fit. In the fourth, half the memory is exactly the 100 MiB input plus one small
    // one; a third input would exceed it, giving 2 whatever the order of the sizes.
    const Case cases[] = {
        {{MiB, MiB, MiB, MiB}, 1000 * small, 2, 2},  // processors bound
        {{MiB, MiB}, 1000 * small, 8, 2},            // inputs bound
        {{MiB, MiB, MiB, MiB}, 6 * small, 8, 3},     // half the memory holds three
        {{MiB, 100 * MiB, MiB},
         2 * (estimateRunBytes(100 * MiB) + small),
         8,
         2},               // the largest count
        {{MiB}, 0, 8, 1},  // always one
    };
    for (const Case& c : cases)
        EXPECT_EQ(batchWorkers(c.sizes, c.available, c.processors), c.workers) << c.available;
}

}  // namespace
}  // namespace veltrane::cli

namespace veltrane::cli {
namespace {

// A recipe writes only inside the output folder, and never over a file the batch did not make:
// an absolute path needs --allow-absolute, a ".." that leaves the folder is refused, and a file
// that was there before needs --overwrite. A refused batch runs nothing.
TEST_F(BatchRun, WrittenPathsStayInsideTheOutputFolderAndReplaceNothingUnasked) {
    const std::string cohort = writeCohort("cohort.csv", 3, 200);
    const std::string out = file("out");
    fs::create_directories(folder / "out" / "sub");
    // This file lies beside the output folder and is the target of the escapes by ".." and by
    // link. Its content is checked after every case.
    writeBytes(folder / "precious.txt", "mine");
    writeBytes(folder / "out" / "kept.csv", "mine too");
    // Links inside the folder: to a folder outside it, to a file outside it, and to a folder
    // inside it (which is fine).
    fs::create_directories(folder / "elsewhere");
    fs::create_directory_symlink(folder / "elsewhere", folder / "out" / "link");
    fs::create_symlink(folder / "precious.txt", folder / "out" / "precious-link.vtn");
    // A relative link target is resolved from the folder that holds the link, so inner leads to
    // out/sub.
    fs::create_directory_symlink("sub", folder / "out" / "inner");
    const std::string outside = file("abs.csv");
    // The cases share one output folder and run in this order. kept.csv and the absolute path are
    // first refused and later allowed, so the allowed runs must stay after the refused ones. A
    // path is judged by where it ends: sub/../../x.csv leaves the folder, sub/../fine.csv does
    // not.
    const struct {
        std::string line;
        std::vector<std::string> options;
        int status;
        std::string said;  // the start of the message; empty when the batch runs
    } cases[] = {
        {"export-single " + outside, {}, kExitUsage,
         "export-single: the written path " + outside + " lies outside the output folder"},
        {"save ../precious.txt", {}, kExitUsage,
         "the written path ../precious.txt leaves the output folder"},
        {"export-single sub/../../x.csv", {}, kExitUsage,
         "the written path sub/../../x.csv leaves the output folder"},
        {"export-single kept.csv", {}, kExitUsage,
         "batch: " + out + "/kept.csv exists already; --overwrite lets the batch replace it"},
        {"export-single link/x.csv", {}, kExitUsage,
         "the written path link/x.csv leaves the output folder through a symbolic link"},
        {"export-separate link/{name}", {}, kExitUsage,
         "the written path link/cohort leaves the output folder through a symbolic link"},
        {"save precious-link.vtn", {"--overwrite"}, kExitUsage,
         "the written path precious-link.vtn leaves the output folder through a symbolic link"},
        // The cohort's tables are written files like the exports.
        {"peak-stats ../stats.csv", {}, kExitUsage,
         "the written path ../stats.csv leaves the output folder"},
        {"pca ../pca.csv", {}, kExitUsage, "the written path ../pca.csv leaves the output folder"},
        {"classify ../classes.csv", {}, kExitUsage,
         "the written path ../classes.csv leaves the output folder"},
        {"qc " + outside, {}, kExitUsage,
         "qc: the written path " + outside + " lies outside the output folder"},
        {"qc sub/qc.csv", {}, kExitOk, ""},
        // A folder named by an option is made before the step checks it.
        {"compare-all --dir cmp/{name} --measures cc", {}, kExitOk, ""},
        {"export-single sub/../fine.csv", {}, kExitOk, ""},
        {"export-single inner/in.csv", {}, kExitOk, ""},
        {"export-single kept.csv", {"--overwrite"}, kExitOk, ""},
        {"export-single " + outside, {"--allow-absolute"}, kExitOk, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        writeBytes(folder / "r.txt", c.line + "\n");
        std::vector<std::string> args = {"--recipe", file("r.txt"), "--output", out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(cohort);
        const ToolRun r = batch(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (!c.said.empty()) {
            EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        }
        EXPECT_EQ(readBytes(folder / "precious.txt"), "mine");
        if (c.status != kExitOk) {
            EXPECT_FALSE(fs::exists(out + "/batch-report.csv"));
        }
        // Removes the report of a batch that ran, since the next refused case checks that none
        // exists. Removing a missing file is no error.
        fs::remove(out + "/batch-report.csv");
    }
    EXPECT_TRUE(fs::is_empty(folder / "elsewhere"));
    // Written as inner/in.csv, it arrives in sub through the link.
    EXPECT_TRUE(fs::exists(out + "/sub/in.csv"));
    EXPECT_TRUE(fs::exists(out + "/fine.csv"));
    EXPECT_TRUE(fs::exists(out + "/sub/qc.csv"));
    EXPECT_FALSE(fs::is_empty(out + "/cmp/cohort"));
    EXPECT_NE(readBytes(folder / "out" / "kept.csv"), "mine too");
    EXPECT_TRUE(fs::exists(outside));
}

// The figure step writes a file like the exports: inside the output folder, or refused.
TEST_F(BatchRun, TheFigureIsWrittenInsideTheOutputFolder) {
    // The figure step is optional in a build, so the test asks the step table for it and skips
    // when it is absent.
    if (!allSteps().find("plot")) GTEST_SKIP() << "built without the figure step";
    const std::string cohort = writeCohort("cohort.csv", 3, 200);
    const std::string out = file("out");
    writeBytes(folder / "r.txt", "plot ../fig.png\n");
    ToolRun r = batch({"--recipe", file("r.txt"), "--output", out, cohort});
    EXPECT_EQ(r.status, kExitUsage) << r.err;
    EXPECT_NE(r.err.find("plot: the written path ../fig.png leaves the output folder"),
              std::string::npos)
        << r.err;
    // Where ../fig.png would land, seen from the output folder.
    EXPECT_FALSE(fs::exists(folder / "fig.png"));
    writeBytes(folder / "r.txt", "plot fig_{name}.png\n");
    r = batch({"--recipe", file("r.txt"), "--output", out, cohort});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_TRUE(fs::exists(out + "/fig_cohort.png"));
}

}  // namespace
}  // namespace veltrane::cli
