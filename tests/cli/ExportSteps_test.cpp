/*
 * Drives the export, save and open steps through runPipeline and checks the files they leave in a
 * scratch folder, mostly byte for byte. Sessions are either filled directly in memory, which gives
 * peaks and noise with known values, or loaded by an import or open step. Tables are checked
 * against text worked out in the test, against the same tables exported from a reopened project,
 * or by importing them again. The remaining tests kill saves part way and look at what is left in
 * the folder, and match the messages of failing steps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Pipeline.h"
#include "io/Export.h"
#include "io/FileFaults.h"
#include "io/ProjectHistory.h"
#include "support/FileBytes.h"
#include "support/ScratchFolder.h"
#include "support/SetBuilder.h"

namespace veltrane::cli {
namespace {

namespace fs = std::filesystem;
using veltrane::testing::readBytes;

// The two streams belong to the fixture and are handed to several sessions in one test, so
// err.str() in a failure message holds everything printed since the test began, not just the last
// run.
class ExportStepsTest : public ::testing::Test {
protected:
    // Must stay declared before folder: members are initialised in declaration order, and folder
    // is read from scratch.path().
    veltrane::testing::ScratchFolder scratch;
    const fs::path folder = scratch.path();
    std::string file(const std::string& name) const { return (folder / name).string(); }

    // Takes the session from the caller, so a test can fill its set beforehand, run several
    // pipelines on the same data and inspect the set afterwards.
    int run(CliSession& session, const std::vector<std::string>& args) {
        return runPipeline(args, session.out, session.err, session);
    }

    // Two spectra with baselines and one modelled Gaussian peak each, and an average, on an
    // axis that 6 digits could not tell apart.
    static void fill(SpectrumSet& set) {
        // The 40 points span only 39 x 0.000013 = 0.000507, so with 6 digits each x prints as
        // 2000. Point 20 lies at 2000.00001 + 20 x 0.000013 = 2000.00027, which 9 digits do show.
        testing::SetContents contents{.axis = testing::evenAxis(40, 2000.00001, 0.000013),
                                      .spectra = {},
                                      .names = {"A", "B,2"},
                                      .average = {}};
        for (int j = 0; j < 2; ++j) {
            contents.spectra.emplace_back();
            for (int i = 0; i < 40; ++i)
                contents.spectra.back().push_back(1.0 / (1 + i) + j + (i == 20 ? 30 : 0));
        }
        testing::fillSet(set, std::move(contents));
        // The peak is described by hand and marked as modelled, with no picking or fitting step
        // run. Its height is the raw intensity at point 20, baseline included: 1/21 + 30, about
        // 30.05, for the first spectrum and one more for the second.
        for (int j = 0; j < 2; ++j) {
            Spectrum& s = set.spectra[static_cast<std::size_t>(j)];
            s.classLabel = j;
            s.baseline.assign(40, 0.5 + j);
            Peak p;
            p.index = 20;
            p.x = set.xAxis[20];
            p.height = s.intensities[20];
            p.amplitude = 0.001 * (j + 1);
            p.centre = p.x;
            p.width = 0.0001;
            p.modelType = 0;
            p.modelled = true;
            s.peaks = {p};
        }
        // The average is a copy of the first spectrum rather than a computed mean. Its sourceCount
        // of 2 is the number that export-average writes in its header, "Avg,2".
        set.average.intensities = set.spectra[0].intensities;
        set.average.peaks = set.spectra[0].peaks;
        set.average.sourceCount = 2;
        set.rebindAxes();
    }

    std::ostringstream out, err;
};

// With --snr both peak tables carry each peak's S/N after every spectrum's column: its height
// above the baseline over the noise (the MAD of the data above the baseline, 1.4826 x 1 here),
// with the spectrum's noise level in the column's header; without it the tables stay as they were.
TEST_F(ExportStepsTest, SnrAddsEachPeaksSignalToNoiseAndTheSpectrumsNoiseLevel) {
    CliSession session(out, err);
    testing::SetContents contents{
        .axis = testing::evenAxis(40, 1000, 1), .spectra = {}, .names = {"A", "B,2"}, .average = {}};
    for (int j = 0; j < 2; ++j) {
        contents.spectra.emplace_back();
        // Above the baseline the points alternate between -1 and +1, so their median is 0 and the
        // median absolute deviation is 1, which the single tall point does not shift. Point 21 is
        // odd, so it stands 1 + 40 = 41 above the baseline in the first spectrum and 1 + 80 = 81
        // in the second; the raw heights are 51 and 92.
        for (int i = 0; i < 40; ++i)
            contents.spectra.back().push_back(10.0 + j + (i % 2 == 0 ? -1.0 : 1.0) +
                                              (i == 21 ? 40.0 * (j + 1) : 0.0));
    }
    testing::fillSet(session.set, std::move(contents));
    for (int j = 0; j < 2; ++j) {
        Spectrum& sp = session.set.spectra[static_cast<std::size_t>(j)];
        sp.baseline.assign(40, 10.0 + j);
        Peak p;
        p.index = 21;
        p.x = 1021;
        p.height = sp.intensities[21];
        p.modelled = true;
        p.amplitude = 8.0;
        sp.peaks = {p};
    }
    session.set.average.intensities = session.set.spectra[0].intensities;
    session.set.average.peaks = session.set.spectra[0].peaks;
    session.set.rebindAxes();
    // The plain export runs last in the same pipeline, so it also shows that --snr on an earlier
    // step does not carry over to a later one.
    ASSERT_EQ(run(session, {"export-peaks", "--snr", file("p.csv"), "export-areas", "--percent",
                            "50", "--snr", file("a.csv"), "export-peaks", file("plain.csv")}),
              kExitOk)
        << err.str();
    const double noise = 1.4826;
    const std::string header =
        "Average m/z,A,\"A S/N (noise 1.4826)\",\"B,2\",\"B,2 S/N (noise 1.4826)\"\r\n";
    // Six significant digits, as in the default export: 41 / 1.4826 prints as 27.6541 and 81 /
    // 1.4826 as 54.6338.
    auto row = [&](double a, double b) {
        char text[200];
        std::snprintf(text, sizeof text, "1021,%g,%g,%g,%g\r\n", a, 41.0 / noise, b, 81.0 / noise);
        return std::string(text);
    };
    EXPECT_EQ(readBytes(file("p.csv")), header + row(51, 92));
    // The areas come from the models the step fits first; the S/N columns are the same.
    const std::string areas = readBytes(file("a.csv"));
    // Only the header and the two S/N cells are compared, because the area cells depend on the
    // outcome of a fit. The first S/N stands between two commas; the second ends the row, so it is
    // matched together with the line end.
    EXPECT_EQ(areas.substr(0, header.size()), header);
    char snr[80];
    std::snprintf(snr, sizeof snr, "%g", 41.0 / noise);
    EXPECT_NE(areas.find("," + std::string(snr) + ","), std::string::npos) << areas;
    std::snprintf(snr, sizeof snr, ",%g\r\n", 81.0 / noise);
    EXPECT_NE(areas.find(snr), std::string::npos) << areas;
    EXPECT_EQ(readBytes(file("plain.csv")), "Average m/z,A,\"B,2\"\r\n1021,51,92\r\n");
}

TEST_F(ExportStepsTest, ASavedProjectReopensWithTheSameTables) {
    const std::vector<std::string> tables = {"single", "average", "peaks", "areas", "model"};
    // The file name endings must match the entries of tables, since the comparison loop below
    // builds its paths from those.
    const auto exportAll = [&](const std::string& prefix) {
        return std::vector<std::string>{"export-single",
                                        file(prefix + "single"),
                                        "export-average",
                                        file(prefix + "average"),
                                        "export-peaks",
                                        file(prefix + "peaks"),
                                        "export-areas",
                                        "--percent",
                                        "50",
                                        file(prefix + "areas"),
                                        "export-model",
                                        file(prefix + "model")};
    };
    {
        // The inner scope ends this session before the second one starts, so what the second
        // exports can come only from the project file. The save is appended after the exports and
        // therefore stores the set as they leave it.
        CliSession first(out, err);
        fill(first.set);
        std::vector<std::string> args = exportAll("1-");
        args.insert(args.end(), {"save", file("proj.vtn")});
        ASSERT_EQ(run(first, args), kExitOk) << err.str();
    }
    CliSession second(out, err);
    std::vector<std::string> args = {"open", file("proj.vtn")};
    const std::vector<std::string> more = exportAll("2-");
    args.insert(args.end(), more.begin(), more.end());
    ASSERT_EQ(run(second, args), kExitOk) << err.str();
    for (const auto& t : tables) {
        std::string before = readBytes(file("1-" + t));
        std::string after = readBytes(file("2-" + t));
        // Two empty files would compare equal, so emptiness is ruled out first.
        ASSERT_FALSE(before.empty()) << t;
        // An opened average no longer knows how many spectra it was built from.
        if (t == "average") {
            EXPECT_EQ(before.substr(0, before.find('\n')), "Avg,2\r");
            EXPECT_EQ(after.substr(0, after.find('\n')), "Avg,-1\r");
            // Cuts the differing header up to its newline and keeps the rest, so all the data rows
            // are still compared byte for byte.
            before.erase(0, before.find('\n'));
            after.erase(0, after.find('\n'));
        }
        EXPECT_EQ(after, before) << t;
    }
}

// A save stores the project and its history in one write: killed at any moment, it leaves only
// its own temporary file, which the next save removes, and the saved history is whole.
TEST_F(ExportStepsTest, AKilledSaveLeavesNothingTheNextSaveKeeps) {
    SpectrumSet big;
    testing::SetContents contents{
        .axis = testing::evenAxis(4000, 1000, 0.1), .spectra = {}, .names = {}, .average = {}};
    for (int j = 0; j < 60; ++j) {
        contents.names.push_back("S" + std::to_string(j));
        contents.spectra.emplace_back();
        for (int i = 0; i < 4000; ++i)
            contents.spectra.back().push_back(static_cast<double>((i * 7919 + j) % 1013) / 3.0);
    }
    testing::fillSet(big, std::move(contents));
    const std::string table = file("t.csv");
    ASSERT_EQ(exportSingleFile(big, table, false), kExportWritten);
    const std::string project = file("p.vtn");
    // Each save imports the table into a fresh session with its own streams, so successive saves
    // share nothing but the files in the folder.
    const auto save = [&] {
        std::ostringstream o, e;
        CliSession session(o, e);
        return runPipeline({"import-file", table, "remove-negative", "save", project}, o, e,
                           session);
    };
    // One save completes before the first kill, so the killed ones have an existing project to
    // replace.
    ASSERT_EQ(save(), kExitOk);
    // Six kills, from 20 ms to 135 ms after the start in steps of 23 ms, to hit the run at
    // different stages.
    for (int delay = 20000; delay < 150000; delay += 23000) {
        testing::killWhileWriting([&] { save(); }, std::chrono::microseconds(delay));
        // Three entries are the table, the project and one temporary file. The limit stays the
        // same for each kill, so leftovers must not pile up from one to the next.
        EXPECT_LE(std::distance(fs::directory_iterator(folder), {}), 3) << delay;
    }
    ASSERT_EQ(save(), kExitOk);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"p.vtn", "t.csv"}));
    const auto history = readProjectHistory(project);
    ASSERT_TRUE(history.has_value());
    EXPECT_NE(history->find("remove-negative"), std::string::npos);
}

// Every table export takes --digits: 6 significant digits by default, N digits, or "full", the
// shortest text that reads back to the same double (an axis step of 0.000013 at m/z 2000 is
// lost in 6 digits).
TEST_F(ExportStepsTest, DigitsGiveEveryTableThePrecisionAskedFor) {
    struct Table {
        std::string step;
        std::string written;  // the file, or for export-separate the folder
        std::string read;     // the file that holds the row of x[20]
    };
    // export-separate is given a folder and names its files after the spectra, so the row is
    // looked for in A.csv.
    fs::create_directories(folder / "sep");
    const Table tables[] = {{"export-single", file("single"), file("single")},
                            {"export-separate", file("sep"), file("sep/A.csv")},
                            {"export-average", file("average"), file("average")},
                            {"export-peaks", file("peaks"), file("peaks")},
                            {"export-areas", file("areas"), file("areas")},
                            {"export-model", file("model"), file("model")}};
    for (const char* digits : {"", "9", "full"}) {
        CliSession session(out, err);
        fill(session.set);
        const double x = session.set.xAxis[20];
        char text[40];
        // Without a precision, to_chars writes the shortest text that reads back to the same
        // double. The 9 here must follow the "9" in the list of the loop. to_chars adds no
        // terminating zero, so the text is built from the returned end pointer.
        const auto end = std::string(digits) == "full"
                             ? std::to_chars(text, text + sizeof text, x).ptr
                         : *digits
                             ? std::to_chars(text, text + sizeof text, x,
                                             std::chars_format::general, 9)
                                   .ptr
                             : std::to_chars(text, text + sizeof text, x,
                                             std::chars_format::general, 6)
                                   .ptr;
        // The leading newline and the trailing comma make this match a whole first cell: "2000"
        // cannot be found inside "2000.00027".
        const std::string row = "\n" + std::string(text, end) + ",";
        for (const Table& t : tables) {
            std::vector<std::string> args{t.step, t.written};
            // The option goes right after the step's name, ahead of the path.
            if (*digits) args.insert(args.begin() + 1, {"--digits", digits});
            ASSERT_EQ(run(session, args), kExitOk) << t.step << " " << digits << err.str();
            const std::string content = readBytes(t.read);
            EXPECT_NE(content.find(row), std::string::npos)
                << t.step << " --digits " << digits << ": no row " << row << " in\n"
                << content.substr(0, 300);
        }
        // The axes are compared with exact equality, which holds only if no bit of any x is lost
        // in the text.
        if (std::string(digits) == "full") {
            // Read back, the table gives the very axis.
            CliSession again(out, err);
            ASSERT_EQ(run(again, {"import-file", file("single")}), kExitOk) << err.str();
            EXPECT_EQ(again.set.xAxis, session.set.xAxis);
        }
    }
    CliSession session(out, err);
    fill(session.set);
    // Seventeen significant digits are enough to identify any double; 18 is refused as a usage
    // error, not as a failed step.
    EXPECT_EQ(run(session, {"export-single", "--digits", "18", file("x")}), kExitUsage);
}

TEST_F(ExportStepsTest, FailuresShowTheProgramsMessages) {
    // The unnamed stream is destroyed at the end of this statement, so the file is written and
    // closed before the first case opens it.
    std::ofstream(file("junk.vtn")) << "not an archive";
    // The same junk file gives two messages: an empty session reports a read error, while a filled
    // one is refused because a document is already open. A missing folder makes a write fail at
    // opening, whereas /dev/full can be opened and fails with no space once data is written.
    const struct {
        std::vector<std::string> args;
        bool filled;
        const char* message;
    } cases[] = {
        {{"open", file("junk.vtn")}, false, "open: Error reading file"},
        {{"open", file("none.vtn")}, false, "open: Error reading file"},
        {{"open", file("junk.vtn")}, true, "open: File already opened. Create new document first."},
        {{"save", file("missing/p.vtn")}, true, "save: Error writing to file"},
        {{"export-single", file("missing/t.csv")}, true, "export-single: Error writing to file"},
        {{"export-areas", "--percent", "120", file("a.csv")},
         true,
         "export-areas: Percentage cannot be less than 0 or greater than 100"},
        {{"export-average", "/dev/full"},
         true,
         "export-average: Average spectrum exporting failed\n/dev/full: No space left on device"},
        // The reason is the one the failed write met: trying the file again later succeeds.
        {{"export-single", "/dev/full"},
         true,
         "export-single: Error writing to file\n/dev/full: No space left on device"},
    };
    // Each case has its own streams and session, so a message left by an earlier case cannot
    // satisfy a later one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        std::ostringstream caseOut, caseErr;
        CliSession session(caseOut, caseErr);
        if (c.filled) fill(session.set);
        EXPECT_EQ(runPipeline(c.args, caseOut, caseErr, session), kExitStepFailed);
        EXPECT_NE(caseErr.str().find(c.message), std::string::npos) << caseErr.str();
    }
    // A percentage out of range must be refused before the output file is created.
    EXPECT_FALSE(fs::exists(file("a.csv")));
}

}  // namespace
}  // namespace veltrane::cli
