/*
 * Exports small sets to mzML in a scratch folder and checks the result from three sides: read back
 * through the import, searched as raw text, and by what is left in the folder. The tests start
 * from one shared set whose values and names are chosen to be awkward, and change it where a case
 * needs it. The import serves as the judge of names and values, while the index and the checksum
 * are worked out afresh from the bytes of the file.
 */
#include "io/formats/MzmlWriter.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "../ImportTestSupport.h"
#include "io/Export.h"
#include "io/TextImport.h"
#include "io/formats/SpectrumImport.h"
#include "support/FileBytes.h"
#include "support/SetBuilder.h"

namespace veltrane {
namespace {

using testing::ScratchFolder;

void fillSet(SpectrumSet& set) {
    // The first m/z value needs all 64 bits, so narrowing it to a float would show. The names hold
    // characters that XML must escape, and the empty one forces a fallback.
    testing::SetContents contents{.axis = {1000.0152839999999, 1000.5, 1001.25, 1002},
                                  .spectra = {},
                                  .names = {"A1 <ctrl>", "", "B&2"},
                                  .average = {}};
    // 0.1 and 0.2 have no exact binary form and change when stored in 32 bits, which separates the
    // two widths. The negative value must pass unclipped.
    for (int k = 0; k < 3; ++k) contents.spectra.push_back({0.1 * k, 1.5, 1e6 + k, -2});
    testing::fillSet(set, std::move(contents));
}

TEST(MzmlExport, ReadsBackAsTheSetWithNamesAndBothIntensityWidths) {
    for (bool wide : {false, true}) {
        SpectrumSet set;
        fillSet(set);
        ScratchFolder dir;
        const std::string path = dir.path("out.mzML");
        MzmlExportOptions options;
        options.intensities64 = wide;
        // One step with a parameter and one without, so both forms of a processing step are
        // written.
        options.processing = {{"Smooth", {{"width", "8"}}}, {"Normalize TIC", {}}};
        ASSERT_EQ(exportMzml(set, path, options), kExportWritten);
        SpectrumSet back;
        std::string note;
        ASSERT_EQ(importSpectrumFile(back, path, true, nullptr, note), kImportDone) << note;
        EXPECT_EQ(back.xAxis, set.xAxis);  // 64-bit m/z: exact
        ASSERT_EQ(back.spectra.size(), 3u);
        EXPECT_EQ(back.spectra[0].name, "A1 <ctrl>");
        EXPECT_EQ(back.spectra[1].name, "index=1");  // no name: the spectrum's id
        EXPECT_EQ(back.spectra[2].name, "B&2");
        for (std::size_t k = 0; k < 3; ++k)
            for (std::size_t i = 0; i < 4; ++i) {
                const double v = set.spectra[k].intensities[i];
                // The narrow file must hold the nearest float: 0.1 reads back as about
                // 0.1000000015. The wide one must match to the last bit.
                EXPECT_EQ(back.spectra[k].intensities[i],
                          wide ? v : static_cast<double>(static_cast<float>(v)));
            }
        const std::string text = testing::readBytes(path);
        // The searched text includes the line break and the indent, so it also ties the parameter
        // to the line right after its step.
        EXPECT_NE(text.find("<userParam name=\"processing step\" value=\"Smooth\"/>\n          "
                            "<userParam name=\"width\" value=\"8\"/>"),
                  std::string::npos);
        EXPECT_NE(text.find("<processingMethod order=\"2\" softwareRef=\"Veltrane\">"),
                  std::string::npos);
    }
}

// The export never writes what its own reader refuses: a NaN or an infinity stops it before a
// file exists (naming the spectrum and the point), and a name that is not UTF-8 (Latin-1 from
// an old table) is written with U+FFFD for its stray byte, so the file reads back.
TEST(MzmlExport, WritesNothingItsOwnReaderRefuses) {
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()}) {
        SpectrumSet set;
        fillSet(set);
        // Indexes 2 and 1 are reported as spectrum 3 and point 2, since the message counts from 1.
        set.spectra[2].intensities[1] = bad;
        ScratchFolder dir;
        std::string fault;
        EXPECT_EQ(exportMzml(set, dir.path("out.mzML"), {}, &fault).code, kExportNotFinite);
        EXPECT_EQ(fault, "spectrum 3 (B&2) holds a value that is not a finite number (point 2), "
                         "which mzML cannot hold");
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
    SpectrumSet set;
    fillSet(set);
    // E9 alone is a Latin-1 letter and not valid UTF-8, E2 82 AC is a proper euro sign, and C0 AF
    // is an overlong form that UTF-8 forbids. The euro sign must stay, while the stray bytes are
    // replaced one by one, giving two marks for the last pair.
    set.spectra[0].name = "caf\xE9 \xE2\x82\xAC \xC0\xAF";
    ScratchFolder dir;
    const std::string path = dir.path("out.mzML");
    ASSERT_EQ(exportMzml(set, path, {}), kExportWritten);
    SpectrumSet back;
    std::string note;
    ASSERT_EQ(importSpectrumFile(back, path, true, nullptr, note), kImportDone) << note;
    EXPECT_EQ(back.spectra[0].name, "caf\xEF\xBF\xBD \xE2\x82\xAC \xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(MzmlExport, IndexOffsetsAndChecksumAreThoseOfTheFile) {
    SpectrumSet set;
    fillSet(set);
    ScratchFolder dir;
    const std::string path = dir.path("out.mzML");
    ASSERT_EQ(exportMzml(set, path, {}), kExportWritten);
    const std::string text = testing::readBytes(path);
    // The search goes on from the last hit, so the index entries must come in the order of the
    // spectra.
    std::size_t at = 0;
    for (int k = 0; k < 3; ++k) {
        const std::string tag = "<offset idRef=\"index=" + std::to_string(k) + "\">";
        at = text.find(tag, at);
        ASSERT_NE(at, std::string::npos);
        // The number ends at the next tag, where stoull stops by itself. It counts bytes from the
        // start of the file and must land exactly on the opening of the spectrum's element.
        const std::size_t offset = std::stoull(text.substr(at + tag.size()));
        const std::string start = "<spectrum index=\"" + std::to_string(k) + "\" id=\"index=";
        EXPECT_EQ(text.compare(offset, start.size(), start), 0);
    }
    const std::string listTag = "<indexListOffset>";
    const std::size_t listOffset = std::stoull(text.substr(text.find(listTag) + listTag.size()));
    EXPECT_EQ(text.compare(listOffset, 10, "<indexList"), 0);
    // SHA-1 of everything up to and including the opening checksum tag.
    const std::string sumTag = "<fileChecksum>";
    // The digest has to end right after the opening tag, because the checksum cannot cover its own
    // digits.
    const std::size_t sumAt = text.find(sumTag) + sumTag.size();
    unsigned char sum[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), sumAt, sum, &size, EVP_sha1(), nullptr);
    // SHA-1 gives 20 bytes, hence 40 hex digits and a closing zero. Each snprintf writes two
    // digits and a zero that the next one overwrites.
    char hex[41] = {};
    for (unsigned int i = 0; i < size; ++i) std::snprintf(hex + 2 * i, 3, "%02x", sum[i]);
    EXPECT_EQ(text.substr(sumAt, 40), hex);
}

TEST(MzmlExport, AnUnwritableTargetFailsAndLeavesNothingBehind) {
    SpectrumSet set;
    fillSet(set);
    ScratchFolder dir;
    // The folder named missing does not exist, so the file cannot be created there, and the export
    // must not create the folder either.
    EXPECT_EQ(exportMzml(set, dir.path("missing/out.mzML"), {}), kExportWriteFailed);
    SpectrumSet empty;
    // A set without spectra has its own result, distinct from a failed write, and leaves no file.
    EXPECT_EQ(exportMzml(empty, dir.path("out.mzML"), {}), kExportNothing);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
}

}  // namespace
}  // namespace veltrane
