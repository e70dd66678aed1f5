// Memory of the readers follows the data they read, and running out of it is a clean failure.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <new>
#include <string>

#include "FileFaults.h"
#include "ImportTestSupport.h"
#include "io/ImportLineReader.h"
#include "io/ProjectFile.h"
#include "io/TextImport.h"
#include "io/ZipArchive.h"

namespace veltrane::testing {
namespace {

std::string wideRow(int cells) {
    std::string row = "1";
    for (int k = 0; k < cells; ++k) row += ",1";
    return row + "\n";
}

std::string repeated(const std::string& line, int times) {
    std::string text;
    text.reserve(line.size() * static_cast<std::size_t>(times));
    for (int k = 0; k < times; ++k) text += line;
    return text;
}

// Files of a few hundred kilobytes that once made the readers reserve gigabytes: room for every
// line times every column, or padding for every bare x value under a wide first row.
TEST(ImportMemory, SmallFilesTakeLittleMemory) {
    ScratchFolder folder;
    const struct {
        const char* name;
        std::string text;
        int result;
    } tables[] = {
        {"wide row, empty lines", "m/z\n" + wideRow(1000) + repeated("\n", 400000),
         kImportNotSpectra},
        {"wide row, bare x values", wideRow(1000) + repeated("2\n", 150000), kImportNotSpectra},
        {"wide row, ragged rows", wideRow(20) + repeated("2,1\n", 20000), kImportDone},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.name);
        const std::string path = folder.write("t.csv", t.text);
        SpectrumSet set;
        EXPECT_EQ(loadTextFile(set, path, true, false), t.result);
        if (t.result == kImportDone) {
            EXPECT_EQ(set.spectra.at(0).size(), set.xAxis.size());
        }
        const long grown = peakGrowthMb([&] {
            SpectrumSet other;
            loadTextFile(other, path, true, false);
        });
        EXPECT_GE(grown, 0);
        EXPECT_LT(grown, 100);
    }
    // 20 000 spectrum headers over a two-row table.
    std::string project = "+625R@!\r\n" + repeated("+\r\n", 20000) + "m/z\r\n1\r\n2\r\n";
    const std::string data = folder.write("p.vtnz", project);
    ASSERT_TRUE(packProject(data));
    const long grown = peakGrowthMb([&] {
        SpectrumSet set;
        openProject(set, folder.path("p.vtn"));
    });
    EXPECT_GE(grown, 0);
    EXPECT_LT(grown, 150);
}

// A progress bar that runs out of memory at a chosen step, as any allocation of a reader may.
class ExhaustingBar final : public IProgressBar {
public:
    explicit ExhaustingBar(int failAt) : failAt_(failAt) {}
    void create(const std::string&, int) override { steps_ = 0; }
    void step() override {
        if (++steps_ == failAt_) throw std::bad_alloc();
    }
    void setCaption(const std::string&) override {}
    void clear() override {}

private:
    int failAt_;
    int steps_ = 0;
};

TEST(ImportMemory, RunningOutOfMemoryFailsCleanlyAndKeepsTheSet) {
    ScratchFolder folder;
    const std::string table = folder.write("t.csv", "m/z,A,B\n1,1,2\n2,3,4\n3,5,6\n");
    folder.write("dir/a.csv", "1,1\n2,2\n3,3\n");
    folder.write("dir/b.csv", "1,4\n2,5\n3,6\n");
    const std::string average = folder.write("avg.csv", "1,1\n2,2\n3,3\n");
    SpectrumSet set;
    ASSERT_EQ(loadTextFile(set, table, true, false), kImportDone);
    const std::vector<Spectrum> before = set.spectra;
    const std::vector<double> axis = set.xAxis;
    for (const int failAt : {1, 2}) {
        SCOPED_TRACE(failAt);
        ExhaustingBar bar(failAt);
        set.setProgressBar(&bar);
        EXPECT_EQ(loadTextFile(set, table, false, false), kImportOutOfMemory);
        EXPECT_EQ(loadFolder(set, folder.path("dir")), kImportOutOfMemory);
        set.setProgressBar(nullptr);
        ASSERT_EQ(set.spectra.size(), before.size());
        for (std::size_t k = 0; k < before.size(); ++k)
            EXPECT_EQ(set.spectra[k].intensities, before[k].intensities);
        EXPECT_EQ(set.xAxis, axis);
    }
    // A first import that runs out of memory leaves the set empty, as it was.
    SpectrumSet empty;
    ExhaustingBar bar(2);
    empty.setProgressBar(&bar);
    EXPECT_EQ(loadFolder(empty, folder.path("dir")), kImportOutOfMemory);
    EXPECT_TRUE(empty.spectra.empty());
    EXPECT_TRUE(empty.xAxis.empty());
    EXPECT_EQ(loadAverage(set, average), kImportDone);
}

TEST(LineReaderLimit, ALineBeyondTheLimitEndsTheReadingAsAFailure) {
    ScratchFolder folder;
    LineReader reader;
    ASSERT_TRUE(
        reader.open(folder.write("l.txt", "short\n" + std::string(100, 'x') + "\nafter\n")));
    reader.setLineLimit(50);
    std::string_view line;
    EXPECT_TRUE(reader.next(line));
    EXPECT_EQ(line, "short");
    EXPECT_FALSE(reader.next(line));
    EXPECT_TRUE(reader.lineTooLong());
    // Blocks of whole lines never grow past the limit to hold one line.
    ASSERT_TRUE(reader.open(folder.write("b.txt", std::string(3 << 20, 'x'))));
    EXPECT_FALSE(reader.failed());
    reader.setLineLimit(1 << 20);
    EXPECT_FALSE(reader.nextBlock(line, 1 << 16));
    EXPECT_TRUE(reader.failed());
}

}  // namespace
}  // namespace veltrane::testing
