// The import steps of the command-line tool: summaries after reading, reconciliation options and
// the program's messages with their exit status.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Pipeline.h"
#include "ToolRun.h"
#include "support/ScratchFolder.h"

namespace veltrane::cli {
namespace {

using testing::runTool;
using testing::ToolRun;

class ImportSteps : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& content) {
        return scratch_.write(name, content);
    }

    veltrane::testing::ScratchFolder scratch_;
    // Built from scratch_, so it has to stay declared below it: members are initialised in the
    // order of their declaration.
    const std::filesystem::path dir_ = scratch_.path();
};

TEST_F(ImportSteps, ImportFileNamesUnnamedSpectraAfterTheFile) {
    // The header names two columns but the rows hold three values, so the two spectra have no
    // names of their own and take the file's stem and a number. The CRLF line ends must not show
    // in the summary.
    const std::string table =
        write("run7.csv", "m/z,intensity\r\n100,1,2\r\n101,3,4\r\n102,5,6\r\n");
    const ToolRun r = runTool({"import-file", table, "info"});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.out,
              "spectra: 2\npoints: 3\nx range: 100 .. 102\naverage: no\n  1 run7_1\n  2 run7_2\n");
}

// A run that ends with its plan keeps the loaded values only for an undo-all ahead.
TEST_F(ImportSteps, AnEndingRunKeepsTheLoadedValuesOnlyForAnUndoAllAhead) {
    const std::string table =
        write("run8.csv", "m/z,intensity\r\n100,1,2\r\n101,3,4\r\n102,5,6\r\n");
    // Both rounds run the same steps but for the last word, each with a session of its own, so
    // nothing kept by one can reach the other.
    for (const bool undoAll : {false, true}) {
        std::ostringstream out, err;
        CliSession session(out, err);
        session.endsWithPlan = true;
        std::vector<std::string> args = {"import-file", table, "tic", "info"};
        if (undoAll) args.push_back("undo-all");
        ASSERT_EQ(runPipeline(args, out, err, session), kExitOk) << err.str();
        EXPECT_EQ(session.set.loadedCount(), 2u);
        if (undoAll) {
            EXPECT_EQ(session.set.spectra[1].intensities, (std::vector<double>{2, 4, 6}));
        } else {
            // Called on the set directly, after the plan: the loaded values are gone, so it has to
            // throw. The next check shows that tic did change the values, so there was something
            // to undo.
            EXPECT_THROW(session.set.undoAll(), std::runtime_error);
            EXPECT_NE(session.set.spectra[1].intensities, (std::vector<double>{2, 4, 6}));
        }
    }
}

TEST_F(ImportSteps, ReconcileOptionsAnswerTheDialog) {
    const std::string a = write("a.csv", "x,P,Q\n100,1,1\n101,2,2\n102,3,3\n");
    const std::string b = write("b.csv", "x,N\n99.5,1\n100.5,2\n101.5,3\n102.5,4\n");
    struct Case {
        std::vector<std::string> options;
        std::string summary;
    };
    // The axes are 100 to 102 and 99.5 to 102.5, both in steps of 1. They share no x, so merge
    // gives 3 + 4 = 7 points. The grid without bounds takes the whole numbers 99 to 102, and the
    // one from 90 in steps of 5 stops at 110, as 115 would pass 110.5.
    const Case cases[] = {
        {{}, "points: 5\nx range: 99.5 .. 102.5\n"},
        {{"--reconcile", "merge"}, "points: 7\nx range: 99.5 .. 102.5\n"},
        {{"--reconcile", "grid"}, "points: 4\nx range: 99 .. 102\n"},
        {{"--reconcile", "grid", "--grid-from", "90", "--grid-to", "110.5", "--grid-step", "5"},
         "points: 5\nx range: 90 .. 110\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"import-file", a, "import-file", b};
        // Placed after the second import-file, the options belong to that step, where the two axes
        // first meet.
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("info");
        const ToolRun r = runTool(args);
        EXPECT_EQ(r.status, kExitOk) << r.err;
        EXPECT_NE(r.out.find("spectra: 3\n" + c.summary), std::string::npos) << r.out;
    }
}

TEST_F(ImportSteps, FailuresExitWithTheProgramsMessages) {
    const std::string table = write("t.csv", "x,P\n1,1\n2,2\n3,3\n");
    const std::string binary = write("bin.csv", std::string("\x01\x02\x03", 3));
    const std::string avg = write("avg.csv", "Avg,2\n1,1\n2,2\n4,3\n");
    write("empty/readme.md", "");
    // A read that fails after the open, as on a failing disk: the reason is the read's own.
    const std::string failing = (dir_ / "mem.csv").string();
    // The link opens like a plain file, but reading from offset 0 touches an address that is not
    // mapped, which Linux answers with EIO.
    ASSERT_EQ(::symlink("/proc/self/mem", failing.c_str()), 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // The range from 5 to 4 is accepted when the same table comes in twice, because the axes agree
    // and no grid is needed. The 2.5 in u.csv calls for one, and the same range then fails the
    // step.
    const Case cases[] = {
        {{"import-file", (dir_ / "missing.csv").string()},
         kExitStepFailed,
         "import-file: Error reading file\n"},
        {{"import-file", failing},
         kExitStepFailed,
         "import-file: Error reading file\n" + failing + ": Input/output error\n"},
        {{"import-file", binary},
         kExitStepFailed,
         "import-file: File format not recognised - refer to helpfile for file format\n"},
        {{"import-folder", (dir_ / "empty").string()},
         kExitStepFailed,
         "import-folder: Folder does not contain spectrum files\n"},
        {{"import-average", avg},
         kExitStepFailed,
         "import-average: Please load data spectrum first.\n"},
        {{"import-file", table, "import-average", avg},
         kExitStepFailed,
         "import-average: Range of new spectrum does not match existing spectra\n"},
        {{"import-file", table, "--grid-step", "0.5"}, kExitUsage, "step"},
        {{"import-file", table, "--reconcile", "spline"},
         kExitUsage,
         "Enter one of: interpolate merge grid."},
        {{"import-file", table, "import-file", table, "--reconcile", "grid", "--grid-from", "5",
          "--grid-to", "4"},
         kExitOk,
         ""},
        {{"import-file", table, "import-file", write("u.csv", "1,1\n2.5,2\n"), "--reconcile",
          "grid", "--grid-from", "5", "--grid-to", "4"},
         kExitStepFailed,
         "import-file: Warning The range must hold at least one whole number below its upper end."},
    };
    for (const Case& c : cases) {
        const ToolRun r = runTool(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << r.err;
        // A usage message may stand anywhere in the errors, while a failed step's message has to
        // open them. The passing case has an empty message, so there the status is what counts.
        if (c.status == kExitUsage) {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err.substr(0, c.message.size()), c.message);
        }
    }
}

TEST_F(ImportSteps, FolderAndAverageImportsFillTheSet) {
    write("f/s1.csv", "1,10\n2,20\n3,30\n");
    write("f/sub/s0.txt", "1,5\n2,6\n3,7\n");
    const std::string avg = write("avg.csv", "Avg,2\r\n1,7.5\r\n2,13\r\n3,18.5\r\n");
    // The average is imported twice on purpose: the first fills the empty place in silence, the
    // second gives the one notice expected in the errors.
    const ToolRun r = runTool({"import-folder", (dir_ / "f").string(), "import-average", avg,
                               "import-average", avg, "info"});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    // The file in the folder itself comes before the one in its subfolder, though s0 sorts before
    // s1. The average does not add to the count of two spectra.
    EXPECT_EQ(r.out, "spectra: 2\npoints: 3\nx range: 1 .. 3\naverage: yes\n  1 s1\n  2 s0\n");
    EXPECT_EQ(r.err, "Existing average spectrum may be replaced.\n");
}

}  // namespace
}  // namespace veltrane::cli
