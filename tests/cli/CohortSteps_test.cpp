/*
 * Drives the cohort steps through runPipeline on a small synthetic set and checks the session and
 * the tables they write. The fixture fills a session with eight spectra, and run() applies a list
 * of steps to it, so labels, peaks and the peak matrix carry over from one call to the next within
 * a test. Labels and groups come from text files in a scratch folder. The order of steps matters:
 * peaks are detected before they are binned, and the matrix is binned before it is filtered,
 * tested or exported.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Pipeline.h"
#include "support/ScratchFolder.h"
#include "support/SetBuilder.h"

namespace veltrane::cli {
namespace {

using veltrane::testing::ScratchFolder;

// Eight spectra (c1..c4 control, k1..k4 cancer, replicate pairs share a group) of 600 points
// with peaks near 1100 and 1300 in all, and one near 1450 in the cancer spectra only.
class CohortSteps : public ::testing::Test {
protected:
    CohortSteps() : session(out, err) { fill(session); }

    static void fill(CliSession& s) {
        // The axis starts at 1000 in steps of 1, so point 450 lies at 1450. The tests below use
        // that index to read the cancer peak.
        testing::SetContents contents{.axis = testing::evenAxis(600, 1000.0),
                                      .spectra = {},
                                      .names = {"c1", "c2", "c3", "c4", "k1", "k2", "k3", "k4"},
                                      .average = {}};
        for (int k = 0; k < 8; ++k) {
            contents.spectra.emplace_back();
            for (double x : contents.axis) {
                // A ripple of at most 0.5, shifted for each spectrum, keeps the spectra from being
                // equal where they have no peak.
                double v = 0.5 * std::sin(x * 1.7 + k);
                const auto peak = [&](double c, double h) {
                    const double z = (x - c) / 3.0;
                    v += h * std::exp(-0.5 * z * z);
                };
                peak(1100, 50 + k);
                peak(1300, 40 - k);
                // Heights run from 38 for k1 to 44 for k4, far above the ripple the control
                // spectra have at 1450.
                if (k >= 4) peak(1450, 30 + 2 * k);
                contents.spectra.back().push_back(v);
            }
        }
        testing::fillSet(s.set, std::move(contents));
        s.set.rebindAxes();
    }

    // The streams are not cleared between calls, so err holds the messages of every run so far in
    // the test. A message searched for after a later run should differ from the earlier ones.
    int run(const std::vector<std::string>& args) { return runPipeline(args, out, err, session); }
    std::string labels() const {
        return "name,class\nc1,control\nc2,control\nc3,control\nc4,control\n"
               "k1,cancer\nk2,cancer\nk3,cancer\nk4,cancer\n";
    }
    // Unlike labels(), this has no header line; the steps must read both forms.
    std::string groups() const {
        return "c1,p1\nc2,p1\nc3,p2\nc4,p2\nk1,p3\nk2,p3\nk3,p4\nk4,p4\n";
    }

    ScratchFolder folder;
    std::ostringstream out;
    std::ostringstream err;
    // Declared after out and err, because its constructor takes them and members are built in the
    // order of declaration.
    CliSession session;
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Takes one set through the whole chain in a single command line, each step using what the ones
// before it left in the session. Labels and groups come first because the filter by class and the
// statistics need them.
TEST_F(CohortSteps, FromLabelsToMatrixStatisticsPcaClassifierAndQc) {
    const std::string classes = folder.write("classes.csv", labels());
    const std::string groupFile = folder.write("groups.csv", groups());
    ASSERT_EQ(run({"classes",
                   classes,
                   "groups",
                   groupFile,
                   "detect-peaks",
                   "--each",
                   "bin-peaks",
                   "--tolerance",
                   "0.002",
                   "filter-peaks",
                   "--min-frequency",
                   "0.5",
                   "--by-class",
                   "1",
                   "export-matrix",
                   folder.path("matrix.csv"),
                   "peak-stats",
                   folder.path("stats.csv"),
                   "--test",
                   "welch",
                   "pca",
                   folder.path("pca.csv"),
                   "classify",
                   folder.path("classes-out.csv"),
                   "--method",
                   "lda",
                   "qc",
                   folder.path("qc.csv")}),
              0)
        << err.str();
    EXPECT_EQ(session.set.spectra[4].classText, "cancer");
    EXPECT_EQ(session.set.spectra[3].group, "p2");

    // Three bins: the cancer-only peak passes within its class.
    const auto matrix = lines(folder.read("matrix.csv"));
    // A header and one row for each of the eight spectra.
    ASSERT_EQ(matrix.size(), 9u);
    EXPECT_EQ(matrix[0], "name,class,group,1100,1300,1450");
    EXPECT_EQ(matrix[1].rfind("c1,control,p1,", 0), 0u) << matrix[1];
    // Full precision: the control spectra's cell at 1450 is the spectrum's own value there.
    const double at1450 = session.set.spectra[0].intensities[450];
    char text[64];
    // Without a precision, to_chars gives the shortest text that reads back as the same double,
    // which is what the export has to write.
    const auto end = std::to_chars(text, text + sizeof text, at1450).ptr;
    EXPECT_EQ(matrix[1].substr(matrix[1].rfind(',') + 1), std::string(text, end));

    const auto stats = lines(folder.read("stats.csv"));
    ASSERT_EQ(stats.size(), 4u);
    EXPECT_EQ(stats[0],
              "mz,n,mean control,mean cancer,median control,median cancer,log2 fold change,"
              "statistic,p,adjusted p,auc");
    EXPECT_EQ(stats[3].rfind("1450,8,", 0), 0u);
    // The lowest cancer value there is about 38 and the highest control value about 0.5, so every
    // cancer and control pair is in the same order.
    EXPECT_EQ(stats[3].substr(stats[3].rfind(',') + 1), "1");  // AUC: cancer always higher

    EXPECT_NE(folder.read("pca.csv").find("PC1,"), std::string::npos);
    // --no-scale is --scale 0, and differs from the scaled PCA.
    ASSERT_EQ(run({"pca", folder.path("raw.csv"), "--no-scale", "pca", folder.path("raw0.csv"),
                   "--scale", "0"}),
              0)
        << err.str();
    EXPECT_EQ(folder.read("raw.csv"), folder.read("raw0.csv"));
    EXPECT_NE(folder.read("raw.csv"), folder.read("pca.csv"));
    const std::string classified = folder.read("classes-out.csv");
    // All 8 of 8 spectra are classified correctly. The line break in front ties the match to the
    // start of a row.
    EXPECT_NE(classified.find("\naccuracy,1,8,8\n"), std::string::npos) << classified;
    EXPECT_EQ(lines(folder.read("qc.csv")).size(), 9u);
}

// Walks one session through a series of refusals, repairing the state between them, so each step
// depends on the runs above it.
TEST_F(CohortSteps, BadInputIsRefusedAndChangesNothing) {
    const std::string unknown = folder.write("bad.csv", "c1,control\nnobody,cancer\n");
    EXPECT_EQ(run({"classes", unknown}), kExitStepFailed);
    EXPECT_NE(err.str().find("names spectra that are not in the set: nobody"), std::string::npos)
        << err.str();
    // c1 is a valid name in the same file, yet it stays unlabelled: one unknown name refuses the
    // whole file.
    EXPECT_EQ(session.set.spectra[0].classText, "");

    EXPECT_EQ(run({"bin-peaks"}), kExitStepFailed);  // no per-spectrum peaks yet
    EXPECT_NE(err.str().find("Detect the peaks of every spectrum first"), std::string::npos);

    // Peaks of spectra that changed since are refused, not binned with the new values.
    ASSERT_EQ(run({"detect-peaks-each", "smooth"}), 0) << err.str();
    EXPECT_EQ(run({"bin-peaks"}), kExitStepFailed);
    EXPECT_NE(err.str().find("or the spectra changed since"), std::string::npos);

    // Detecting again after the smoothing makes the peaks match the spectra, and binning works.
    ASSERT_EQ(run({"detect-peaks-each", "bin-peaks"}), 0) << err.str();
    // Every spectrum has class 0 (no labels): one class only.
    EXPECT_EQ(run({"peak-stats", folder.path("s.csv")}), kExitStepFailed);
    EXPECT_NE(err.str().find("only one class"), std::string::npos) << err.str();

    ASSERT_EQ(run({"classes", folder.write("classes.csv", labels())}), 0) << err.str();
    // Nine folds cannot be filled from eight spectra.
    EXPECT_EQ(run({"classify", folder.path("c.csv"), "--cv", "k-fold", "--folds", "9"}),
              kExitStepFailed);
    EXPECT_NE(err.str().find("fewer spectra (or groups) than folds"), std::string::npos);

    ASSERT_EQ(run({"filter-peaks", "--min-frequency", "1"}), 0) << err.str();
    ASSERT_EQ(run({"filter-peaks", "--min-frequency", "1", "--by-class", "1"}), 0);
    // 1100 and 1300 are in every spectrum; a frequency filter above all leaves none after a
    // reference binning onto m/z values nothing reaches.
    const std::string far = folder.write("ref.txt", "mz\n5000\n");
    // The axis ends at 1599, so no spectrum has a peak near 5000 and the filter removes the sole
    // bin. The peaks detected earlier are still usable here: labelling and filtering do not make
    // them stale.
    ASSERT_EQ(run({"bin-peaks", "--method", "reference", "--reference", far, "filter-peaks",
                   "--min-frequency", "0.1"}),
              0)
        << err.str();
    EXPECT_EQ(run({"export-matrix", folder.path("m.csv")}), kExitStepFailed);
    EXPECT_NE(err.str().find("The peak matrix has no bins."), std::string::npos);
    // The refused steps left no table behind.
    EXPECT_TRUE(folder.read("s.csv").empty());
    EXPECT_TRUE(folder.read("m.csv").empty());
}

// The range 5-8 counts from 1 and includes both ends, so it covers k1 to k4. Averaging the four
// groups then leaves p1 to p4, where a group keeps the class its members share.
TEST_F(CohortSteps, SetClassAndAverageGroups) {
    ASSERT_EQ(run({"set-class", "5-8", "cancer", "groups", folder.write("g.csv", groups()),
                   "average-groups"}),
              0)
        << err.str();
    ASSERT_EQ(session.set.spectra.size(), 4u);
    EXPECT_EQ(session.set.spectra[0].name, "p1");
    EXPECT_EQ(session.set.spectra[2].classText, "cancer");
    EXPECT_EQ(session.set.spectra[0].classText, "");
    // The session now holds averages, so the original spectra are made again in a second one.
    // Group p3 is the mean of k1 and k2, with peaks of 38 and 40 at 1450, hence about 39.
    CliSession fresh(out, err);
    fill(fresh);
    const auto& a = fresh.set.spectra[4].intensities;
    const auto& b = fresh.set.spectra[5].intensities;
    EXPECT_DOUBLE_EQ(session.set.spectra[2].intensities[450], (a[450] + b[450]) / 2);
    // One undo brings back the eight spectra from before the averaging.
    ASSERT_EQ(run({"undo"}), 0) << err.str();
    EXPECT_EQ(session.set.spectra.size(), 8u);
}

TEST_F(CohortSteps, AverageGroupsKeepsTheAverageOfTheSpectraItLeaves) {
    ASSERT_EQ(
        run({"average", "groups", folder.write("g.csv", "c1,g\nc2,g\nc3,g\n"), "average-groups"}),
        0)
        << err.str();
    ASSERT_EQ(session.set.spectra.size(), 6u);  // g, c4, k1 .. k4
    double sum = 0;
    for (const Spectrum& s : session.set.spectra) sum += s.intensities[450];
    ASSERT_TRUE(session.set.hasAverage());
    EXPECT_NEAR(session.set.average.intensities[450], sum / 6, 1e-12);
}

TEST_F(CohortSteps, ProjectsKeepTheTextLabels) {
    ASSERT_EQ(run({"set-class", "5-8", "cancer", "groups", folder.write("g.csv", groups()), "save",
                   folder.path("p.vtn")}),
              0)
        << err.str();
    std::ostringstream o, e;
    // This session is not filled, so whatever it holds after the open step came from the project
    // file.
    CliSession reopened(o, e);
    ASSERT_EQ(runPipeline({"open", folder.path("p.vtn")}, o, e, reopened), 0) << e.str();
    ASSERT_EQ(reopened.set.spectra.size(), 8u);
    EXPECT_EQ(reopened.set.spectra[5].classText, "cancer");
    // A spectrum that never had a class must come back with an empty one.
    EXPECT_EQ(reopened.set.spectra[0].classText, "");
    EXPECT_EQ(reopened.set.spectra[7].group, "p4");
}

// Replays the recorded history as a recipe on a fresh copy of the data and expects the same
// statistics, byte for byte.
TEST_F(CohortSteps, TheHistoryReplaysTheAnalysis) {
    const std::string classes = folder.write("classes.csv", labels());
    ASSERT_EQ(run({"--history-sidecar", "classes", classes, "detect-peaks", "--each",
                   "--half-window", "15", "bin-peaks", "filter-peaks", "--min-frequency", "0.5",
                   "--by-class", "1", "peak-stats", folder.path("first.csv"), "--test", "wilcoxon",
                   "export-single", folder.path("data.csv")}),
              0)
        << err.str();
    const std::string history = folder.read("data.history.txt");
    // The history records detect-peaks --each under its own step name, with the options given.
    EXPECT_NE(history.find("\ndetect-peaks-each --half-window 15 "), std::string::npos) << history;
    std::string replay = history;
    const std::string first = folder.path("first.csv");
    // Sends the replay's table to another file, so the first stays for the comparison. The loop
    // ends because the new path does not contain the old one.
    for (std::size_t at; (at = replay.find(first)) != std::string::npos;)
        replay.replace(at, first.size(), folder.path("again.csv"));
    folder.write("replay.txt", replay);
    std::ostringstream o, e;
    CliSession again(o, e);
    // The spectra were built in memory, not imported by a step, so the replay needs them in place
    // first.
    fill(again);
    ASSERT_EQ(runPipeline({"--recipe", folder.path("replay.txt")}, o, e, again), 0) << e.str();
    EXPECT_EQ(folder.read("again.csv"), folder.read("first.csv"));
    // Two missing or empty tables would also compare equal.
    EXPECT_FALSE(folder.read("first.csv").empty());
}

}  // namespace
}  // namespace veltrane::cli
