// Files as other programs write them: every spectrum keeps the m/z its file gives, merged axes
// re-sample what was measured, and damaged or foreign files are refused by name.

#include <gtest/gtest.h>

#include "../ImportTestSupport.h"
#include "FormatFixtures.h"
#include "io/TextImport.h"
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
        ASSERT_EQ(importInto(set, dir.write(c.file, c.content), note, &merge), kImportDone)
            << note;
        EXPECT_EQ(set.xAxis, (std::vector<double>{100, 101, 102, 103, 104, 105}));
        ASSERT_EQ(set.spectra.size(), 2u);
        EXPECT_TRUE(set.spectra[0].centroid) << c.file;
        EXPECT_FALSE(set.spectra[1].centroid) << c.file;
        EXPECT_EQ(set.spectra[0].intensities, (std::vector<double>{2, 0, 4, 0, 6, 0})) << c.file;
        EXPECT_EQ(set.spectra[1].intensities, (std::vector<double>{0, 2, 3, 4, 5, 6})) << c.file;
    }
}

}  // namespace
}  // namespace veltrane
