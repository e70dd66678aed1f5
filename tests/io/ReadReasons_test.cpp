// The operating system's reason for a failed read, kept by the readers as the failing call gave
// it: for an open, for a read that fails after the open succeeded, and none for a fault of the
// data.
//
// /proc/self/mem stands for a failing disk: it opens as a regular file of no declared size, and
// its first read (at address 0, never mapped) fails with EIO whoever runs the test, root
// included. A folder opened as a file fails with EISDIR.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "io/ImportLineReader.h"
#include "io/ProjectFile.h"
#include "io/TextImport.h"
#include "io/formats/ByteStream.h"
#include "io/formats/SpectrumImport.h"
#include "support/ScratchFolder.h"

namespace veltrane {
namespace {

using testing::ScratchFolder;

// A link named `name` to a file whose first read fails with EIO.
std::string failingFile(const ScratchFolder& dir, const std::string& name) {
    const std::string path = dir.path(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    EXPECT_EQ(::symlink("/proc/self/mem", path.c_str()), 0) << std::strerror(errno);
    return path;
}

TEST(ReadReasons, EachReaderKeepsTheReasonOfTheCallThatFailed) {
    ScratchFolder dir;
    const std::string failing = failingFile(dir, "mem.csv");
    const std::string failingMzml = failingFile(dir, "mem.mzML");
    failingFile(dir, "tables/a.csv");
    failingFile(dir, "formats/a.mzML");
    std::filesystem::create_directories(dir.path("folder.csv"));
    const std::string words = dir.write("words.csv", "a,b\nc,d\n");
    const std::string missing = dir.path("missing.csv");
    std::string note;
    using Read = std::function<FileResult(SpectrumSet&)>;
    const struct {
        const char* what;
        Read read;
        int code;
        int osError;
    } cases[] = {
        {"table: read fails", [&](SpectrumSet& s) { return loadTextFile(s, failing, true, false); },
         kImportCannotOpen, EIO},
        {"table: a folder",
         [&](SpectrumSet& s) { return loadTextFile(s, dir.path("folder.csv"), true, false); },
         kImportCannotOpen, EISDIR},
        {"table: missing", [&](SpectrumSet& s) { return loadTextFile(s, missing, true, false); },
         kImportCannotOpen, ENOENT},
        {"table: no numbers, a fault of the data",
         [&](SpectrumSet& s) { return loadTextFile(s, words, true, false); }, kImportNotSpectra, 0},
        {"average: read fails", [&](SpectrumSet& s) { return loadAverage(s, failing); },
         kImportCannotOpen, EIO},
        {"folder: a file's read fails",
         [&](SpectrumSet& s) { return loadFolder(s, dir.path("tables")); }, kImportCannotOpen, EIO},
        {"import: a table whose read fails",
         [&](SpectrumSet& s) { return importSpectrumFile(s, failing, true, nullptr, note); },
         kImportCannotOpen, EIO},
        {"import: an mzML whose read fails",
         [&](SpectrumSet& s) { return importSpectrumFile(s, failingMzml, true, nullptr, note); },
         kImportNotSpectra, EIO},
        {"import folder: an mzML whose read fails",
         [&](SpectrumSet& s) {
             return importSpectrumFolder(s, dir.path("formats"), nullptr, note);
         },
         kImportNotSpectra, EIO},
        {"project: missing", [&](SpectrumSet& s) { return openProject(s, missing); }, 0, ENOENT},
        {"project: a folder",
         [&](SpectrumSet& s) { return openProject(s, dir.path("folder.csv")); }, 0, EISDIR},
        {"project: not a ZIP archive, a fault of the data",
         [&](SpectrumSet& s) { return openProject(s, words); }, 0, 0},
    };
    for (const auto& c : cases) {
        SpectrumSet set;
        const FileResult r = c.read(set);
        EXPECT_EQ(r.code, c.code) << c.what;
        EXPECT_EQ(r.osError, c.osError) << c.what << ": " << std::strerror(r.osError);
        EXPECT_TRUE(set.spectra.empty()) << c.what;
    }
    // The format reader's own text stays as it was; the reason comes beside it.
    SpectrumSet set;
    (void)importSpectrumFile(set, failingMzml, true, nullptr, note);
    EXPECT_EQ(note, "Error reading file mem.mzML: the file cannot be read");
}

// Gives its text, then fails as a disk does in the middle of a file.
class FailingSource final : public LineSource {
public:
    explicit FailingSource(std::string text) : text_(std::move(text)) {}
    std::ptrdiff_t read(char* into, std::size_t bytes) override {
        if (at_ == text_.size()) {
            error_ = EIO;
            return -1;
        }
        const std::size_t n = std::min(bytes, text_.size() - at_);
        std::memcpy(into, text_.data() + at_, n);
        at_ += n;
        return static_cast<std::ptrdiff_t>(n);
    }
    bool rewind() override {
        at_ = 0;
        return true;
    }
    [[nodiscard]] int osError() const override { return error_; }

private:
    std::string text_;
    std::size_t at_ = 0;
    int error_ = 0;
};

TEST(ReadReasons, AReadThatFailsInTheMiddleOfATableKeepsItsReason) {
    LineReader reader;
    reader.open(std::make_unique<FailingSource>("x,A\n1,2\n2,3\n3,4\n"));
    SpectrumSet set;
    EXPECT_EQ(loadTextTable(set, reader, true, false), kImportCannotOpen);
    EXPECT_EQ(reader.osError(), EIO);
    EXPECT_TRUE(set.spectra.empty());
}

TEST(ReadReasons, AnArchiveThatCannotBeReadSaysWhy) {
    ScratchFolder dir;
    const std::string failing = failingFile(dir, "mem.gz");
    try {
        forEachPackedFile(failing, [](const std::string&, ByteStream&) { return true; });
        ADD_FAILURE() << "no error";
    } catch (const FormatError& e) {
        EXPECT_STREQ(e.what(), "the file cannot be opened as a compressed file");
        EXPECT_EQ(e.osError(), EIO);
    }
}

}  // namespace
}  // namespace veltrane
