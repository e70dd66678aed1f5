// loadTextFile: table layouts, degenerate files, reconciliation answers and the set's state after
// every outcome.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "ImportTestSupport.h"
#include "data/NumberParser.h"
#include "data/Parallel.h"
#include "io/ImportLineReader.h"
#include "io/Export.h"
#include "io/TextImport.h"
#include "io/formats/SpectrumImport.h"

namespace veltrane {
namespace {

using testing::RecordingBar;
using testing::ScratchFolder;
using testing::ScriptedAsker;

// One table and the set it must give. Results are plain numbers in the rows below: 1 where the
// table loads, -2 where it is refused. The list of names may be shorter than the list of spectra,
// or empty; names beyond its end are not checked.
struct TableCase {
    const char* what;
    std::string content;
    int result;
    std::vector<double> axis;
    std::vector<std::vector<double>> spectra;
    std::vector<std::string> names;
};

// GoogleTest accepts only letters, digits and underscores in a parameter name, so everything else
// is cut out: "a space splits a name" becomes aspacesplitsaname. Two descriptions must not become
// equal by this, as test names have to be unique within a suite.
std::string testName(const char* what) {
    std::string name;
    for (const char* p = what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
}
std::string caseName(const ::testing::TestParamInfo<TableCase>& i) {
    return testName(i.param.what);
}

// Both tests of this suite run for every row of the table, so a new row checks the text reader and
// the cache together.
class FirstLoad : public ::testing::TestWithParam<TableCase> {};

TEST_P(FirstLoad, ReadsTheTableIntoAnEmptySet) {
    const TableCase& c = GetParam();
    ScratchFolder dir;
    SpectrumSet set;
    // The two flags are true, false for a first load into an empty set; the append tests pass
    // false, false and the project test true, true.
    EXPECT_EQ(loadTextFile(set, dir.write("t.csv", c.content), true, false), c.result);
    EXPECT_EQ(set.xAxis, c.axis);
    ASSERT_EQ(set.spectra.size(), c.spectra.size());
    for (std::size_t k = 0; k < c.spectra.size(); ++k) {
        EXPECT_EQ(set.spectra[k].intensities, c.spectra[k]) << "spectrum " << k;
        EXPECT_EQ(set.spectra[k].position, static_cast<int>(k));
        EXPECT_EQ(set.spectra[k].axis, &set.xAxis);
        if (k < c.names.size()) {
            EXPECT_EQ(set.spectra[k].name, c.names[k]) << "spectrum " << k;
        }
    }
    if (c.result == kImportDone) {
        EXPECT_EQ(set.loadedXAxis, set.xAxis);
        EXPECT_EQ(set.loadedCount(), set.spectra.size());
    }
}

// Every layout of the table above, read once into a cache and loaded from it: the same
// result and the same set, bit for bit, as reading the text; a text the reader refuses makes
// no cache and gives the reader's own result.
TEST_P(FirstLoad, ATableCacheLoadsAsItsTextDoes) {
    const TableCase& c = GetParam();
    ScratchFolder dir;
    const std::string text = dir.write("t.csv", c.content);
    const std::string cache = dir.path("t.cache");
    const int written = writeTableCache(text, cache);
    SpectrumSet fromText;
    const int textResult = loadTextFile(fromText, text, true, false);
    if (written != kImportDone) {
        EXPECT_EQ(written, textResult);
        EXPECT_FALSE(std::filesystem::exists(cache));
        return;
    }
    EXPECT_EQ(detectFileFormat(cache), SpectrumFormat::kTableCache);
    SpectrumSet fromCache;
    EXPECT_EQ(loadTableCache(fromCache, cache, true), textResult);
    EXPECT_EQ(fromCache.xAxis, fromText.xAxis);
    EXPECT_EQ(fromCache.loadedXAxis, fromText.loadedXAxis);
    ASSERT_EQ(fromCache.spectra.size(), fromText.spectra.size());
    EXPECT_EQ(fromCache.loadedCount(), fromText.loadedCount());
    for (std::size_t k = 0; k < fromText.spectra.size(); ++k) {
        const Spectrum& a = fromCache.spectra[k];
        const Spectrum& b = fromText.spectra[k];
        // Bytes are compared because == takes 0.0 and -0.0 as equal and would let a lost sign
        // through.
        EXPECT_EQ(
            std::memcmp(a.intensities.data(), b.intensities.data(), b.size() * sizeof(double)), 0);
        EXPECT_EQ(a.intensities.size(), b.intensities.size());
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.position, b.position);
        EXPECT_EQ(a.axis, &fromCache.xAxis);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, FirstLoad,
    ::testing::Values(
        TableCase{"header names two spectra",
                  "m/z,A,B\n100,1,2\n101,3,4\n",
                  1,
                  {100, 101},
                  {{1, 3}, {2, 4}},
                  {"A", "B"}},
        TableCase{"single name leaves the spectrum unnamed",
                  "m/z,intensity\n1,5\n2,6\n",
                  1,
                  {1, 2},
                  {{5, 6}},
                  {""}},
        TableCase{"more columns than names",
                  "m/z,A,B\n1,1,2,3\n2,4,5,6\n",
                  1,
                  {1, 2},
                  {{1, 4}, {2, 5}, {3, 6}},
                  {"A", "B", ""}},
        TableCase{"a space splits a name",
                  "m/z,Sample 1,Sample 2\n1,1,2\n2,3,4\n",
                  1,
                  {1, 2},
                  {{1, 3}, {2, 4}},
                  {"Sample", "1"}},
        TableCase{"only the last header line names",
                  "title\nm/z,P,Q\n1,1,2\n2,3,4\n",
                  1,
                  {1, 2},
                  {{1, 3}, {2, 4}},
                  {"P", "Q"}},
        TableCase{"empty cells vanish, missing ones become 0",
                  "x,A,B\n101,1,2\n102,,5\n",
                  1,
                  {101, 102},
                  {{1, 5}, {2, 0}},
                  {"A", "B"}},
        TableCase{"a non-numeric cell ends the row",
                  "x,A,B,C\n1,1,2,3\n2,4,n/a,6\n",
                  1,
                  {1, 2},
                  {{1, 4}, {2, 0}, {3, 0}},
                  {}},
        TableCase{"CR LF, tabs, spaces and no final break",
                  "x\tA\r\n1 \t 2\r\n2, ,3\r\n3,4",
                  1,
                  {1, 2, 3},
                  {{2, 3, 4}},
                  {}},
        TableCase{"a decreasing x restarts every column",
                  "x,A,B\n100,1,2\n101,3,4\n102,5,6\n50,7,8\n51,9,10\n",
                  1,
                  {50, 51},
                  {{7, 9}, {8, 10}},
                  {}},
        TableCase{"comment rows and repeated headers are skipped",
                  "1,10\n# note\nx,A\n2,20\n",
                  1,
                  {1, 2},
                  {{10, 20}},
                  {}},
        TableCase{"exponents, signs and long x values",
                  "x,A\n1000.015047,-1.5e-3\n1000.1169871,2E4\n",
                  1,
                  {1000.015047, 1000.1169871},
                  {{-1.5e-3, 2e4}},
                  {}},
        TableCase{"rows starting with a space are all header", " 1,2\n 2,3\n", -2, {}, {}, {}},
        TableCase{"a single x value is no spectrum", "x,A\n1,2\n", -2, {}, {}, {}},
        TableCase{"empty file", "", -2, {}, {}, {}},
        TableCase{"empty first line", "\n1,2\n2,3\n", -2, {}, {}, {}},
        TableCase{"a UTF-8 byte-order mark is skipped", "\xEF\xBB\xBFx,A\n1,2\n2,3\n", 1, {1, 2},
                  {{2, 3}}, {}},
        TableCase{"a lone minus cannot be converted", "x,A\n1,2\n-,3\n2,4\n", -2, {}, {}, {}},
        TableCase{"a word in the first data row cannot be converted",
                  "x,A\n1,abc\n2,4\n",
                  -2,
                  {},
                  {},
                  {}}),
    caseName);

// A loaded set of two spectra on x = 100..104.
struct LoadedSet {
    ScratchFolder dir;
    SpectrumSet set;
    // EXPECT and not ASSERT, since GoogleTest's fatal assertions return from the function and do
    // not compile in a constructor. After a failed load the test still runs on with the set as it
    // is.
    LoadedSet() {
        EXPECT_EQ(
            loadTextFile(
                set, dir.write("base.csv", "x,P,Q\n100,1,6\n101,2,7\n102,3,8\n103,4,9\n104,5,10\n"),
                true, false),
            kImportDone);
    }
    // Looks at the axis, the counts and the second spectrum; the values of the first are left to
    // the caller. The ASSERT leaves only this helper, so the calling test runs on after it.
    void expectUnchanged() const {
        EXPECT_EQ(set.xAxis, (std::vector<double>{100, 101, 102, 103, 104}));
        ASSERT_EQ(set.spectra.size(), 2u);
        EXPECT_EQ(set.spectra[1].intensities, (std::vector<double>{6, 7, 8, 9, 10}));
        EXPECT_EQ(set.loadedCount(), 2u);
        EXPECT_EQ(set.loadedXAxis, set.xAxis);
    }
};

TEST(LoadTextFileAppend, SameAxisToATenthIsAddedWithoutAsking) {
    LoadedSet s;
    ScriptedAsker asker;
    // The ends differ from 100 and 104 by 0.05 and 0.09, both under a tenth. The header has two
    // names for one column, and the first is taken.
    const std::string file =
        s.dir.write("same.csv", "x,R,unused\n100.05,1\n101,1\n102,1\n103,1\n104.09,1\n");
    EXPECT_EQ(loadTextFile(s.set, file, false, false, &asker), kImportDone);
    EXPECT_TRUE(asker.shown.empty());
    ASSERT_EQ(s.set.spectra.size(), 3u);
    EXPECT_EQ(s.set.spectra[2].name, "R");
    EXPECT_EQ(s.set.spectra[2].position, 2);
    // The set keeps its own axis: 104, not the 104.09 of the file.
    EXPECT_EQ(s.set.xAxis.back(), 104);
    EXPECT_EQ(s.set.loadedCount(), 3u);
}

TEST(LoadTextFileAppend, FailuresLeaveTheLoadedSetAsItWas) {
    for (const char* content : {"x,A\n100,1\n-,2\n", "\x01garbage\n", "x,A\n1,x\n"}) {
        LoadedSet s;
        EXPECT_EQ(loadTextFile(s.set, s.dir.write("bad.csv", content), false, false),
                  kImportNotSpectra)
            << content;
        s.expectUnchanged();
    }
    LoadedSet s;
    EXPECT_EQ(loadTextFile(s.set, s.dir.path("missing.csv"), false, false), kImportCannotOpen);
    s.expectUnchanged();
}

TEST(LoadTextFileAppend, AnEmptyFileAddsNothing) {
    LoadedSet s;
    // The same empty file is refused with -2 as a first load; when appending, it counts as done
    // and nothing changes.
    EXPECT_EQ(loadTextFile(s.set, s.dir.write("empty.csv", ""), false, false), kImportDone);
    s.expectUnchanged();
}

// What one answer of the dialog does to a set with x = 1, 2, 3 and values 1, 2, 3. The old
// spectrum comes first in the expected list, because it is moved to the new axis too.
struct ReconcileCase {
    const char* what;
    int choice;
    bool pressContinue;
    std::string content;
    std::vector<double> axis;
    std::vector<std::vector<double>> spectra;  // all spectra afterwards
};

std::string reconcileName(const ::testing::TestParamInfo<ReconcileCase>& i) {
    return testName(i.param.what);
}

class LoadTextFileReconcile : public ::testing::TestWithParam<ReconcileCase> {};

TEST_P(LoadTextFileReconcile, AppliesTheAnswerToOldAndNewSpectra) {
    const ReconcileCase& c = GetParam();
    ScratchFolder dir;
    SpectrumSet set;
    ASSERT_EQ(loadTextFile(set, dir.write("base.csv", "x,P\n1,1\n2,2\n3,3\n"), true, false),
              kImportDone);
    ScriptedAsker asker(c.pressContinue, c.choice);
    EXPECT_EQ(loadTextFile(set, dir.write("new.csv", c.content), false, false, &asker),
              kImportDone);
    ASSERT_EQ(asker.shown.size(), 1u);
    // The asker stores the dialog before writing its own answer, so these are the values the user
    // is offered: interpolation and a step of 1.
    EXPECT_EQ(asker.shown[0].choice, kRescaleInterpolate);
    EXPECT_EQ(asker.shown[0].step, 1.0);
    EXPECT_EQ(set.xAxis, c.axis);
    ASSERT_EQ(set.spectra.size(), c.spectra.size());
    for (std::size_t k = 0; k < c.spectra.size(); ++k) {
        ASSERT_EQ(set.spectra[k].intensities.size(), c.spectra[k].size()) << k;
        for (std::size_t i = 0; i < c.spectra[k].size(); ++i)
            EXPECT_NEAR(set.spectra[k].intensities[i], c.spectra[k][i], 1e-12) << k << "," << i;
    }
    EXPECT_EQ(set.loadedXAxis, set.xAxis);
    EXPECT_EQ(set.loadedCount(), set.spectra.size());
}

constexpr double f = kInterpolationFill;
INSTANTIATE_TEST_SUITE_P(
    Answers, LoadTextFileReconcile,
    ::testing::Values(ReconcileCase{"interpolate",
                                    kRescaleInterpolate,
                                    true,
                                    "x,A,B\n2,1,10\n3,2,20\n4,3,30\n",
                                    {1, 2, 3, 4},
                                    {{1, 2, 3, f}, {f, 1, 2, 3}, {f, 10, 20, 30}}},
                      ReconcileCase{"merge one spectrum",
                                    kRescaleMerge,
                                    true,
                                    "x,A\n2.5,7\n3,8\n4,9\n",
                                    {1, 2, 2.5, 3, 4},
                                    // A profile is re-sampled inside its own range.
                                    {{1, 2, 2.5, 3, 0}, {0, 0, 7, 8, 9}}},
                      ReconcileCase{"merge of several interpolates",
                                    kRescaleMerge,
                                    true,
                                    "x,A,B\n2,1,10\n3,2,20\n4,3,30\n",
                                    {1, 2, 3, 4},
                                    {{1, 2, 3, f}, {f, 1, 2, 3}, {f, 10, 20, 30}}},
                      ReconcileCase{"grid",
                                    kRescaleGrid,
                                    true,
                                    "x,A\n0.8,5\n1.2,6\n2.7,7\n",
                                    {0, 1, 2},
                                    {{0, 1, 2}, {0, 11, 0}}},
                      ReconcileCase{"closed without continue",
                                    kRescaleGrid,
                                    false,
                                    "x,A\n2,1\n3,2\n4,3\n",
                                    {1, 2, 3},
                                    {{1, 2, 3}}}),
    reconcileName);

TEST(LoadTextFileReconcile, DialogRangeCoversBothAxes) {
    ScratchFolder dir;
    SpectrumSet set;
    ASSERT_EQ(loadTextFile(set, dir.write("a.csv", "x,P\n100,1\n101,1\n102,1\n"), true, false),
              kImportDone);
    ScriptedAsker asker;
    ASSERT_EQ(loadTextFile(set, dir.write("b.csv", "x,P\n99.5,1\n101,1\n102.2,1\n"), false, false,
                           &asker),
              kImportDone);
    ASSERT_EQ(asker.shown.size(), 1u);
    EXPECT_EQ(asker.shown[0].from, 99.5);
    EXPECT_EQ(asker.shown[0].to, 102.2);
}

TEST(LoadTextFileReconcile, RefusalsLeaveTheSetAsItWas) {
    // A single point cannot be interpolated; a step below 1 gives no grid.
    struct Refusal {
        int choice;
        // 0 leaves the step the dialog came with, since the asker overwrites it only when it is
        // above 0.
        double step;
        std::string content;
        int result;
    };
    for (const Refusal& r :
         {Refusal{kRescaleInterpolate, 0, "x,A\n250,1\n", kImportNotSpectra},
          Refusal{kRescaleGrid, 0.5, "x,A\n99,1\n100,2\n", kImportGridRefused}}) {
        LoadedSet s;
        ScriptedAsker asker(true, r.choice);
        asker.step = r.step;
        EXPECT_EQ(loadTextFile(s.set, s.dir.write("n.csv", r.content), false, false, &asker),
                  r.result);
        s.expectUnchanged();
        // expectUnchanged compares only the second spectrum's values, and a conversion stopped
        // halfway could have altered the first.
        EXPECT_EQ(s.set.spectra[0].intensities, (std::vector<double>{1, 2, 3, 4, 5}));
    }
}

TEST(LoadTextFileProject, FillsTheSpectraTheProjectReaderCreated) {
    ScratchFolder dir;
    SpectrumSet set;
    // The spectra exist before the table is read, so the load must fill these two and not append.
    // Their number matches the two value columns.
    set.spectra.resize(2);
    set.spectra[0].name = "keep";
    // Lines before the first data row all count as header, whatever they hold: the ones starting
    // with +, b and p are passed over until the row of 10. The row 11,3 is one value short, which
    // gives the second spectrum a 0.
    const std::string table =
        "+keep,0,0,\nb,1,2\np,3\n+second,0,1,\nm/z,keep,second\n10,1,2\n11,3\n12,5,6\n";
    EXPECT_EQ(loadTextFile(set, dir.write("p.csv", table), true, true), kImportDone);
    EXPECT_EQ(set.xAxis, (std::vector<double>{10, 11, 12}));
    EXPECT_EQ(set.spectra[0].name, "keep");
    EXPECT_EQ(set.spectra[0].intensities, (std::vector<double>{1, 3, 5}));
    EXPECT_EQ(set.spectra[1].intensities, (std::vector<double>{2, 0, 6}));
    EXPECT_EQ(set.loadedCount(), 2u);

    // One point is too few. Unlike a failed append, which keeps the loaded set, this failure
    // empties the spectra prepared for it.
    SpectrumSet thin;
    thin.spectra.resize(1);
    EXPECT_EQ(loadTextFile(thin, dir.write("q.csv", "+a,0,0,\nm/z,a\n10,1\n"), true, true),
              kImportNotSpectra);
    EXPECT_TRUE(thin.spectra.empty());
    EXPECT_TRUE(thin.xAxis.empty());
}

TEST(LoadTextFile, LinesOfAnyLengthAreReadWhole) {
    // 15000 spectrum columns make rows of about 100 kB, beyond any fixed line buffer.
    constexpr int kColumns = 15000;
    std::string header = "m/z", row1 = "1", row2 = "2";
    for (int k = 0; k < kColumns; ++k) {
        header.append(",name").append(std::to_string(k));
        row1.append(",").append(std::to_string(k));
        row2.append(",").append(std::to_string(-k));
    }
    ScratchFolder dir;
    SpectrumSet set;
    ASSERT_EQ(
        loadTextFile(set, dir.write("wide.csv", header + "\r\n" + row1 + "\r\n" + row2 + "\r\n"),
                     true, false),
        kImportDone);
    ASSERT_EQ(set.spectra.size(), static_cast<std::size_t>(kColumns));
    // A line cut anywhere would lose its end, so the last column is the one to look at.
    EXPECT_EQ(set.spectra.back().name, "name14999");
    EXPECT_EQ(set.spectra.back().intensities, (std::vector<double>{14999, -14999}));
}

// A non-finite cell is read as what it says (the exports write "inf" and "nan" for what a
// number cannot show, and 1e309 is beyond every double) and never ends its row: the cells after
// it keep their values, and an export of the set reads back as it was.
TEST(LoadTextFile, NonFiniteCellsAreReadAsTheySayAndLeaveTheOthersAlone) {
    ScratchFolder dir;
    SpectrumSet set;
    const std::string path =
        dir.write("t.csv", "m/z,A,B,C\n100,nan,2,3\n101,inf,-inf,4\n102,1e309,5,-nan\n");
    ASSERT_EQ(loadTextFile(set, path, true, false), kImportDone);
    ASSERT_EQ(set.spectra.size(), 3u);
    const auto& a = set.spectra[0].intensities;
    EXPECT_TRUE(std::isnan(a[0]));
    EXPECT_EQ(a[1], HUGE_VAL);
    EXPECT_EQ(a[2], HUGE_VAL);
    EXPECT_EQ(set.spectra[1].intensities, (std::vector<double>{2, -HUGE_VAL, 5}));
    EXPECT_EQ(set.spectra[2].intensities[0], 3);
    EXPECT_EQ(set.spectra[2].intensities[1], 4);
    EXPECT_TRUE(std::isnan(set.spectra[2].intensities[2]));
    ASSERT_EQ(exportSingleFile(set, dir.path("back.csv"), false), kExportWritten);
    SpectrumSet back;
    ASSERT_EQ(loadTextFile(back, dir.path("back.csv"), true, false), kImportDone);
    EXPECT_EQ(back.spectra[1].intensities, set.spectra[1].intensities);
    EXPECT_EQ(back.spectra[0].intensities[2], HUGE_VAL);
}

// A spreadsheet's "CSV UTF-8" starts with a byte order mark: the table is read as without it,
// also the second time round (the reader counts its lines first and rewinds).
TEST(LoadTextFile, AByteOrderMarkBeforeTheTableIsSkipped) {
    ScratchFolder dir;
    for (const char* header : {"m/z,A,B\r\n", ""}) {
        SCOPED_TRACE(header);
        SpectrumSet set;
        const std::string path = dir.write(
            "bom.csv", "\xEF\xBB\xBF" + std::string(header) + "100,1,2\r\n101,3,4\r\n102,5,6\r\n");
        ASSERT_EQ(loadTextFile(set, path, true, false), kImportDone);
        ASSERT_EQ(set.spectra.size(), 2u);
        EXPECT_EQ(set.xAxis, (std::vector<double>{100, 101, 102}));
        if (*header) {
            EXPECT_EQ(set.spectra[0].name, "A");
        }
        EXPECT_EQ(set.spectra[1].intensities, (std::vector<double>{2, 4, 6}));
    }
}

TEST(LoadTextFile, ProgressCountsLinesAndIsClearedOnEveryPath) {
    ScratchFolder dir;
    for (const auto& [content, result] :
         {std::pair<std::string, int>{"x,A\n1,2\n2,3\n3,4", kImportDone},
          std::pair<std::string, int>{"x,A\n1,2\n-,3\n", kImportNotSpectra}}) {
        SpectrumSet set;
        RecordingBar bar;
        set.setProgressBar(&bar);
        EXPECT_EQ(loadTextFile(set, dir.write("p.csv", content), true, false), result);
        // The bar records the captions of create and setCaption alike, so one entry means that the
        // caption did not change during the load.
        ASSERT_EQ(bar.captions.size(), 1u);
        EXPECT_EQ(bar.captions[0], "Loading from file");
        EXPECT_FALSE(bar.open);
        // Steps are compared only for the finished load: the header and three rows, the last
        // without a line break, make 4. A refused file may stop earlier.
        if (result == kImportDone) {
            EXPECT_EQ(bar.range, 4);
            EXPECT_EQ(bar.steps, 4);
        }
    }
}

// A table of many blocks: a long first row, short rows, comment rows, a comment line longer
// than any block, numbers in forms the fast path leaves to the general parser, and restarts of
// x both early on and late in the file. Only the rows after the last restart count.
struct BigTable {
    std::string text;
    // Expected result: only the rows from the last restart on, with 0 where a short row has no
    // cell.
    std::vector<double> axis;
    std::vector<std::vector<double>> columns;
    // Counts every line of the text, with header, comments and dropped rows, as the progress bar
    // does.
    int lines = 0;
};

BigTable makeBigTable(int columns, int rows) {
    BigTable t;
    t.columns.resize(static_cast<std::size_t>(columns));
    t.text = "m/z";
    for (int k = 0; k < columns; ++k) t.text += ",s" + std::to_string(k);
    t.text += "\r\n";
    t.lines = 1;
    const int restart = rows * 3 / 4;
    char cell[64];
    for (int r = 0; r < rows; ++r) {
        if (r % 101 == 50) {
            t.text += "# note\r\n";
            ++t.lines;
        }
        if (r == rows / 2) {
            t.text += "#" + std::string(std::size_t{9} << 20, 'x') + "\r\n";
            ++t.lines;
        }
        // Whole multiples of 1/8, so the printed x is exact.
        const double x = r < 100       ? 5000.0 + r
                         : r < restart ? 1000.0 + r * 0.125
                                       : (r - restart) * 0.125;
        std::snprintf(cell, sizeof cell, "%.3f", x);
        t.text += cell;
        const int reached = r % 37 == 5 ? columns / 2 : columns;
        for (int k = 0; k < columns; ++k) {
            double value = 0.0;
            if (k < reached) {
                t.text += k == 3 ? ", " : (k == 4 ? "\t" : ",");
                // A first row much longer than the rest: its numbers padded with zeros.
                const std::string pad = r == 0 ? std::string(30, '0') : std::string();
                if (k == 1 && r % 7 == 0) {
                    t.text += pad + "1.25e2";
                    value = 125.0;
                } else if (k == 2 && r % 11 == 0) {
                    t.text += pad + "12345678901234567890";
                    value = 12345678901234567890.0;
                } else {
                    const int m = (r * 131 + k * 71) % 1000000 - 500000;
                    const int a = m < 0 ? -m : m;
                    std::snprintf(cell, sizeof cell, "%d.%02d", a / 100, a % 100);
                    t.text += (m < 0 ? "-" : "") + pad + cell;
                    value = m < 0 ? -(a / 100.0) : a / 100.0;  // one correctly rounded division
                }
            }
            if (r >= restart) t.columns[static_cast<std::size_t>(k)].push_back(value);
        }
        if (r >= restart) t.axis.push_back(x);
        if (r + 1 < rows) t.text += "\r\n";
        ++t.lines;
    }
    return t;
}

// The bytes this process has read and written through system calls so far (page-cache hits
// included), from /proc/self/io.
struct ProcessIo {
    std::uint64_t read = 0, written = 0;
};
ProcessIo processIo() {
    std::ifstream in("/proc/self/io");
    ProcessIo io;
    std::string key;
    std::uint64_t value = 0;
    while (in >> key >> value) {
        if (key == "rchar:") io.read = value;
        if (key == "wchar:") io.written = value;
    }
    return io;
}

TEST(LoadTextFile, ALargeTableReadsTheSameWithAnyThreadCount) {
    // About 30 MB: several blocks of the reader and several stretches of the line count.
    const BigTable table = makeBigTable(100, 24000);
    ScratchFolder dir;
    const std::string path = dir.write("big.csv", table.text);
    for (unsigned threads : {1u, 4u}) {
        setParallelThreads(threads);
        SpectrumSet set;
        RecordingBar bar;
        set.setProgressBar(&bar);
        ASSERT_EQ(loadTextFile(set, path, true, false), kImportDone) << threads;
        EXPECT_EQ(bar.range, table.lines) << threads;
        EXPECT_EQ(bar.steps, table.lines) << threads;
        EXPECT_EQ(set.xAxis, table.axis) << threads;
        ASSERT_EQ(set.spectra.size(), table.columns.size()) << threads;
        for (std::size_t k = 0; k < table.columns.size(); ++k)
            ASSERT_EQ(set.spectra[k].intensities, table.columns[k])
                << threads << " threads, spectrum " << k;
        EXPECT_EQ(set.spectra[99].name, "s99");
    }
    setParallelThreads(0);
    // Its cache gathers the columns from the rows parsed block by block, in a memory of three
    // columns here: the same table, while the text is read once (no line count: no progress
    // is shown), the parsed rows once and the cache written once, however small the memory.
    const std::string cache = dir.path("big.cache");
    const ProcessIo before = processIo();
    ASSERT_EQ(writeTableCache(path, cache, table.axis.size() * sizeof(double) * 3), kImportDone);
    const ProcessIo after = processIo();
    const double binary = static_cast<double>(table.axis.size() * (table.columns.size() + 1) * 8);
    const double text = static_cast<double>(table.text.size());
    const double cacheBytes = static_cast<double>(std::filesystem::file_size(cache));
    EXPECT_GE(cacheBytes, binary);
    EXPECT_LE(static_cast<double>(after.read - before.read), text + 1.05 * binary + (1 << 20));
    // The rows spilled once (those before the restart of x too), the cache once.
    const double spilled = static_cast<double>(table.lines) * (table.columns.size() + 1) * 8;
    EXPECT_LE(static_cast<double>(after.written - before.written),
              1.05 * spilled + cacheBytes + (1 << 20));
    SpectrumSet set;
    ASSERT_EQ(loadTableCache(set, cache, true), kImportDone);
    EXPECT_EQ(set.xAxis, table.axis);
    ASSERT_EQ(set.spectra.size(), table.columns.size());
    for (std::size_t k = 0; k < table.columns.size(); ++k)
        ASSERT_EQ(set.spectra[k].intensities, table.columns[k]) << "spectrum " << k;
    EXPECT_EQ(set.spectra[99].name, "s99");
}

TEST(LoadTextFile, AnUnconvertibleCellLateInALargeTableLeavesTheSetAsItWas) {
    BigTable table = makeBigTable(20, 40000);
    // The text ends without a line break, hence the leading one. x = 99999 is above the last x of
    // 1249.875, so the row does not restart the table, and its lone minus comes after all the good
    // rows.
    table.text += "\r\n99999,-";
    ScratchFolder dir;
    const std::string path = dir.write("late.csv", table.text);
    for (unsigned threads : {1u, 4u}) {
        setParallelThreads(threads);
        LoadedSet s;
        EXPECT_EQ(loadTextFile(s.set, path, false, false), kImportNotSpectra) << threads;
        s.expectUnchanged();
    }
    setParallelThreads(0);
}

// A data cell whose number is followed by anything but a separator is refused with its line,
// not read as the number: "1abc" is not 1. Cells the number fills (separators around it, the
// non-finite texts the exports write, the exponent forms the parser defines) read as before,
// and a cell that does not start like a number still ends its row.
TEST(LoadTextFile, ACellWithJunkAfterItsNumberIsRefusedWithItsLine) {
    struct Cell {
        std::string text;  // the cell in the middle of the row 101,TEXT,7
        bool refused;
        double a;  // spectrum A at x 101, when read
        double b;
    };
    const std::vector<Cell> cells = {
        {"1abc", true, 0, 0},         {"1e5e5", true, 0, 0},     {"1.2.3", true, 0, 0},
        {"--1", true, 0, 0},          {"1-2", true, 0, 0},       {"-x", true, 0, 0},
        {" 1 ", false, 1, 7},         {"1,", false, 1, 7},       {"1\t", false, 1, 7},
        {"inf", false, HUGE_VAL, 7},  {"-inf", false, -HUGE_VAL, 7},
        {"1e5", false, 1e5, 7},       {"2.5E-2", false, 0.025, 7}, {"-.5", false, -0.5, 7},
        {"1e0.5", false, std::sqrt(10.0), 7},
        {"abc", false, 0, 0},  // not numeric: the row ends there, as it always did
    };
    ScratchFolder dir;
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.text);
        SpectrumSet set;
        std::string note;
        const std::string path = dir.write("t.csv", "m/z,A,B\n100,1,2\n101," + c.text + ",7\n102,3,4\n");
        const int r = importSpectrumFile(set, path, true, nullptr, note);
        if (c.refused) {
            EXPECT_EQ(r, kImportNotSpectra);
            EXPECT_EQ(note, "Error reading file t.csv: line 3 holds " + c.text +
                                ", which is not a number");
            EXPECT_TRUE(set.spectra.empty());
            EXPECT_TRUE(set.xAxis.empty());
            continue;
        }
        ASSERT_EQ(r, kImportDone) << note;
        ASSERT_EQ(set.spectra.size(), 2u);
        EXPECT_EQ(set.spectra[0].intensities[1], c.a);
        EXPECT_EQ(set.spectra[1].intensities[1], c.b);
    }
    {
        SpectrumSet set;
        std::string note;
        const std::string path = dir.write("nan.csv", "m/z,A\n100,nan\n101,2\n");
        ASSERT_EQ(importSpectrumFile(set, path, true, nullptr, note), kImportDone);
        EXPECT_TRUE(std::isnan(set.spectra[0].intensities[0]));
    }
    // The x cell and the first data row (read by themselves) are held to the same rule.
    for (const auto& [text, line] : std::vector<std::pair<std::string, int>>{
             {"m/z,A\n100,1\n10x1,2\n102,3\n", 3}, {"m/z,A\n100,1q\n101,2\n", 2},
             {"100x,1\n101,2\n", 1}}) {
        SCOPED_TRACE(text);
        SpectrumSet set;
        std::string note;
        EXPECT_EQ(importSpectrumFile(set, dir.write("x.csv", text), true, nullptr, note),
                  kImportNotSpectra);
        EXPECT_EQ(note.rfind("Error reading file x.csv: line " + std::to_string(line) + " holds ",
                             0),
                  0u)
            << note;
    }
}

// Rows are parsed in pieces by several workers, a block at a time: the line named is still the
// file's, wherever the cell lies, and the loaded set stays as it was.
TEST(LoadTextFile, AJunkCellLateInALargeTableNamesItsLine) {
    BigTable table = makeBigTable(20, 40000);
    if (table.text.back() != '\n') table.text += "\r\n";
    const auto line = std::count(table.text.begin(), table.text.end(), '\n') + 1;
    table.text += "99999,1,2,3abc\r\n99999.5,1\r\n";
    ScratchFolder dir;
    const std::string path = dir.write("late.csv", table.text);
    for (unsigned threads : {1u, 4u}) {
        setParallelThreads(threads);
        LoadedSet s;
        std::string fault;
        EXPECT_EQ(loadTextFile(s.set, path, false, false, nullptr, nullptr, &fault),
                  kImportNotSpectra)
            << threads;
        EXPECT_EQ(fault, "line " + std::to_string(line) + " holds 3abc, which is not a number");
        s.expectUnchanged();
    }
    setParallelThreads(0);
}

// A project's table keeps the lenient reading its files were always read with.
TEST(LoadTextFileProject, AJunkCellReadsAsItsNumber) {
    ScratchFolder dir;
    SpectrumSet set;
    set.spectra.resize(1);
    set.spectra[0].axis = &set.xAxis;
    LineReader reader;
    ASSERT_TRUE(reader.open(dir.write("p.txt", "100,1abc\n101,2\n")));
    ASSERT_EQ(loadTextTable(set, reader, true, true), kImportDone);
    EXPECT_EQ(set.spectra[0].intensities, (std::vector<double>{1, 2}));
}

// A line beyond the limit is refused with the limit named, not as an unknown format. The limit
// is the reader's, so a small one shows it without a table of 256 MB (the line is longer than a
// block of the reader, which is where the limit is checked).
TEST(LoadTextFile, ALineBeyondTheLimitIsRefusedWithTheLimitNamed) {
    ScratchFolder dir;
    const std::string path =
        dir.write("long.csv", "m/z,A\n100,1\n101," + std::string(std::size_t{9} << 20, '5') + "\n");
    SpectrumSet set;
    LineReader reader;
    ASSERT_TRUE(reader.open(path));
    reader.setLineLimit(std::size_t{1} << 20);
    std::string fault;
    EXPECT_EQ(loadTextTable(set, reader, true, false, nullptr, nullptr, &fault),
              kImportNotSpectra);
    EXPECT_EQ(fault, "it holds a line longer than 1 MB, the limit");
    EXPECT_TRUE(set.spectra.empty());
    // The same file within the limit loadTextFile sets is read.
    std::string note;
    EXPECT_EQ(importSpectrumFile(set, path, true, nullptr, note), kImportDone) << note;
}

// The numbers of lines handed out by the reader take a path of their own; it must agree with
// the number parser on every cell a table row can start.
TEST(TakeLineNumber, AgreesWithTheNumberParserOnEveryCell) {
    // Among the fixed cells are the smallest double above 0, 1e400 beyond the largest, and
    // 9007199254740993, which is 2^53 + 1 and lies halfway between two doubles, so a wrong
    // rounding shows. Others end in something that is no number, such as 7abc or 1e.
    std::vector<std::string> cells = {"0",
                                      "-0",
                                      "1",
                                      "-1",
                                      "0.1",
                                      "123456.789",
                                      "1e5",
                                      "1.5E-3",
                                      "-2.5e+10",
                                      "4.9406564584124654e-324",
                                      "1e400",
                                      "9007199254740993",
                                      "9007199254740992.5",
                                      "12345678901234567890123",
                                      "1234567890123456789",
                                      "0.30000000000000004",
                                      "1000.015047",
                                      "5.",
                                      "7abc",
                                      "1e",
                                      "3.14e2.5",
                                      "-",
                                      "-x",
                                      "00000000000000000001.5"};
    std::uint64_t state = 12345;
    auto random = [&state](unsigned n) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        // The high bits are used, since the low bits of a generator of this kind repeat after
        // short periods. The unsigned multiplication above wraps around at 64 bits, and the fixed
        // start gives the same cells on each run.
        return static_cast<unsigned>(state >> 33) % n;
    };
    // Each digit stands four times against seven other characters, so 40 of 47 places are digits
    // and long runs of them are common. sizeof counts the closing zero byte, hence the - 1 below.
    const char alphabet[] = "0123456789012345678901234567890123456789..-eE+x";
    while (cells.size() < 3000) {
        // A cell starts with a minus or a digit and gets up to 23 more characters, enough to go
        // beyond the digits a double can hold.
        std::string c(1, random(2) ? '-' : static_cast<char>('0' + random(10)));
        for (unsigned n = random(24); n > 0; --n) c += alphabet[random(sizeof alphabet - 1)];
        cells.push_back(c);
    }
    std::string text;
    for (std::size_t i = 0; i < cells.size(); ++i) text += cells[i] + (i % 2 ? "\r\n" : "\n");
    text.pop_back();  // the last line ends without a break
    // With 3000 cells the last one has the odd index 2999, so it ends in CR LF and the CR has to
    // go as well.
    if (text.back() == '\r') text.pop_back();
    ScratchFolder dir;
    LineReader reader;
    ASSERT_TRUE(reader.open(dir.write("cells.txt", text)));
    std::string_view line;
    for (const std::string& c : cells) {
        ASSERT_TRUE(reader.next(line));
        ASSERT_EQ(line, c);
        const char* p = line.data();
        bool threw = false;
        double expected = 0.0;
        try {
            expected = parseNumber(c.data(), static_cast<unsigned>(c.size()));
        } catch (const InvalidConversionException&) {
            threw = true;
        }
        // Where the general parser throws, the fast one must throw the same type; there is no
        // value to compare then.
        if (threw) {
            EXPECT_THROW(takeLineNumber(p, line.data() + line.size()), InvalidConversionException)
                << c;
            continue;
        }
        const double got = takeLineNumber(p, line.data() + line.size());
        // The sign bit is compared on its own because 0 and -0 count as equal. NaN is unequal even
        // to itself, so it gets a separate check below.
        EXPECT_EQ(std::signbit(got), std::signbit(expected)) << c;
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(got)) << c;
        else
            EXPECT_EQ(got, expected) << c;
    }
    EXPECT_FALSE(reader.next(line));
}

TEST(ParseCell, AgreesWithTheNumberParserBitForBit) {
    const char* cells[] = {"0",
                           "-0",
                           "1",
                           "-1",
                           "0.1",
                           "123456.789",
                           "1e5",
                           "1.5E-3",
                           "-2.5e+10",
                           "4.9406564584124654e-324",
                           "1.7976931348623157e308",
                           "1e400",
                           "1e-400",
                           "9007199254740993",
                           "12345678901234567890123",
                           "0.30000000000000004",
                           "1000.015047",
                           "-.5",
                           "5.",
                           "7abc",
                           "1e",
                           "1e+",
                           "3.14e2.5",
                           "-1e-22",
                           "1e23",
                           "123456789012345678e-5",
                           "0000000000000000000001.5"};
    for (const char* c : cells) {
        const double expected = parseNumber(c, static_cast<unsigned>(std::string_view(c).size()));
        const double got = parseCell(c);
        EXPECT_EQ(std::signbit(got), std::signbit(expected)) << c;
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(got)) << c;
        else
            EXPECT_EQ(got, expected) << c;
    }
    // A minus without digits is kept out of the loop above, which expects a value for each of its
    // cells.
    EXPECT_THROW(parseCell("-"), InvalidConversionException);
}

TEST(NameImportedSpectra, NamesOnlyTheUnnamedNewSpectraAfterTheFile) {
    SpectrumSet set;
    set.spectra.resize(4);
    set.spectra[0].name = "old";
    set.spectra[2].name = "given";
    // Index 1 is the first new spectrum. Folder and last extension are cut from the path, and the
    // numbering counts the spectrum that already has a name: run 7_1 and run 7_3, without a run
    // 7_2.
    nameImportedSpectra(set, 1, "/data/run 7.csv");
    EXPECT_EQ(set.spectra[0].name, "old");
    EXPECT_EQ(set.spectra[1].name, "run 7_1");
    EXPECT_EQ(set.spectra[2].name, "given");
    EXPECT_EQ(set.spectra[3].name, "run 7_3");
    nameImportedSpectra(set, 3, "/data/x.y.txt");
    EXPECT_EQ(set.spectra[3].name, "run 7_3");
    set.spectra.emplace_back();
    // A single new spectrum gets no number, and only the last extension goes: x.y.txt gives x.y.
    nameImportedSpectra(set, 4, "/data/x.y.txt");
    EXPECT_EQ(set.spectra[4].name, "x.y");
}

// A cache appended to a set goes through the text's own reconciliation and naming: the same
// answer of the dialog, the same spectra; Import File takes it by its signature whatever its
// name, and names unnamed spectra after the cache's file name. A cache cut short is refused
// with the set as it was.
TEST(TableCache, AppendsNamesAndIsRefusedWhenCutShort) {
    ScratchFolder dir;
    const std::string base = "x,P\n1,1\n2,2\n3,3\n";
    // The header holds no spectrum name, so the name must come from the file.
    const std::string other = "x\n1.5,10\n2.5,20\n3.5,30\n4.5,40\n";
    const std::string text = dir.write("other.csv", other);
    const std::string cache = dir.path("cache/other.csv");
    std::filesystem::create_directories(dir.path("cache"));
    ASSERT_EQ(writeTableCache(text, cache), kImportDone);
    std::vector<Spectrum> expected;
    std::vector<double> expectedAxis;
    for (const std::string& path : {text, cache}) {
        SpectrumSet set;
        ASSERT_EQ(loadTextFile(set, dir.write("base.csv", base), true, false), kImportDone);
        ScriptedAsker asker(true, kRescaleInterpolate);
        std::string note;
        ASSERT_EQ(importSpectrumFile(set, path, false, &asker, note), kImportDone) << path;
        nameImportedSpectra(set, 1, path);
        EXPECT_EQ(asker.shown.size(), 1u);
        ASSERT_EQ(set.spectra.size(), 2u);
        EXPECT_EQ(set.spectra[1].name, "other");
        if (expected.empty()) {
            expected = set.spectra;
            expectedAxis = set.xAxis;
        } else {
            EXPECT_EQ(set.spectra[0].intensities, expected[0].intensities);
            EXPECT_EQ(set.spectra[1].intensities, expected[1].intensities);
            EXPECT_EQ(set.xAxis, expectedAxis);
        }
    }
    const auto size = std::filesystem::file_size(cache);
    // The cuts go from long to short, since resize_file would pad the file with zeros to make it
    // longer. They take away one byte, then 32 in all, the size of four doubles, and at last leave
    // only 12 bytes.
    for (const auto cut : {size - 1, size - 8 * 4, std::uintmax_t{12}}) {
        std::filesystem::resize_file(cache, cut);
        SpectrumSet set;
        ASSERT_EQ(loadTextFile(set, dir.write("base.csv", base), true, false), kImportDone);
        EXPECT_EQ(loadTableCache(set, cache, false), kImportCannotOpen) << cut;
        EXPECT_EQ(set.spectra.size(), 1u);
        EXPECT_EQ(set.loadedCount(), 1u);
    }
}

// The first cell of the header line that names the spectra names the x axis; an empty cell, a
// number or no header at all keep the default titles, and the y axis keeps its own.
TEST(TableAxisTitles, TheHeaderNamesTheXAxis) {
    // A first cell of .5 is a number and gives the default title, yet its line still counts as
    // header and not as data, or the words after it would refuse the table.
    const std::pair<std::string, std::string> cases[] = {
        {"Time,a,b\n1,2,3\n2,3,4\n", "Time"},
        {"# run 5\nTime\ta\tb\n1\t2\t3\n2\t3\t4\n", "Time"},  // the last header line
        {",a,b\n1,2,3\n2,3,4\n", kDefaultXTitle},
        {".5,a,b\n1,2,3\n2,3,4\n", kDefaultXTitle},
        {"1,2,3\n2,3,4\n", kDefaultXTitle},
    };
    for (const auto& [content, x] : cases) {
        ScratchFolder dir;
        SpectrumSet set;
        // Both fields start as unset, so a default title in the result proves that the reader
        // wrote it.
        AxisTitles titles{"unset", "unset"};
        ASSERT_EQ(loadTextFile(set, dir.write("t.csv", content), true, false, nullptr, &titles),
                  kImportDone)
            << content;
        EXPECT_EQ(titles.x, x) << content;
        EXPECT_EQ(titles.y, kDefaultYTitle) << content;
    }
    // Import File hands the table's titles on; a file it cannot read leaves them alone.
    ScratchFolder dir;
    SpectrumSet set;
    AxisTitles titles;
    std::string note;
    ASSERT_EQ(importSpectrumFile(set, dir.write("t.csv", "Time,a,b\n1,2,3\n2,3,4\n"), true, nullptr,
                                 note, &titles),
              kImportDone);
    EXPECT_EQ(titles.x, "Time");
    // This mark shows whether the failed import below writes to the titles; its file has no data
    // row.
    titles.x = "kept";
    SpectrumSet other;
    EXPECT_NE(importSpectrumFile(other, dir.write("u.csv", "Time,a\nx,y\n"), true, nullptr, note,
                                 &titles),
              kImportDone);
    EXPECT_EQ(titles.x, "kept");
}

}  // namespace
}  // namespace veltrane
