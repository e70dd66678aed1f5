// The mzML export as other tools read it: OpenMS FileInfo -v (Debian package topp) validates it
// against the schema and the PSI-MS mapping rules, pymzml (python3-pymzml) reads back every
// spectrum's points, kind and time, and the program's own reader gives the set back. Each peer
// is skipped when it is not installed.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "io/AxisReconciliation.h"
#include "io/Export.h"
#include "io/TextImport.h"
#include "io/formats/MzmlWriter.h"
#include "io/formats/SpectrumImport.h"
#include "support/ScratchFolder.h"

namespace veltrane {
namespace {

// Runs the command through the shell and returns all it prints, with stderr folded into stdout so
// that a failing check can show the tool's own complaint. The status is -1 when the pipe can't be
// opened and otherwise what pclose reports, which is 0 only for a command that ended normally with
// exit code 0.
std::string runCommand(const std::string& command, int& status) {
    std::string out;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        status = -1;
        return out;
    }
    char block[4096];
    // The pipe is drained to its end before pclose waits for the child. A child with more output
    // than the pipe holds would otherwise block in its write while we wait for it.
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, pipe)) > 0;)
        out.append(block, got);
    status = pclose(pipe);
    return out;
}

// The probe is a shell command whose output is thrown away; only exit code 0 counts as installed,
// so a shell that can't find the command also gives false.
bool installed(const std::string& probe) {
    return std::system((probe + " > /dev/null 2>&1").c_str()) == 0;
}

// A profile spectrum and a centroid one (a peak list, 0 between its peaks) on one axis, and the
// processing they went through.
class MzmlExportPeers : public ::testing::Test {
protected:
    void SetUp() override {
        // The first m/z needs the full precision of a double, so an axis that passed through
        // 32-bit floats would fail the exact comparisons below.
        set.xAxis = {1000.0152839999999, 1000.5, 1001.25, 1002, 1003, 1004.125};
        Spectrum profile;
        profile.name = "controllerType=0 controllerNumber=1 scan=1";
        profile.intensities = {1, 2.5, 3e5, 0, 7, 1.25};
        Spectrum centroid;
        centroid.name = "A1,42x42";
        centroid.centroid = true;
        centroid.intensities = {0, 40, 0, 12, 55.5, 0};
        for (Spectrum* s : {&profile, &centroid}) {
            // The position is the size before the push, so the two spectra get 0 and 1, equal to
            // their index in the set.
            s->position = static_cast<int>(set.spectra.size());
            set.spectra.push_back(*s);
        }
        // Comes after the spectra are in the set, because it is the set's own copies that have to
        // refer to the set's axis.
        set.rebindAxes();
        options.intensities64 = true;
        options.processing = {{"import-file", {{"file", "run.mzML"}}},
                              {"smooth", {{"width", "8"}}},
                              {"baseline-snip", {{"iterations", "100"}}},
                              {"tic", {}},
                              {"pick-peaks", {{"window", "21"}}},
                              {"crop", {{"from", "1000"}, {"to", "1005"}}}};
        path = dir.path("out.mzML");
        // A fatal failure in SetUp keeps the test body from running, so no peer is handed a file
        // that was not written.
        ASSERT_EQ(exportMzml(set, path, options), kExportWritten);
    }

    SpectrumSet set;
    MzmlExportOptions options;
    testing::ScratchFolder dir;
    std::string path;
};

TEST_F(MzmlExportPeers, OpenMsFileInfoFindsTheFileValidAndSemanticallyValid) {
    if (!installed("command -v FileInfo")) GTEST_SKIP() << "OpenMS FileInfo (topp) not installed";
    int status = 0;
    const std::string out = runCommand("FileInfo -v -in '" + path + "'", status);
    EXPECT_EQ(status, 0) << out;
    // The two messages are checked separately because a file can follow the schema and still break
    // the mapping rules. The search for "Error" also covers stderr, which runCommand merges in.
    EXPECT_NE(out.find("Success - the file is valid!"), std::string::npos) << out;
    EXPECT_NE(out.find("Success - the file is semantically valid!"), std::string::npos) << out;
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
}

TEST_F(MzmlExportPeers, PymzmlReadsEveryPointKindAndTime) {
    if (!installed("/usr/bin/python3 -c 'import pymzml'"))
        GTEST_SKIP() << "pymzml (python3-pymzml) not installed";
    // The script prints three lines for each spectrum: kind and seconds, m/z values, intensities.
    // Python's repr writes enough digits to give back the same double, which lets the comparison
    // below be exact.
    const std::string script = dir.write("read.py", R"(import sys
import pymzml
for s in pymzml.run.Reader(sys.argv[1]):
    kind = "centroid" if s.get("MS:1000127") is not None else "profile"
    print(kind, repr(float(s.scan_time_in_minutes() * 60)))
    print(" ".join(repr(float(v)) for v in s.mz))
    print(" ".join(repr(float(v)) for v in s.i))
)");
    int status = 0;
    const std::string out = runCommand("/usr/bin/python3 '" + script + "' '" + path + "'", status);
    ASSERT_EQ(status, 0) << out;
    std::istringstream lines(out);
    for (std::size_t k = 0; k < set.spectra.size(); ++k) {
        const Spectrum& s = set.spectra[k];
        std::string kindLine, mzLine, yLine;
        ASSERT_TRUE(std::getline(lines, kindLine) && std::getline(lines, mzLine) &&
                    std::getline(lines, yLine))
            << out;
        std::istringstream kind(kindLine);
        std::string word;
        // Stays -1 when the line ends after the word, so a missing time can't pass for the 0
        // seconds expected of the first spectrum.
        double seconds = -1;
        kind >> word >> seconds;
        EXPECT_EQ(word, s.centroid ? "centroid" : "profile") << kindLine;
        // The expected time is the spectrum's index in seconds. The tolerance takes up the
        // rounding of the script's conversion from minutes.
        EXPECT_NEAR(seconds, static_cast<double>(k), 1e-9);
        std::vector<double> mz, y, wantMz, wantY;
        std::istringstream m(mzLine), v(yLine);
        for (double x; m >> x;) mz.push_back(x);
        for (double x; v >> x;) y.push_back(x);
        // A profile spectrum must come back with all six points, including its 0 at 1002. The
        // centroid one keeps only its peaks: 1000.5, 1002 and 1003 with 40, 12 and 55.5.
        for (std::size_t i = 0; i < set.xAxis.size(); ++i)
            if (!s.centroid || s.intensities[i] != 0) {
                wantMz.push_back(set.xAxis[i]);
                wantY.push_back(s.intensities[i]);
            }
        // The centroid spectrum on its own points; every value exact (64-bit arrays).
        EXPECT_EQ(mz, wantMz) << "spectrum " << k;
        EXPECT_EQ(y, wantY) << "spectrum " << k;
    }
}

TEST_F(MzmlExportPeers, TheOwnReaderGivesTheSetBack) {
    // Stands in for the user when the reader asks how to join differing axes: the file holds one
    // spectrum with six points and one with three.
    class Merge final : public IRescaleAsker {
    public:
        bool ask(AxisReconcileChoice& dialog) override {
            dialog.choice = kRescaleMerge;
            return true;
        }
    } merge;
    SpectrumSet back;
    std::string note;
    ASSERT_EQ(importSpectrumFile(back, path, true, &merge, note), kImportDone) << note;
    // The three centroid m/z values are all among the profile's six, so merging must add no point.
    // The centroid spectrum then gets its zeros back where it has no peak: {0, 40, 0, 12, 55.5,
    // 0}.
    EXPECT_EQ(back.xAxis, set.xAxis);
    ASSERT_EQ(back.spectra.size(), set.spectra.size());
    for (std::size_t k = 0; k < set.spectra.size(); ++k) {
        EXPECT_EQ(back.spectra[k].name, set.spectra[k].name);
        EXPECT_EQ(back.spectra[k].centroid, set.spectra[k].centroid);
        EXPECT_EQ(back.spectra[k].intensities, set.spectra[k].intensities);
    }
}

}  // namespace
}  // namespace veltrane
