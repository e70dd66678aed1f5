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
        if (bigEndian) std::reverse(b, b + sizeof(T));
        bytes.append(b, sizeof(T));
    }
    return bytes;
}

inline std::string zlibPacked(const std::string& bytes) {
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
    const std::string length =
        encodedLength.empty() ? std::to_string(binaryText.size()) : encodedLength;
    return "<binaryDataArray encodedLength=\"" + length + "\">" + typeParams + kindParam +
           "<binary>" + binaryText + "</binary></binaryDataArray>";
}

inline std::string cv(const std::string& accession, const std::string& name,
                      const std::string& value = "") {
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
    const std::string body =
        arrays.empty() ? mzmlArray(kMzParam, k64 + kNone, base64(packValues<double>(mz))) +
                             mzmlArray(kIntensityParam, k64 + kNone, base64(packValues<double>(y)))
                       : arrays;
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

}  // namespace veltrane::testing
