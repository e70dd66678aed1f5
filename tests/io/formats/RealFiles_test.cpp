// Files as other programs write them: every spectrum keeps the m/z its file gives, merged axes
// re-sample what was measured, and damaged or foreign files are refused by name.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>

#include "../ImportTestSupport.h"
#include "FormatFixtures.h"
#include "io/Export.h"
#include "io/TextImport.h"
#include "io/formats/MzmlWriter.h"
#include "io/formats/SpectrumImport.h"

namespace veltrane {
namespace {

using testing::base64;
using testing::mzmlDocument;
using testing::mzmlSpectrum;
using testing::packValues;
using testing::ScratchFolder;

int importInto(SpectrumSet& set, const std::string& path, std::string& note,
               IRescaleAsker* asker = nullptr) {
    return importSpectrumFile(set, path, set.xAxis.empty(), asker, note);
}

std::string mzxmlPairs(const std::vector<double>& mz, const std::vector<double>& y) {
    std::vector<double> v;
    for (std::size_t i = 0; i < mz.size(); ++i) v.insert(v.end(), {mz[i], y[i]});
    return "<peaks precision=\"64\" byteOrder=\"network\" pairOrder=\"m/z-int\">" +
           base64(packValues<double>(v, true)) + "</peaks>";
}

std::string mzxmlScan(int num, const std::vector<double>& mz, const std::vector<double>& y,
                      const std::string& attributes = "") {
    return "<scan num=\"" + std::to_string(num) + "\" msLevel=\"1\" peaksCount=\"" +
           std::to_string(mz.size()) + "\"" + attributes + ">" + mzxmlPairs(mz, y) + "</scan>";
}

std::string mzxmlDocument(const std::string& scans) {
    return "<?xml version=\"1.0\"?><mzXML><msRun scanCount=\"2\">" + scans + "</msRun></mzXML>";
}

// Two spectra of as many points whose ends agree within 0.1: the table rule would count them as
// one axis and move the second one's peak from 650.251 onto the first one's 651.787.
TEST(OwnAxes, ASpectrumIsNeverMovedOntoAnotherSpectrumsMz) {
    const std::vector<double> a{400.0, 651.787, 900.0}, b{400.05, 650.251, 900.05};
    const std::vector<double> ya{1, 2, 3}, yb{4, 5, 6};
    struct Case {
        const char* file;
        std::string content;
    };
    const Case cases[] = {
        {"run.mzML", mzmlDocument(mzmlSpectrum("index=\"0\" id=\"a\"", "", a, ya) +
                                  mzmlSpectrum("index=\"1\" id=\"b\"", "", b, yb))},
        {"run.mzXML", mzxmlDocument(mzxmlScan(1, a, ya) + mzxmlScan(2, b, yb))},
    };
    for (const Case& c : cases) {
        ScratchFolder dir;
        const std::string path = dir.write(c.file, c.content);
        SpectrumSet set;
        testing::ScriptedAsker merge(true, kRescaleMerge);
        std::string note;
        ASSERT_EQ(importInto(set, path, note, &merge), kImportDone) << c.file << ": " << note;
        EXPECT_EQ(merge.shown.size(), 1u) << c.file;
        ASSERT_EQ(set.spectra.size(), 2u);
        ASSERT_EQ(set.xAxis.size(), 6u) << c.file;
        // The second spectrum's peak stays at its own m/z.
        const auto at = std::find(set.xAxis.begin(), set.xAxis.end(), 650.251);
        ASSERT_NE(at, set.xAxis.end()) << c.file;
        EXPECT_EQ(set.spectra[1].intensities[static_cast<std::size_t>(at - set.xAxis.begin())], 5)
            << c.file;
    }
    // A second file on the same count and ends, imported into the set: also its own axis.
    ScratchFolder dir;
    SpectrumSet set;
    std::string note;
    ASSERT_EQ(
        importInto(set, dir.write("a.mzML", mzmlDocument(mzmlSpectrum("id=\"a\"", "", a, ya))),
                   note),
        kImportDone);
    testing::ScriptedAsker merge(true, kRescaleMerge);
    ASSERT_EQ(
        importInto(set, dir.write("b.mzXML", mzxmlDocument(mzxmlScan(1, b, yb))), note, &merge),
        kImportDone);
    EXPECT_EQ(merge.shown.size(), 1u);
    EXPECT_EQ(set.xAxis.size(), 6u);
}

// Spectra on exactly the same m/z values share the axis without a question.
TEST(OwnAxes, IdenticalAxesNeedNoReconciliation) {
    const std::vector<double> a{400.0, 651.787, 900.0};
    ScratchFolder dir;
    const std::string path = dir.write(
        "run.mzXML", mzxmlDocument(mzxmlScan(1, a, {1, 2, 3}) + mzxmlScan(2, a, {4, 5, 6})));
    SpectrumSet set;
    testing::ScriptedAsker merge(true, kRescaleMerge);
    std::string note;
    ASSERT_EQ(importInto(set, path, note, &merge), kImportDone) << note;
    EXPECT_TRUE(merge.shown.empty());
    EXPECT_EQ(set.xAxis, a);
    EXPECT_EQ(set.spectra[1].intensities, (std::vector<double>{4, 5, 6}));
}

// The files' own word for their kind decides how a merge re-samples them: profile spectra by
// their neighbours' line, centroid spectra (MS:1000127, centroided="1") keep 0 between peaks.
TEST(MergedAxes, CentroidSpectraKeepZeroBetweenTheirPeaks) {
    const std::vector<double> a{100, 102, 104}, b{101, 103, 105};
    const std::string centroid = testing::cv("MS:1000127", "centroid spectrum");
    const std::string profile = testing::cv("MS:1000128", "profile spectrum");
    struct Case {
        const char* file;
        std::string content;
    };
    const Case cases[] = {
        {"c.mzML", mzmlDocument(mzmlSpectrum("index=\"0\" id=\"a\"", centroid, a, {2, 4, 6}) +
                                mzmlSpectrum("index=\"1\" id=\"b\"", profile, b, {2, 4, 6}))},
        {"c.mzXML", mzxmlDocument(mzxmlScan(1, a, {2, 4, 6}, " centroided=\"1\"") +
                                  mzxmlScan(2, b, {2, 4, 6}, " centroided=\"0\""))},
    };
    for (const Case& c : cases) {
        ScratchFolder dir;
        SpectrumSet set;
        testing::ScriptedAsker merge(true, kRescaleMerge);
        std::string note;
        ASSERT_EQ(importInto(set, dir.write(c.file, c.content), note, &merge), kImportDone) << note;
        EXPECT_EQ(set.xAxis, (std::vector<double>{100, 101, 102, 103, 104, 105}));
        ASSERT_EQ(set.spectra.size(), 2u);
        EXPECT_TRUE(set.spectra[0].centroid) << c.file;
        EXPECT_FALSE(set.spectra[1].centroid) << c.file;
        EXPECT_EQ(set.spectra[0].intensities, (std::vector<double>{2, 0, 4, 0, 6, 0})) << c.file;
        EXPECT_EQ(set.spectra[1].intensities, (std::vector<double>{0, 2, 3, 4, 5, 6})) << c.file;
    }
}

// A centroid spectrum is exported on the points it was read with: a peak of 0 among them stays
// a point, though merged it lies among the 0 between peaks. Points processing gives a value are
// written too.
TEST(MergedAxes, ACentroidSpectrumIsExportedOnItsOwnPointsAZeroPeakIncluded) {
    const std::vector<double> a{100, 102, 104}, b{101, 103, 105};
    const std::string doc =
        mzmlDocument(mzmlSpectrum("index=\"0\" id=\"a\"", testing::cv("MS:1000127", "c"), a,
                                  {2, 0, 6}) +
                     mzmlSpectrum("index=\"1\" id=\"b\"", testing::cv("MS:1000128", "p"), b,
                                  {2, 4, 6}));
    ScratchFolder dir;
    SpectrumSet set;
    testing::ScriptedAsker merge(true, kRescaleMerge);
    std::string note;
    ASSERT_EQ(importInto(set, dir.write("c.mzML", doc), note, &merge), kImportDone) << note;
    ASSERT_EQ(set.spectra[0].intensities, (std::vector<double>{2, 0, 0, 0, 6, 0}));
    ASSERT_TRUE(set.removeSpectrum(1));  // the centroid spectrum alone shows its own axis
    struct Case {
        double at105;
        std::vector<double> mz, y;
    };
    for (const Case& c : {Case{0, a, {2, 0, 6}}, Case{7, {100, 102, 104, 105}, {2, 0, 6, 7}}}) {
        set.spectra[0].intensities[5] = c.at105;
        const std::string out = dir.path("out.mzML");
        ASSERT_EQ(exportMzml(set, out, {.intensities64 = true, .processing = {}}), kExportWritten);
        SpectrumSet back;
        ASSERT_EQ(importInto(back, out, note), kImportDone) << note;
        EXPECT_EQ(back.xAxis, c.mz);
        ASSERT_EQ(back.spectra.size(), 1u);
        EXPECT_TRUE(back.spectra[0].centroid);
        EXPECT_EQ(back.spectra[0].intensities, c.y);
    }
}

std::string gzipped(const std::string& bytes) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A ustar archive of the files, as the format lays it out: a 512-byte header per file (octal
// fields, the checksum summed with its own field as spaces), the data padded to 512 bytes, two
// zero blocks at the end.
std::string tarOf(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string out;
    for (const auto& [name, data] : files) {
        std::string header(512, '\0');
        const auto put = [&](std::size_t at, const std::string& field) {
            header.replace(at, field.size(), field);
        };
        const auto octal = [](std::size_t value, int width) {
            char text[32];
            std::snprintf(text, sizeof text, "%0*zo", width - 1, value);
            return std::string(text);
        };
        put(0, name);
        put(100, octal(0644, 8));
        put(108, octal(0, 8));
        put(116, octal(0, 8));
        put(124, octal(data.size(), 12));
        put(136, octal(0, 12));
        put(148, std::string(8, ' '));
        header[156] = '0';
        put(257, std::string("ustar\0", 6) + "00");
        unsigned sum = 0;
        for (const char c : header) sum += static_cast<unsigned char>(c);
        put(148, octal(sum, 7) + std::string(1, '\0'));
        out += header + data + std::string((512 - data.size() % 512) % 512, '\0');
    }
    return out + std::string(1024, '\0');
}

std::string acqus(int td) {
    return "##TITLE= test\n##$TD= " + std::to_string(td) +
           "\n##$BYTORDA= 0\n##$DELAY= 10000\n##$DW= 20\n##$ML1= 2400000\n##$ML2= 280\n"
           "##$ML3= -0.0013\n##END=\n";
}

// Files that are damaged, or that this program would misread, are refused with a message naming
// the file and the fault; the set keeps what it held.
TEST(RefusedFiles, DamagedOrForeignFilesNameTheFaultAndImportNothing) {
    const std::vector<double> mz{100, 101, 102, 103}, y{5, 0, 7, 1};
    const std::string good = mzmlDocument(mzmlSpectrum("index=\"0\" id=\"a\"", "", mz, y));
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    std::string badCrc = gzipped(good);
    badCrc[badCrc.size() - 6] = static_cast<char>(badCrc[badCrc.size() - 6] ^ 0x55);
    std::string badLength = gzipped(good);
    badLength[badLength.size() - 2] = static_cast<char>(badLength[badLength.size() - 2] ^ 0x01);
    const std::string peaks = mzxmlDocument(mzxmlScan(1, mz, y));
    // A table the import would take, then the mzML, in a .tar.gz whose checksum is wrong.
    const std::string tar = tarOf({{"t2.csv", "m/z,B\n1,4\n2,5\n3,6\n"}, {"c.mzML", good}});
    std::string badTarCrc = gzipped(tar);
    badTarCrc[badTarCrc.size() - 6] = static_cast<char>(badTarCrc[badTarCrc.size() - 6] ^ 0x55);
    struct Case {
        std::string file, content, message;
    };
    const Case cases[] = {
        {"old.mzML", replaced(good, "version=\"1.1.0\"", "version=\"0.99.1\""),
         "Error reading file old.mzML: it is mzML version 0.99.1, older than 1.0"},
        {"old.mzML",
         "<?xml version=\"1.0\"?><indexedmzML><mzML version=\"0.99.10\"><run><spectrumList>" +
             mzmlSpectrum("index=\"0\" id=\"a\"", "", mz, y) + "</spectrumList></run></mzML>",
         "Error reading file old.mzML: it is mzML version 0.99.10, older than 1.0"},
        {"n.mzML", replaced(good, "defaultArrayLength=\"4\"", "defaultArrayLength=\"5\""),
         "Error reading file n.mzML: spectrum 1 (a) holds 4 points, but its defaultArrayLength "
         "says 5"},
        {"n.mzXML", replaced(peaks, "peaksCount=\"4\"", "peaksCount=\"3\""),
         "Error reading file n.mzXML: scan 1 holds 4 peaks, but its peaksCount says 3"},
        {"c.mzML.gz", badCrc,
         "Error reading file c.mzML.gz: its gzip checksum (CRC-32) does not match the data"},
        {"c.mzML.gz", badLength,
         "Error reading file c.mzML.gz: its gzip length does not match the data"},
        {"c.mzML.gz", gzipped(good).substr(0, 60),
         "Error reading file c.mzML.gz: the compressed data end early"},
        {"c.tar.gz", badTarCrc,
         "Error reading file c.tar.gz: its gzip checksum (CRC-32) does not match the data"},
        {"c.tar.gz", gzipped(tar).substr(0, gzipped(tar).size() - 4),
         "Error reading file c.tar.gz: the compressed data end early"},
    };
    for (const Case& c : cases) {
        ScratchFolder dir;
        SpectrumSet set;
        std::string note;
        ASSERT_EQ(importInto(set, dir.write("t.csv", "m/z,A\n1,1\n2,2\n3,3\n"), note), kImportDone);
        EXPECT_EQ(importInto(set, dir.write(c.file, c.content), note), kImportNotSpectra)
            << c.message;
        EXPECT_EQ(note.substr(0, c.message.size()), c.message);
        EXPECT_EQ(set.spectra.size(), 1u);
        EXPECT_EQ(set.xAxis, (std::vector<double>{1, 2, 3}));
    }
    // The sound gzip file imports.
    ScratchFolder dir;
    SpectrumSet set;
    std::string note;
    ASSERT_EQ(importInto(set, dir.write("c.mzML.gz", gzipped(good)), note), kImportDone) << note;
    EXPECT_EQ(set.spectra[0].intensities, y);
    // And the sound .tar.gz, both of its files.
    SpectrumSet archived;
    ASSERT_EQ(importInto(archived, dir.write("c.tar.gz", gzipped(tar)), note), kImportDone)
        << note;
    ASSERT_EQ(archived.spectra.size(), 2u);
    EXPECT_EQ(archived.spectra[0].name, "t2");
    EXPECT_EQ(archived.spectra[1].name, "a");
    // Two gzip members are one file, as gzip itself reads them.
    SpectrumSet table;
    ASSERT_EQ(
        importInto(table, dir.write("t.csv.gz", gzipped("m/z,A\n1,1\n2,2\n") + gzipped("3,3\n")),
                   note),
        kImportDone)
        << note;
    EXPECT_EQ(table.xAxis, (std::vector<double>{1, 2, 3}));
}

TEST(RefusedFiles, AMissingIbdAndAnEmptyFlexAcquisitionAreNamed) {
    {
        ScratchFolder dir;
        const std::string path = dir.write("img.imzML", testing::makeImzml(false).xml);
        SpectrumSet set;
        std::string note;
        const FileResult r = importInto(set, path, note);
        EXPECT_EQ(r, kImportNotSpectra);
        // The reason belongs to the .ibd, not to the imzML that opened well.
        EXPECT_EQ(r.osError, 0);
        EXPECT_EQ(note, "Error reading file img.imzML: its binary data file " +
                            dir.path("img.ibd") +
                            " cannot be opened (No such file or directory): an imzML file needs "
                            "its .ibd beside it, under the same name");
    }
    ScratchFolder dir;
    dir.write("run/0_A1/1/1SLin/acqus", acqus(0));
    dir.write("run/0_A1/1/1SLin/fid", "");
    dir.write("run/0_A2/1/1SLin/acqus", acqus(3));
    dir.write("run/0_A2/1/1SLin/fid", packValues<std::int32_t>({1, 2, 3}));
    SpectrumSet set;
    std::string note;
    EXPECT_EQ(importSpectrumFolder(set, dir.path("run"), nullptr, note), kImportNotSpectra);
    EXPECT_EQ(note, "Error reading file fid: " + dir.path("run/0_A1/1/1SLin/acqus") +
                        " gives TD= 0: the acquisition holds no points (an empty or aborted "
                        "measurement)");
    EXPECT_TRUE(set.spectra.empty());
}

// Arrays with an external offset and lengths but no "external data" term, as some exporters
// write them, are read from the .ibd.
TEST(ImzmlWithoutTheExternalDataTerm, ReadsTheArraysFromTheIbd) {
    testing::Imzml f = testing::makeImzml(true);
    const std::string term =
        "<cvParam cvRef=\"IMS\" accession=\"IMS:1000101\" name=\"external data\" value=\"true\"/>";
    for (std::size_t at; (at = f.xml.find(term)) != std::string::npos;)
        f.xml.erase(at, term.size());
    ScratchFolder dir;
    dir.write("img.ibd", f.ibd);
    SpectrumSet set;
    std::string note;
    ASSERT_EQ(importInto(set, dir.write("img.imzML", f.xml), note), kImportDone) << note;
    ASSERT_EQ(set.spectra.size(), 2u);
    EXPECT_EQ(set.xAxis, (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(set.spectra[1].intensities, (std::vector<double>{4, 5, 6}));
}

// Names taken from mzML ids and spot ids hold spaces, commas, quotes, even line breaks: the
// tables quote exactly those (RFC 4180) and the table reader reads them back; other names are
// written as they always were.
TEST(QuotedNames, ExportedTablesReadBackWithTheirNames) {
    const std::vector<std::string> names{"plain",      "controllerType=0 controllerNumber=1 scan=1",
                                         "A1,42x42",   "say \"hi\"",
                                         "two\nlines", "1\n2"};
    SpectrumSet set;
    set.xAxis = {100, 101, 102};
    for (std::size_t j = 0; j < names.size(); ++j) {
        Spectrum s;
        s.name = names[j];
        s.intensities = {1.0 + static_cast<double>(j), 2, 3};
        s.position = static_cast<int>(j);
        set.spectra.push_back(s);
    }
    set.rebindAxes();
    ScratchFolder dir;
    ASSERT_EQ(exportSingleFile(set, dir.path("t.csv"), false), kExportWritten);
    const std::string text = dir.read("t.csv");
    EXPECT_EQ(text.substr(0, text.find("\r\n")),
              "m/z,plain,\"controllerType=0 controllerNumber=1 scan=1\",\"A1,42x42\","
              "\"say \"\"hi\"\"\",\"two\nlines\",\"1\n2\"");
    SpectrumSet back;
    std::string note;
    ASSERT_EQ(importInto(back, dir.path("t.csv"), note), kImportDone) << note;
    ASSERT_EQ(back.spectra.size(), names.size());
    for (std::size_t j = 0; j < names.size(); ++j) {
        EXPECT_EQ(back.spectra[j].name, names[j]);
        EXPECT_EQ(back.spectra[j].intensities[0], 1.0 + static_cast<double>(j));
    }
    EXPECT_EQ(back.xAxis, set.xAxis);
}

// A quote that opens a header cell but never closes is no quoting: the table reads as it did.
TEST(QuotedNames, AStrayQuoteLeavesTheTableAsItWasRead) {
    ScratchFolder dir;
    SpectrumSet set;
    std::string note;
    ASSERT_EQ(importInto(set, dir.write("t.csv", "x,\"A,B\n1,2,3\n2,3,4\n3,4,5\n"), note),
              kImportDone);
    ASSERT_EQ(set.spectra.size(), 2u);
    EXPECT_EQ(set.spectra[0].name, "\"A");
    EXPECT_EQ(set.spectra[1].name, "B");
    EXPECT_EQ(set.xAxis, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(set.spectra[1].intensities, (std::vector<double>{3, 4, 5}));
}

// The high-precision calibration: inside [HPClBLo, HPClBHi] an m/z loses the polynomial of
// HPCStr (lowest order first); outside it keeps the quadratic calibration's value.
TEST(FlexHighPrecisionCalibration, CorrectsTheMzInsideItsRangeOnly) {
    const std::string base =
        "##TITLE= test\n##$TD= 5\n##$BYTORDA= 0\n##$DELAY= 10000\n##$DW= 20\n##$ML1= 2400000\n"
        "##$ML2= 280\n##$ML3= -0.0013\n";
    const std::string hpc =
        "##$HPClUse= yes \n##$HPClBLo= 227\n##$HPClBHi= 228\n##$HPClOrd= 1\n##$HPCStr= < "
        "V1.0CHPCData  Order 1 vCoeff V1.0VectorDouble 2 0.01 0.0001  c2 -0.0013 c0 280 "
        "minMass 227 maxMass 228 bUse 1 endCHPCData >\n";
    struct Case {
        std::string acqus;
        std::vector<double> mz;  // expected, or empty for a refusal
        std::string message;
    };
    // The plain calibration gives 226.7619, 227.6961, 228.6322, ... (OtherFormats_test).
    const double second = 227.69614;
    const Case cases[] = {
        {base + "##$HPClUse= no\n" + hpc.substr(hpc.find("##$HPClBLo")) + "##END=\n",
         {226.7619, second, 228.6322},
         ""},
        {base + hpc + "##END=\n", {226.7619, second - (0.01 + 0.0001 * second), 228.6322}, ""},
        {base + "##$HPClUse= yes\n##$HPClBLo= 227\n##$HPClBHi= 228\n##END=\n",
         {},
         "Error reading file fid: acqus says HPClUse= yes but its HPCStr gives no readable "
         "high-precision calibration"},
    };
    for (const Case& c : cases) {
        ScratchFolder dir;
        dir.write("s/0_A1/1/1SLin/acqus", c.acqus);
        const std::string fid =
            dir.write("s/0_A1/1/1SLin/fid", packValues<std::int32_t>({10, -2, 30, 40, 50}));
        SpectrumSet set;
        std::string note;
        const int r = importInto(set, fid, note);
        if (c.mz.empty()) {
            EXPECT_EQ(r, kImportNotSpectra);
            EXPECT_EQ(note.substr(0, c.message.size()), c.message);
            continue;
        }
        ASSERT_EQ(r, kImportDone) << note;
        for (std::size_t i = 0; i < c.mz.size(); ++i) EXPECT_NEAR(set.xAxis[i], c.mz[i], 1e-4);
    }
}

}  // namespace
}  // namespace veltrane
