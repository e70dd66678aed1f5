// mzML and imzML through the import entry: what ends up in the set, and the messages.

#include <gtest/gtest.h>

#include <MSNumpress.hpp>
#include <cstring>
#include <filesystem>

#include "../ImportTestSupport.h"
#include "FormatFixtures.h"
#include "io/TextImport.h"
#include "io/formats/SpectrumImport.h"

namespace veltrane {
namespace {

using testing::base64;
using testing::cv;
using testing::mzmlArray;
using testing::mzmlDocument;
using testing::mzmlSpectrum;
using testing::packValues;
using testing::ScratchFolder;
using testing::zlibPacked;

// Four whole-numbered points that survive 32-bit floats, both integer widths and Numpress rounding
// without loss, so one expected result serves all the encodings below. The zero checks that an
// empty point keeps its place.
const std::vector<double> kMz{100, 101, 102, 103};
const std::vector<double> kY{5, 0, 7, 1};

// The third argument is worked out from the set: true while it has no x axis yet, false once an
// earlier import gave it one. Tests that import twice into one set rely on this. With no asker,
// differing axes have to be settled without a dialog.
int importInto(SpectrumSet& set, const std::string& path, std::string& note,
               IRescaleAsker* asker = nullptr) {
    return importSpectrumFile(set, path, set.xAxis.empty(), asker, note);
}

TEST(MzmlImport, EveryArrayEncodingGivesTheSamePoints) {
    using namespace ms::numpress::MSNumpress;
    std::vector<unsigned char> linear, pic;
    // Numpress linear stores m/z values as fixed-point integers, and optimalLinearFixedPoint picks
    // the scale from the values themselves. The decoded values may therefore differ slightly from
    // kMz.
    encodeLinear(kMz, linear, optimalLinearFixedPoint(kMz.data(), kMz.size()));
    // This encoding rounds to whole numbers and takes no negative values. kY fits both limits, so
    // it must come back exactly.
    encodePic(kY, pic);
    const std::string linearBytes(linear.begin(), linear.end()), picBytes(pic.begin(), pic.end());
    struct Case {
        const char* what;
        std::string arrays;
    };
    // The arrays cover plain, zlib and Numpress data, and Numpress inside zlib, where the reader
    // has to inflate first and decode second. The two arrays of one spectrum may use different
    // encodings, so the type and compression terms have to be applied per array.
    const Case cases[] = {
        {"64-bit plain", ""},
        {"32-bit zlib", mzmlArray(testing::kMzParam, testing::k32 + testing::kZlib,
                                  base64(zlibPacked(packValues<float>(kMz)))) +
                            mzmlArray(testing::kIntensityParam, testing::k32 + testing::kZlib,
                                      base64(zlibPacked(packValues<float>(kY))))},
        {"integer intensities",
         mzmlArray(testing::kMzParam, testing::k64, base64(packValues<double>(kMz))) +
             mzmlArray(testing::kIntensityParam, cv("MS:1000519", "32-bit integer"),
                       base64(packValues<std::int32_t>(kY)))},
        {"64-bit integers, zlib",
         mzmlArray(testing::kMzParam, testing::k64, base64(packValues<double>(kMz))) +
             mzmlArray(testing::kIntensityParam,
                       cv("MS:1000522", "64-bit integer") + testing::kZlib,
                       base64(zlibPacked(packValues<std::int64_t>(kY))))},
        {"numpress linear + zlib, positive integer",
         mzmlArray(testing::kMzParam,
                   testing::k64 +
                       cv("MS:1002746",
                          "MS-Numpress linear prediction compression followed by zlib compression"),
                   base64(zlibPacked(linearBytes))) +
             mzmlArray(testing::kIntensityParam,
                       testing::k32 + cv("MS:1002313", "MS-Numpress positive integer compression"),
                       base64(picBytes))},
        // Small tools write wrong encoded lengths; the data decide.
        {"wrong encodedLength",
         mzmlArray(testing::kMzParam, testing::k64, base64(packValues<double>(kMz)), "3") +
             mzmlArray(testing::kIntensityParam, testing::k64, base64(packValues<double>(kY)),
                       "99999")},
    };
    for (const Case& c : cases) {
        ScratchFolder dir;
        // mzmlSpectrum gets the same points in all cases, so whatever differs in the result comes
        // from the encoded arrays.
        const std::string path = dir.write(
            "a.mzML", mzmlDocument(mzmlSpectrum("index=\"0\" id=\"s1\"", "", kMz, kY, c.arrays)));
        SpectrumSet set;
        std::string note;
        ASSERT_EQ(importInto(set, path, note), kImportDone) << c.what << ": " << note;
        ASSERT_EQ(set.xAxis.size(), 4u) << c.what;
        // The tolerance is there for the fixed-point loss of Numpress linear. Intensities are
        // compared exactly, since none of the encodings used for them can alter small whole
        // numbers.
        for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(set.xAxis[i], kMz[i], 1e-4) << c.what;
        EXPECT_EQ(set.spectra.at(0).intensities, kY) << c.what;
    }
}

// Puts the less common structures of mzML into one file: shared parameter groups, the index
// wrapper, the possible sources of a spectrum's name, and fragment spectra that must be left out.
TEST(MzmlImport, ParamGroupsIndexedWrapperNamesAndSkippedFragmentSpectra) {
    // The first group carries both what an array is and its number type. The second carries an MS
    // level, so a reader that resolves groups for arrays but not for spectra would keep a fragment
    // spectrum.
    const std::string groups =
        "<referenceableParamGroupList count=\"2\">"
        "<referenceableParamGroup id=\"mzArr\">" +
        testing::kMzParam + testing::k64 +
        "</referenceableParamGroup>"
        "<referenceableParamGroup id=\"ms2\">" +
        cv("MS:1000511", "ms level", "2") +
        "</referenceableParamGroup>"
        "</referenceableParamGroupList>";
    // The m/z array says what it is through the group reference alone. If the reference were not
    // resolved, the spectrum would have no m/z array. Its encodedLength of 0 must not make the
    // reader take it for empty.
    const std::string arrays =
        "<binaryDataArray encodedLength=\"0\"><referenceableParamGroupRef ref=\"mzArr\"/><binary>" +
        base64(packValues<double>(kMz)) + "</binary></binaryDataArray>" +
        mzmlArray(testing::kIntensityParam, testing::k64, base64(packValues<double>(kY)));
    // The first spectrum has a spotID, a title and an id, the second a title and an id, the third
    // just an id and the last none of them, which shows the order in which names are chosen. The
    // fourth and fifth are fragment spectra, one by group and one by its own term.
    const std::string spectra =
        mzmlSpectrum("index=\"0\" id=\"a\" spotID=\"A1\"", cv("MS:1000796", "spectrum title", "t0"),
                     kMz, kY, arrays) +
        mzmlSpectrum("index=\"1\" id=\"b\"", cv("MS:1000796", "spectrum title", "t1"), kMz, kY) +
        mzmlSpectrum("index=\"2\" id=\"c\"", "", kMz, kY) +
        mzmlSpectrum("index=\"3\" id=\"d\"", "<referenceableParamGroupRef ref=\"ms2\"/>", kMz, kY) +
        mzmlSpectrum("index=\"4\" id=\"e\"", cv("MS:1000511", "ms level", "3"), kMz, kY) +
        mzmlSpectrum("index=\"5\"", "", kMz, kY);
    // An XML declaration may stand only at the very start of a document, so the inner one is cut
    // off before nesting. The length to cut is measured on an empty document, which opens with the
    // same text up to the mzML tag. The offsets and the checksum are not true, and the import must
    // succeed all the same.
    const std::string indexed =
        "<?xml version=\"1.0\"?><indexedmzML xmlns=\"http://psi.hupo.org/ms/mzml\">" +
        mzmlDocument(spectra, groups).substr(mzmlDocument("").find("<mzML")) +
        "<indexList count=\"1\"><index name=\"spectrum\"><offset idRef=\"a\">0</offset></index>"
        "</indexList><indexListOffset>0</indexListOffset><fileChecksum>0</fileChecksum></"
        "indexedmzML>";
    ScratchFolder dir;
    const std::string path = dir.write("run7.mzML", indexed);
    SpectrumSet set;
    std::string note;
    ASSERT_EQ(importInto(set, path, note), kImportDone) << note;
    ASSERT_EQ(set.spectra.size(), 4u);
    // The spotID wins over the title t0; in the next spectrum the title t1 wins over the id b.
    EXPECT_EQ(set.spectra[0].name, "A1");
    EXPECT_EQ(set.spectra[1].name, "t1");
    EXPECT_EQ(set.spectra[2].name, "c");
    // The fallback name is the file's stem and the spectrum's 1-based place in the file. The two
    // skipped spectra count, so the fourth one kept is number 6, not 4.
    EXPECT_EQ(set.spectra[3].name, "run7_6");
    EXPECT_EQ(set.spectra[0].intensities, kY);
    EXPECT_EQ(note, "2 spectra of MS level 2 or higher skipped.");
    EXPECT_NE(set.loadedCount(), 0u);
}

// Three spectra on three different axes in one file. The differences are gathered and put to the
// user as a single question, not once per differing spectrum.
TEST(MzmlImport, SpectraOnOtherAxesGoThroughTheReconciliationAskedOnce) {
    const std::vector<double> other{100, 100.5, 101, 102, 103};
    const std::string spectra =
        mzmlSpectrum("index=\"0\" id=\"a\"", "", kMz, kY) +
        mzmlSpectrum("index=\"1\" id=\"b\"", "", other, {1, 2, 3, 4, 5}) +
        mzmlSpectrum("index=\"2\" id=\"c\"", "", {99, 100, 101.5, 102.5}, {1, 1, 1, 1});
    ScratchFolder dir;
    const std::string path = dir.write("x.mzML", mzmlDocument(spectra));
    SpectrumSet set;
    // Answers the question with a merge and records what was shown, so the number of questions can
    // be checked afterwards.
    testing::ScriptedAsker merge(true, kRescaleMerge);
    std::string note;
    ASSERT_EQ(importInto(set, path, note, &merge), kImportDone);
    EXPECT_EQ(merge.shown.size(), 1u);
    // The merged axis is the sorted union of the three axes, with shared values such as 100
    // appearing once.
    EXPECT_EQ(set.xAxis, (std::vector<double>{99, 100, 100.5, 101, 101.5, 102, 102.5, 103}));
    ASSERT_EQ(set.spectra.size(), 3u);
    // Profile spectra, re-sampled inside their own ranges.
    EXPECT_EQ(set.spectra[0].intensities, (std::vector<double>{0, 5, 2.5, 0, 3.5, 7, 4, 1}));
    // 99 lies below this spectrum's first point at 100, so it gets 0. 101.5 lies halfway between 3
    // at 101 and 4 at 102, which gives 3.5, and 102.5 gives 4.5 in the same way.
    EXPECT_EQ(set.spectra[1].intensities, (std::vector<double>{0, 1, 2, 3, 3.5, 4, 4.5, 5}));
    // A flat spectrum stays at 1 over its whole range from 99 to 102.5 and drops to 0 at 103. The
    // end value is not carried on past the range.
    EXPECT_EQ(set.spectra[2].intensities, (std::vector<double>{1, 1, 1, 1, 1, 1, 1, 0}));
    for (const Spectrum& s : set.spectra) EXPECT_EQ(s.intensities.size(), set.xAxis.size());
}

// Each damaged file is imported into a set that already holds a table. A good spectrum comes first
// in several of them, so the reader has something in hand when it meets the fault, and none of it
// may reach the set.
TEST(MzmlImport, DamagedFilesNameFileAndFaultAndLeaveTheSetAlone) {
    const std::string good = mzmlSpectrum("index=\"0\" id=\"a\"", "", kMz, kY);
    // The asterisk is not a base64 character. The message counts spectra from 1 and adds the id,
    // so index 1 is reported as spectrum 2 (b).
    const std::string badBase64 =
        mzmlSpectrum("index=\"1\" id=\"b\"", "", kMz, kY,
                     mzmlArray(testing::kMzParam, testing::k64, "AAAA*AAA") +
                         mzmlArray(testing::kIntensityParam, testing::k64, "AAAA"));
    // Both arrays decode without trouble here; the fault shows only when their lengths, 4 and 2,
    // are compared.
    const std::string shortIntensities = mzmlSpectrum(
        "index=\"1\" id=\"b\"", "", kMz, kY,
        mzmlArray(testing::kMzParam, testing::k64, base64(packValues<double>(kMz))) +
            mzmlArray(testing::kIntensityParam, testing::k64, base64(packValues<double>({1, 2}))));
    const std::string whole = mzmlDocument(good + good);
    struct Case {
        std::string content;
        std::string message;
    };
    const Case cases[] = {
        {mzmlDocument(good + badBase64),
         "Error reading file f.mzML: bad base64 data in the m/z array of spectrum 2 (b)"},
        {mzmlDocument(good + shortIntensities),
         "Error reading file f.mzML: the m/z and intensity arrays of spectrum 2 (b) differ in "
         "length (4 and 2 values)"},
        {whole.substr(0, whole.size() - 40),
         "Error reading file f.mzML: the XML is broken or cut short"},
        {"<?xml version=\"1.0\"?><mzML><run>",
         "Error reading file f.mzML: the XML is broken or cut short"},
        // Entities in attributes would be expanded without limits: refused before any is used.
        {"<?xml version=\"1.0\"?><!DOCTYPE mzML [<!ENTITY a \"aaaaaaaa\"><!ENTITY b "
         "\"&a;&a;&a;&a;&a;&a;\">]>"
         "<mzML><run><spectrumList><spectrum id=\"&b;&b;&b;\"/></spectrumList></run></mzML>",
         "Error reading file f.mzML: it declares XML entities, which spectrum files do not use"},
    };
    for (const Case& c : cases) {
        ScratchFolder dir;
        // Gives the set one spectrum on the axis 1, 2, 3 before the damaged file arrives. The
        // second import thus meets a set that is not empty, and the checks below can tell whether
        // it was touched.
        const std::string table = dir.write("t.csv", "m/z,A\n1,1\n2,2\n3,3\n");
        SpectrumSet set;
        std::string note;
        ASSERT_EQ(importInto(set, table, note), kImportDone);
        const std::string path = dir.write("f.mzML", c.content);
        EXPECT_EQ(importInto(set, path, note), kImportNotSpectra);
        // Just the start of the note is compared, so further detail may follow the expected text.
        EXPECT_EQ(note.substr(0, c.message.size()), c.message);
        EXPECT_EQ(set.spectra.size(), 1u);
        EXPECT_EQ(set.xAxis, (std::vector<double>{1, 2, 3}));
        // The two entries are the table and the damaged file written by this test; a third would
        // be a temporary file left by the import.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}),
                  2);  // nothing left behind
    }
}

using testing::Imzml;
using testing::makeImzml;

TEST(ImzmlImport, ContinuousAndProcessedPixelsNamedByPosition) {
    // In a continuous file the pixels share one m/z array, while in a processed file each pixel
    // has its own. Both kinds must give the same names and the same x axis.
    for (bool continuous : {true, false}) {
        ScratchFolder dir;
        const Imzml f = makeImzml(continuous);
        dir.write("img.ibd", f.ibd);
        const std::string path = dir.write("img.imzML", f.xml);
        SpectrumSet set;
        std::string note;
        ASSERT_EQ(importInto(set, path, note), kImportDone) << note;
        ASSERT_EQ(set.spectra.size(), 2u);
        EXPECT_EQ(set.spectra[0].name, "x1_y7");
        EXPECT_EQ(set.spectra[1].name, "x2_y7");
        EXPECT_EQ(set.xAxis, (std::vector<double>{10, 20, 30}));
        EXPECT_EQ(set.spectra[0].intensities, (std::vector<double>{1, 2, 3}));
        // The processed file's second pixel keeps its own axis (10, 21, 30): without a dialog
        // it is interpolated onto the first one's, never taken as lying on it.
        const std::vector<double> second =
            continuous ? std::vector<double>{4, 5, 6} : std::vector<double>{4, 4 + 10.0 / 11, 6};
        ASSERT_EQ(set.spectra[1].intensities.size(), 3u);
        // In the processed file the value at 20 lies between 4 at 10 and 5 at 21, so it becomes 4
        // + 10/11, about 4.909. Taking the points as if they lay on the first axis would give 5.
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(set.spectra[1].intensities[i], second[i]);
    }
}

// A missing .ibd: see RealFiles_test.cpp.
TEST(ImzmlImport, WrongUuidAndOffsetPastTheEnd) {
    struct Case {
        std::string uuid;
        std::size_t ibdBytes;  // the .ibd cut to this size (0: whole, npos: none)
        std::string message;
    };
    // The second case keeps the matching identifier, which fills the first 16 bytes of an .ibd, so
    // a cut to 30 bytes passes that check and fails later, when an array reaches past the end.
    const Case cases[] = {
        {"{00000000-0000-0000-0000-000000000000}", 0,
         "Error reading file img.imzML: the universally unique identifier of img.ibd does not "
         "match"},
        {"{12345678-90ab-cdef-1234-567890abcdef}", 30,
         "Error reading file img.imzML: an external offset or length points past the end of "
         "img.ibd"},
    };
    for (const Case& c : cases) {
        ScratchFolder dir;
        Imzml f = makeImzml(false, c.uuid);
        if (c.ibdBytes != std::string::npos)
            dir.write("img.ibd", c.ibdBytes ? f.ibd.substr(0, c.ibdBytes) : f.ibd);
        const std::string path = dir.write("img.imzML", f.xml);
        SpectrumSet set;
        std::string note;
        EXPECT_EQ(importInto(set, path, note), kImportNotSpectra);
        EXPECT_EQ(note.substr(0, c.message.size()), c.message) << note;
        // The set was empty before, so a failed import must leave neither spectra nor an x axis; a
        // leftover axis would make the next import behave as if data were loaded.
        EXPECT_TRUE(set.spectra.empty());
        EXPECT_TRUE(set.xAxis.empty());
    }
}

// The axes of mzML spectra are m/z and intensity; the unit of the intensity array, where the
// file names one, joins the y title.
TEST(MzmlImport, TheIntensityArrayNamesTheYAxisWithItsUnit) {
    // The unit stands in attributes of the same term that marks the array as intensities, not in a
    // term of its own. Its unitName is the text expected in the title.
    const std::string counts =
        "<cvParam cvRef=\"MS\" accession=\"MS:1000515\" name=\"intensity array\" value=\"\" "
        "unitCvRef=\"MS\" unitAccession=\"MS:1000131\" unitName=\"number of detector counts\"/>";
    const std::pair<std::string, std::string> cases[] = {
        {"", "Intensity"},
        {mzmlArray(testing::kMzParam, testing::k64, base64(packValues<double>(kMz))) +
             mzmlArray(counts, testing::k64, base64(packValues<double>(kY))),
         "Intensity (number of detector counts)"},
    };
    for (const auto& [arrays, y] : cases) {
        ScratchFolder dir;
        const std::string path = dir.write(
            "a.mzML", mzmlDocument(mzmlSpectrum("index=\"0\" id=\"s\"", "", kMz, kY, arrays)));
        SpectrumSet set;
        std::string note;
        // Both titles start with a marker text, so the test fails if the import leaves either of
        // them unwritten.
        AxisTitles titles{"unset", "unset"};
        ASSERT_EQ(importSpectrumFile(set, path, true, nullptr, note, &titles), kImportDone) << note;
        EXPECT_EQ(titles.x, "m/z");
        EXPECT_EQ(titles.y, y);
    }
}

// A streamed run reads every input once into a cache and its blocks import slices of it. Each
// cut of a file into two slices, loaded one after the other as a block does, must give what
// one import of the file gives: names (those the file leaves out numbered by their place in the
// whole file), x axis, intensities bit for bit, and the note of what was left out. The cases
// cover a reader handing over one spectrum at a time (mzML, imzML), a file whose spectra lie
// on several axes (converted from the reconciled set) and a headerless table.
TEST(SpectrumCache, EveryCutIntoSlicesGivesTheWholeImport) {
    const std::vector<double> other{100, 100.5, 101, 102, 103};
    // The spectra at index 1 and 4 have no name, and the fragment spectrum between them is
    // dropped. Index 4 is thus the fifth in the file but the fourth kept, and a slice that counted
    // from its own start would name it differently. The value 1e-300 would become 0 in a 32-bit
    // float.
    const std::string oneAxis =
        mzmlSpectrum("index=\"0\" id=\"a\"", cv("MS:1000796", "spectrum title", "t0"), kMz, kY) +
        mzmlSpectrum("index=\"1\"", "", kMz, {1, 2, 3, 4}) +
        mzmlSpectrum("index=\"2\"", cv("MS:1000511", "ms level", "2"), kMz, kY) +
        mzmlSpectrum("index=\"3\" id=\"d\"", "", kMz, {9, 8, 7, 6}) +
        mzmlSpectrum("index=\"4\"", "", kMz, {0.5, 0.25, 0, 1e-300});
    const std::string axes = mzmlSpectrum("index=\"0\" id=\"a\"", "", kMz, kY) +
                             mzmlSpectrum("index=\"1\" id=\"b\"", "", other, {1, 2, 3, 4, 5}) +
                             mzmlSpectrum("index=\"2\"", "", {99, 100, 101.5, 102.5}, {1, 1, 1, 1});
    ScratchFolder dir;
    const testing::Imzml image = testing::makeImzml(false);
    dir.write("img.ibd", image.ibd);
    // The count is of the spectra kept, which is what slices are cut from; run.mzML holds five and
    // keeps four.
    const struct {
        std::string path;
        std::size_t spectra;
        std::string note;
    } cases[] = {
        {dir.write("run.mzML", mzmlDocument(oneAxis)), 4,
         "1 spectrum of MS level 2 or higher skipped."},
        {dir.write("axes.mzML", mzmlDocument(axes)), 3, ""},
        {dir.write("img.imzML", image.xml), 2, ""},
        {dir.write("plain.csv", "1,5,6,7\n2,1,2,3\n3,0,0,1\n"), 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        SpectrumSet whole;
        std::string wholeNote;
        ASSERT_EQ(importInto(whole, c.path, wholeNote), kImportDone) << wholeNote;
        // Fills in names after the import, as is done for the slices below, so that both sides of
        // the comparison went through the same steps.
        nameImportedSpectra(whole, 0, c.path);
        ASSERT_EQ(whole.spectra.size(), c.spectra);
        EXPECT_EQ(wholeNote, c.note);

        const std::string cache =
            dir.path("cache-" + std::filesystem::path(c.path).filename().string());
        std::size_t spectra = 0;
        std::string note;
        ASSERT_EQ(writeSpectrumCache(c.path, cache, spectra, note), kImportDone);
        EXPECT_EQ(spectra, c.spectra);
        EXPECT_EQ(note, c.note);
        // The last cut equals the number of spectra, which leaves the second slice empty. Four
        // spectra are thus tried as 1+3, 2+2, 3+1 and 4 in one piece.
        for (std::size_t cut = 1; cut <= c.spectra; ++cut) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            SpectrumSet set;
            std::vector<std::string> notes;
            for (const auto& [first, end] : {std::pair{std::size_t{0}, cut}, {cut, c.spectra}}) {
                if (first == end) continue;
                const std::string slice = dir.path("s.slice");
                // Both slices use the same file name, so the first must be imported before the
                // second is written. The source path is handed on because the names have to match
                // those made from it, not from s.slice.
                ASSERT_TRUE(writeTableSlice(slice, cache, first, end, c.path));
                // Marks where the new spectra begin, so that naming starts there and leaves those
                // of the first slice alone.
                const std::size_t before = set.spectra.size();
                notes.emplace_back();
                ASSERT_EQ(importInto(set, slice, notes.back()), kImportDone) << notes.back();
                nameImportedSpectra(set, before, slice);  // as Import File does
            }
            // The note on skipped spectra comes with the first slice and not again with the
            // second, or a run in blocks would report the same spectra twice.
            EXPECT_EQ(notes.front(), c.note);
            if (notes.size() > 1) {
                EXPECT_EQ(notes.back(), "");
            }
            EXPECT_EQ(set.xAxis, whole.xAxis);
            ASSERT_EQ(set.spectra.size(), whole.spectra.size());
            for (std::size_t k = 0; k < set.spectra.size(); ++k) {
                EXPECT_EQ(set.spectra[k].name, whole.spectra[k].name) << k;
                // Compares bytes rather than values, which also tells 0.0 from -0.0 and catches
                // any rounding on the way through the cache.
                EXPECT_EQ(std::memcmp(set.spectra[k].intensities.data(),
                                      whole.spectra[k].intensities.data(),
                                      whole.spectra[k].intensities.size() * sizeof(double)),
                          0)
                    << k;
                EXPECT_EQ(set.spectra[k].intensities.size(), whole.spectra[k].intensities.size());
            }
            EXPECT_EQ(set.loadedCount(), set.spectra.size());
        }
    }
    // A file Import File refuses, or one of no spectrum, makes no cache and says so.
    for (const std::string& bad : {dir.write("bad.mzML", "<mzML><run><spectrumList>"),
                                   dir.write("empty.mzML", mzmlDocument(""))}) {
        // Starts at a value that is not 0, so the check below proves that a refused file resets
        // the count.
        std::size_t spectra = 7;
        std::string note;
        EXPECT_EQ(writeSpectrumCache(bad, dir.path("bad.cache"), spectra, note), kImportNotSpectra);
        EXPECT_EQ(spectra, 0u);
        EXPECT_FALSE(std::filesystem::exists(dir.path("bad.cache")));
    }
}

}  // namespace
}  // namespace veltrane
