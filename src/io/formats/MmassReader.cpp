// mMass documents (.msd): one spectrum as two base64 arrays, each with its own precision,
// byte order and optional zlib compression.

#include <cctype>
#include <vector>

#include "io/formats/BinaryArrays.h"
#include "io/formats/SpectrumReaders.h"
#include "io/formats/XmlStream.h"

namespace veltrane {

void readMmass(ByteStream& source, const ReadInput& input, const SpectrumSink& sink) {
    XmlStream xml(source);
    // Working buffers shared by both decodeArray calls.
    std::vector<unsigned char> scratch, inflated;
    ReadSpectrum s;
    std::string title;
    bool sawRoot = false, sawMz = false, sawIntensity = false;
    while (xml.next()) {
        if (xml.node() != XmlStream::Node::kStart) continue;
        const std::string_view name = xml.localName();
        if (!sawRoot) {
            if (name != "mSD") throw FormatError("it is not an mMass document");
            sawRoot = true;
        } else if (name == "title" && title.empty()) {
            // Reached only while no title text has been read, so the first title that has any
            // wins.
            xml.readText(title);
        } else if (name == "mzArray" || name == "intArray") {
            // Settled before readText moves the stream on, because `name` is only a view of the
            // current element's name.
            const bool mz = name == "mzArray";
            ArrayEncoding encoding;
            const std::string precision = xml.attribute("precision", "32");
            encoding.type = precision == "64" ? ValueType::kFloat64 : ValueType::kFloat32;
            if (precision != "64" && precision != "32")
                throw FormatError("its " + std::string(name) + " has the unknown precision " +
                                  precision);
            // Any compression other than "zlib" is taken as none, and any byte order other than
            // "big" as little-endian.
            encoding.zlib = xml.attribute("compression") == "zlib";
            encoding.bigEndian = xml.attribute("endian", "little") == "big";
            std::string text;
            xml.readText(text);
            const std::string fault =
                decodeArray(text, encoding, mz ? s.mz : s.intensity, scratch, inflated);
            // decodeArray reports a fault as text, and an empty text means success.
            if (!fault.empty())
                throw FormatError(fault + " in its " + (mz ? "m/z" : "intensity") + " array");
            (mz ? sawMz : sawIntensity) = true;
        } else if (name == "peaklist") {
            // Skipped whole, so nothing inside it can be matched as a title or an array.
            xml.skipElement();
        }
    }
    if (!sawRoot) throw FormatError("it is empty");
    // Flags rather than sizes: an array that is there but decodes to no values passes here.
    if (!sawMz || !sawIntensity) throw FormatError("it holds no spectrum");
    if (input.progress) input.progress(source.consumed());
    // A title of blanks alone is trimmed to nothing and gives way to input.title below. The cast
    // matters because isspace is undefined for negative char values, which UTF-8 bytes can be.
    while (!title.empty() && std::isspace(static_cast<unsigned char>(title.back())))
        title.pop_back();
    while (!title.empty() && std::isspace(static_cast<unsigned char>(title.front())))
        title.erase(title.begin());
    s.name = title.empty() ? input.title : title;
    // The two arrays were decoded independently, so this is where unequal lengths are caught and
    // unsorted points put in order, before the sink sees them.
    checkSpectrum(s, "the spectrum");
    if (s.mz.size() >= 3) sink(s);
}

}  // namespace veltrane
