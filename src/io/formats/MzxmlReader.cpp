// mzXML 2.x and 3.x: each scan's peaks are base64 of big-endian (m/z, intensity) pairs (or
// intensity first when the pair order says so), optionally zlib-compressed.

#include <cstdlib>
#include <vector>

#include "io/formats/BinaryArrays.h"
#include "io/formats/SpectrumReaders.h"
#include "io/formats/XmlStream.h"

namespace veltrane {

// Streams the document once, element by element, and passes each usable MS1 spectrum to the sink
// in file order. A scan's start tag sets the number, level, centroid flag and expected peak count;
// the peaks element that follows reads them, so they hold for the latest scan tag only.
// Higher-level and very short scans are counted in skipped, while malformed data throws
// FormatError, possibly after earlier spectra have already reached the sink. The first kept
// spectrum is delivered late, because its name depends on whether another follows.
void readMzxml(ByteStream& source, const ReadInput& input, const SpectrumSink& sink,
               SkippedSpectra& skipped) {
    XmlStream xml(source);
    std::vector<unsigned char> scratch, inflated;
    std::vector<double> pairs;
    std::vector<ReadSpectrum> held;  // names depend on whether the file holds one scan or more
    bool sawRoot = false;
    int msLevel = 1;
    bool centroided = false;
    long long peaksCount = -1;  // as the scan announces it; -1 when it does not
    std::string num;
    std::size_t index = 0;
    std::size_t emitted = 0;
    ReadSpectrum first;
    std::string firstNum;

    auto emit = [&](ReadSpectrum& s, const std::string& scanNum) {
        // The first scan is held back until a second one shows whether names need numbers.
        if (emitted == 0) {
            first = std::move(s);
            firstNum = scanNum;
        } else {
            // The second kept spectrum releases the held one first, so the sink still sees file
            // order. With title "a" and scans 1 and 2, the names become "a_1" and "a_2".
            if (emitted == 1) {
                first.name = input.title + "_" + firstNum;
                sink(first);
            }
            s.name = input.title + "_" + scanNum;
            sink(s);
        }
        ++emitted;
    };

    while (xml.next()) {
        if (xml.node() != XmlStream::Node::kStart) continue;
        const std::string_view name = xml.localName();
        if (!sawRoot) {
            if (name != "mzXML" && name != "msRun")
                throw FormatError("it is not an mzXML document");
            sawRoot = true;
        } else if (name == "scan") {
            // Counts skipped scans too, so a scan without a num is named by its 1-based place in
            // the file.
            ++index;
            num = xml.attribute("num", std::to_string(index));
            msLevel = std::atoi(xml.attribute("msLevel", "1").c_str());
            centroided = xml.attribute("centroided", "0") == "1";
            {
                const std::string count = xml.attribute("peaksCount");
                char* end = nullptr;
                const long long v = std::strtoll(count.c_str(), &end, 10);
                // Only a complete, non-negative number counts: "12" gives 12, while "", "12x" and
                // "-3" give -1, which turns off the count check below.
                peaksCount = !count.empty() && end && *end == '\0' && v >= 0 ? v : -1;
            }
        } else if (name == "peaks") {
            const std::string what = "scan " + num;
            ArrayEncoding encoding;
            encoding.bigEndian = xml.attribute("byteOrder", "network") != "little";
            const std::string precision = xml.attribute("precision", "32");
            if (precision == "64")
                encoding.type = ValueType::kFloat64;
            else if (precision == "32")
                encoding.type = ValueType::kFloat32;
            else
                throw FormatError(what + " has a precision of " + precision +
                                  " bits, which mzXML does not know");
            const std::string compression = xml.attribute("compressionType", "none");
            encoding.zlib = compression == "zlib";
            if (!encoding.zlib && compression != "none" && !compression.empty())
                throw FormatError(what + " uses the unknown compression " + compression);
            std::string order = xml.attribute("pairOrder");
            // pairOrder wins over contentType; with neither present, m/z comes first.
            if (order.empty()) order = xml.attribute("contentType", "m/z-int");
            const bool intensityFirst = order == "int-m/z";
            if (order != "m/z-int" && !intensityFirst && !order.empty())
                throw FormatError(what + " holds " + order + " data, not m/z and intensity pairs");
            std::string text;
            xml.readText(text);
            if (input.progress) input.progress(source.consumed());
            // Higher levels are dropped before decoding, so damaged base64 there does not fail the
            // file, but an unknown precision, compression or pair order already has.
            if (msLevel > 1) {
                ++skipped.higherMsLevel;
                continue;
            }
            const std::string fault = decodeArray(text, encoding, pairs, scratch, inflated);
            if (!fault.empty()) throw FormatError(fault + " in the peaks of " + what);
            if (pairs.size() % 2 != 0)
                throw FormatError("the peaks of " + what + " hold an odd number of values");
            ReadSpectrum s;
            s.centroid = centroided;
            const std::size_t n = pairs.size() / 2;
            s.mz.resize(n);
            s.intensity.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                // For pairs {100, 5, 101, 7} with m/z first, mz becomes {100, 101} and intensity
                // {5, 7}.
                s.mz[i] = pairs[2 * i + (intensityFirst ? 1 : 0)];
                s.intensity[i] = pairs[2 * i + (intensityFirst ? 0 : 1)];
            }
            checkSpectrum(s, what);
            // Checked before the length test, so a short scan with a wrong count is an error, not
            // a skip.
            if (peaksCount >= 0 && static_cast<long long>(n) != peaksCount)
                throw FormatError(what + " holds " + std::to_string(n) +
                                  " peaks, but its peaksCount says " + std::to_string(peaksCount));
            if (n < 3) {
                ++skipped.tooShort;
                continue;
            }
            emit(s, num);
        } else if (name == "index") {
            xml.skipElement();
        }
    }
    if (!sawRoot) throw FormatError("it is empty");
    // A lone kept spectrum is still held here and gets the bare title, even if other scans were
    // skipped. With two or more, emit has already delivered it.
    if (emitted == 1) {
        first.name = input.title;
        sink(first);
    }
}

}  // namespace veltrane
