// Compressed files, archives and folder trees through the import entries.

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>

#include "../ImportTestSupport.h"
#include "FormatFixtures.h"
#include "io/TextImport.h"
#include "io/formats/SpectrumImport.h"
#include "support/FileBytes.h"

namespace veltrane {
namespace {

using testing::packValues;
using testing::ScratchFolder;

// The tables stored beside spectra from mzml() repeat these four x values, so both kinds land on
// one axis.
const std::vector<double> kMz{100, 101, 102, 103};
const std::vector<double> kY{5, 0, 7, 1};

// The spot goes into the spotID attribute, and the tests find it again as the name of the imported
// spectrum: mzml("A1") gives a spectrum called A1.
std::string mzml(const std::string& spot) {
    return testing::mzmlDocument(
        testing::mzmlSpectrum("index=\"0\" id=\"s\" spotID=\"" + spot + "\"", "", kMz, kY));
}

// The length goes through a cast because gzwrite takes an unsigned count. gzclose flushes what
// zlib still buffers and writes the trailer, so the file is complete once this returns.
void writeGzip(const std::string& path, const std::string& content) {
    gzFile f = gzopen(path.c_str(), "wb");
    gzwrite(f, content.data(), static_cast<unsigned>(content.size()));
    gzclose(f);
}

// A zip (or, with gzip, a .tar.gz) of the given files.
void writeArchive(const std::string& path,
                  const std::vector<std::pair<std::string, std::string>>& files, bool zip) {
    // libarchive wants the format and filter chosen before the file is opened, and a header before
    // the data of its entry.
    archive* a = archive_write_new();
    if (zip) {
        archive_write_set_format_zip(a);
    } else {
        // Restricted pax writes plain ustar headers unless an entry needs an extension. The gzip
        // filter then compresses the whole tar stream, whereas a zip compresses member by member.
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_gzip(a);
    }
    archive_write_open_filename(a, path.c_str());
    for (const auto& [name, content] : files) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        // The size belongs to the header, so it must be known before archive_write_header; a tar
        // reader uses it to find where the next member starts.
        archive_entry_set_size(e, static_cast<la_int64_t>(content.size()));
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_write_header(a, e);
        archive_write_data(a, content.data(), content.size());
        // The entry holds metadata alone and belongs to this loop, so it is released after its
        // data is written and a fresh one carries the next name and size.
        archive_entry_free(e);
    }
    // Closing writes what ends the archive, such as the central directory of a zip or the last
    // compressed block of a tarball. Freeing then releases the writer.
    archive_write_close(a);
    archive_write_free(a);
}

// Both imports go into one set, so the second must append to the first: one spectrum from the mzML
// plus the two columns B and C makes three.
TEST(PackedImport, GzipOfAFormatAndOfATableAreReadWithoutUnpacking) {
    ScratchFolder dir;
    writeGzip(dir.path("a.mzML.gz"), mzml("A1"));
    writeGzip(dir.path("t.csv.gz"), "m/z,B,C\n100,1,2\n101,3,4\n102,5,6\n103,7,8\n");
    SpectrumSet set;
    std::string note;
    ASSERT_EQ(importSpectrumFile(set, dir.path("a.mzML.gz"), true, nullptr, note), kImportDone)
        << note;
    ASSERT_EQ(importSpectrumFile(set, dir.path("t.csv.gz"), false, nullptr, note), kImportDone)
        << note;
    ASSERT_EQ(set.spectra.size(), 3u);
    EXPECT_EQ(set.spectra[0].name, "A1");
    EXPECT_EQ(set.spectra[1].name, "B");
    EXPECT_EQ(set.spectra[2].intensities, (std::vector<double>{2, 4, 6, 8}));
    // The default-constructed iterator is the end, so this counts directory entries. Two are the
    // .gz files themselves; an unpacked copy left beside them would raise the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(PackedImport, EveryFileOfAZipOrTarballInStoredOrder) {
    for (bool zip : {true, false}) {
        ScratchFolder dir;
        const std::string path = dir.path(zip ? "set.zip" : "set.tar.gz");
        // The table sits between the two spectra and inside a subfolder. The expected order two,
        // S1, S3 therefore shows the table moving ahead while the others keep their stored order,
        // and its name losing both folder and extension.
        writeArchive(path,
                     {{"one.mzML", mzml("S1")},
                      {"notes/two.csv", "m/z,T\n100,1\n101,1\n102,1\n103,1\n"},
                      {"three.mzML", mzml("S3")}},
                     zip);
        SpectrumSet set;
        std::string note;
        ASSERT_EQ(importSpectrumFile(set, path, true, nullptr, note), kImportDone) << note;
        ASSERT_EQ(set.spectra.size(), 3u);
        // Tables are read as the table reader reads them (a lone header name does not count, so
        // the spectrum takes the file's name), before the spectra of the other formats.
        EXPECT_EQ(set.spectra[0].name, "two");
        EXPECT_EQ(set.spectra[1].name, "S1");
        EXPECT_EQ(set.spectra[2].name, "S3");
    }
}

TEST(PackedImport, ADamagedMemberOrStreamLeavesTheSetAlone) {
    ScratchFolder dir;
    writeArchive(dir.path("set.zip"),
                 {{"one.mzML", mzml("S1")}, {"bad.mzML", mzml("S2").substr(0, 200)}}, true);
    std::string gz;
    {
        writeGzip(dir.path("tmp.gz"), mzml("S1"));
        gz = dir.read("tmp.gz");
        std::filesystem::remove(dir.path("tmp.gz"));
    }
    dir.write("cut.mzML.gz", gz.substr(0, gz.size() / 2));
    for (const char* name : {"set.zip", "cut.mzML.gz"}) {
        SpectrumSet set;
        std::string note;
        const FileResult r = importSpectrumFile(set, dir.path(name), true, nullptr, note);
        EXPECT_EQ(r.code, kImportNotSpectra) << name;
        // Damaged data is no fault of the system: no reason of its own comes with it.
        EXPECT_EQ(r.osError, 0) << name;
        EXPECT_EQ(note.rfind(std::string("Error reading file ") + name + ": ", 0), 0u) << note;
        EXPECT_TRUE(set.spectra.empty());
    }
}

// Each table of an archive is held until all are read; none of them may hold a descriptor
// meanwhile, or an archive of more tables than the descriptor limit could not be read.
TEST(PackedImport, AnArchiveOfMoreTablesThanOpenFilesAllowedIsRead) {
    ScratchFolder dir;
    std::vector<std::pair<std::string, std::string>> files;
    for (int k = 0; k < 300; ++k)
        files.emplace_back(
            "t" + std::to_string(1000 + k) + ".csv",
            "m/z,S" + std::to_string(k) + "\n100,1\n101," + std::to_string(k) + "\n");
    writeArchive(dir.path("many.zip"), files, true);
    rlimit saved{};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    rlimit lower = saved;
    lower.rlim_cur = 128;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lower), 0);
    SpectrumSet set;
    std::string note;
    const FileResult r = importSpectrumFile(set, dir.path("many.zip"), true, nullptr, note);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_EQ(r.code, kImportDone) << note;
    ASSERT_EQ(set.spectra.size(), 300u);
    EXPECT_EQ(set.spectra[299].intensities, (std::vector<double>{1, 299}));
}

// A table larger than an archive holds in memory is read from the archive when its turn comes
// (the archive opened again and walked to it, once per reading): the set is the one the plain
// files give, in stored order, in a zip and in a tarball, and a fault in that table's data,
// found only then, is named with the table.
TEST(PackedImport, ATableLargerThanAnArchiveHoldsIsReadFromItInItsTurn) {
    const std::string small = "m/z,B\n100,1\n101,2\n102,3\n103,4\n";
    // Rows, then comment lines past the size held in memory, then more rows.
    const std::string rows = "m/z,C,D\n100,5,6\n101,7,8\n";
    const std::string comment = "#" + std::string((std::size_t{1} << 20) - 2, '-') + "\n";
    const std::size_t comments = kHeldTableBytes / comment.size() + 8;
    const std::string last = "102,9,10\n103,11,12\n";
    for (const bool zip : {true, false}) {
        SCOPED_TRACE(zip ? "zip" : "tar.gz");
        ScratchFolder dir;
        const std::string path = dir.path(zip ? "set.zip" : "set.tar.gz");
        {
            archive* a = archive_write_new();
            if (zip) {
                archive_write_set_format_zip(a);
            } else {
                archive_write_set_format_pax_restricted(a);
                archive_write_add_filter_gzip(a);
            }
            archive_write_open_filename(a, path.c_str());
            const auto member = [&](const std::string& name, const std::vector<std::string>& parts,
                                    std::size_t repeat) {  // parts[1] written `repeat` times
                std::size_t size = 0;
                for (std::size_t k = 0; k < parts.size(); ++k)
                    size += parts[k].size() * (k == 1 ? repeat : 1);
                archive_entry* e = archive_entry_new();
                archive_entry_set_pathname(e, name.c_str());
                archive_entry_set_size(e, static_cast<la_int64_t>(size));
                archive_entry_set_filetype(e, AE_IFREG);
                archive_entry_set_perm(e, 0644);
                archive_write_header(a, e);
                for (std::size_t k = 0; k < parts.size(); ++k)
                    for (std::size_t r = 0; r < (k == 1 ? repeat : 1); ++r)
                        archive_write_data(a, parts[k].data(), parts[k].size());
                archive_entry_free(e);
            };
            member("first.csv", {small}, 1);
            member("big.csv", {rows, comment, last}, comments);
            member("third.csv", {small}, 1);
            archive_write_close(a);
            archive_write_free(a);
        }
        SpectrumSet set;
        std::string note;
        ASSERT_EQ(importSpectrumFile(set, path, true, nullptr, note), kImportDone) << note;
        ASSERT_EQ(set.spectra.size(), 4u);
        EXPECT_EQ(set.spectra[0].name, "first");
        EXPECT_EQ(set.spectra[1].name, "C");
        EXPECT_EQ(set.spectra[2].name, "D");
        EXPECT_EQ(set.spectra[2].intensities, (std::vector<double>{6, 8, 10, 12}));
        EXPECT_EQ(set.spectra[3].name, "third");
        EXPECT_EQ(set.xAxis, (std::vector<double>{100, 101, 102, 103}));

        // Damage in the big table's last bytes, which the walk that held the others skipped
        // (a tarball's walk inflates them, and finds the fault there).
        if (!zip) continue;
        std::string bytes = testing::readBytes(path);
        const std::size_t at = bytes.find("third.csv");
        ASSERT_NE(at, std::string::npos);
        for (std::size_t k = at - 300; k < at - 200; ++k) bytes[k] = static_cast<char>(~bytes[k]);
        const std::string broken = dir.write("broken.zip", bytes);
        SpectrumSet other;
        const FileResult r = importSpectrumFile(other, broken, true, nullptr, note);
        EXPECT_EQ(r.code, kImportNotSpectra) << note;
        EXPECT_EQ(note.rfind("Error reading file broken.zip: big.csv: ", 0), 0u) << note;
        EXPECT_TRUE(other.spectra.empty());
    }
}

// Bytes that name a filter libarchive can only run as an outside program (lrzip, lzop, grzip)
// never start that program: the file is simply not a spectrum file.
TEST(PackedImport, AStreamNamingAnOutsideDecompressorRunsNoProgram) {
    ScratchFolder dir;
    const std::string marker = dir.path("ran");
    for (const char* program :
         {"lrzip", "lzop", "grzip", "lz4", "lzip", "zstd", "gzip", "bzip2", "xz"}) {
        const std::string script = dir.write(std::string("bin/") + program,
                                             "#!/bin/sh\ntouch '" + marker + "'\ncat >/dev/null\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    const std::string magics[] = {std::string("LRZI\0\6", 6) + std::string(40, '\1'),
                                  std::string("\x89LZO\0\r\n\x1a\n", 9) + std::string(40, '\1'),
                                  std::string("GRZipII\0\1\2\3\4", 12) + std::string(40, '\1')};
    const char* oldPath = std::getenv("PATH");
    const std::string saved = oldPath ? oldPath : "";
    ::setenv("PATH", dir.path("bin").c_str(), 1);
    for (const std::string& magic : magics) {
        writeGzip(dir.path("x.mzML.gz"), magic);
        writeGzip(dir.path("inner.gz"), magic);
        SpectrumSet set;
        std::string note;
        EXPECT_NE(importSpectrumFile(set, dir.path("x.mzML.gz"), true, nullptr, note).code,
                  kImportDone);
        EXPECT_FALSE(std::filesystem::exists(marker)) << magic.substr(0, 4);
        std::filesystem::remove(marker);
    }
    ::setenv("PATH", saved.c_str(), 1);
}

// TD is 4, matching the four 32-bit values the tests put into a good fid. Just ML2 varies: acqus
// gets 280 and acqu gets 1, so the first x value of 226.7619 tells which of the two was used.
std::string flexParameters(const std::string& ml2) {
    return "##$TD= 4\n##$BYTORDA= 0\n##$DELAY= 10000\n##$DW= 20\n##$ML1= 2400000\n##$ML2= " + ml2 +
           "\n##$ML3= -0.0013\n";
}

TEST(PackedImport, AnImzmlFindsItsBinaryFileInTheArchiveInEitherOrder) {
    const testing::Imzml f = testing::makeImzml(false);
    for (bool binaryFirst : {true, false}) {
        ScratchFolder dir;
        std::vector<std::pair<std::string, std::string>> members{{"run/img.imzML", f.xml},
                                                                 {"run/img.ibd", f.ibd}};
        if (binaryFirst) std::swap(members[0], members[1]);
        writeArchive(dir.path("img.zip"), members, true);
        SpectrumSet set;
        std::string note;
        ASSERT_EQ(importSpectrumFile(set, dir.path("img.zip"), true, nullptr, note), kImportDone)
            << note;
        ASSERT_EQ(set.spectra.size(), 2u);
        EXPECT_EQ(set.spectra[1].name, "x2_y7");
        EXPECT_EQ(set.xAxis, (std::vector<double>{10, 20, 30}));
        // The second pixel's own axis is 10, 21, 30: interpolated onto the first one's.
        EXPECT_DOUBLE_EQ(set.spectra[1].intensities[1], 4 + 10.0 / 11);
    }
    // Without its binary file, or with the wrong one, nothing is imported and the message says
    // which member lacks what.
    const testing::Imzml other =
        testing::makeImzml(false, "{00000000-0000-0000-0000-000000000000}");
    const std::pair<std::vector<std::pair<std::string, std::string>>, std::string> faults[] = {
        {{{"run/img.imzML", f.xml}, {"run/other.ibd", f.ibd}},
         "Error reading file img.zip: run/img.imzML: its binary data file img.ibd is not in the "
         "archive"},
        {{{"run/img.ibd", f.ibd}, {"run/img.imzML", other.xml}},
         "Error reading file img.zip: run/img.imzML: the universally unique identifier of img.ibd "
         "does not match"},
    };
    for (const auto& [members, message] : faults) {
        ScratchFolder dir;
        writeArchive(dir.path("img.zip"), members, true);
        SpectrumSet set;
        std::string note;
        EXPECT_EQ(importSpectrumFile(set, dir.path("img.zip"), true, nullptr, note),
                  kImportNotSpectra);
        EXPECT_EQ(note.substr(0, message.size()), message) << note;
        EXPECT_TRUE(set.spectra.empty());
    }
}

TEST(PackedImport, FlexAcquisitionsInATarballReadAsTheirFolderWouldBe) {
    // As a tar made without sorting may hold them: a fid before its parameters, an acqu before
    // the acqus that wins over it, processed data beside them.
    ScratchFolder dir;
    std::vector<std::pair<std::string, std::string>> members;
    // B1 is stored before A1 while the checks below expect A1 first, so acquisitions come out
    // sorted by path, not in stored order.
    for (const char* spot : {"0_B1", "0_A1"}) {
        const std::string base = std::string("s1/") + spot + "/1/1SLin/";
        members.push_back({base + "fid", packValues<std::int32_t>({1, 2, 3, 4})});
        members.push_back({base + "acqu", flexParameters("1")});
        // This file must not become a spectrum of its own: the import has to yield two spectra,
        // one for each fid.
        members.push_back({base + "pdata/1/1r", std::string("\x01\x00\x00\x00\xff\xff", 6)});
        members.push_back({base + "acqus", flexParameters("280")});
    }
    writeArchive(dir.path("flex.tar.gz"), members, false);
    SpectrumSet archived;
    std::string note;
    ASSERT_EQ(importSpectrumFile(archived, dir.path("flex.tar.gz"), true, nullptr, note),
              kImportDone)
        << note;
    ASSERT_EQ(archived.spectra.size(), 2u);
    EXPECT_EQ(archived.spectra[0].name, "s1/0_A1/1/1SLin");
    EXPECT_EQ(archived.spectra[1].name, "s1/0_B1/1/1SLin");
    EXPECT_NEAR(archived.xAxis[0], 226.7619, 1e-4);

    // The same files on disk, imported as a folder, give the same acquisitions.
    for (const auto& [name, content] : members) dir.write("tree/" + name, content);
    SpectrumSet folder;
    ASSERT_EQ(importSpectrumFolder(folder, dir.path("tree"), nullptr, note), kImportDone) << note;
    ASSERT_EQ(folder.spectra.size(), 2u);
    EXPECT_EQ(folder.spectra[0].name, archived.spectra[0].name);
    EXPECT_EQ(folder.xAxis, archived.xAxis);
    EXPECT_EQ(folder.spectra[1].intensities, archived.spectra[1].intensities);

    // The acquisitions' other files are no tables; a table elsewhere in the archive still is.
    members.push_back({"notes/t.csv", "m/z,T\n226,1\n227,1\n228,1\n229,1\n"});
    writeArchive(dir.path("mixed.zip"), members, true);
    SpectrumSet mixed;
    ASSERT_EQ(importSpectrumFile(mixed, dir.path("mixed.zip"), true, nullptr, note), kImportDone)
        << note;
    // Two acquisitions and one table make three. A higher count would mean that parameter or
    // processed files had been read as tables too.
    ASSERT_EQ(mixed.spectra.size(), 3u);
    EXPECT_EQ(mixed.spectra[0].name, "t");

    // A fid with no parameters anywhere in its folder.
    writeArchive(dir.path("lone.zip"), {{"a/fid", packValues<std::int32_t>({1, 2, 3, 4})}}, true);
    SpectrumSet lone;
    EXPECT_EQ(importSpectrumFile(lone, dir.path("lone.zip"), true, nullptr, note),
              kImportNotSpectra);
    // The whole note is compared here. It names the archive first and then the member with its
    // path inside the archive.
    EXPECT_EQ(note,
              "Error reading file lone.zip: a/fid: the folder holds no acqus or acqu file beside "
              "the fid");
}

TEST(FolderImport, FindsEveryFidInTheTreeNamedBelowTheChosenFolder) {
    ScratchFolder dir;
    for (const char* spot : {"0_B1", "0_A1"}) {
        const std::string base = std::string("cohort/s1/") + spot + "/1/1SLin/";
        dir.write(base + "acqus", flexParameters("280"));
        dir.write(base + "acqu", flexParameters("1"));  // acqus wins
        dir.write(base + "fid", packValues<std::int32_t>({1, 2, 3, 4}));
    }
    // Six files lie in the tree, but an acquisition counts once through its fid, so the list has
    // two entries.
    const std::vector<std::string> listed = listFormatFiles(dir.path("cohort"));
    ASSERT_EQ(listed.size(), 2u);
    SpectrumSet set;
    testing::RecordingBar bar;
    set.setProgressBar(&bar);
    std::string note;
    ASSERT_EQ(importSpectrumFolder(set, dir.path("cohort"), nullptr, note), kImportDone) << note;
    ASSERT_EQ(set.spectra.size(), 2u);
    // The chosen folder and the file name both drop out: cohort/s1/0_A1/1/1SLin/fid becomes
    // s1/0_A1/1/1SLin. A1 comes first although B1 was written first.
    EXPECT_EQ(set.spectra[0].name, "s1/0_A1/1/1SLin");
    EXPECT_EQ(set.spectra[1].name, "s1/0_B1/1/1SLin");
    EXPECT_NEAR(set.xAxis[0], 226.7619, 1e-4);
    EXPECT_EQ(bar.captions.front(), "Loading from folder");
    // The bar advances once per acquisition, not per file, and must be closed again when the
    // import returns.
    EXPECT_EQ(bar.steps, 2);
    EXPECT_FALSE(bar.open);
}

TEST(FolderImport, TablesStillGoTheirOwnWayAndTheDialogIsAskedOnce) {
    ScratchFolder dir;
    // The three files have three different axes: b adds 100.5 to the points of a, and c adds 99.
    // More than one file thus gives cause to ask, yet the dialog may appear a single time.
    dir.write("f/a.csv", "100,1\n101,2\n102,3\n103,4\n");
    dir.write("f/b.csv", "100,1\n100.5,2\n101,3\n102,4\n103,5\n");
    dir.write("f/c.mzML", testing::mzmlDocument(testing::mzmlSpectrum(
                              "index=\"0\" id=\"s\" spotID=\"M\"", "", {99, 100, 101}, {1, 1, 1})));
    SpectrumSet set;
    testing::ScriptedAsker asker(true, kRescaleMerge);
    std::string note;
    ASSERT_EQ(importSpectrumFolder(set, dir.path("f"), &asker, note), kImportDone) << note;
    EXPECT_EQ(asker.shown.size(), 1u);
    ASSERT_EQ(set.spectra.size(), 3u);
    EXPECT_EQ(set.spectra[0].name, "a");
    EXPECT_EQ(set.spectra[2].name, "M");
    // Merging gives the sorted union of the three axes, six points in all. Each spectrum must be
    // brought to that length, so a grows from four values to six.
    EXPECT_EQ(set.xAxis, (std::vector<double>{99, 100, 100.5, 101, 102, 103}));
    for (const Spectrum& s : set.spectra) EXPECT_EQ(s.intensities.size(), set.xAxis.size());

    // A folder of tables only is exactly the table reader's import.
    ScratchFolder plain;
    plain.write("a.csv", "100,1\n101,2\n102,3\n");
    // A .csv is not listed as a format file, and an empty list is no error: the folder import
    // below still succeeds through the table reader.
    EXPECT_TRUE(listFormatFiles(plain.path()).empty());
    SpectrumSet other;
    EXPECT_EQ(importSpectrumFolder(other, plain.path(), nullptr, note), kImportDone);
    EXPECT_EQ(other.spectra.size(), 1u);
}

TEST(FolderImport, AnyBadFileLeavesTheSetAsItWas) {
    ScratchFolder dir;
    dir.write("f/a.csv", "100,1\n101,2\n102,3\n103,4\n");
    dir.write("f/ok/acqus", flexParameters("280"));
    dir.write("f/ok/fid", packValues<std::int32_t>({1, 2, 3, 4}));
    dir.write("f/short/acqus", flexParameters("280"));
    // Two values stand against the announced TD of 4. The table and the acquisition in f/ok are
    // both good, so the failure has to discard what they would have added.
    dir.write("f/short/fid", packValues<std::int32_t>({1, 2}));
    SpectrumSet set;
    std::string note;
    EXPECT_EQ(importSpectrumFolder(set, dir.path("f"), nullptr, note), kImportNotSpectra);
    EXPECT_EQ(note,
              "Error reading file fid: the fid holds 2 points, fewer than the 4 (TD) that acqus "
              "announces");
    EXPECT_TRUE(set.spectra.empty());
    // The axis is checked as well as the spectra, since an axis taken over from a.csv would affect
    // later imports into the same set.
    EXPECT_TRUE(set.xAxis.empty());
}

}  // namespace
}  // namespace veltrane
