// listSpectrumFiles, loadFolder and loadAverage.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "ImportTestSupport.h"
#include "io/TextImport.h"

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
    const std::vector<std::string> expected = {
        dir.path("sub/deeper/d.Csv"), dir.path("sub/c.csv"), dir.path("zz/f.csv"), dir.path("a.csv"),
        dir.path("sub/e.txt"), dir.path("B.TXT")};
    EXPECT_EQ(listSpectrumFiles(dir.path()), expected);
    EXPECT_EQ(listSpectrumFiles(dir.path() + "//"), expected);
    EXPECT_TRUE(listSpectrumFiles(dir.path("nowhere")).empty());
}

TEST(LoadFolder, ReadsOneNamedSpectrumPerFileInListingOrder) {
    ScratchFolder dir;
    dir.write("a.csv", "x,y\r\n1,10\r\n2,20\r\n3,30\r\n");
    dir.write("B.TXT", "1\t11 extra cells\n2\t21\n3\t31");
    dir.write("sub/c.csv", "100,5\n101,5\n102,5\n1,12\n2,22\n3,32\n");  // x restarts the file
    dir.write("short.csv", "1,1\n2,2\n");                                // fewer than 3 points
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
    EXPECT_EQ(set.loadedSpectra.size(), 3u);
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
    EXPECT_EQ([&] { SpectrumSet s; return loadFolder(s, dir.path("few")); }(), kImportDoesNotFit);
    EXPECT_EQ([&] { SpectrumSet s; return loadFolder(s, dir.path("none")); }(), kImportDoesNotFit);

    // A binary file or a cell that holds no number stops the import; earlier spectra stay.
    for (const char* bad : {"\xEF\xBB\xBF" "1,2\n", "1,2\n-,3\n2,4\n3,5\n"}) {
        ScratchFolder d;
        d.write("a.csv", "1,1\n2,2\n3,3\n");
        d.write("b.csv", bad);
        SpectrumSet set;
        EXPECT_EQ(loadFolder(set, d.path()), kImportNotSpectra);
        EXPECT_EQ(namesOf(set), std::vector<std::string>{"a"});
        EXPECT_TRUE(set.loadedSpectra.empty());
    }
}

TEST(LoadFolder, AFileThatCannotBeOpenedStopsTheImport) {
    if (geteuid() == 0) GTEST_SKIP() << "file permissions do not bind root";
    ScratchFolder dir;
    dir.write("a.csv", "1,1\n2,2\n3,3\n");
    std::filesystem::permissions(dir.write("b.csv", "1,1\n2,2\n3,3\n"), std::filesystem::perms::none);
    SpectrumSet set;
    EXPECT_EQ(loadFolder(set, dir.path()), kImportCannotOpen);
    EXPECT_EQ(namesOf(set), std::vector<std::string>{"a"});
}

struct FolderAnswer {
    int choice;
    bool pressContinue;
    Values axis;
    std::vector<Values> spectra;
};

TEST(LoadFolder, AsksOnceAndAppliesTheAnswerToEveryDifferingFile) {
    constexpr double f = kInterpolationFill;
    const FolderAnswer answers[] = {
        {kRescaleInterpolate, true, {1, 2, 3, 4, 5}, {{1, 2, 3, f, f}, {f, 4, 5, 6, f}, {f, f, 7, 8, 9}}},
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
        EXPECT_EQ(asker.shown[0].from, 1);
        EXPECT_EQ(asker.shown[0].to, 4);
        EXPECT_EQ(set.xAxis, a.axis) << a.choice;
        ASSERT_EQ(set.spectra.size(), a.spectra.size());
        for (std::size_t k = 0; k < a.spectra.size(); ++k)
            EXPECT_EQ(set.spectra[k].intensities, a.spectra[k]) << "answer " << a.choice << " spectrum " << k;
        EXPECT_EQ(set.loadedXAxis, set.xAxis);
    }
}

TEST(LoadFolder, ARefusedGridStopsBeforeChangingTheSet) {
    ScratchFolder dir;
    dir.write("1.csv", "1,1\n2,2\n3,3\n");
    dir.write("2.csv", "2,4\n3,5\n4,6\n");
    SpectrumSet set;
    ScriptedAsker asker(true, kRescaleGrid);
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
        set.average.sourceCount = 7;
        EXPECT_EQ(loadAverage(set, dir.write("avg.csv", c.content)), c.result) << c.content;
        EXPECT_EQ(set.average.sourceCount, c.sourceCount) << c.content;
        EXPECT_EQ(set.average.intensities, c.average) << c.content;
    }
    SpectrumSet set;
    EXPECT_EQ(loadAverage(set, dir.path("missing.csv")), kImportCannotOpen);
    // The same axis with fewer than three points replaces nothing.
    set.xAxis = {1, 2};
    EXPECT_EQ(loadAverage(set, dir.write("two.csv", "1,5\n2,6\n")), kImportDone);
    EXPECT_TRUE(set.average.intensities.empty());
}

}  // namespace
}  // namespace veltrane
