#include "io/ProjectFile.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <zip.h>

#include "io/Export.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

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

std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets its own folder, also used as the system temporary folder, so that leftover
// temporary files show up.
class ProjectFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "veltrane-project-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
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
        fs::remove_all(folder);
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

    fs::path folder;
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
    ASSERT_EQ(saveProjectData(set, file("p.vtnz")), 1);
    ASSERT_EQ(exportSingleFile(set, file("p.vtnz"), true, NumberStyle::Exact), kExportWritten);
    EXPECT_EQ(readBytes(file("p.vtnz")),
              "+625R@!\r\n+S1,2,0,\r\nb0.5\r\nb0.5\r\np1,7.5,101,0,0,0,0,0\r\nm/z,S1\r\n100,3\r\n101,7.5\r\n");
}

TEST_F(ProjectFileTest, SaveAndOpenKeepEveryStoredFieldExactly) {
    makeRichSet();
    ASSERT_TRUE(saveProject(set, file("proj.vtn")));
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"proj.vtn", "tmp"}));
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
    EXPECT_EQ(back.loadedSpectra.size(), 3u);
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
    writeBytes(file("long.vtnz"), "+625R@!\r\n+A,0,0,\r\nb1\r\nb2\r\nb3\r\nm/z,A\r\n1,1\r\n2,2\r\n");
    ASSERT_TRUE(packProject(file("long.vtnz")));
    writeBytes(file("index.vtnz"), "+625R@!\r\n+A,0,0,\r\np7,1,1,0,0,0,0,0\r\nm/z,A\r\n1,1\r\n2,2\r\n");
    ASSERT_TRUE(packProject(file("index.vtnz")));
    writeBytes(file("short.vtnz"), "+625R@!\r\n+A,0,0,\r\nm/z,A\r\n1,1\r\n");
    ASSERT_TRUE(packProject(file("short.vtnz")));

    for (const char* name : {"missing.vtn", "table.vtn", "empty.vtn", "text.vtn", "cut.vtn",
                             "flipped.vtn", "long.vtn", "index.vtn", "short.vtn"}) {
        SCOPED_TRACE(name);
        SpectrumSet opened;
        EXPECT_FALSE(openProject(opened, file(name)));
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

TEST_F(ProjectFileTest, AFailedSaveLeavesThePreviousProjectUntouched) {
    makeRichSet();
    ASSERT_TRUE(saveProject(set, file("proj.vtn")));
    ASSERT_EQ(::chmod(file("proj.vtn").c_str(), 0640), 0);
    const std::string before = readBytes(file("proj.vtn"));

    // The intermediate data file cannot be created where a folder of its name stands.
    set.spectra[0].name = "changed";
    fs::create_directory(folder / "proj.vtnz");
    EXPECT_FALSE(saveProject(set, file("proj.vtn")));
    EXPECT_EQ(readBytes(file("proj.vtn")), before);
    EXPECT_TRUE(fs::is_directory(folder / "proj.vtnz"));
    fs::remove(folder / "proj.vtnz");
    // Packing a data file that is not there fails after the temporary archive was made.
    EXPECT_FALSE(packProject(file("proj.vtnz")));
    EXPECT_EQ(readBytes(file("proj.vtn")), before);
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"proj.vtn", "tmp"}));
    EXPECT_FALSE(saveProject(set, file("missing/proj.vtn")));
    SpectrumSet empty;
    EXPECT_FALSE(saveProject(empty, file("proj.vtn")));
    EXPECT_EQ(readBytes(file("proj.vtn")), before);

    // A successful save replaces the file and keeps its permissions.
    ASSERT_TRUE(saveProject(set, file("proj.vtn")));
    EXPECT_NE(readBytes(file("proj.vtn")), before);
    struct stat info {};
    ASSERT_EQ(::stat(file("proj.vtn").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"proj.vtn", "tmp"}));
    SpectrumSet back;
    ASSERT_TRUE(openProject(back, file("proj.vtn")));
    EXPECT_EQ(back.spectra[0].name, "changed");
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
