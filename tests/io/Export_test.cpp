/*
 * Checks the export functions by writing into a scratch folder and comparing the bytes on disk
 * with literal text, so a changed number format, separator or line break shows up here. A typical
 * fixture test fills the shared set through makeSet, adds an average or peaks where the exporter
 * needs them, calls the exporter and checks its return code before looking at the file. Two tests
 * send the file back through an importer to show that the written text can be read again. Others
 * check what an export leaves behind in the set, on the progress bar and in the folder.
 */
#include "io/Export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "data/NumberParser.h"
#include "io/ExportWriter.h"
#include "io/TextImport.h"
#include "support/FileBytes.h"
#include "support/RecordingProgressBar.h"
#include "support/ScratchFolder.h"
#include "support/SetBuilder.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;
using veltrane::testing::readBytes;

// GoogleTest builds a new fixture object for each test, so spectra, averages and peaks set in one
// test never reach another.
class ExportTest : public ::testing::Test {
protected:
    std::string file(const std::string& name) const { return (folder / name).string(); }

    // Spectra over one shared axis; the average is left empty.
    void makeSet(const std::vector<double>& x,
                 const std::vector<std::pair<std::string, std::vector<double>>>& spectra) {
        // Names and spectra are filled in step: entry k of one belongs to entry k of the other.
        testing::SetContents contents{.axis = x, .spectra = {}, .names = {}, .average = {}};
        for (const auto& [name, values] : spectra) {
            contents.names.push_back(name);
            contents.spectra.push_back(values);
        }
        testing::fillSet(set, std::move(contents));
    }

    // A peak counts as modelled as soon as it is given a non-zero amplitude. Left out, the
    // amplitude stays 0 and the peak is only a picked one, which the area table writes as 0.
    static Peak peakAt(int index, double x, double height, double amplitude = 0.0) {
        Peak p;
        p.index = index;
        p.x = x;
        p.height = height;
        p.amplitude = amplitude;
        p.modelled = amplitude != 0.0;
        return p;
    }

    // Must stay declared before folder: members are initialised in declaration order, and folder
    // takes its path from scratch.
    veltrane::testing::ScratchFolder scratch;
    const fs::path folder = scratch.path();
    SpectrumSet set;
};

// The expected texts are those of printf's %g: 100000 has six digits and stays plain, 1234567 has
// seven and turns into 1.23457e+06, and 12345.678 is rounded to 12345.7.
TEST(ExportNumberText, TableStyleHasAtMostSixSignificantDigits) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {100, "100"},
        {100.25, "100.25"},
        {12345.678, "12345.7"},
        {1234567, "1.23457e+06"},
        {0.000012345, "1.2345e-05"},
        {123456789, "1.23457e+08"},
        {100000, "100000"},
        {1e-5, "1e-05"},
        {-0.5, "-0.5"},
        {0, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatNumber(c.value, NumberStyle::Table), c.text) << c.value;
}

// Compares without a tolerance, through both parsers, since each has to recover the very same
// double. The values include the ends of the range: 5e-324 is the smallest positive double and
// 1.7976931348623157e308 the largest finite one.
TEST(ExportNumberText, ExactStyleReadsBackToTheSameDouble) {
    const double values[] = {
        1000.0152839999999,  0.1 + 0.2, 1008.5992210000001, 1e-300, 5e-324, 1.7976931348623157e308,
        -123456.78901234567, 3.0};
    for (const double v : values) {
        const std::string text = formatNumber(v, NumberStyle::Exact);
        EXPECT_EQ(parseDouble(text), v) << text;
        EXPECT_EQ(parseNumber(text.c_str(), static_cast<unsigned>(text.size())), v) << text;
    }
    EXPECT_EQ(formatNumber(100.25, NumberStyle::Exact), "100.25");
}

// A percent sign that begins no complete escape, as in 50% or 100%2, has to stay as it is. The
// text %2C must come back as those three characters and not as a comma, so the encoder has to
// change it.
TEST(ExportFieldEscape, RoundTripsAndLeavesPlainTextAlone) {
    const std::string plain[] = {"S1", "50%", "a b", "100%2", ""};
    for (const auto& text : plain) EXPECT_EQ(encodeField(text), text);
    const std::string awkward[] = {"a,b", "line1\nline2\r\n", "%2C", "%25%0A,", "x%", ",,"};
    for (const auto& text : awkward) {
        const std::string encoded = encodeField(text);
        EXPECT_EQ(encoded.find_first_of(",\r\n"), std::string::npos) << encoded;
        EXPECT_EQ(decodeField(encoded), text);
    }
}

// The last row ends in a line break too, which lets an appended table start on a line of its own,
// with its own header.
TEST_F(ExportTest, SingleFileWritesHeaderAndOneRowPerPoint) {
    makeSet({100, 101}, {{"A", {1, 2}}, {"B", {3, 4}}});
    EXPECT_EQ(exportSingleFile(set, file("t.csv"), false), kExportWritten);
    EXPECT_EQ(readBytes(file("t.csv")), "m/z,A,B\r\n100,1,3\r\n101,2,4\r\n");
    // Appending adds a second table; a name with a line break is quoted (RFC 4180).
    set.spectra[1].name = "B\nC";
    EXPECT_EQ(exportSingleFile(set, file("t.csv"), true), kExportWritten);
    EXPECT_EQ(readBytes(file("t.csv")),
              "m/z,A,B\r\n100,1,3\r\n101,2,4\r\nm/z,A,\"B\nC\"\r\n100,1,3\r\n101,2,4\r\n");
}

TEST_F(ExportTest, SingleFileReadsBackThroughTheImporter) {
    makeSet({1000.0152839999999, 1000.1, 1000.2},
            {{"A", {1.5, 2e-7, 123456789}}, {"B", {3, 4, 5}}});
    ASSERT_EQ(exportSingleFile(set, file("t.csv"), false), kExportWritten);
    SpectrumSet back;
    ASSERT_EQ(loadTextFile(back, file("t.csv"), true, false), kImportDone);
    ASSERT_EQ(back.spectra.size(), 2u);
    EXPECT_EQ(back.spectra[0].name, "A");
    EXPECT_EQ(back.spectra[1].name, "B");
    ASSERT_EQ(back.xAxis.size(), 3u);
    // The tolerance is relative because the table rounds its numbers. At six significant digits
    // 1000.0152839999999 becomes 1000.02, about 0.0047 off and within the allowed 0.01.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(back.xAxis[i], set.xAxis[i], 1e-5 * set.xAxis[i]);
        EXPECT_NEAR(back.spectra[0].intensities[i], set.spectra[0].intensities[i],
                    1e-5 * set.spectra[0].intensities[i]);
    }
}

// A name that is empty, is a dot entry or contains a colon or slash is replaced by the spectrum's
// position counted from 1: a:b is third and becomes 3.csv. Usable names are kept.
TEST_F(ExportTest, SeparateFilesNeverLeaveTheChosenFolder) {
    const std::vector<std::string> names = {"S1", "", "a:b", "../escape", ".", "..", "x/y", "ok"};
    const std::vector<std::string> expected = {"S1.csv", "2.csv", "3.csv", "4.csv",
                                               "5.csv",  "6.csv", "7.csv", "ok.csv"};
    std::vector<std::pair<std::string, std::vector<double>>> spectra;
    // The first intensity is the spectrum's own index, so the content shows which spectrum landed
    // in which file: 3.csv must hold 100,2.
    for (std::size_t k = 0; k < names.size(); ++k)
        spectra.push_back({names[k], {static_cast<double>(k), 0.5}});
    makeSet({100, 101}, spectra);
    fs::create_directory(folder / "out");
    EXPECT_EQ(exportSeparateFiles(set, file("out")), kExportWritten);
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(readBytes(folder / "out" / expected[k]),
                  "100," + std::to_string(k) + "\r\n101,0.5")
            << expected[k];
    // Counts through the whole scratch folder and not just out, so that ../escape written one
    // level up would make the count too high.
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        count += entry.is_regular_file();
    EXPECT_EQ(count, expected.size());
}

TEST_F(ExportTest, AverageHasCountLineNoFinalLineBreakAndReadsBack) {
    makeSet({1, 2, 3}, {{"A", {0, 0, 0}}});
    EXPECT_EQ(exportAverage(set, file("avg.csv")), kExportNothing);
    EXPECT_FALSE(fs::exists(file("avg.csv")));
    set.average.intensities = {0.5, 0.25, 2};
    set.average.sourceCount = 5;
    EXPECT_EQ(exportAverage(set, file("avg.csv")), kExportWritten);
    EXPECT_EQ(readBytes(file("avg.csv")), "Avg,5\r\n1,0.5\r\n2,0.25\r\n3,2");
    // Overwrites the average and its count before loading, so the comparison below can pass only
    // with values that came from the file.
    set.average.intensities = {9, 9, 9};
    set.average.sourceCount = 0;
    ASSERT_EQ(loadAverage(set, file("avg.csv")), kImportDone);
    EXPECT_EQ(set.average.sourceCount, 5);
    EXPECT_EQ(set.average.intensities, (std::vector<double>{0.5, 0.25, 2}));
}

// The peak lists run parallel: entry n of each spectrum belongs to entry n of the average, whose
// position starts the row. The first two entries share position 101 and give a single row.
TEST_F(ExportTest, PeakTablesFollowTheAverageAndSkipRepeatedPositions) {
    makeSet({100, 101, 102, 103}, {{"A", {1, 5, 1, 6}}, {"B", {1, 7, 1, 8}}});
    set.average.intensities = {1, 6, 1, 7};
    set.average.peaks = {peakAt(1, 101, 6), peakAt(1, 101, 6), peakAt(3, 103, 7)};
    set.spectra[0].peaks = {peakAt(1, 101, 5, 200), peakAt(1, 101, 5, 200), peakAt(3, 103, 6, 50)};
    set.spectra[1].peaks = {peakAt(1, 101, 7, 10), peakAt(1, 101, 7, 10), peakAt(3, 103, 8)};
    EXPECT_EQ(exportPeakIntensities(set, file("h.csv"), 0.5, 21, 1.5), kExportWritten);
    EXPECT_EQ(readBytes(file("h.csv")), "Average m/z,A,B\r\n101,5,7\r\n103,6,8\r\n");
    // The last argument is a percentage of the modelled area: 50 turns A's 200 into 100 and B's 10
    // into 5, and 68 below gives 136 and 6.8. B's peak at 103 has no model and is written as 0.
    EXPECT_EQ(exportPeakAreas(set, file("a.csv"), 50.0f), kExportWritten);
    EXPECT_EQ(readBytes(file("a.csv")), "Average m/z,A,B\r\n101,100,5\r\n103,25,0\r\n");
    EXPECT_EQ(exportPeakAreas(set, file("a68.csv"), 68.0f), kExportWritten);
    EXPECT_EQ(readBytes(file("a68.csv")), "Average m/z,A,B\r\n101,136,6.8\r\n103,34,0\r\n");
    // The tables changed nothing: the lists were parallel and the average existed.
    EXPECT_EQ(set.average.peaks.size(), 3u);
    EXPECT_EQ(set.spectra[1].peaks.size(), 3u);
}

TEST_F(ExportTest, PeakAreasCopyTheFirstSpectrumsPeaksAndFillMissingOnesWithZero) {
    makeSet({100, 101, 102, 103, 104}, {{"A", {1, 5, 1, 6, 1}}, {"B", {1, 7, 1, 8, 1}}});
    set.spectra[0].peaks = {peakAt(1, 101, 5, 200), peakAt(3, 103, 6, 50)};
    // B has no peak at 103, so that cell is 0, while its 40 at 101 gives 20 at 50 percent. The gap
    // is filled in the table only; the list still holds one peak afterwards.
    set.spectra[1].peaks = {peakAt(1, 101, 7, 40)};
    EXPECT_EQ(exportPeakAreas(set, file("a.csv"), 50.0f), kExportWritten);
    EXPECT_EQ(readBytes(file("a.csv")), "Average m/z,A,B\r\n101,100,20\r\n103,25,0\r\n");
    // The mean built for the table is gone again, and so are the peaks copied onto it.
    EXPECT_FALSE(set.hasAverage());
    EXPECT_TRUE(set.average.peaks.empty());
    EXPECT_EQ(set.spectra[1].peaks.size(), 1u);
}

TEST_F(ExportTest, PeakIntensitiesPickPeaksWhenThereAreNone) {
    std::vector<double> x, a, b;
    for (int i = 0; i < 400; ++i) {
        x.push_back(1000 + i);
        // The bumps of A and B lie one point apart, so the peak position has to come from their
        // mean. Near the first pair the mean is highest at point 100, where the bumps add up to
        // about 925.7 against 923.0 at point 101.
        const auto bump = [&](double centre, double height) {
            return height * std::exp(-(i - centre) * (i - centre) / 18.0);
        };
        a.push_back(10 + bump(100, 500) + bump(250, 300));
        b.push_back(10 + bump(101, 450) + bump(249, 350));
    }
    makeSet(x, {{"A", a}, {"B", b}});
    EXPECT_EQ(exportPeakIntensities(set, file("h.csv"), 0.5, 21, 1.5), kExportWritten);
    // The mean is gone after the export, but the peaks picked for it stay in the spectra, with
    // equally many in each.
    EXPECT_FALSE(set.hasAverage());
    ASSERT_FALSE(set.spectra[0].peaks.empty());
    EXPECT_EQ(set.spectra[0].peaks.size(), set.spectra[1].peaks.size());
    const std::string table = readBytes(file("h.csv"));
    EXPECT_EQ(table.rfind("Average m/z,A,B\r\n", 0), 0u);
    std::size_t rows = 0;
    // Counts line breaks, stepping over the two characters of each one found: one for the header
    // and one for each peak's row.
    for (std::size_t k = table.find("\r\n"); k != std::string::npos; k = table.find("\r\n", k + 2))
        ++rows;
    EXPECT_EQ(rows, 1 + set.spectra[0].peaks.size());
    // At point 100 A holds its background of 10 plus the bump's full 500, hence 510 at m/z 1100.
    EXPECT_NE(table.find("1100,510,"), std::string::npos) << table;
}

TEST_F(ExportTest, ModelTableRebuildsCurvesAndWritesZerosWithoutAModel) {
    makeSet({998, 999, 1000, 1001, 1002}, {{"A", {1, 2, 6, 2, 1}}, {"B", {1, 1, 1, 1, 1}}});
    Spectrum& a = set.spectra[0];
    a.baseline.assign(5, 1.0);
    a.peaks = {peakAt(2, 1000, 6, 10)};
    a.peaks[0].centre = 1000;
    // The width is the full width at half maximum. One unit from the centre the 4.697 falls to
    // 2.349, which with the baseline of 1 gives the 3.34859 at 999 and 1001.
    a.peaks[0].width = 2;
    a.peaks[0].modelType = 0;
    // A peak with all its model values but without this flag does not count as a model, so there
    // is nothing to export and no file appears.
    a.peaks[0].modelled = false;
    EXPECT_EQ(exportModel(set, file("m.csv")), kExportNothing);
    EXPECT_FALSE(fs::exists(file("m.csv")));
    a.peaks[0].modelled = true;
    // The nines must not reach the table: B has no modelled peak, so its column is 0 throughout.
    set.spectra[1].modelCurve.assign(5, 9.0);  // left over from a model that is gone
    EXPECT_EQ(exportModel(set, file("m.csv")), kExportWritten);
    // Baseline 1 plus a Gaussian of area 10 and width 2, which is 4.697 at its centre.
    EXPECT_EQ(readBytes(file("m.csv")),
              "m/z,A,B\r\n998,1.29357,0\r\n999,3.34859,0\r\n1000,5.69719,0\r\n1001,3.34859,0\r\n"
              "1002,1.29357,0\r\n");
}

// Records what an operation shows on the progress bar.
using RecordingBar = veltrane::testing::RecordingProgressBar;

TEST_F(ExportTest, ProgressShowsWhatIsWrittenAndIsClearedAfterwards) {
    makeSet({100, 101, 102}, {{"A", {1, 2, 3}}, {"B", {4, 5, 6}}});
    set.average.intensities = {1, 2, 3};
    // The range counts the points for a table and the spectra for separate files. Separate files
    // show a caption without a name first and then one for each file. For a .vtnz path the caption
    // names the .vtn file.
    const struct {
        std::function<int()> run;
        std::vector<std::string> captions;
        int range;
        int steps;
    } cases[] = {
        {[&] { return exportSingleFile(set, file("s.csv"), false); },
         {"Exporting to " + file("s.csv")},
         3,
         3},
        {[&] { return exportSingleFile(set, file("p.vtnz"), true); },
         {"Saving to " + file("p.vtn")},
         3,
         3},
        {[&] { return exportAverage(set, file("v.csv")); },
         {"Exporting to " + file("v.csv")},
         3,
         3},
        {[&] { return exportSeparateFiles(set, folder.string()); },
         {"Exporting to ", "Exporting to " + file("A.csv"), "Exporting to " + file("B.csv")},
         2,
         2},
    };
    for (const auto& c : cases) {
        RecordingBar bar;
        set.setProgressBar(&bar);
        EXPECT_EQ(c.run(), kExportWritten);
        // The bar lives only for this pass of the loop while the set outlives it, so it is
        // detached before it is destroyed.
        set.setProgressBar(nullptr);
        EXPECT_EQ(bar.captions, c.captions);
        // The range must be set exactly once in each export, and the bar must be closed at its
        // end.
        EXPECT_EQ(bar.ranges, std::vector<int>{c.range});
        EXPECT_EQ(bar.steps, c.steps);
        EXPECT_FALSE(bar.open);
    }
}

TEST_F(ExportTest, NothingToWriteCreatesNoFile) {
    EXPECT_EQ(exportSingleFile(set, file("s.csv"), false), kExportNothing);
    EXPECT_EQ(exportSeparateFiles(set, folder.string()), kExportNothing);
    EXPECT_EQ(exportAverage(set, file("v.csv")), kExportNothing);
    EXPECT_EQ(exportPeakIntensities(set, file("h.csv"), 0.5, 21, 1.5), kExportNothing);
    EXPECT_EQ(exportPeakAreas(set, file("a.csv"), 68.0f), kExportNothing);
    EXPECT_EQ(exportModel(set, file("m.csv")), kExportNothing);
    // An empty folder shows that no exporter created its file before finding out that it had
    // nothing to write.
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(ExportTest, AFileThatCannotBeWrittenIsReported) {
    makeSet({100, 101}, {{"A", {1, 2}}});
    set.average.intensities = {1, 2};
    set.average.peaks = {peakAt(1, 101, 2)};
    // The amplitude of 5 makes this a modelled peak. Without one exportModel would answer
    // kExportNothing, and the failed write would not be tested.
    set.spectra[0].peaks = {peakAt(1, 101, 2, 5)};
    // /dev/full accepts the open and fails every write; the missing folder fails the open.
    for (const std::string& path : {std::string("/dev/full"), file("missing/t.csv")}) {
        EXPECT_EQ(exportSingleFile(set, path, false), kExportWriteFailed) << path;
        EXPECT_EQ(exportPeakIntensities(set, path, 0.5, 21, 1.5), kExportWriteFailed) << path;
        EXPECT_EQ(exportPeakAreas(set, path, 68.0f), kExportWriteFailed) << path;
        EXPECT_EQ(exportAverage(set, path), kExportNothing) << path;
        EXPECT_EQ(exportModel(set, path), kExportWriteFailed) << path;
    }
    // The target folder has to exist beforehand; a missing one is reported as a failed write.
    EXPECT_EQ(exportSeparateFiles(set, file("missing")), kExportWriteFailed);
}

}  // namespace
}  // namespace veltrane
