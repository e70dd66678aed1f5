// mzXML, Bruker flex, Ciphergen XML and mMass documents through the import entry, with the
// check values of the calibrations worked out by hand.

#include <gtest/gtest.h>

#include "../ImportTestSupport.h"
#include "FormatFixtures.h"
#include "io/TextImport.h"
#include "io/formats/SpectrumImport.h"

namespace veltrane {
namespace {

using testing::base64;
using testing::packValues;
using testing::ScratchFolder;
using testing::zlibPacked;

// Imports with no asker, and lets the file define the axis only while the set has none.
int importInto(SpectrumSet& set, const std::string& path, std::string& note) {
    return importSpectrumFile(set, path, set.xAxis.empty(), nullptr, note);
}

// Puts the values in alternating order, as mzXML stores its peaks: {200, 201} and {3, 4} become
// 200, 3, 201, 4. The result is packed as big-endian floats, the "network" order that the
// attributes announce. The second vector must be at least as long as the first.
std::string interleave(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> v;
    for (std::size_t i = 0; i < a.size(); ++i) {
        v.push_back(a[i]);
        v.push_back(b[i]);
    }
    return packValues<float>(v, true);
}

// Reads the same three peaks in three encodings. Each document also nests a level 2 scan with the
// same peaks inside the first scan, so a reader that ignored the level or the nesting would return
// two spectra.
TEST(MzxmlImport, PrecisionCompressionAndPairOrder) {
    const std::vector<double> mz{200, 201, 202}, y{3, 4, 5};
    struct Case {
        const char* what;
        std::string peaks;
    };
    std::vector<double> pairs64;
    // The pairs are built by hand here because interleave packs floats only.
    for (std::size_t i = 0; i < 3; ++i) pairs64.insert(pairs64.end(), {mz[i], y[i]});
    const Case cases[] = {
        {"32-bit", "<peaks precision=\"32\" byteOrder=\"network\" pairOrder=\"m/z-int\">" +
                       base64(interleave(mz, y)) + "</peaks>"},
        {"64-bit zlib, 3.x contentType",
         "<peaks precision=\"64\" byteOrder=\"network\" contentType=\"m/z-int\" "
         "compressionType=\"zlib\" compressedLen=\"1\">" +
             base64(zlibPacked(packValues<double>(pairs64, true))) + "</peaks>"},
        {"intensity first", "<peaks precision=\"32\" byteOrder=\"network\" pairOrder=\"int-m/z\">" +
                                base64(interleave(y, mz)) + "</peaks>"},
    };
    for (const Case& c : cases) {
        ScratchFolder dir;
        const std::string path =
            dir.write("run.mzXML",
                      "<?xml version=\"1.0\"?><mzXML><msRun scanCount=\"2\"><parentFile "
                      "fileName=\"x\" fileType=\"odd\" fileSha1=\"0\"/>"
                      "<scan num=\"4\" msLevel=\"1\" peaksCount=\"3\">" +
                          c.peaks + "<scan num=\"5\" msLevel=\"2\" peaksCount=\"3\">" + c.peaks +
                          "</scan></scan></msRun></mzXML>");
        SpectrumSet set;
        std::string note;
        ASSERT_EQ(importInto(set, path, note), kImportDone) << c.what << ": " << note;
        EXPECT_EQ(set.xAxis, mz) << c.what;
        ASSERT_EQ(set.spectra.size(), 1u);
        EXPECT_EQ(set.spectra[0].intensities, y) << c.what;
        // A file that yields one spectrum lends it the bare stem, without a number.
        EXPECT_EQ(set.spectra[0].name, "run");
        EXPECT_EQ(note, "1 spectrum of MS level 2 or higher skipped.");
    }
}

// Two scans on one axis get numbered names. A faulty file imported afterwards must leave both in
// place.
TEST(MzxmlImport, SeveralScansAreNumberedAndABadBlockIsNamed) {
    const std::vector<double> mz{200, 201, 202}, y{3, 4, 5};
    const std::string peaks =
        "<peaks precision=\"32\" byteOrder=\"network\" pairOrder=\"m/z-int\">" +
        base64(interleave(mz, y)) + "</peaks>";
    ScratchFolder dir;
    const std::string path =
        dir.write("run.mzXML", "<mzXML><msRun><scan num=\"1\">" + peaks +
                                   "</scan><scan num=\"2\">" + peaks + "</scan></msRun></mzXML>");
    SpectrumSet set;
    std::string note;
    ASSERT_EQ(importInto(set, path, note), kImportDone);
    ASSERT_EQ(set.spectra.size(), 2u);
    EXPECT_EQ(set.spectra[0].name, "run_1");
    EXPECT_EQ(set.spectra[1].name, "run_2");
    // The message has to carry the scan's own number, 9, although it is the first scan in the
    // file. The @ signs are outside the base64 alphabet.
    const std::string bad = dir.write("bad.mzXML",
                                      "<mzXML><msRun><scan num=\"9\"><peaks "
                                      "precision=\"32\">@@@@</peaks></scan></msRun></mzXML>");
    EXPECT_EQ(importInto(set, bad, note), kImportNotSpectra);
    EXPECT_EQ(note, "Error reading file bad.mzXML: bad base64 data in the peaks of scan 9");
    EXPECT_EQ(set.spectra.size(), 2u);
}

// Writes the parameter file that belongs to a fid. The calibration values with defaults are the
// ones the tests replace to spoil it; DELAY and ML2 stay fixed.
std::string acqus(int td, int bytorda, const std::string& ml1 = "2400000",
                  const std::string& ml3 = "-0.0013", const std::string& dw = "20") {
    return "##TITLE= test\n##$TD= " + std::to_string(td) +
           "\n##$BYTORDA= " + std::to_string(bytorda) + "\n##$DELAY= 10000\n##$DW= " + dw +
           "\n##$ML1= " + ml1 + "\n##$ML2= 280\n##$ML3= " + ml3 + "\n##$SPOTNO= <A1>\n##END=\n";
}

// Checks the conversion from time to m/z and the reading of signed 32-bit points, once per byte
// order. The order must agree between acqus and the packed data, so both are set from the same
// loop variable.
TEST(FlexImport, CalibrationCheckValuesInBothByteOrders) {
    for (int order : {0, 1}) {
        ScratchFolder dir;
        dir.write("sample/0_A1/1/1SLin/acqus", acqus(5, order));
        const std::string fid = dir.write(
            "sample/0_A1/1/1SLin/fid", packValues<std::int32_t>({10, -2, 30, 40, 50}, order == 1));
        SpectrumSet set;
        std::string note;
        ASSERT_EQ(importInto(set, fid, note), kImportDone) << note;
        ASSERT_EQ(set.xAxis.size(), 5u);
        // TD=5, DELAY=10000, DW=20, ML1=2400000, ML2=280, ML3=-0.0013.
        EXPECT_NEAR(set.xAxis[0], 226.7619, 1e-4);
        // Points lie DW apart from DELAY on, so the first time is 10000. With sqrt(1e12 /
        // 2400000), about 645.497, the root of -0.0013 x² + 645.497 x + 280 - 10000 = 0 is about
        // 15.0586, and its square is 226.7619. The next time, 10020, gives 227.6961.
        EXPECT_NEAR(set.xAxis[1], 227.6961, 1e-4);
        EXPECT_NEAR(set.xAxis[2], 228.6322, 1e-4);
        EXPECT_EQ(set.spectra[0].intensities, (std::vector<double>{10, -2, 30, 40, 50}));
        // The name is made of the three folders above the fid, not of the spot in acqus.
        EXPECT_EQ(set.spectra[0].name, "0_A1/1/1SLin");
    }
}

TEST(FlexImport, ShortFidAndUnusableCalibrationsAreRefused) {
    struct Case {
        std::string acqus;
        int points;
        std::string message;
    };
    // The first fid is one point short of its TD. A negative ML1 puts a negative number under the
    // square root, so the very first point is already not finite. A DW of -20 gives the times
    // 10000, 9980 and so on, each finite but falling.
    const Case cases[] = {
        {acqus(5, 0), 4,
         "Error reading file fid: the fid holds 4 points, fewer than the 5 (TD) that acqus "
         "announces"},
        {acqus(5, 0, "-2400000"), 5,
         "Error reading file fid: the calibration in acqus gives a non-finite m/z at point 1"},
        // Time running backwards gives falling m/z.
        {acqus(5, 0, "2400000", "-0.0013", "-20"), 5,
         "Error reading file fid: the calibration in acqus gives m/z values that do not increase"},
    };
    for (const Case& c : cases) {
        ScratchFolder dir;
        dir.write("s/acqus", c.acqus);
        // The values do not matter here, only their number. They are packed in the default byte
        // order, which goes with the BYTORDA of 0 in every case.
        const std::string fid = dir.write("s/fid", packValues<std::int32_t>(std::vector<double>(
                                                       static_cast<std::size_t>(c.points), 1.0)));
        SpectrumSet set;
        std::string note;
        EXPECT_EQ(importInto(set, fid, note), kImportNotSpectra);
        EXPECT_EQ(note.substr(0, c.message.size()), c.message) << note;
        EXPECT_TRUE(set.spectra.empty());
    }
}

// Only the calibration's A and the sample text vary. The announced number of samples is fixed at
// 5, so callers pass five values.
std::string ciphergen(const std::string& a, const std::string& samples) {
    return "<?xml version=\"1.0\"?><spectrum><spectrumName>Chip1_A</spectrumName>"
           "<acquisitionInfo><setting><ionSourceVoltage>20000</"
           "ionSourceVoltage><digitizerRate>2.5e8</digitizerRate></setting></acquisitionInfo>"
           "<processingParameters><massCalibration><massCalibrationA>" +
           a +
           "</massCalibrationA>"
           "<massCalibrationB>0.0013</massCalibrationB><massCalibrationT0>0</massCalibrationT0>"
           "<spotCorrectionFactor>1</spotCorrectionFactor></massCalibration></processingParameters>"
           "<tofData><tofDataNumSamples>5</tofDataNumSamples><tofDataSamples>" +
           samples + "</tofDataSamples></tofData></spectrum>";
}

TEST(CiphergenImport, CalibrationCheckValuesAndRefusedCalibration) {
    ScratchFolder dir;
    // The samples are parted by a space, a line break and a tab, and end in a space, so splitting
    // at single spaces would not do.
    const std::string path = dir.write("chip.xml", ciphergen("24000000", "1 2\n 3\t4 5 "));
    SpectrumSet set;
    std::string note;
    ASSERT_EQ(importInto(set, path, note), kImportDone) << note;
    // U=20000, rate=2.5e8, A=24000000, B=0.0013, T0=0, factor 1.
    const double expected[] = {26, 26.00001, 26.00003, 26.00007, 26.00012};
    ASSERT_EQ(set.xAxis.size(), 5u);
    // The tolerance is half a unit of the fifth decimal, to which the expected values are rounded.
    for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(set.xAxis[i], expected[i], 5e-6);
    EXPECT_EQ(set.spectra[0].intensities, (std::vector<double>{1, 2, 3, 4, 5}));
    EXPECT_EQ(set.spectra[0].name, "Chip1_A");

    // With A negative the second point falls just below 26, so the fault is reported at point 2.
    // The earlier spectrum must survive this.
    const std::string falling = dir.write("falling.xml", ciphergen("-24000000", "1 2 3 4 5"));
    EXPECT_EQ(importInto(set, falling, note), kImportNotSpectra);
    EXPECT_EQ(note,
              "Error reading file falling.xml: its calibration gives m/z values that do not "
              "increase (point 2)");
    EXPECT_EQ(set.spectra.size(), 1u);
}

// The two arrays differ in width, byte order and packing, so settings read from one must not carry
// over to the other. The title loses its outer spaces in the name, and the peak list adds no
// points to the spectrum.
TEST(MmassImport, ArraysWithTheirOwnPrecisionByteOrderAndCompression) {
    const std::vector<double> mz{500, 501, 502}, y{9, 8, 7};
    ScratchFolder dir;
    const std::string path = dir.write(
        "doc.msd",
        "<?xml version=\"1.0\"?><mSD version=\"2.2\"><description><title> Serum 4 "
        "</title></description>"
        "<spectrum points=\"3\"><mzArray precision=\"64\" compression=\"zlib\" endian=\"little\">" +
            base64(zlibPacked(packValues<double>(mz))) +
            "</mzArray><intArray precision=\"32\" compression=\"\" endian=\"big\">" +
            base64(packValues<float>(y, true)) +
            "</intArray></spectrum><peaklist><peak mz=\"500\" intensity=\"9\"/></peaklist></mSD>");
    SpectrumSet set;
    std::string note;
    ASSERT_EQ(importInto(set, path, note), kImportDone) << note;
    EXPECT_EQ(set.xAxis, mz);
    EXPECT_EQ(set.spectra.at(0).intensities, y);
    EXPECT_EQ(set.spectra[0].name, "Serum 4");
}

// Tries contents and names that disagree. Content that is recognised decides: a declaration, a
// comment or a byte order mark before the root element does not hide it.
TEST(DetectFormat, ContentFirstThenTheName) {
    EXPECT_EQ(detectFormat("<?xml version=\"1.0\"?>\n<!-- c -->\n<indexedmzML>", "a.txt"),
              SpectrumFormat::kMzml);
    EXPECT_EQ(detectFormat("\xef\xbb\xbf<mzXML xmlns=\"x\">", "a.mzML"), SpectrumFormat::kMzxml);
    EXPECT_EQ(detectFormat("<mSD version=\"2.2\">", "a"), SpectrumFormat::kMmass);
    EXPECT_EQ(detectFormat("<spectrum><spectrumName>", "a.xml"), SpectrumFormat::kCiphergen);
    // These are the opening bytes of gzip data, which win over the .csv name.
    EXPECT_EQ(detectFormat(std::string("\x1f\x8b\x08", 3), "a.csv"), SpectrumFormat::kPacked);
    // Plain text under an .mzML name is still read as a table.
    EXPECT_EQ(detectFormat("m/z,A\n1,2\n", "a.mzML"), SpectrumFormat::kTable);
    // Here the root element is unknown, so the name decides, and the lower-case ending counts as
    // well.
    EXPECT_EQ(detectFormat("<?xml version=\"1.0\"?><unknown/>", "a.mzml"), SpectrumFormat::kMzml);
    // Binary points carry no mark of their own; the file name fid is what identifies them.
    EXPECT_EQ(detectFormat("\x01\x00\x00\x00", "/x/y/fid"), SpectrumFormat::kFlex);
    EXPECT_EQ(detectFormat("1,2\n3,4\n", "b.csv"), SpectrumFormat::kTable);
}

}  // namespace
}  // namespace veltrane

namespace veltrane {
namespace {

// Markup spelt in UTF-7 ("<" as "+ADw-") hides from a guard that looks for it byte by byte:
// every XML reader refuses a declared encoding in which the guards cannot read, names the file,
// and so never expands the entities declared in it.
TEST(XmlGuards, EveryReaderRefusesAnEncodingItsGuardsCannotReadAndOversizedMarkup) {
    const auto bomb = [](const std::string& root) {
        return "<!DOCTYPE " + root + " [+ADw-!ENTITY a \"aaaaaaaaaaaaaaaa\">" +
               "+ADw-!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n";
    };
    struct Reader {
        const char* file;
        const char* root;
    };
    const Reader readers[] = {{"f.mzML", "mzML"},
                              {"f.imzML", "mzML"},
                              {"f.mzXML", "mzXML"},
                              {"f.xml", "spectrum"},
                              {"f.msd", "mSD"}};
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.file);
        ScratchFolder dir;
        dir.write("f.ibd", std::string(16, '\0'));
        const std::string root(r.root);
        const struct {
            std::string content;
            std::string message;
        } cases[] = {
            {"<?xml version=\"1.0\" encoding=\"UTF-7\"?>\n" + bomb(root) + "<" + root + " a=\"&b;&b;\"/>",
             "it declares the encoding UTF-7; spectrum files are read in UTF-8, ASCII or "
             "ISO-8859-1"},
            {"<?xml version=\"1.0\"?><" + root + " a=\"" + std::string(1100000, 'x') + "\"/>",
             "an element's attributes are longer than 1 MB, the limit"},
        };
        for (const auto& c : cases) {
            const std::string path = dir.write(r.file, c.content);
            SpectrumSet set;
            std::string note;
            EXPECT_EQ(importInto(set, path, note), kImportNotSpectra);
            EXPECT_EQ(note, std::string("Error reading file ") + r.file + ": " + c.message);
            EXPECT_TRUE(set.spectra.empty());
        }
    }
}

}  // namespace
}  // namespace veltrane
