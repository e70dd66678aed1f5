// Exports and projects replace a file only when the new one is complete: a full disk, a
// failure or a killed process leaves the previous file and at most one temporary file, which
// the next write removes; and no export writes one file twice.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "FileFaults.h"
#include "ImportTestSupport.h"
#include "io/Export.h"
#include "io/ProjectFile.h"
#include "io/TextImport.h"
#include "io/formats/MzmlWriter.h"
#include "io/formats/SpectrumImport.h"
#include "support/FileBytes.h"
#include "support/SetBuilder.h"

namespace veltrane::testing {
namespace {

namespace fs = std::filesystem;

// Builds S0, S1 and so on over an axis that starts at 1000 and rises by 0.1. Needs at least one
// spectrum, because the average and the peaks are taken from the first, and at least two points,
// because the peak sits at index 1.
void makeSet(SpectrumSet& set, std::size_t spectra, std::size_t points) {
    SetContents contents{
        .axis = evenAxis(points, 1000.0, 0.1), .spectra = {}, .names = {}, .average = {}};
    for (std::size_t j = 0; j < spectra; ++j) {
        contents.names.push_back("S" + std::to_string(j));
        contents.spectra.emplace_back();
        // The product is taken before the remainder: spectrum 2 at point 500 gives 1000 % 977 =
        // 23, so 23 / 7. Spectrum 0 is zero throughout, which the exact CSV text expected in the
        // link test relies on.
        for (std::size_t i = 0; i < points; ++i)
            contents.spectra.back().push_back(static_cast<double>(i * j % 977) / 7.0);
    }
    fillSet(set, std::move(contents));
    set.average.intensities = set.spectra.front().intensities;
    // One peak at index 1 goes into the average first and is then copied to the first spectrum.
    // Amplitude and modelled are set after the copy, so only the spectrum's peak carries them and
    // the average's keeps its defaults.
    set.average.peaks = {Peak{}};
    set.average.peaks[0].index = 1;
    set.spectra.front().peaks = set.average.peaks;
    set.spectra.front().peaks[0].amplitude = 1;
    set.spectra.front().peaks[0].modelled = true;
    set.rebindAxes();
}

// Runs six exports in turn on the same folder under a tiny size limit. The single-file header
// alone, m/z followed by S0 to S19, takes 3 + 30 + 40 = 73 bytes, so a limit of 40 stops it before
// the first row.
TEST(ExportSafety, AFullDiskLeavesThePreviousFileAndNoOther) {
    ScratchFolder folder;
    SpectrumSet set;
    makeSet(set, 20, 500);
    const std::string path = folder.write("t.csv", "old");
    fs::create_directory(folder.path("sep"));
    // S0.csv is the name the first spectrum of the separate export gets, so that export too has a
    // previous file to lose.
    folder.write("sep/S0.csv", "old");
    const struct {
        const char* name;
        std::function<int()> run;
        int failed;
    } exports[] = {
        {"single", [&] { return exportSingleFile(set, path, false); }, kExportWriteFailed},
        {"average", [&] { return exportAverage(set, path); }, kExportNothing},
        {"model", [&] { return exportModel(set, path); }, kExportWriteFailed},
        {"areas", [&] { return exportPeakAreas(set, path, 50.0f); }, kExportWriteFailed},
        {"peaks", [&] { return exportPeakIntensities(set, path, 0.5, 21, 1.5); },
         kExportWriteFailed},
        {"separate", [&] { return exportSeparateFiles(set, folder.path("sep")); },
         kExportWriteFailed},
    };
    for (const auto& e : exports) {
        SCOPED_TRACE(e.name);
        {
            // The inner block ends the limit before the checks. The limit and the ignored SIGXFSZ
            // hold for the whole process, so they must not outlast the one export.
            FileSizeLimit limit(40);
            EXPECT_EQ(e.run(), e.failed);
        }
        EXPECT_EQ(readBytes(path), "old");
        EXPECT_EQ(readBytes(folder.path("sep/S0.csv")), "old");
        // Both folders are listed by name, so a temporary file left by a failed export shows up
        // even though the old contents are intact.
        EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"sep", "t.csv"}));
        EXPECT_EQ(namesIn(folder.path("sep")), std::vector<std::string>{"S0.csv"});
    }
}

// Of the three files planted beside the target, only the first is its name, then .saving- and six
// letters or digits. The second has a single character there and the third belongs to u.csv, so
// both must stay.
TEST(ExportSafety, AWriteReplacesTheFileALinkPointsToAndItsOwnLeftoversOnly) {
    ScratchFolder folder;
    SpectrumSet set;
    makeSet(set, 1, 2);
    const std::string target = folder.write("data/t.csv", "old");
    fs::create_symlink(target, folder.path("link.csv"));
    // The mode is set by hand so that finding 0640 again at the end shows the replacement took
    // over the old file's permissions.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    folder.write("data/t.csv.saving-Ab12Cd", "left");
    folder.write("data/t.csv.saving-x", "mine");
    folder.write("data/u.csv.saving-Ab12Cd", "mine");
    ASSERT_EQ(exportSingleFile(set, folder.path("link.csv"), false), kExportWritten);
    EXPECT_TRUE(fs::is_symlink(folder.path("link.csv")));
    EXPECT_EQ(readBytes(target), "m/z,S0\r\n1000,0\r\n1000.1,0\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(namesIn(folder.path("data")),
              (std::vector<std::string>{"t.csv", "t.csv.saving-x", "u.csv.saving-Ab12Cd"}));
}

// Exports once named their temporary file "<file>." and six letters or digits, which a user's
// file can match too. Only a file that is provably such a leftover goes: that name, owner-only
// as it was made, untouched for a while, the export's own header and no closing tag.
TEST(ExportSafety, AnMzmlExportRemovesOnlyProvableLeftoversOfTheOlderTemporaryName) {
    ScratchFolder folder;
    SpectrumSet set;
    makeSet(set, 3, 50);
    ASSERT_EQ(exportMzml(set, folder.path("whole.mzML"), {}).code, kExportWritten);
    const std::string whole = readBytes(folder.path("whole.mzML"));
    fs::remove(folder.path("whole.mzML"));
    // The first half keeps the export's header but lacks the closing tag, as an export killed
    // midway would.
    const std::string cut = whole.substr(0, whole.size() / 2);
    const std::string otherHeader =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<indexedmzML xmlns=\"http://psi.hupo.org/"
        "ms/mzml\" >\n  <mzML>\n";
    // The first row meets every condition for removal and each later one fails at least one. The
    // endings backup and notes1 are also six letters or digits, so only their content saves them.
    const struct {
        const char* name;
        std::string content;
        mode_t mode;
        bool old;
        bool goes;
    } files[] = {
        {"d.mzML.Ab12Cd", cut, 0600, true, true},
        {"d.mzML.backup", whole, 0600, true, false},        // complete
        {"d.mzML.Zz99Yy", cut, 0644, true, false},          // opened up: not as it was made
        {"d.mzML.Qq11Ww", cut, 0600, false, false},         // may still be written
        {"d.mzML.Rr22Tt", otherHeader, 0600, true, false},  // another program's
        {"d.mzML.notes1", "my notes\n", 0600, true, false},
        {"d.mzML.Ab12C", cut, 0600, true, false},   // five characters
        {"e.mzML.Ab12Cd", cut, 0600, true, false},  // another file's
    };
    // Starts with the file the export is about to create; the planted files that must survive are
    // added as they are written.
    std::vector<std::string> kept = {"d.mzML"};
    for (const auto& f : files) {
        const std::string path = folder.write(f.name, f.content);
        ASSERT_EQ(::chmod(path.c_str(), f.mode), 0);
        if (f.old) {
            // Moves access and modification time back an hour. This has to follow the write, which
            // sets the modification time to now.
            const timespec times[2] = {{.tv_sec = ::time(nullptr) - 3600, .tv_nsec = 0},
                                       {.tv_sec = ::time(nullptr) - 3600, .tv_nsec = 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        }
        if (!f.goes) kept.push_back(f.name);
    }
    // The rows are not in name order, and the comparison with the folder's listing depends on
    // order.
    std::sort(kept.begin(), kept.end());
    ASSERT_EQ(exportMzml(set, folder.path("d.mzML"), {}).code, kExportWritten);
    EXPECT_EQ(namesIn(folder.path()), kept);
    EXPECT_EQ(readBytes(folder.path("d.mzML.backup")), whole);
}

// Killed at several points of a write, a save or export leaves the previous file whole (or the
// complete new one) and at most one temporary file; the next write removes it.
TEST(ExportSafety, AKilledWriteLeavesThePreviousFileAndOneTemporaryAtMost) {
    ScratchFolder folder;
    SpectrumSet set;
    makeSet(set, 100, 2000);
    const struct {
        const char* file;
        std::function<bool(const std::string&)> write;
        // Tells whether the file at the path is a complete result, by reading it back. The old and
        // new versions come from the same set, so either one passes.
        std::function<bool(const std::string&)> intact;
    } writes[] = {
        {"p.vtn", [&](const std::string& p) { return saveProject(set, p); },
         [&](const std::string& p) {
             SpectrumSet back;
             return openProject(back, p) && back.spectra.size() == set.spectra.size() &&
                    back.spectra.back().intensities == set.spectra.back().intensities;
         }},
        {"e.mzML", [&](const std::string& p) { return exportMzml(set, p, {}) == kExportWritten; },
         [&](const std::string& p) {
             SpectrumSet back;
             std::string note;
             return importSpectrumFile(back, p, true, nullptr, note) == kImportDone &&
                    back.spectra.size() == set.spectra.size();
         }},
        {"t.csv",
         [&](const std::string& p) { return exportSingleFile(set, p, false) == kExportWritten; },
         [&, whole = std::string()](const std::string& p) mutable {
             // The first call exports to a second name and keeps the bytes. The lambda is mutable
             // and lives in the std::function, so later calls reuse them. The extra file is
             // removed at once, or it would count against the limit of two names below.
             if (whole.empty()) {
                 exportSingleFile(set, p + ".expected", false);
                 whole = readBytes(p + ".expected");
                 fs::remove(p + ".expected");
             }
             return readBytes(p) == whole;
         }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.file);
        const std::string path = folder.path(w.file);
        // A finished write comes first, so that each kill has a previous file to endanger.
        ASSERT_TRUE(w.write(path));
        // Microseconds: 3, 20 and 60 ms. Nothing is cleaned up between kills, so a leftover of one
        // is still there when the next child starts, and the bound of two names also shows that
        // leftovers do not pile up.
        for (const int delay : {3000, 20000, 60000}) {
            SCOPED_TRACE(delay);
            killWhileWriting([&] { w.write(path); }, std::chrono::microseconds(delay));
            EXPECT_TRUE(w.intact(path));
            EXPECT_LE(namesIn(folder.path()).size(), 2u);
        }
        ASSERT_TRUE(w.write(path));
        EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{w.file});
        // Empties the folder, since the next writer's checks count every name in it.
        fs::remove(path);
    }
}

// The writers of a whole file, for the tests that follow.
struct Writer {
    const char* file;
    std::function<bool(const std::string&)> write;
    std::string_view magic;  // how the written file starts
};

// The lambdas hold the caller's set by reference, so it must outlive the returned vector. The CSV
// start expects the first spectrum to be named S0, as makeSet does.
std::vector<Writer> wholeFileWriters(const SpectrumSet& set) {
    return {
        {"p.vtn", [&](const std::string& p) { return bool(saveProject(set, p)); }, "PK\x03\x04"},
        {"e.mzML", [&](const std::string& p) { return exportMzml(set, p, {}) == kExportWritten; },
         "<?xml"},
        {"t.csv",
         [&](const std::string& p) { return exportSingleFile(set, p, false) == kExportWritten; },
         "m/z,S0"},
    };
}

// A device or a pipe is written through (a save to a copy of /dev/null must not replace it with
// a file), and a link keeps linking to its target, which gets the new content.
TEST(ExportSafety, ADeviceOrAPipeIsWrittenThroughAndALinksTargetIsReplaced) {
    ScratchFolder folder;
    SpectrumSet set;
    makeSet(set, 3, 50);
    for (const Writer& w : wholeFileWriters(set)) {
        SCOPED_TRACE(w.file);
        const std::string device = folder.path("null");
        // Character device 1, 3 is the null device on Linux, so this node swallows what is written
        // to it.
        ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << "needs root";
        EXPECT_TRUE(w.write(device));
        struct stat info {};
        // lstat looks at the entry itself, so a regular file or a link put in the node's place
        // would be seen.
        ASSERT_EQ(::lstat(device.c_str(), &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode));

        const std::string pipe = folder.path("pipe");
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
        // Opened before the write so that a writer that replaced the pipe leaves no one
        // waiting; read until the writer is done and the pipe is empty.
        const int readEnd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(readEnd, 0);
        std::string received;
        std::atomic<bool> written{false};
        // Drains the pipe while the main thread writes. A pipe holds a limited amount, so a larger
        // export would block forever if nothing read it.
        std::thread reader([&] {
            char block[65536];
            for (;;) {
                // The flag is read before the pipe. If it was already set and the read then finds
                // nothing, no more can come. Checked after an empty read, it could miss bytes
                // written between the two steps.
                const bool last = written.load();
                const ssize_t got = ::read(readEnd, block, sizeof block);
                if (got > 0) {
                    received.append(block, static_cast<std::size_t>(got));
                } else if (last) {
                    break;
                } else {
                    // An empty pipe gives 0 when no writer has it open and -1 when one does;
                    // before the end, both just mean trying again.
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        });
        EXPECT_TRUE(w.write(pipe));
        // Set only once the write has returned, so all its bytes are in the pipe by then. The join
        // that follows makes it correct to use received here without a lock.
        written = true;
        reader.join();
        ::close(readEnd);
        ASSERT_EQ(::lstat(pipe.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
        EXPECT_EQ(received.substr(0, w.magic.size()), w.magic);

        // The target lies in a folder of its own, so a temporary file left beside the link and one
        // left beside the target are each noticed.
        const std::string target = folder.write("data/real", "old");
        fs::create_symlink(target, folder.path("link"));
        EXPECT_TRUE(w.write(folder.path("link")));
        EXPECT_TRUE(fs::is_symlink(folder.path("link")));
        EXPECT_EQ(readBytes(target).substr(0, w.magic.size()), w.magic);
        EXPECT_EQ(namesIn(folder.path()),
                  (std::vector<std::string>{"data", "link", "null", "pipe"}));
        EXPECT_EQ(namesIn(folder.path("data")), std::vector<std::string>{"real"});
        fs::remove_all(folder.path("data"));
        // The names must be free again, because mknod, mkfifo and create_symlink fail on an
        // existing one in the next round.
        for (const char* name : {"link", "null", "pipe"}) fs::remove(folder.path(name));
    }
}

// Two writers of one file at the same time: neither removes the other's temporary file, so both
// succeed, and the file is one of theirs.
TEST(ExportSafety, TwoWritesOfOneFileAtOnceBothSucceed) {
    ScratchFolder folder;
    SpectrumSet set;
    makeSet(set, 40, 2000);
    for (const Writer& w : wholeFileWriters(set)) {
        SCOPED_TRACE(w.file);
        const std::string path = folder.path(w.file);
        // The fork gives the child its own copy of the set, so the two processes meet only in the
        // folder.
        const pid_t other = ::fork();
        // The child reports its failed writes, 0 to 8, as its exit status. Leaving through _exit
        // skips destructors, so its copy of ScratchFolder is not destroyed while the parent still
        // uses the folder.
        if (other == 0) {
            int failed = 0;
            for (int k = 0; k < 8; ++k) failed += w.write(path) ? 0 : 1;
            ::_exit(failed);
        }
        // The parent's eight writes come before waitpid, so that they overlap with the child's.
        int failed = 0;
        for (int k = 0; k < 8; ++k) failed += w.write(path) ? 0 : 1;
        int status = 0;
        ::waitpid(other, &status, 0);
        EXPECT_EQ(failed, 0);
        // The exit status means something only after a normal exit, so a child killed by a signal
        // counts as a failure too.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(readBytes(path).substr(0, w.magic.size()), w.magic);
        EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{w.file});
        fs::remove(path);
    }
}

// The nameless spectrum at position 1 takes its place counted from one, 2.csv, so the one named 2
// becomes 2 (2). The second A becomes A (2), which in turn pushes the spectrum really named that
// to A (2) (2).
TEST(ExportSeparate, SpectraOfOneFileNameNeverOverwriteEachOther) {
    ScratchFolder folder;
    SpectrumSet set;
    set.xAxis = {100, 101};
    const std::vector<std::string> names = {"A", "", "2", "A", "A (2)"};
    for (std::size_t k = 0; k < names.size(); ++k) {
        Spectrum s;
        s.name = names[k];
        s.position = static_cast<int>(k);
        // The first value is the spectrum's index, so each file's content tells which spectrum it
        // came from.
        s.intensities = {static_cast<double>(k), 0.5};
        set.spectra.push_back(s);
    }
    set.rebindAxes();
    std::vector<std::string> renamed;
    EXPECT_EQ(exportSeparateFiles(set, folder.path(), &renamed), kExportWritten);
    const std::vector<std::string> files = {"A.csv", "2.csv", "2 (2).csv", "A (2).csv",
                                            "A (2) (2).csv"};
    for (std::size_t k = 0; k < files.size(); ++k)
        EXPECT_EQ(readBytes(folder.path(files[k])), "100," + std::to_string(k) + "\r\n101,0.5")
            << files[k];
    // Together with the contents checked above, the count shows that no further file was written.
    EXPECT_EQ(namesIn(folder.path()).size(), files.size());
    // Only the three names that had to give way are listed, in spectrum order; the number given to
    // the nameless spectrum is not reported as a renaming.
    EXPECT_EQ(renamed, (std::vector<std::string>{"2.csv -> 2 (2).csv", "A.csv -> A (2).csv",
                                                 "A (2).csv -> A (2) (2).csv"}));
    EXPECT_EQ(separateFilesRenamedNotice(renamed),
              std::string(kSeparateFilesRenamed) +
                  "\n2.csv -> 2 (2).csv\nA.csv -> A (2).csv\nA (2).csv -> A (2) (2).csv");
}

}  // namespace
}  // namespace veltrane::testing
