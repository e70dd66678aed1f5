// Ciphergen XML (SELDI ProteinChip exports): intensities as text, m/z from the time of flight
// through the instrument's calibration.

#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <vector>

#include "io/formats/SpectrumReaders.h"
#include "io/formats/XmlStream.h"

namespace veltrane {

namespace {

// The fallback applies only when the key is absent: a value that is present but empty or not
// numeric throws even for an optional key. Leading blanks are skipped by hand because from_chars
// does not accept them, and whatever follows the number is ignored, so "20000 V" gives 20000.
double number(const std::map<std::string, std::string>& fields, const std::string& key,
              bool required, double fallback) {
    const auto it = fields.find(key);
    if (it == fields.end()) {
        if (required) throw FormatError("it gives no " + key);
        return fallback;
    }
    const char* p = it->second.data();
    const char* end = p + it->second.size();
    while (p != end && std::isspace(static_cast<unsigned char>(*p))) ++p;
    double v = 0;
    if (std::from_chars(p, end, v).ec != std::errc())
        throw FormatError("its " + key + " is not a number");
    return v;
}

// Appends to `out`, so the sample number in the fault is the count already stored plus one. Only
// white space may separate values: "12,7" stores 12 and then throws for sample 2 at the comma.
void parseSamples(const std::string& text, std::vector<double>& out) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (true) {
        while (p != end && std::isspace(static_cast<unsigned char>(*p))) ++p;
        if (p == end) return;
        double v = 0;
        const auto r = std::from_chars(p, end, v);
        if (r.ec != std::errc())
            throw FormatError("its tofDataSamples hold a value that is not a number (sample " +
                              std::to_string(out.size() + 1) + ")");
        out.push_back(v);
        p = r.ptr;
    }
}

}  // namespace

void readCiphergen(ByteStream& source, const ReadInput& input, const SpectrumSink& sink) {
    XmlStream xml(source);
    // Leaf values by name; calibration terms count only inside processingParameters, where the
    // calibration that produced the exported masses lives.
    std::map<std::string, std::string> fields;
    // Names of the elements now open, outermost first. Elements whose text is taken by readText do
    // not stay on it, since that call also consumes their end.
    std::vector<std::string> path;
    ReadSpectrum s;
    bool sawSamples = false;
    while (xml.next()) {
        if (xml.node() == XmlStream::Node::kEnd) {
            if (!path.empty()) path.pop_back();
            continue;
        }
        if (xml.node() != XmlStream::Node::kStart) continue;
        // Copied because the name is still needed as a key after readText has moved the stream on.
        const std::string name(xml.localName());
        if (path.empty() && name != "spectrum")
            throw FormatError("it is not a Ciphergen spectrum export");
        if (name == "tofDataSamples") {
            std::string text;
            xml.readText(text);
            parseSamples(text, s.intensity);
            sawSamples = true;
            continue;
        }
        bool inProcessing = false;
        for (const auto& p : path) inProcessing |= p == "processingParameters";
        // A prefix test that takes in massCalibrationA, B and T0. The bare massCalibration is left
        // out so that it is walked into like any other parent and its children are seen one by
        // one.
        const bool calibration =
            (name.rfind("massCalibration", 0) == 0 && name != "massCalibration") ||
            name == "spotCorrectionFactor";
        // An empty element must not be pushed: the loop counts on getting no end node for it, and
        // a name left on the path would make later elements look nested in it.
        if (xml.isEmptyElement()) continue;
        path.push_back(name);
        if (name == "spectrumName" || name == "ionSourceVoltage" || name == "digitizerRate" ||
            (calibration && inProcessing)) {
            std::string text;
            xml.readText(text);
            path.pop_back();
            // emplace keeps the first value when a name occurs again.
            fields.emplace(name, text);
        }
    }
    if (!sawSamples) throw FormatError("it holds no tofData/tofDataSamples");
    const double u = number(fields, "ionSourceVoltage", true, 0);
    const double rate = number(fields, "digitizerRate", true, 0);
    const double a = number(fields, "massCalibrationA", true, 0);
    const double b = number(fields, "massCalibrationB", true, 0);
    const double t0 = number(fields, "massCalibrationT0", false, 0);
    const double factor = number(fields, "spotCorrectionFactor", false, 1);
    if (rate == 0) throw FormatError("its digitizerRate is 0");
    s.mz.resize(s.intensity.size());
    for (std::size_t i = 0; i < s.mz.size(); ++i) {
        // With factor 1, rate 500, t0 0.1, u 20000, a 0.5 and b 0, point 100 has t = 0.1 and m/z
        // 100, while point 0 has t = -0.1 and m/z -100. The sign keeps the curve rising through t
        // = 0; a plain square would fall up to there and fail the order check below.
        const double t = factor * static_cast<double>(i) / rate - t0;
        const double sign = t > 0 ? 1.0 : (t < 0 ? -1.0 : 0.0);
        s.mz[i] = u * (sign * a * t * t + b);
        if (!std::isfinite(s.mz[i]))
            throw FormatError("its calibration gives a non-finite m/z at point " +
                              std::to_string(i + 1));
        // Equal neighbours are refused too, so checkSpectrum finds the axis sorted and is left to
        // test the intensities, where from_chars lets "nan" and "inf" through.
        if (i > 0 && !(s.mz[i] > s.mz[i - 1]))
            throw FormatError("its calibration gives m/z values that do not increase (point " +
                              std::to_string(i + 1) + ")");
    }
    if (input.progress) input.progress(source.consumed());
    const auto name = fields.find("spectrumName");
    s.name = name != fields.end() && !name->second.empty() ? name->second : input.title;
    checkSpectrum(s, "the spectrum");
    if (s.mz.size() >= 3) sink(s);
}

}  // namespace veltrane
