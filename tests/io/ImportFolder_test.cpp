// listSpectrumFiles, loadFolder and loadAverage.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "ImportTestSupport.h"
#include "data/Parallel.h"
#include "io/AxisReconciliation.h"
#include "io/TextImport.h"
#include "io/formats/SpectrumImport.h"

namespace veltrane {
namespace {

using testing::RecordingBar;
using testing::ScratchFolder;
using testing::ScriptedAsker;
using Values = std::vector<double>;

std::vector<std::string> namesOf(const SpectrumSet& set) {
    std::vector<std::string> names;
    for (const auto& s : set.spectra) names.push_back(s.name);
    return names;
}

TEST(ListSpectrumFiles, SubfoldersFirstThenCsvBeforeTxt) {
    ScratchFolder dir;
    dir.write("a.csv", "");
    dir.write("B.TXT", "");
    dir.write("notes.md", "");
    dir.write("sub/c.csv", "");
    dir.write("sub/deeper/d.Csv", "");
    dir.write("sub/e.txt", "");
    dir.write("zz/f.csv", "");
    std::filesystem::create_symlink(dir.path(), dir.path("sub/loop"));  // never followed
    // All CSV files come before the TXT files, and within each kind a folder's subfolders come
    // before its own files: sub/deeper before sub, sub before zz, a.csv last of the CSV files.
    // Extensions match in any case, and notes.md is left out.
    const std::vector<std::string> expected = {dir.path("sub/deeper/d.Csv"), dir.path("sub/c.csv"),
                                               dir.path("zz/f.csv"),         dir.path("a.csv"),
                                               dir.path("sub/e.txt"),        dir.path("B.TXT")};
    EXPECT_EQ(listSpectrumFiles(dir.path()), expected);
    EXPECT_EQ(listSpectrumFiles(dir.path() + "//"), expected);
    EXPECT_TRUE(listSpectrumFiles(dir.path("nowhere")).empty());
}

TEST(LoadFolder, ReadsOneNamedSpectrumPerFileInListingOrder) {
    ScratchFolder dir;
    dir.write("a.csv", "x,y\r\n1,10\r\n2,20\r\n3,30\r\n");
    dir.write("B.TXT", "1\t11 extra cells\n2\t21\n3\t31");
    dir.write("sub/c.csv", "100,5\n101,5\n102,5\n1,12\n2,22\n3,32\n");  // x restarts the file
    dir.write("short.csv", "1,1\n2,2\n");                               // fewer than 3 points
    SpectrumSet set;
    RecordingBar bar;
    set.setProgressBar(&bar);
    EXPECT_EQ(loadFolder(set, dir.path()), kImportDone);
    EXPECT_EQ(namesOf(set), (std::vector<std::string>{"c", "a", "B"}));
    EXPECT_EQ(set.xAxis, (Values{1, 2, 3}));
    EXPECT_EQ(set.spectra[0].intensities, (Values{12, 22, 32}));
    EXPECT_EQ(set.spectra[2].intensities, (Values{11, 21, 31}));
    for (std::size_t k = 0; k < set.spectra.size(); ++k) {
        EXPECT_EQ(set.spectra[k].position, static_cast<int>(k));
        EXPECT_EQ(set.spectra[k].axis, &set.xAxis);
    }
    EXPECT_EQ(set.loadedCount(), 3u);
    // The skipped short.csv counts as a step too: four files, three spectra.
    EXPECT_EQ(bar.range, 4);
    EXPECT_EQ(bar.steps, 4);
    EXPECT_EQ(bar.captions.front(), "Loading from folder");
    EXPECT_EQ(bar.captions[1], "Loading from c");
    EXPECT_FALSE(bar.open);
}

TEST(LoadFolder, ResultsForFoldersWithoutUsableSpectra) {
    ScratchFolder dir;
    dir.write("few/a.csv", "1,1\n2,2\n");
    dir.write("few/b.csv", "x,y\n");
    EXPECT_EQ(
        [&] {
            SpectrumSet s;
            return loadFolder(s, dir.path("few"));
        }(),
        kImportDoesNotFit);
    EXPECT_EQ(
        [&] {
            SpectrumSet s;
            return loadFolder(s, dir.path("none"));
        }(),
        kImportDoesNotFit);

    // A binary file or a cell that holds no number stops the import; earlier spectra stay. (A
    // UTF-8 byte order mark is no binary: see AByteOrderMarkBeforeTheTableIsSkipped.)
    for (const char* bad : {"\x89PNG\r\n"
                            "1,2\n",
                            "1,2\n-,3\n2,4\n3,5\n"}) {
        ScratchFolder d;
        d.write("a.csv", "1,1\n2,2\n3,3\n");
        d.write("b.csv", bad);
        SpectrumSet set;
        EXPECT_EQ(loadFolder(set, d.path()), kImportNotSpectra);
        EXPECT_EQ(namesOf(set), std::vector<std::string>{"a"});
        EXPECT_EQ(set.loadedCount(), 0u);
    }
}

// A numeric cell that is not a number whole stops the import as a binary file does, but says
// which file (below the chosen folder) and which line, as the table reader does; it was read
// as the number it starts with. Earlier files' spectra stay.
TEST(LoadFolder, AJunkCellStopsTheImportNamingTheFileAndLine) {
    const struct {
        const char* file;
        const char* content;
        const char* said;
    } cases[] = {
        {"b.csv", "1,1\n2,2abc\n3,3\n", "b.csv: line 2 holds 2abc"},
        {"b.csv", "1,1\n2,2\n3abc,3\n", "b.csv: line 3 holds 3abc"},
        {"b.csv", "x y\r\n1,1\r\n2,1e5e5\r\n", "b.csv: line 3 holds 1e5e5"},
        {"b.csv", "1,1\n2 1.2.3\n", "b.csv: line 2 holds 1.2.3"},
        {"b.txt", "1,1\n2,--1\n", "b.txt: line 2 holds --1"},
        {"sub/c.csv", "1,1\n2,2\n3,3\n4,4x\n", "sub/c.csv: line 4 holds 4x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        ScratchFolder d;
        d.write("a.csv", "1,1\n2,2\n3,3\n");
        d.write(c.file, c.content);
        SpectrumSet set;
        std::string note;
        EXPECT_EQ(loadFolder(set, d.path(), nullptr, &note), kImportNotSpectra);
        EXPECT_EQ(note, std::string("Error reading file ") + c.said + ", which is not a number");
        // The subfolder's file comes before a.csv.
        EXPECT_EQ(namesOf(set), std::string(c.file).rfind("sub/", 0) == 0
                                    ? std::vector<std::string>{}
                                    : std::vector<std::string>{"a"});
        SpectrumSet again;
        EXPECT_EQ(importSpectrumFolder(again, d.path(), nullptr, note).code, kImportNotSpectra);
        EXPECT_EQ(note, std::string("Error reading file ") + c.said + ", which is not a number");
    }
}

TEST(LoadFolder, AFileThatCannotBeOpenedStopsTheImport) {
    if (geteuid() == 0) GTEST_SKIP() << "file permissions do not bind root";
    ScratchFolder dir;
    dir.write("a.csv", "1,1\n2,2\n3,3\n");
    std::filesystem::permissions(dir.write("b.csv", "1,1\n2,2\n3,3\n"),
                                 std::filesystem::perms::none);
    SpectrumSet set;
    EXPECT_EQ(loadFolder(set, dir.path()), kImportCannotOpen);
    EXPECT_EQ(namesOf(set), std::vector<std::string>{"a"});
}

TEST(LoadFolder, LineFormsOfTwoColumnFiles) {
    // Plain lines take a path of their own; every other form must read as before.
    struct Case {
        const char* content;
        Values axis;
        Values values;
    };
    // In the third case the row "4," has no value and is dropped, and the extra cell x is ignored.
    // In the fourth the rows "-," and "5" are dropped for the same reason, although a minus
    // followed by a value stops the import. Leading zeros do not count in the last case: its long
    // x reads as 3.5.
    const Case cases[] = {
        {"1,10\r\n2,20\r\n3,30", {1, 2, 3}, {10, 20, 30}},
        {"1,10\n2,2\r3\n3,30\r", {1, 2, 3}, {10, 2, 30}},  // a CR without LF belongs to the cell
        {"1,10 \r\n2\t,\t20,x\n 3,30\n4,\n", {1, 2, 3}, {10, 20, 30}},
        {"1e0,1.5e1\n2,-20\n3,30e0\n-,\n5\n", {1, 2, 3}, {15, -20, 30}},
        {"x y\n1,10\n2,20\n00000000000000000003.5,30\n", {1, 2, 3.5}, {10, 20, 30}},
    };
    for (const Case& c : cases) {
        ScratchFolder dir;
        dir.write("a.csv", c.content);
        SpectrumSet set;
        EXPECT_EQ(loadFolder(set, dir.path()), kImportDone) << c.content;
        EXPECT_EQ(set.xAxis, c.axis) << c.content;
        ASSERT_EQ(set.spectra.size(), 1u) << c.content;
        EXPECT_EQ(set.spectra[0].intensities, c.values) << c.content;
    }
}

TEST(LoadFolder, ManyFilesReadTheSameWithAnyThreadCount) {
    // Files are read several at a time: the answer, the skipped file and the stop at a bad file
    // must come out as if they were read one by one.
    ScratchFolder dir;
    // File f holds the values 10 * f + i with the digit f % 10 after the point, so f13 starts with
    // 130.3 and 131.3, and a file that lands in the wrong place shows.
    for (int f = 0; f < 30; ++f) {
        std::string text;
        const int first = f == 7 ? 2 : 1;    // f07 is on another axis
        const int points = f == 12 ? 2 : 5;  // f12 has too few points
        for (int i = 0; i < points; ++i)
            text += std::to_string(first + i) + "," + std::to_string(f * 10 + i) + "." +
                    std::to_string(f % 10) + "\n";
        // A lone minus in the value column makes f23 unreadable. This file goes only to the bad
        // folder, so the good one has 29 files.
        if (f == 23) text += "9,-\n";
        char name[16];
        std::snprintf(name, sizeof name, "f%02d.csv", f);
        dir.write(std::string("bad/") + name, text);
        if (f != 23) dir.write(std::string("good/") + name, text);
    }
    // The good folder gives its 29 files less f12, which is 28. The bad one stops at f23, so f00
    // to f22 less f12 leave 22 spectra.
    for (const auto& [folder, result, count] :
         {std::tuple{"good", kImportDone, 28u}, std::tuple{"bad", kImportNotSpectra, 22u}}) {
        std::vector<SpectrumSet> sets(2);
        std::vector<ScriptedAsker> askers(2);
        for (std::size_t t = 0; t < 2; ++t) {
            setParallelThreads(t == 0 ? 1 : 4);
            EXPECT_EQ(loadFolder(sets[t], dir.path(folder), &askers[t]), result) << folder;
        }
        // Reset before the assertions, as a failing ASSERT leaves the test at once and the thread
        // count would stay for the tests after it.
        setParallelThreads(0);
        ASSERT_EQ(sets[0].spectra.size(), count) << folder;
        EXPECT_EQ(namesOf(sets[1]), namesOf(sets[0])) << folder;
        // f07 is the first file that differs. Once it has widened the axis to 1..6, the later
        // files on 1..5 differ as well, yet they reuse the answer without a second question.
        EXPECT_EQ(askers[0].shown.size(), 1u);
        EXPECT_EQ(askers[1].shown.size(), 1u);
        EXPECT_EQ(sets[0].xAxis, (Values{1, 2, 3, 4, 5, 6})) << folder;  // widened by f07
        EXPECT_EQ(sets[1].xAxis, sets[0].xAxis) << folder;
        // Spectrum 1 is f01, added before the axis grew, so its point at x = 6 gets the fill
        // value.
        EXPECT_EQ(sets[0].spectra[1].intensities,
                  (Values{10.1, 11.1, 12.1, 13.1, 14.1, kInterpolationFill}));
        for (std::size_t k = 0; k < count; ++k)
            EXPECT_EQ(sets[1].spectra[k].intensities, sets[0].spectra[k].intensities)
                << folder << " " << k;
    }
}

// One scripted answer and the set it must lead to. With pressContinue false the choice is still
// written into the dialog, so the loader has to disregard it.
struct FolderAnswer {
    int choice;
    bool pressContinue;
    Values axis;
    std::vector<Values> spectra;
};

TEST(LoadFolder, AsksOnceAndAppliesTheAnswerToEveryDifferingFile) {
    constexpr double f = kInterpolationFill;
    // The first file covers 1..3, the second 2..4, the third 3..5. The grid costs points on the
    // way: after the second file it is 1, 2, 3 and that file's value 6 at x = 4 is gone, so
    // widening to 4 for the third file gives 0 there, not 6. The 9 at x = 5 is lost in the same
    // way.
    const FolderAnswer answers[] = {
        {kRescaleInterpolate,
         true,
         {1, 2, 3, 4, 5},
         {{1, 2, 3, f, f}, {f, 4, 5, 6, f}, {f, f, 7, 8, 9}}},
        // Closing the dialog means interpolation.
        {kRescaleGrid, false, {1, 2, 3, 4, 5}, {{1, 2, 3, f, f}, {f, 4, 5, 6, f}, {f, f, 7, 8, 9}}},
        {kRescaleMerge, true, {1, 2, 3, 4, 5}, {{1, 2, 3, 0, 0}, {0, 4, 5, 6, 0}, {0, 0, 7, 8, 9}}},
        // The grid stops below its upper end and widens to cover each file: 1..3, then 1..4.
        {kRescaleGrid, true, {1, 2, 3, 4}, {{1, 2, 3, 0}, {0, 4, 5, 0}, {0, 0, 7, 8}}},
    };
    for (const FolderAnswer& a : answers) {
        ScratchFolder dir;
        dir.write("1.csv", "1,1\n2,2\n3,3\n");
        dir.write("2.csv", "2,4\n3,5\n4,6\n");
        dir.write("3.csv", "3,7\n4,8\n5,9\n");
        SpectrumSet set;
        ScriptedAsker asker(a.pressContinue, a.choice);
        EXPECT_EQ(loadFolder(set, dir.path(), &asker), kImportDone);
        ASSERT_EQ(asker.shown.size(), 1u);
        // The question comes at the second file, so its range joins 1..3 and 2..4; the third
        // file's end at 5 plays no part yet.
        EXPECT_EQ(asker.shown[0].from, 1);
        EXPECT_EQ(asker.shown[0].to, 4);
        EXPECT_EQ(set.xAxis, a.axis) << a.choice;
        ASSERT_EQ(set.spectra.size(), a.spectra.size());
        for (std::size_t k = 0; k < a.spectra.size(); ++k)
            EXPECT_EQ(set.spectra[k].intensities, a.spectra[k])
                << "answer " << a.choice << " spectrum " << k;
        EXPECT_EQ(set.loadedXAxis, set.xAxis);
    }
}

// Files of a folder on axes of their own, `count` of them, over the same range 1..2 with
// as many points as their place plus five (no two the same axis by the table rule).
std::vector<std::pair<Values, Values>> writeOwnAxes(ScratchFolder& dir, int count) {
    std::vector<std::pair<Values, Values>> files;
    for (int f = 0; f < count; ++f) {
        Values x, y;
        const int n = f + 5;
        for (int k = 0; k < n; ++k) x.push_back(1 + static_cast<double>(k) / (n - 1));
        std::string text;
        for (std::size_t k = 0; k < x.size(); ++k) {
            y.push_back(100.0 * f + static_cast<double>(k * k));
            text += std::to_string(x[k]) + "," + std::to_string(y[k]) + "\n";
        }
        char name[16];
        std::snprintf(name, sizeof name, "f%03d.csv", f);
        dir.write(name, text);
        // What the file holds, as read back (to_string keeps six decimals).
        for (double& v : x) v = std::stod(std::to_string(v));
        files.emplace_back(x, y);
    }
    return files;
}

TEST(LoadFolder, MergesAllFilesInOnePassWithThePairwiseResult) {
    ScratchFolder dir;
    const auto files = writeOwnAxes(dir, 12);
    // The reference: the files merged one at a time, the way a merge of two axes goes.
    SpectrumSet pairwise;
    pairwise.xAxis = files[0].first;
    pairwise.spectra.push_back({});
    pairwise.spectra.back().intensities = files[0].second;
    for (std::size_t f = 1; f < files.size(); ++f) {
        pairwise.spectra.push_back({});
        pairwise.spectra.back().intensities =
            mergeScales(pairwise, files[f].first, files[f].second);
    }
    SpectrumSet set;
    ScriptedAsker asker(true, kRescaleMerge);
    const std::size_t passes = mergeAxesPasses();
    ASSERT_EQ(loadFolder(set, dir.path(), &asker), kImportDone);
    EXPECT_EQ(mergeAxesPasses() - passes, 1u);
    EXPECT_EQ(asker.shown.size(), 1u);
    ASSERT_EQ(set.xAxis, pairwise.xAxis);
    ASSERT_EQ(set.spectra.size(), files.size());
    for (std::size_t f = 0; f < files.size(); ++f) {
        ASSERT_EQ(set.spectra[f].intensities.size(), set.xAxis.size());
        EXPECT_EQ(set.spectra[f].position, static_cast<int>(f));
        for (std::size_t k = 0; k < set.xAxis.size(); ++k)
            EXPECT_NEAR(set.spectra[f].intensities[k], pairwise.spectra[f].intensities[k],
                        1e-9 * (1 + std::abs(pairwise.spectra[f].intensities[k])))
                << "file " << f << " x " << set.xAxis[k];
    }
    EXPECT_EQ(set.loadedXAxis, set.xAxis);
}

TEST(LoadFolder, MergeCostsOnePassHoweverManyFiles) {
    for (const int count : {3, 30}) {
        ScratchFolder dir;
        writeOwnAxes(dir, count);
        SpectrumSet set;
        set.xAxis = {1, 1.5, 2};  // a set already there is re-sampled once too
        set.spectra.push_back({});
        set.spectra.back().intensities = {1, 1, 1};
        ScriptedAsker asker(true, kRescaleMerge);
        const std::size_t passes = mergeAxesPasses();
        ASSERT_EQ(loadFolder(set, dir.path(), &asker), kImportDone);
        EXPECT_EQ(mergeAxesPasses() - passes, 1u) << count << " files";
        EXPECT_EQ(set.spectra.size(), static_cast<std::size_t>(count) + 1);
        EXPECT_EQ(set.spectra[0].intensities, Values(set.xAxis.size(), 1.0));
    }
}

TEST(LoadFolder, AMergedProfileIsZeroOutsideItsOwnRange) {
    // Merged file by file, the first file was re-sampled from the union of the first two, whose
    // 0 at x = 4 then gave it 1.5 at x = 3.5, outside its own range 1..3.
    ScratchFolder dir;
    dir.write("1.csv", "1,1\n2,2\n3,3\n");
    dir.write("2.csv", "2,4\n3,5\n4,6\n");
    dir.write("3.csv", "3.5,7\n4.5,8\n5.5,9\n");
    SpectrumSet set;
    ScriptedAsker asker(true, kRescaleMerge);
    ASSERT_EQ(loadFolder(set, dir.path(), &asker), kImportDone);
    EXPECT_EQ(set.xAxis, (Values{1, 2, 3, 3.5, 4, 4.5, 5.5}));
    EXPECT_EQ(set.spectra[0].intensities, (Values{1, 2, 3, 0, 0, 0, 0}));
    EXPECT_EQ(set.spectra[1].intensities, (Values{0, 4, 5, 5.5, 6, 0, 0}));
    EXPECT_EQ(set.spectra[2].intensities, (Values{0, 0, 0, 7, 7.5, 8, 9}));
}

TEST(LoadFolder, ARefusedGridStopsBeforeChangingTheSet) {
    ScratchFolder dir;
    dir.write("1.csv", "1,1\n2,2\n3,3\n");
    dir.write("2.csv", "2,4\n3,5\n4,6\n");
    SpectrumSet set;
    ScriptedAsker asker(true, kRescaleGrid);
    // The typed step of 0.25 is what gets the grid refused. The dialog appears at the second file,
    // so the first is already in the set and stays.
    asker.step = 0.25;
    EXPECT_EQ(loadFolder(set, dir.path(), &asker), kImportGridRefused);
    EXPECT_EQ(set.xAxis, (Values{1, 2, 3}));
    EXPECT_EQ(namesOf(set), std::vector<std::string>{"1"});
}

// A set on x = 1, 2, 3 with one spectrum.
struct AverageCase {
    const char* content;
    int result;
    int sourceCount;
    Values average;
};

TEST(LoadAverage, ReplacesTheAverageOnlyOnTheSetsAxis) {
    // The count in an Avg line is taken even when the points then do not fit, as the last two
    // cases show; a file without that line keeps the 7 set below. In the third case the row 250
    // has no value and is skipped, and x = 3.05 still matches 3.
    const AverageCase cases[] = {
        {"Avg,3\r\n1,10\r\n2,20\r\n3,30\r\n", kImportDone, 3, {10, 20, 30}},
        {"1,10\n2 \t 20\n3\t30\n", kImportDone, 7, {10, 20, 30}},
        {"Avg,12\n1,10\n2,20\n# note\n250\n3.05,30.5e0\n", kImportDone, 12, {10, 20, 30.5}},
        {"Avg,3\n1,10\n2,20\n4,30\n", kImportDoesNotFit, 3, {0, 0, 0}},
        {"Avg,5\n1,10\n3,30\n", kImportDoesNotFit, 5, {0, 0, 0}},
    };
    ScratchFolder dir;
    for (const AverageCase& c : cases) {
        SpectrumSet set;
        set.xAxis = {1, 2, 3};
        set.average.intensities = {0, 0, 0};
        // 7 appears in no Avg line, so finding it afterwards proves that the count was not
        // replaced.
        set.average.sourceCount = 7;
        EXPECT_EQ(loadAverage(set, dir.write("avg.csv", c.content)), c.result) << c.content;
        EXPECT_EQ(set.average.sourceCount, c.sourceCount) << c.content;
        EXPECT_EQ(set.average.intensities, c.average) << c.content;
    }
    SpectrumSet set;
    EXPECT_EQ(loadAverage(set, dir.path("missing.csv")), kImportCannotOpen);
    // The same axis with fewer than three points replaces nothing.
    set.xAxis = {1, 2};
    // kImportDone comes back although the average stays empty, so the result alone does not tell
    // that it was replaced.
    EXPECT_EQ(loadAverage(set, dir.write("two.csv", "1,5\n2,6\n")), kImportDone);
    EXPECT_TRUE(set.average.intensities.empty());
}

// A cell whose number atof would read and then drop the rest of is refused with its line; the
// average stays as it was. Cells the number fills, an empty intensity and text after a
// separator read as before.
TEST(LoadAverage, ACellWithJunkAfterItsNumberIsRefusedWithItsLine) {
    struct Case {
        const char* row;  // the row at x 2
        const char* junk;  // the cell named, or nullptr when the file is read
        double value;
    };
    const Case cases[] = {
        {"2,1abc", "1abc", 0},   {"2,1e5e5", "1e5e5", 0}, {"2,1.2.3", "1.2.3", 0},
        {"2,--1", "--1", 0},     {"2x,20", "2x", 0},      {"2,abc", "abc", 0},
        {"2, 20 ", nullptr, 20}, {"2,20,", nullptr, 20},  {"2,20 note", nullptr, 20},
        {"2,inf", nullptr, HUGE_VAL}, {"2,", nullptr, 0}, {"2,2e1", nullptr, 20},
    };
    ScratchFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        SpectrumSet set;
        set.xAxis = {1, 2, 3};
        set.average.intensities = {7, 7, 7};
        std::string note;
        const std::string path = dir.write("avg.csv", std::string("Avg,3\n1,10\n") + c.row + "\n3,30\n");
        const int r = loadAverage(set, path, &note);
        if (c.junk) {
            EXPECT_EQ(r, kImportNotSpectra);
            EXPECT_EQ(note, "Error reading file " + path + ": line 3 holds " + c.junk +
                                ", which is not a number");
            EXPECT_EQ(set.average.intensities, (Values{7, 7, 7}));
            continue;
        }
        ASSERT_EQ(r, kImportDone) << note;
        EXPECT_EQ(set.average.intensities, (Values{10, c.value, 30}));
    }
}

}  // namespace
}  // namespace veltrane
