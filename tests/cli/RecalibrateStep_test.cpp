/*
 * Runs the recalibrate step on three spectra whose peaks are displaced by known amounts and checks
 * where the peak tops lie afterwards. The fixture writes the calibrants file, run() works on the
 * shared session, and topNear reads the changed intensities back from it. That session lives
 * through a whole test, so a second run starts from what the first left behind. The streamed test
 * gives runStreamed its own streams and recipe and leaves the session alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "Communicator.h"
#include "StreamRun.h"
#include "ThreePeakSession.h"
#include "support/ScratchFolder.h"

namespace veltrane::cli {
namespace {

// Peaks near 1200, 1400 and 1600; spectrum k measures them k points (k Da) high.
class RecalibrateStep : public ThreePeakSession {
protected:
    RecalibrateStep() : ThreePeakSession([](double, int) { return 1.0; }) {
        calibrants = folder.write("cal.txt", "1200\n1400,middle\n1600\n");
    }
    // Searches from ten points before x to nine after it and returns the index of the highest, so
    // a shift reads as a difference in points: 1400 is at 400, and a top at 402 is two points
    // high. The window is not clamped, so x must lie at least ten points inside the axis.
    int topNear(int k, double x) const {
        const std::vector<double>& v = spectrum(k).intensities;
        const int at = session.set.indexOfX(x);
        return static_cast<int>(std::max_element(v.begin() + at - 10, v.begin() + at + 10) -
                                v.begin());
    }
    testing::ScratchFolder folder;
    std::string calibrants;
};

TEST_F(RecalibrateStep, TheStepRecalibratesFromItsWordsAndItsHistoryLineRunsAgain) {
    ASSERT_EQ(topNear(2, 1400.0), 402);
    const std::string report = folder.path("report.csv");
    ASSERT_EQ(run({"recalibrate", "--calibrants", calibrants, "--model", "linear", "--tolerance",
                   "0.003", "--report", report}),
              0)
        << err.str();
    for (int k = 0; k < 3; ++k) EXPECT_EQ(topNear(k, 1400.0), 400) << k;
    EXPECT_NE(err.str().find("Recalibrated 3 of 3 spectra (linear)."), std::string::npos);
    EXPECT_NE(folder.read("report.csv").find(",middle 1400 before ppm,"), std::string::npos);

    // The recipe line also spells out --min-matches and --on-fail, which the run above did not
    // give.
    const std::string recipe = session.doc.history.toRecipe({});
    EXPECT_NE(recipe.find("recalibrate --calibrants " + calibrants +
                          " --tolerance 0.003 --model linear --min-matches 0 --on-fail keep"),
              std::string::npos)
        << recipe;
    EXPECT_NE(session.doc.history.toText().find(calibrants + " (sha256 "), std::string::npos);
}

TEST_F(RecalibrateStep, GroupsComeFromTheClassesAndOptionsAreChecked) {
    // Spectra 1 and 3 (0 and 2 Da off) form one group: both get the mean, 1 Da.
    session.set.spectra[0].classLabel = 1;
    session.set.spectra[1].classLabel = 2;
    session.set.spectra[2].classLabel = 1;
    ASSERT_EQ(run({"recalibrate", "--calibrants", calibrants, "--model", "linear", "--per-group"}),
              0)
        << err.str();
    // Both members of the group lose the mean of 1: 400 becomes 399 and 402 becomes 401. The
    // middle spectrum, alone in its class, loses its own 1 and lands on 400.
    EXPECT_EQ(topNear(0, 1400.0), 399);
    EXPECT_EQ(topNear(1, 1400.0), 400);
    EXPECT_EQ(topNear(2, 1400.0), 401);
    // The history's line gives the flag bare, so it runs again as it stands.
    const std::string recipe = session.doc.history.toRecipe({});
    EXPECT_NE(recipe.find(" --per-group --from 0"), std::string::npos) << recipe;
    const std::string path = folder.write("again.txt", recipe);
    ASSERT_EQ(run({"--recipe", path}), 0) << err.str();
    // Spectra 1 and 3, now 1 Da low and high, average to no correction; without the flag each
    // would move onto 1400 by its own fit.
    EXPECT_EQ(topNear(0, 1400.0), 399);
    EXPECT_EQ(topNear(2, 1400.0), 401);
    // The first list names its type, and the loop takes the type of the others from it.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"recalibrate", "--calibrants", calibrants, "--model", "septic"},
          {"recalibrate", "--calibrants", calibrants, "--on-fail", "drop"},
          {"recalibrate", "--calibrants", calibrants, "--tolerance", "-1"},
          {"recalibrate", "--calibrants", calibrants, "--per-group", "--from", "1"}})
        EXPECT_NE(run(bad), 0) << bad[3];
}

TEST_F(RecalibrateStep, AStreamedRunRefusesTheOptionsThatNeedEverySpectrum) {
    const std::string sample = std::string(VELTRANE_SOURCE_DIR) + "/examples/sample_cohort.csv";
    for (const char* option : {"--per-group", "--report r.csv", "--from 2", "--on-fail remove"}) {
        const std::string recipe = folder.write(
            "r.txt", "recalibrate --calibrants " + calibrants + " " + option + "\n");
        // Fresh streams for each option, so a message from an earlier round cannot satisfy the
        // check.
        std::ostringstream output, errors;
        SerialCommunicator serial;
        EXPECT_EQ(runStreamed({"--recipe", recipe, "--stream", sample}, output, errors, serial),
                  kExitUsage)
            << option;
        EXPECT_NE(errors.str().find("cannot be used in a streamed run"), std::string::npos)
            << errors.str();
    }
}

}  // namespace
}  // namespace veltrane::cli
