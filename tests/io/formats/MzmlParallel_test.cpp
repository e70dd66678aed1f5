// The mzML reader on several threads, whose workers read spectrum elements cut out of the XML:
// the same spectra, names, skips and messages as the reader on one thread.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FormatFixtures.h"
#include "support/ScratchFolder.h"
#include "data/Parallel.h"
#include "io/formats/SpectrumReaders.h"

namespace veltrane {
namespace {

using testing::base64;
using testing::cv;
using testing::mzmlArray;
using testing::mzmlDocument;
using testing::mzmlSpectrum;
using testing::packValues;
using testing::ScratchFolder;

// What a reader handed on, and how it ended.
struct Reading {
    std::vector<ReadSpectrum> spectra;
    SkippedSpectra skipped;
    std::string fault;
    std::size_t split = 0;
};

Reading readWith(const std::string& path, bool parallel) {
    Reading r;
    FileStream source;
    EXPECT_TRUE(source.open(path));
    ReadInput input;
    input.path = path;
    input.title = "run";
    const SpectrumSink sink = [&r](ReadSpectrum& s) { r.spectra.push_back(s); };
    setParallelThreads(parallel ? 4 : 1);
    try {
        if (parallel)
            r.split = readMzmlParallel(source, input, sink, r.skipped);
        else
            readMzml(source, input, sink, r.skipped);
    } catch (const FormatError& e) {
        r.fault = e.what();
    }
    setParallelThreads(0);
    return r;
}

// On a fault the import keeps nothing of the file, so only the message must agree (the spectra
// handed on before it are dropped, however many there were).
void expectSame(const Reading& serial, const Reading& parallel, const std::string& what) {
    EXPECT_EQ(parallel.fault, serial.fault) << what;
    if (!serial.fault.empty()) return;
    EXPECT_EQ(parallel.skipped.higherMsLevel, serial.skipped.higherMsLevel) << what;
    EXPECT_EQ(parallel.skipped.tooShort, serial.skipped.tooShort) << what;
    ASSERT_EQ(parallel.spectra.size(), serial.spectra.size()) << what;
    for (std::size_t k = 0; k < serial.spectra.size(); ++k) {
        const ReadSpectrum& a = serial.spectra[k];
        const ReadSpectrum& b = parallel.spectra[k];
        EXPECT_EQ(b.name, a.name) << what << ", spectrum " << k;
        EXPECT_EQ(b.mz, a.mz) << what << ", spectrum " << k;
        EXPECT_EQ(b.intensity, a.intensity) << what << ", spectrum " << k;
        EXPECT_EQ(b.sameMzAsBefore, a.sameMzAsBefore) << what << ", spectrum " << k;
        EXPECT_EQ(b.intensityUnit, a.intensityUnit) << what << ", spectrum " << k;
    }
}

// 700 spectra (several batches of the workers) of every kind the reader tells apart: arrays by
// parameter group, zlib, fragment spectra by group and by term, spectra on the axis of the one
// before and on other axes, an empty element, unnamed ones, a '>' inside an attribute, newlines
// and comments inside spectra and base64 texts, spaces in the end tag.
std::string cohortDocument(std::size_t count) {
    const std::string groups =
        "<referenceableParamGroupList count=\"2\">\n"
        "<referenceableParamGroup id=\"mzArr\">" +
        testing::kMzParam + testing::k64 +
        "</referenceableParamGroup>\n"
        "<referenceableParamGroup id=\"ms2\">" +
        cv("MS:1000511", "ms level", "2") +
        "</referenceableParamGroup>\n"
        "</referenceableParamGroupList>\n";
    const std::vector<double> axis{100, 101, 102, 103, 104};
    const std::vector<double> other{100, 100.5, 101, 102, 103};
    std::string spectra;
    for (std::size_t k = 0; k < count; ++k) {
        const std::string index = "index=\"" + std::to_string(k) + "\"";
        std::vector<double> y;
        for (std::size_t i = 0; i < axis.size(); ++i)
            y.push_back(static_cast<double>((k * 7 + i * 13) % 50) + 0.25);
        const std::vector<double>& mz = k % 17 == 5 ? other : axis;
        std::string arrays;
        switch (k % 5) {
            case 0:  // the m/z array through a group
                arrays = "<binaryDataArray encodedLength=\"0\"><referenceableParamGroupRef "
                         "ref=\"mzArr\"/><binary>" +
                         base64(packValues<double>(mz)) + "</binary></binaryDataArray>\n" +
                         mzmlArray(testing::kIntensityParam, testing::k64,
                                   base64(packValues<double>(y)));
                break;
            case 1:  // zlib
                arrays = mzmlArray(testing::kMzParam, testing::k64 + testing::kZlib,
                                   base64(testing::zlibPacked(packValues<double>(mz)))) +
                         mzmlArray(testing::kIntensityParam, testing::k64 + testing::kZlib,
                                   base64(testing::zlibPacked(packValues<double>(y))));
                break;
            default:
                break;
        }
        std::string params;
        if (k % 31 == 3) params = "<referenceableParamGroupRef ref=\"ms2\"/>";
        if (k % 37 == 4) params = cv("MS:1000511", "ms level", "3");
        if (k % 11 == 2) params += cv("MS:1000796", "spectrum title", "t>" + std::to_string(k));
        if (k % 13 == 6) params += "<!-- a comment\n over two lines -->";
        std::string attributes = index;
        if (k % 3 != 0) attributes += " id=\"scan=" + std::to_string(k) + "\"";
        if (k % 19 == 7) attributes += " spotID=\"A" + std::to_string(k) + "\"";
        if (k % 101 == 50) {
            spectra += "<spectrum " + index + " id=\"empty\" defaultArrayLength=\"0\"/>\n";
            continue;
        }
        std::string element = mzmlSpectrum(attributes, params, mz, y, arrays);
        if (k % 23 == 9) element.replace(element.size() - 1, 1, " \n>");
        if (k % 29 == 1) element.insert(element.find("<binary>") + 12, "\n");  // wrapped base64
        spectra += element + (k % 2 ? "\n" : "");
    }
    return mzmlDocument(spectra, groups);
}

TEST(MzmlParallelRead, GivesWhatOneThreadGives) {
    ScratchFolder dir;
    const std::string whole = cohortDocument(700);
    const std::string path = dir.write("run.mzML", whole);
    const Reading serial = readWith(path, false);
    ASSERT_EQ(serial.fault, "");
    ASSERT_GT(serial.spectra.size(), 600u);
    ASSERT_GT(serial.skipped.higherMsLevel, 0);
    ASSERT_GT(serial.skipped.tooShort, 0);
    const Reading parallel = readWith(path, true);
    expectSame(serial, parallel, "whole file");
    EXPECT_EQ(parallel.split, 700u);

    // Faults, each reported as one thread reports it (the same first fault, with the same line).
    const std::size_t late = whole.find("index=\"612\"");
    const std::size_t later = whole.find("index=\"640\"");
    ASSERT_NE(later, std::string::npos);
    std::string badBase64 = whole;
    badBase64.replace(badBase64.find("<binary>", late) + 8, 4, "A*A=");
    std::string brokenXml = whole;
    brokenXml.replace(brokenXml.find("<binaryDataArrayList", late), 20, "<binaryDataArrayLisp");
    std::string twoFaults = brokenXml;
    twoFaults.replace(twoFaults.find("<binary>", later) + 8, 4, "A*A=");
    std::string lateXml = whole;
    const std::size_t wrapped = whole.find("index=\"668\"");  // after 667's wrapped text
    lateXml.replace(lateXml.find("</binaryDataArrayList>", wrapped), 22, "</binaryDataArrayLisp>");
    std::string afterTheList = whole;
    afterTheList.insert(afterTheList.find("</spectrumList>"), "<spectrum id=\"x\">");
    const struct {
        std::string name, content;
    } faults[] = {
        {"bad base64", badBase64},
        {"broken XML", brokenXml},
        {"two faults", twoFaults},
        {"broken XML below a wrapped base64 text", lateXml},
        {"cut short inside a spectrum", whole.substr(0, later + 200)},
        {"cut short after the spectra", whole.substr(0, whole.find("</spectrumList>") + 5)},
        {"an unclosed spectrum last", afterTheList},
    };
    for (const auto& f : faults) {
        const std::string p = dir.write("fault.mzML", f.content);
        const Reading one = readWith(p, false);
        EXPECT_NE(one.fault, "") << f.name;
        expectSame(one, readWith(p, true), f.name);
    }
}

// An imzML reads its arrays from the .ibd in file order: the workers leave it to one thread.
TEST(MzmlParallelRead, ImzmlIsReadInFileOrder) {
    ScratchFolder dir;
    const testing::Imzml f = testing::makeImzml(false);
    const std::string path = dir.write("img.imzML", f.xml);
    dir.write("img.ibd", f.ibd);
    const Reading serial = readWith(path, false);
    ASSERT_EQ(serial.fault, "");
    const Reading parallel = readWith(path, true);
    expectSame(serial, parallel, "imzML");
    EXPECT_EQ(parallel.split, 0u);
}

}  // namespace
}  // namespace veltrane
