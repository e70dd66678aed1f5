#include "io/ProjectFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "ArchiveEntry.h"
#include "FileFaults.h"
#include "io/Export.h"
#include "io/TextImport.h"
#include "io/ZipArchive.h"
#include "support/AddressSpaceLimit.h"
#include "support/FileBytes.h"
#include "support/ScratchFolder.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;
using veltrane::testing::firstArchiveEntry;
using veltrane::testing::namesIn;
using veltrane::testing::readBytes;
using veltrane::testing::writeBytes;

Peak makePeak(int index, double x, double height, double amplitude, int modelType) {
    Peak p;
    p.index = index;
    p.x = x;
    p.height = height;
    p.amplitude = amplitude;
    p.centre = x + 0.0123456789;
    p.width = 2.718281828459045;
    p.shape = amplitude == 0 ? 0.0 : 0.3333333333333333;
    p.modelType = modelType;
    p.modelled = amplitude != 0;
    return p;
}

// Each test gets its own folder, also used as the system temporary folder, so that leftover
// temporary files show up.
class ProjectFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(folder / "tmp");
        const char* old = std::getenv("TMPDIR");
        oldTmp = old ? old : "";
        hadTmp = old != nullptr;
        ::setenv("TMPDIR", (folder / "tmp").c_str(), 1);
    }
    void TearDown() override {
        if (hadTmp)
            ::setenv("TMPDIR", oldTmp.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    std::string file(const std::string& name) const { return (folder / name).string(); }

    // Three points on an axis too fine for 6 digits, awkward names and descriptions, baselines,
    // modelled and unmodelled peaks, and an average with its own baseline and peaks.
    void makeRichSet() {
        set.xAxis = {1000.0000001, 1000.0000002, 1000.0000003};
        const char* names[] = {"S1", "", "a,b\nc%2C"};
        const char* descriptions[] = {"", "two\r\nlines, with comma", "50%"};
        for (int j = 0; j < 3; ++j) {
            Spectrum s;
            s.name = names[j];
            s.description = descriptions[j];
            s.classLabel = j * 2 - 1;
            s.position = j;
            s.intensities = {1.0 / 3.0 + j, 2e-17, 123456789.123};
            if (j != 1) s.baseline = {0.1, 0.2, 0.30000000000000004};
            s.peaks = {makePeak(1, set.xAxis[1], 7.5, j == 0 ? 0.0 : 12.25, j)};
            set.spectra.push_back(s);
        }
        set.average.intensities = {0.5, 0.25, 1e300};
        set.average.baseline = {0, 0, 1};
        set.average.classLabel = 4;
        set.average.description = "avg";
        set.average.sourceCount = 3;
        set.average.peaks = {makePeak(1, set.xAxis[1], 0.25, 3.5, 3)};
        set.rebindAxes();
    }

    veltrane::testing::ScratchFolder scratch;
    const fs::path folder = scratch.path();
    std::string oldTmp;
    bool hadTmp = false;
    SpectrumSet set;
};

void expectSameSpectrum(const Spectrum& a, const Spectrum& b) {
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.description, b.description);
    EXPECT_EQ(a.classLabel, b.classLabel);
    EXPECT_EQ(a.position, b.position);
    EXPECT_EQ(a.intensities, b.intensities);
    EXPECT_EQ(a.baseline, b.baseline);
    ASSERT_EQ(a.peaks.size(), b.peaks.size());
    for (std::size_t k = 0; k < a.peaks.size(); ++k) {
        const Peak& p = a.peaks[k];
        const Peak& q = b.peaks[k];
        EXPECT_EQ(p.index, q.index);
        EXPECT_EQ(p.height, q.height);
        EXPECT_EQ(p.x, q.x);
        EXPECT_EQ(p.amplitude, q.amplitude);
        EXPECT_EQ(p.shape, q.shape);
        EXPECT_EQ(p.centre, q.centre);
        EXPECT_EQ(p.width, q.width);
        EXPECT_EQ(p.modelType, q.modelType);
        EXPECT_EQ(p.modelled, q.modelled);
    }
}

TEST_F(ProjectFileTest, DataFileHasTheDocumentedLayout) {
    set.xAxis = {100, 101};
    Spectrum s;
    s.name = "S1";
    s.classLabel = 2;
    s.intensities = {3, 7.5};
    s.baseline = {0.5, 0.5};
    s.peaks = {makePeak(1, 101, 7.5, 0, 0)};
    s.peaks[0].centre = s.peaks[0].width = s.peaks[0].shape = 0;
    set.spectra.push_back(s);
    set.rebindAxes();
    const std::string layout =
        "+625R@!\r\n+S1,2,0,\r\nb0.5\r\nb0.5\r\np1,7.5,101,0,0,0,0,0\r\nm/"
        "z,S1\r\n100,3\r\n101,7.5\r\n";
    ASSERT_EQ(saveProjectData(set, file("p.vtnz")), 1);
    ASSERT_EQ(exportSingleFile(set, file("p.vtnz"), true, NumberStyle::Exact), kExportWritten);
    EXPECT_EQ(readBytes(file("p.vtnz")), layout);
    // The project itself holds the same text, so older versions read it as before.
    ASSERT_TRUE(saveProject(set, file("p.vtn")));
    EXPECT_EQ(firstArchiveEntry(file("p.vtn")), layout);
}

// Titles a file gave the axes travel in a record between the metadata and the table, which
// readers that do not know it pass over; a project of the default titles has none.
TEST_F(ProjectFileTest, AxisTitlesOfTheDataTravelInTheirOwnRecord) {
    set.xAxis = {100, 101};
    Spectrum s;
    s.name = "S1";
    s.intensities = {3, 7.5};
    set.spectra.push_back(s);
    set.rebindAxes();
    const AxisTitles titles{"Time", "Intensity (counts, raw)"};
    ASSERT_TRUE(saveProject(set, file("p.vtn"), titles));
    EXPECT_EQ(firstArchiveEntry(file("p.vtn")),
              "+625R@!\r\n+S1,0,0,\r\ntTime,Intensity (counts%2C raw)\r\nm/z,S1\r\n100,3\r\n"
              "101,7.5\r\n");
    SpectrumSet back;
    AxisTitles read;
    ASSERT_TRUE(openProject(back, file("p.vtn"), &read));
    EXPECT_EQ(read, titles);
    EXPECT_EQ(back.spectra.at(0).intensities, s.intensities);
    // Read without asking for the titles, as a reader that does not know them does.
    SpectrumSet plain;
    ASSERT_TRUE(openProject(plain, file("p.vtn")));
    EXPECT_EQ(plain.xAxis, set.xAxis);
    ASSERT_EQ(plain.spectra.size(), 1u);
    EXPECT_EQ(plain.spectra[0].intensities, s.intensities);

    ASSERT_TRUE(saveProject(set, file("q.vtn")));
    SpectrumSet other;
    read.x = "unset";
    ASSERT_TRUE(openProject(other, file("q.vtn"), &read));
    EXPECT_TRUE(read.isDefault());
}

// Infinities (an overflow of 1e309 in a table, or of a scaling), NaN, negative zero and
// denormal numbers come back bit for bit, wherever the project keeps numbers.
TEST_F(ProjectFileTest, EveryDoubleRoundTripsExactly) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double denormal = std::numeric_limits<double>::denorm_min();
    const std::vector<double> values = {inf,  -inf,     nan,     -nan,
                                        -0.0, denormal, -1e-310, 1.7976931348623157e308};
    set.xAxis = {-inf, -0.0, denormal, 1, 2, 3, 4, inf};
    Spectrum s;
    s.name = "S";
    s.intensities = values;
    s.baseline = values;
    Peak p = makePeak(1, 2, nan, -inf, 1);
    p.width = denormal;
    s.peaks = {p};
    set.spectra = {s, s};
    set.spectra[1].intensities = {1, 2, 3, 4, 5, 6, 7, 8};
    set.average.intensities = values;
    set.rebindAxes();
    ASSERT_TRUE(saveProject(set, file("p.vtn")));
    SpectrumSet back;
    ASSERT_TRUE(openProject(back, file("p.vtn")));
    const auto bits = [](const std::vector<double>& v) {
        std::vector<std::uint64_t> out;
        for (const double d : v) {
            std::uint64_t b = 0;
            std::memcpy(&b, &d, sizeof b);
            out.push_back(b);
        }
        return out;
    };
    EXPECT_EQ(bits(back.xAxis), bits(set.xAxis));
    ASSERT_EQ(back.spectra.size(), 2u);
    EXPECT_EQ(bits(back.spectra[0].intensities), bits(values));
    EXPECT_EQ(bits(back.spectra[0].baseline), bits(values));
    EXPECT_EQ(bits(back.spectra[1].intensities), bits(set.spectra[1].intensities));
    EXPECT_EQ(bits(back.average.intensities), bits(values));
    ASSERT_EQ(back.spectra[0].peaks.size(), 1u);
    EXPECT_TRUE(std::isnan(back.spectra[0].peaks[0].height));
    EXPECT_EQ(back.spectra[0].peaks[0].amplitude, -inf);
    EXPECT_EQ(back.spectra[0].peaks[0].width, denormal);

    // A table cell of 1e309 becomes an infinity on import; the spectrum beside it keeps its values.
    writeBytes(file("t.csv"), "m/z,a,b\n1,1e309,5\n2,1,6\n3,2,7\n");
    SpectrumSet imported;
    ASSERT_EQ(loadTextFile(imported, file("t.csv"), true, false), kImportDone);
    ASSERT_TRUE(saveProject(imported, file("t.vtn")));
    SpectrumSet reopened;
    ASSERT_TRUE(openProject(reopened, file("t.vtn")));
    EXPECT_EQ(reopened.spectra.at(0).intensities, (std::vector<double>{inf, 1, 2}));
    EXPECT_EQ(reopened.spectra.at(1).intensities, (std::vector<double>{5, 6, 7}));
}

// An archive of a few tens of kilobytes whose entry inflates to a line of tens of megabytes is
// refused without unpacking it anywhere and without holding the line.
TEST_F(ProjectFileTest, AZipBombIsRefusedWhileReading) {
    const std::size_t bombBytes = std::size_t{24} << 20;
    std::size_t given = 0;
    ASSERT_TRUE(writeStreamedZip(file("bomb.vtn"), "bomb.vtn", 9, [&](std::string& chunk) {
        if (given == 0) chunk += "+625R@!\r\n+A,0,0,";
        chunk.append(std::size_t{1} << 20, 'x');
        given += std::size_t{1} << 20;
        return given < bombBytes;
    }));
    EXPECT_LT(fs::file_size(file("bomb.vtn")), std::uintmax_t{1} << 20);
    SpectrumSet opened;
    EXPECT_FALSE(openProject(opened, file("bomb.vtn")));
    EXPECT_TRUE(opened.empty());
    const long grown = testing::peakGrowthMb([&] {
        SpectrumSet other;
        openProject(other, file("bomb.vtn"));
        if (!fs::is_empty(folder / "tmp")) ::_exit(255);  // unpacked to a temporary file
    });
    EXPECT_GE(grown, 0);
    EXPECT_LT(grown, 80);
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"bomb.vtn", "tmp"}));
}

// Millions of empty spectrum headers pack into a few kilobytes and would make gigabytes of
// spectra: beyond the limit the project is refused with that said, and its memory stays small.
TEST_F(ProjectFileTest, AFewKilobytesOfEmptyHeadersAreRefusedAtTheSpectrumLimit) {
    const std::size_t headers = kMaxProjectSpectra + 10;
    std::size_t given = 0;
    ASSERT_TRUE(writeStreamedZip(file("headers.vtn"), "headers.vtn", 9, [&](std::string& chunk) {
        if (given == 0) chunk = "+625R@!\r\n";
        for (std::size_t k = 0; k < 100000 && given < headers; ++k, ++given) chunk += "+\r\n";
        return given < headers;
    }));
    EXPECT_LT(fs::file_size(file("headers.vtn")), std::uintmax_t{1} << 20);
    const long grown = testing::peakGrowthMb([&] {
        testing::limitAddressSpace(rlim_t{2} << 30);
        SpectrumSet other;
        std::string fault;
        if (openProject(other, file("headers.vtn"), nullptr, &fault) ||
            fault != "its member headers.vtn holds more than 1000000 spectra, the limit")
            ::_exit(255);
    });
    EXPECT_GE(grown, 0) << "refused with another fault, or out of memory";
}

// A metadata record of megabytes (a description, say) is longer than any record can be: the
// project is refused at the record limit with that said, not held line by line.
TEST_F(ProjectFileTest, ARecordBeyondItsLimitIsRefused) {
    bool given = false;
    ASSERT_TRUE(writeStreamedZip(file("long.vtn"), "long.vtn", 9, [&](std::string& chunk) {
        chunk = "+625R@!\r\n+" + std::string(std::size_t{5} << 20, 'a') + "\r\n";
        given = true;
        return false;
    }));
    SpectrumSet other;
    std::string fault;
    EXPECT_FALSE(openProject(other, file("long.vtn"), nullptr, &fault));
    EXPECT_EQ(fault, "its member long.vtn holds a record longer than its limit");
    EXPECT_TRUE(given);
    EXPECT_TRUE(other.empty());
}

TEST_F(ProjectFileTest, SaveAndOpenKeepEveryStoredFieldExactly) {
    makeRichSet();
    ASSERT_TRUE(saveProject(set, file("proj.vtn")));
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"proj.vtn", "tmp"}));
    int error = 0;
    zip_t* archive = zip_open(file("proj.vtn").c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(zip_get_num_entries(archive, 0), 1);
    zip_stat_t entry;
    ASSERT_EQ(zip_stat_index(archive, 0, 0, &entry), 0);
    EXPECT_STREQ(entry.name, "proj.vtn");
    EXPECT_EQ(entry.comp_method, ZIP_CM_DEFLATE);
    zip_discard(archive);

    SpectrumSet back;
    ASSERT_TRUE(openProject(back, file("proj.vtn")));
    EXPECT_TRUE(fs::is_empty(folder / "tmp"));
    EXPECT_EQ(back.xAxis, set.xAxis);
    ASSERT_EQ(back.spectra.size(), set.spectra.size());
    for (std::size_t j = 0; j < set.spectra.size(); ++j) {
        SCOPED_TRACE(j);
        expectSameSpectrum(back.spectra[j], set.spectra[j]);
        EXPECT_EQ(back.spectra[j].axis, &back.xAxis);
    }
    Spectrum expectedAverage = set.average;
    expectedAverage.name = "Average";
    expectedAverage.sourceCount = -1;
    expectSameSpectrum(back.average, expectedAverage);
    EXPECT_EQ(back.average.sourceCount, -1);
    EXPECT_FALSE(back.spectra[0].peaks[0].modelled);
    EXPECT_TRUE(back.spectra[1].peaks[0].modelled);
    // The opened state is the loaded state; there is nothing to undo.
    EXPECT_EQ(back.loadedCount(), 3u);
    EXPECT_EQ(back.loadedXAxis, set.xAxis);
    EXPECT_TRUE(back.previousSpectra.empty());
}

TEST_F(ProjectFileTest, FilesWithSixDigitNumbersAndEmptyFieldsStillOpen) {
    // Written as the format always was: rounded numbers, an unnamed spectrum, no average.
    writeBytes(file("old.vtnz"),
               "+625R@!\r\n+,3,0,\r\nb0.5\r\nb0.25\r\np1,7.5,101,4.5,0,101.1,2,0\r\n+B,1,1,note\r\n"
               "m/z,,B\r\n100,3,1.5\r\n101,7.5,1.23457e+06\r\n");
    ASSERT_TRUE(packProject(file("old.vtnz")));
    EXPECT_FALSE(fs::exists(file("old.vtnz")));
    ASSERT_TRUE(openProject(set, file("old.vtn")));
    ASSERT_EQ(set.spectra.size(), 2u);
    EXPECT_EQ(set.spectra[0].name, "");
    EXPECT_EQ(set.spectra[0].classLabel, 3);
    EXPECT_EQ(set.spectra[0].baseline, (std::vector<double>{0.5, 0.25}));
    ASSERT_EQ(set.spectra[0].peaks.size(), 1u);
    EXPECT_DOUBLE_EQ(set.spectra[0].peaks[0].centre, 101.1);
    EXPECT_TRUE(set.spectra[0].peaks[0].modelled);
    EXPECT_EQ(set.spectra[1].description, "note");
    EXPECT_EQ(set.spectra[1].intensities, (std::vector<double>{1.5, 1.23457e+06}));
    EXPECT_EQ(set.xAxis, (std::vector<double>{100, 101}));
    EXPECT_FALSE(set.hasAverage());
}

TEST_F(ProjectFileTest, UnreadableProjectsAreRefusedAndLeaveNoTrace) {
    makeRichSet();
    ASSERT_TRUE(saveProject(set, file("good.vtn")));
    const std::string good = readBytes(file("good.vtn"));
    std::string flipped = good;
    flipped[good.size() / 3] = static_cast<char>(flipped[good.size() / 3] ^ 0x55);
    // A plain table packed as a project lacks the signature line.
    ASSERT_EQ(exportSingleFile(set, file("table.vtnz"), false), kExportWritten);
    ASSERT_TRUE(packProject(file("table.vtnz")));
    writeBytes(file("empty.vtn"), "");
    writeBytes(file("text.vtn"), "+625R@!\r\nnot a zip archive\r\n");
    writeBytes(file("cut.vtn"), good.substr(0, good.size() / 2));
    writeBytes(file("flipped.vtn"), flipped);
    // A baseline longer than the table's axis, and a peak index beyond it.
    writeBytes(file("long.vtnz"),
               "+625R@!\r\n+A,0,0,\r\nb1\r\nb2\r\nb3\r\nm/z,A\r\n1,1\r\n2,2\r\n");
    ASSERT_TRUE(packProject(file("long.vtnz")));
    writeBytes(file("index.vtnz"),
               "+625R@!\r\n+A,0,0,\r\np7,1,1,0,0,0,0,0\r\nm/z,A\r\n1,1\r\n2,2\r\n");
    ASSERT_TRUE(packProject(file("index.vtnz")));
    writeBytes(file("short.vtnz"), "+625R@!\r\n+A,0,0,\r\nm/z,A\r\n1,1\r\n");
    ASSERT_TRUE(packProject(file("short.vtnz")));
    // A table without a single spectrum header (found by fuzzing: it opened as an axis alone).
    writeBytes(file("nospectra.vtnz"), "+625R@!\r\n1+A,0,0,\r\nm/z,A\r\n101,1\r\n102,2\r\n");
    ASSERT_TRUE(packProject(file("nospectra.vtnz")));

    // Each refusal names the member and what is wrong with it (none for a missing file: the
    // system's reason says it).
    const std::string notZip = "it is not a project: no ZIP archive with a member could be read";
    const struct {
        const char* name;
        std::string fault;
    } cases[] = {
        {"missing.vtn", ""},
        {"table.vtn", "its member table.vtn does not start with a project's first line"},
        {"empty.vtn", notZip},
        {"text.vtn", notZip},
        {"cut.vtn", notZip},
        {"flipped.vtn", "its member good.vtn is damaged (its compressed data do not inflate)"},
        {"long.vtn", "its member long.vtn holds a baseline, average or peak beyond its x axis"},
        {"index.vtn", "its member index.vtn holds a baseline, average or peak beyond its x axis"},
        {"short.vtn", "its member short.vtn holds a table that is damaged or does not fit its "
                      "spectra"},
        {"nospectra.vtn", "its member nospectra.vtn holds no spectrum"},
    };
    for (const auto& c : cases) {
        const char* name = c.name;
        SCOPED_TRACE(name);
        SpectrumSet opened;
        std::string fault;
        EXPECT_FALSE(openProject(opened, file(name), nullptr, &fault));
        EXPECT_EQ(fault, c.fault);
        EXPECT_TRUE(opened.empty());
        EXPECT_TRUE(opened.xAxis.empty());
        EXPECT_FALSE(opened.hasAverage());
        EXPECT_TRUE(fs::is_empty(folder / "tmp"));
    }
    // The data reader itself tells a missing file from a missing signature.
    writeBytes(file("plain.csv"), "m/z,A\r\n1,1\r\n2,2\r\n");
    SpectrumSet direct;
    EXPECT_EQ(loadProjectData(direct, file("plain.csv")), -1);
    EXPECT_EQ(loadProjectData(direct, file("none.csv")), 0);
    EXPECT_TRUE(direct.empty());
}

TEST_F(ProjectFileTest, SavingTouchesNoFileButTheProjectAndItsOwnLeftovers) {
    makeRichSet();
    ASSERT_TRUE(saveProject(set, file("proj.vtn")));
    ASSERT_EQ(::chmod(file("proj.vtn").c_str(), 0640), 0);
    const std::string before = readBytes(file("proj.vtn"));

    // The user's own files beside the project, one with the name the format once used for its
    // intermediate file, one a folder; and what killed saves of this project left.
    writeBytes(file("proj.vtnz"), "mine");
    fs::create_directory(folder / "proj.vtn.saving-folder");
    for (const char* name : {"proj.vtn.backup", "proj.vtn.saving-ab12", "other.vtn.saving-Ab12Cd"})
        writeBytes(file(name), "mine");
    writeBytes(file("proj.vtn.saving-Ab12Cd"), "left");
    writeBytes(file("proj.vtn.saving-Ab12Cd.xY9z8W"), "left");
    const std::vector<std::string> theirs = {"other.vtn.saving-Ab12Cd",
                                             "proj.vtn",
                                             "proj.vtn.backup",
                                             "proj.vtn.saving-ab12",
                                             "proj.vtn.saving-folder",
                                             "proj.vtnz",
                                             "tmp"};

    set.spectra[0].name = "changed";
    EXPECT_FALSE(saveProject(set, file("missing/proj.vtn")));
    SpectrumSet empty;
    EXPECT_FALSE(saveProject(empty, file("proj.vtn")));
    EXPECT_EQ(readBytes(file("proj.vtn")), before);

    // A successful save replaces the file, keeps its permissions and removes only the leftovers.
    ASSERT_TRUE(saveProject(set, file("proj.vtn")));
    EXPECT_NE(readBytes(file("proj.vtn")), before);
    struct stat info {};
    ASSERT_EQ(::stat(file("proj.vtn").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(namesIn(folder), theirs);
    EXPECT_EQ(readBytes(file("proj.vtnz")), "mine");
    SpectrumSet back;
    ASSERT_TRUE(openProject(back, file("proj.vtn")));
    EXPECT_EQ(back.spectra[0].name, "changed");

    // A disk that fills up part-way (here a limit on the file size) fails the save, keeps the
    // previous project and leaves nothing behind.
    const std::string saved = readBytes(file("proj.vtn"));
    for (int k = 0; k < 2000; ++k) {
        set.spectra.push_back(set.spectra[0]);
        set.spectra.back().intensities.assign(set.xAxis.size(), 1.0 / (k + 3));
    }
    {
        testing::FileSizeLimit limit(4096);
        EXPECT_FALSE(saveProject(set, file("proj.vtn")));
    }
    EXPECT_TRUE(readBytes(file("proj.vtn")) == saved);
    EXPECT_EQ(namesIn(folder), theirs);
}

TEST_F(ProjectFileTest, OpenRefusesASetThatHoldsSpectra) {
    makeRichSet();
    ASSERT_TRUE(saveProject(set, file("proj.vtn")));
    EXPECT_FALSE(openProject(set, file("proj.vtn")));
    EXPECT_EQ(set.spectra.size(), 3u);
    EXPECT_EQ(set.average.sourceCount, 3);
}

}  // namespace
}  // namespace veltrane
