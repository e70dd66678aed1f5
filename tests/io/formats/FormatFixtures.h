/*
 * Turns short lists of numbers into mzML and imzML text. For mzML, the bytes of packValues may
 * pass through zlibPacked, then go through base64 into mzmlArray, whose results mzmlSpectrum and
 * mzmlDocument wrap. makeImzml takes another path: raw bytes go to a separate string, and the XML
 * holds only their offsets and lengths. Nothing here checks labels against data, so a caller must
 * pair kZlib, for instance, with compressed bytes.
 */
#pragma once

// Builders of small spectrum files for the reader tests: arrays packed the way each format
// stores them (byte order, width, zlib), and the XML around them.

#include <zlib.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "io/formats/BinaryArrays.h"

namespace veltrane::testing {

// Values stored as `T` in little (or big) byte order.
template <typename T>
std::string packValues(const std::vector<double>& values, bool bigEndian = false) {
    std::string bytes;
    for (double v : values) {
        const T t = static_cast<T>(v);
        char b[sizeof(T)];
        std::memcpy(b, &t, sizeof(T));
        // memcpy gives the machine's own order, little-endian on common hardware, and the flip
        // makes it big: 1 as a 32-bit integer is 01 00 00 00, then 00 00 00 01.
        if (bigEndian) std::reverse(b, b + sizeof(T));
        bytes.append(b, sizeof(T));
    }
    return bytes;
}

inline std::string zlibPacked(const std::string& bytes) {
    // The worst-case size for this input, so compress has room; it then writes the true size into
    // `size`, and the resize drops the unused tail.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size,
             reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()));
    out.resize(size);
    return out;
}

inline std::string base64(const std::string& bytes) {
    std::string out;
    encodeBase64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
    return out;
}

// One <binaryDataArray> of an mzML spectrum.
inline std::string mzmlArray(const std::string& kindParam, const std::string& typeParams,
                             const std::string& binaryText, const std::string& encodedLength = "") {
    // The default counts Base64 characters, not bytes: three doubles are 24 bytes but 32
    // characters. A given text is used as it is, so it may disagree with the data.
    const std::string length =
        encodedLength.empty() ? std::to_string(binaryText.size()) : encodedLength;
    return "<binaryDataArray encodedLength=\"" + length + "\">" + typeParams + kindParam +
           "<binary>" + binaryText + "</binary></binaryDataArray>";
}

inline std::string cv(const std::string& accession, const std::string& name,
                      const std::string& value = "") {
    // The texts go in unescaped, so they must hold no quote, ampersand or angle bracket.
    return "<cvParam cvRef=\"MS\" accession=\"" + accession + "\" name=\"" + name + "\" value=\"" +
           value + "\"/>";
}

inline const std::string kMzParam = cv("MS:1000514", "m/z array");
inline const std::string kIntensityParam = cv("MS:1000515", "intensity array");
inline const std::string k64 = cv("MS:1000523", "64-bit float");
inline const std::string k32 = cv("MS:1000521", "32-bit float");
inline const std::string kZlib = cv("MS:1000574", "zlib compression");
inline const std::string kNone = cv("MS:1000576", "no compression");

// A spectrum with 64-bit uncompressed arrays, unless the arrays are given.
inline std::string mzmlSpectrum(const std::string& attributes, const std::string& params,
                                const std::vector<double>& mz, const std::vector<double>& y,
                                const std::string& arrays = "") {
    // When `arrays` is given, `y` is ignored and `mz` counts only by its size, which still becomes
    // defaultArrayLength.
    const std::string body =
        arrays.empty() ? mzmlArray(kMzParam, k64 + kNone, base64(packValues<double>(mz))) +
                             mzmlArray(kIntensityParam, k64 + kNone, base64(packValues<double>(y)))
                       : arrays;
    // `attributes` must not bring its own defaultArrayLength: XML forbids the same attribute
    // twice.
    return "<spectrum " + attributes + " defaultArrayLength=\"" + std::to_string(mz.size()) +
           "\">" + params + "<binaryDataArrayList count=\"2\">" + body +
           "</binaryDataArrayList></spectrum>";
}

inline std::string mzmlDocument(const std::string& spectra, const std::string& beforeRun = "") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mzML "
           "xmlns=\"http://psi.hupo.org/ms/mzml\" version=\"1.1.0\">" +
           beforeRun + "<run id=\"r\"><spectrumList count=\"1\">" + spectra +
           "</spectrumList></run></mzML>\n";
}

// imzML: the same mzML, arrays in the .ibd; uuid in the first 16 bytes of the .ibd.
struct Imzml {
    std::string xml;
    // The offsets in `xml` count from the first byte of this string, UUID included, so the two
    // belong together.
    std::string ibd;
};

inline Imzml makeImzml(bool continuous,
                       const std::string& uuidInXml = "{12345678-90ab-cdef-1234-567890abcdef}") {
    // The same 16 bytes as the default `uuidInXml`; another argument makes the two halves
    // disagree.
    std::string ibd("\x12\x34\x56\x78\x90\xab\xcd\xef\x12\x34\x56\x78\x90\xab\xcd\xef", 16);
    auto external = [](std::size_t offset, std::size_t n, std::size_t bytes) {
        return "<cvParam cvRef=\"IMS\" accession=\"IMS:1000101\" name=\"external data\" "
               "value=\"true\"/>"
               "<cvParam cvRef=\"IMS\" accession=\"IMS:1000102\" name=\"external offset\" "
               "value=\"" +
               std::to_string(offset) +
               "\"/>"
               "<cvParam cvRef=\"IMS\" accession=\"IMS:1000103\" name=\"external array length\" "
               "value=\"" +
               std::to_string(n) +
               "\"/>"
               "<cvParam cvRef=\"IMS\" accession=\"IMS:1000104\" name=\"external encoded length\" "
               "value=\"" +
               std::to_string(bytes) + "\"/>";
    };
    const std::vector<std::vector<double>> ys{{1, 2, 3}, {4, 5, 6}};
    // Only the 21 tells the second processed axis from the first, so a reader that reused the
    // first axis would give 20 and be caught.
    const std::vector<std::vector<double>> mzs{
        {10, 20, 30},
        continuous ? std::vector<double>{10, 20, 30} : std::vector<double>{10, 21, 30}};
    std::string spectra;
    std::size_t mzOffset = 0;
    for (std::size_t k = 0; k < 2; ++k) {
        // A continuous file stores one m/z array, at 16, and `mzOffset` keeps that value for the
        // second spectrum; intensities start at 40 and 52. A processed file has m/z at 16 and 52,
        // intensities at 40 and 76.
        if (!continuous || k == 0) {
            mzOffset = ibd.size();
            ibd += packValues<double>(mzs[k]);
        }
        const std::size_t yOffset = ibd.size();
        ibd += packValues<float>(ys[k]);
        // The usual length attributes are 0 and the binary elements empty, so the real lengths
        // stand only in the external parameters: 3 values are 24 bytes as doubles, 12 as floats.
        // The positions are (1, 7) and (2, 7).
        spectra += "<spectrum index=\"" + std::to_string(k) + "\" id=\"s" + std::to_string(k) +
                   "\" defaultArrayLength=\"0\">"
                   "<scanList count=\"1\"><scan>"
                   "<cvParam cvRef=\"IMS\" accession=\"IMS:1000050\" name=\"position x\" value=\"" +
                   std::to_string(k + 1) +
                   "\"/>"
                   "<cvParam cvRef=\"IMS\" accession=\"IMS:1000051\" name=\"position y\" "
                   "value=\"7\"/></scan></scanList>"
                   "<binaryDataArrayList count=\"2\">"
                   "<binaryDataArray encodedLength=\"0\">" +
                   kMzParam + k64 + external(mzOffset, 3, 24) +
                   "<binary/></binaryDataArray>"
                   "<binaryDataArray encodedLength=\"0\">" +
                   kIntensityParam + k32 + external(yOffset, 3, 12) +
                   "<binary/></binaryDataArray>"
                   "</binaryDataArrayList></spectrum>";
    }
    // The declared mode follows the same flag as the byte layout, so the two agree.
    const std::string head =
        "<fileDescription><fileContent>"
        "<cvParam cvRef=\"IMS\" accession=\"IMS:1000080\" name=\"universally unique identifier\" "
        "value=\"" +
        uuidInXml + "\"/>" +
        std::string(continuous ? "<cvParam cvRef=\"IMS\" accession=\"IMS:1000030\" "
                                 "name=\"continuous\" value=\"\"/>"
                               : "<cvParam cvRef=\"IMS\" accession=\"IMS:1000031\" "
                                 "name=\"processed\" value=\"\"/>") +
        "</fileContent></fileDescription>";
    return {mzmlDocument(spectra, head), ibd};
}

}  // namespace veltrane::testing
