// mzML (1.0, 1.1, indexed) and imzML: the spectra's cvParams, resolved through referenceable
// parameter groups, say which array is which and how it is stored; imzML arrays live in the
// .ibd file beside the XML.

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "io/formats/BinaryArrays.h"
#include "io/formats/SpectrumReaders.h"
#include "io/formats/XmlStream.h"

namespace veltrane {

namespace {

struct CvParam {
    std::string accession;
    std::string name;
    std::string value;
};
using ParamList = std::vector<CvParam>;

enum class ArrayKind { kOther, kMz, kIntensity };

struct ArrayInfo {
    ArrayKind kind = ArrayKind::kOther;
    ArrayEncoding encoding;
    bool external = false;
    long long offset = -1;
    long long length = -1;         // values
    long long encodedLength = -1;  // bytes
    std::string base64;
};

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

long long toInteger(const std::string& text) {
    try {
        return std::stoll(text);
    } catch (...) {
        return -1;
    }
}

// Applies one cvParam to an array's description; accessions first, names for the files that
// use other accessions for the same terms.
void applyArrayParam(const CvParam& p, ArrayInfo& a) {
    const std::string& acc = p.accession;
    const std::string name = lower(p.name);
    if (acc == "MS:1000514" || name == "m/z array") a.kind = ArrayKind::kMz;
    else if (acc == "MS:1000515" || name == "intensity array") a.kind = ArrayKind::kIntensity;
    else if (acc == "MS:1000521" || name == "32-bit float") a.encoding.type = ValueType::kFloat32;
    else if (acc == "MS:1000523" || name == "64-bit float") a.encoding.type = ValueType::kFloat64;
    else if (acc == "MS:1000519" || name == "32-bit integer") a.encoding.type = ValueType::kInt32;
    else if (acc == "MS:1000522" || name == "64-bit integer") a.encoding.type = ValueType::kInt64;
    else if (name == "16-bit integer") a.encoding.type = ValueType::kInt16;
    else if (acc == "MS:1000574" || name == "zlib compression") a.encoding.zlib = true;
    else if (acc == "MS:1002312" || name == "ms-numpress linear prediction compression") a.encoding.numpress = Numpress::kLinear;
    else if (acc == "MS:1002313" || name == "ms-numpress positive integer compression") a.encoding.numpress = Numpress::kPositiveInteger;
    else if (acc == "MS:1002314" || name == "ms-numpress short logged float compression") a.encoding.numpress = Numpress::kShortLoggedFloat;
    else if (acc == "MS:1002746" || name == "ms-numpress linear prediction compression followed by zlib compression") {
        a.encoding.numpress = Numpress::kLinear;
        a.encoding.zlib = true;
    } else if (acc == "MS:1002747" || name == "ms-numpress positive integer compression followed by zlib compression") {
        a.encoding.numpress = Numpress::kPositiveInteger;
        a.encoding.zlib = true;
    } else if (acc == "MS:1002748" || name == "ms-numpress short logged float compression followed by zlib compression") {
        a.encoding.numpress = Numpress::kShortLoggedFloat;
        a.encoding.zlib = true;
    } else if (acc == "IMS:1000101" || name == "external data") a.external = lower(p.value) != "false";
    else if (acc == "IMS:1000102" || name == "external offset") a.offset = toInteger(p.value);
    else if (acc == "IMS:1000103" || name == "external array length") a.length = toInteger(p.value);
    else if (acc == "IMS:1000104" || name == "external encoded length") a.encodedLength = toInteger(p.value);
}

struct SpectrumInfo {
    std::string id;
    std::string spotId;
    std::string title;
    int msLevel = 1;
    std::string x, y;  // imzML pixel position
    std::size_t index = 0;
    bool hasMz = false;
    bool hasIntensity = false;
    ReadSpectrum data;
};

void applySpectrumParam(const CvParam& p, SpectrumInfo& s) {
    const std::string name = lower(p.name);
    if (p.accession == "MS:1000511" || name == "ms level") s.msLevel = static_cast<int>(toInteger(p.value));
    else if (p.accession == "MS:1000796" || name == "spectrum title") s.title = p.value;
    else if (p.accession == "IMS:1000050" || name == "position x") s.x = p.value;
    else if (p.accession == "IMS:1000051" || name == "position y") s.y = p.value;
}

// The .ibd file of an imzML: opened when the first external array is met, its UUID checked
// against the one the XML gives.
class BinaryFile {
public:
    ~BinaryFile() {
        if (file_) std::fclose(file_);
    }

    void open(const std::string& imzmlPath, const std::string& uuid) {
        if (file_) return;
        if (imzmlPath.empty()) throw FormatError("an imzML file needs its .ibd file beside it, which an archive cannot provide");
        std::string base = imzmlPath;
        const std::size_t dot = base.find_last_of('.');
        const std::size_t slash = base.find_last_of('/');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
        for (const char* ext : {".ibd", ".IBD", ".Ibd"}) {
            name_ = base + ext;
            file_ = std::fopen(name_.c_str(), "rb");
            if (file_) break;
        }
        if (!file_) {
            name_ = base + ".ibd";
            throw FormatError("its binary data file " + fileName() + " cannot be opened");
        }
        std::fseek(file_, 0, SEEK_END);
        size_ = static_cast<long long>(ftello(file_));
        unsigned char head[16] = {};
        std::fseek(file_, 0, SEEK_SET);
        const std::size_t got = std::fread(head, 1, 16, file_);
        const std::string wanted = hexDigits(uuid);
        if (wanted.empty()) return;  // the XML gives no identifier to check
        char hex[33] = {};
        for (std::size_t i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", head[i]);
        if (got < 16 || wanted != hex)
            throw FormatError("the universally unique identifier of " + fileName() +
                              " does not match the one the imzML file gives (" + uuid + ")");
    }

    void read(long long offset, long long bytes, std::vector<unsigned char>& out) {
        if (offset < 0 || bytes < 0 || offset > size_ || bytes > size_ - offset)
            throw FormatError("an external offset or length points past the end of " + fileName() + " (offset " +
                              std::to_string(offset) + ", " + std::to_string(bytes) + " bytes, the file holds " +
                              std::to_string(size_) + ")");
        out.resize(static_cast<std::size_t>(bytes));
        if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0 ||
            std::fread(out.data(), 1, out.size(), file_) != out.size())
            throw FormatError(fileName() + " cannot be read");
    }

private:
    static std::string hexDigits(const std::string& uuid) {
        std::string out;
        for (char c : uuid)
            if (std::isxdigit(static_cast<unsigned char>(c))) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out.size() == 32 ? out : std::string();
    }
    [[nodiscard]] std::string fileName() const {
        const std::size_t slash = name_.find_last_of('/');
        return slash == std::string::npos ? name_ : name_.substr(slash + 1);
    }

    std::FILE* file_ = nullptr;
    std::string name_;
    long long size_ = 0;
};

class MzmlParser {
public:
    MzmlParser(ByteSource& source, const ReadInput& input, const SpectrumSink& sink, SkippedSpectra& skipped)
        : xml_(source), source_(source), input_(input), sink_(sink), skipped_(skipped) {}

    void run() {
        bool sawRoot = false;
        while (xml_.next()) {
            if (xml_.node() != XmlStream::Node::kStart) continue;
            const std::string_view name = xml_.localName();
            if (!sawRoot) {
                if (name != "mzML" && name != "indexedmzML") throw FormatError("it is not an mzML document");
                sawRoot = true;
            } else if (name == "referenceableParamGroup") {
                readGroup();
            } else if (name == "cvParam") {
                fileParam(readParam());
            } else if (name == "spectrum") {
                readSpectrum();
            } else if (name == "chromatogramList" || name == "indexList") {
                xml_.skipElement();
            }
        }
        if (!sawRoot) throw FormatError("it is empty");
    }

private:
    CvParam readParam() const {
        return {xml_.attribute("accession"), xml_.attribute("name"), xml_.attribute("value")};
    }

    void readGroup() {
        ParamList& params = groups_[xml_.attribute("id")];
        if (xml_.isEmptyElement()) return;
        const int level = xml_.depth();
        while (xml_.next()) {
            if (xml_.node() == XmlStream::Node::kEnd && xml_.depth() == level) return;
            if (xml_.isStart("cvParam")) params.push_back(readParam());
        }
    }

    // File-level terms outside the spectra: the imzML identifier and storage kind.
    void fileParam(const CvParam& p) {
        if (p.accession == "IMS:1000080" || lower(p.name) == "universally unique identifier") uuid_ = p.value;
    }

    const ParamList& group(const std::string& ref) const {
        static const ParamList none;
        const auto it = groups_.find(ref);
        return it == groups_.end() ? none : it->second;
    }

    void readSpectrum() {
        SpectrumInfo s;
        s.id = xml_.attribute("id");
        if (s.id.empty()) s.id = xml_.attribute("nativeID");
        s.spotId = xml_.attribute("spotID");
        s.index = count_++;
        if (!xml_.isEmptyElement()) {
            const int level = xml_.depth();
            while (xml_.next()) {
                if (xml_.node() == XmlStream::Node::kEnd && xml_.depth() == level) break;
                if (xml_.node() != XmlStream::Node::kStart) continue;
                const std::string_view name = xml_.localName();
                if (name == "cvParam") {
                    applySpectrumParam(readParam(), s);
                } else if (name == "referenceableParamGroupRef") {
                    for (const CvParam& p : group(xml_.attribute("ref"))) applySpectrumParam(p, s);
                } else if (name == "binaryDataArray") {
                    readArray(s);
                } else if (name == "precursorList" || name == "productList") {
                    xml_.skipElement();
                }
            }
        }
        if (input_.progress) input_.progress(source_.consumed());
        if (s.msLevel > 1) {
            ++skipped_.higherMsLevel;
            return;
        }
        const std::string what = describe(s);
        if (s.hasMz != s.hasIntensity && (!s.data.mz.empty() || !s.data.intensity.empty()))
            throw FormatError(what + " has no " + (s.hasMz ? "intensity" : "m/z") + " array");
        checkSpectrum(s.data, what);
        if (s.data.mz.size() < 3) {
            ++skipped_.tooShort;
            return;
        }
        if (!s.x.empty() && !s.y.empty()) s.data.name = "x" + s.x + "_y" + s.y;
        else if (!s.spotId.empty()) s.data.name = s.spotId;
        else if (!s.title.empty()) s.data.name = s.title;
        else if (!s.id.empty()) s.data.name = s.id;
        else s.data.name = input_.title + "_" + std::to_string(s.index + 1);
        sink_(s.data);
    }

    static std::string describe(const SpectrumInfo& s) {
        return "spectrum " + std::to_string(s.index + 1) + (s.id.empty() ? std::string() : " (" + s.id + ")");
    }

    void readArray(SpectrumInfo& s) {
        if (s.msLevel > 1) {  // skipped anyway: not worth decoding
            xml_.skipElement();
            return;
        }
        ArrayInfo a;
        if (!xml_.isEmptyElement()) {
            const int level = xml_.depth();
            while (xml_.next()) {
                if (xml_.node() == XmlStream::Node::kEnd && xml_.depth() == level) break;
                if (xml_.node() != XmlStream::Node::kStart) continue;
                const std::string_view name = xml_.localName();
                if (name == "cvParam") applyArrayParam(readParam(), a);
                else if (name == "referenceableParamGroupRef")
                    for (const CvParam& p : group(xml_.attribute("ref"))) applyArrayParam(p, a);
                else if (name == "binary") xml_.readText(a.base64);
            }
        }
        if (a.kind == ArrayKind::kOther) return;
        std::vector<double>& values = a.kind == ArrayKind::kMz ? s.data.mz : s.data.intensity;
        (a.kind == ArrayKind::kMz ? s.hasMz : s.hasIntensity) = true;
        std::string fault;
        if (a.external) fault = readExternal(a, values);
        else fault = decodeArray(a.base64, a.encoding, values, scratch_, inflated_);
        if (!fault.empty())
            throw FormatError(fault + " in the " + (a.kind == ArrayKind::kMz ? "m/z" : "intensity") + " array of " +
                              describe(s));
    }

    std::string readExternal(const ArrayInfo& a, std::vector<double>& values) {
        ibd_.open(input_.path, uuid_);
        if (a.offset < 0) return "no external offset";
        // Continuous imzML: every spectrum points at the same m/z array; decode it once.
        if (a.kind == ArrayKind::kMz && a.offset == cachedOffset_ && a.length == cachedLength_) {
            values = cachedMz_;
            return {};
        }
        long long bytes = a.encodedLength;
        const bool packed = a.encoding.zlib || a.encoding.numpress != Numpress::kNone;
        if (!packed && a.length >= 0) bytes = a.length * static_cast<long long>(valueSize(a.encoding.type));
        if (bytes < 0) return "no external array length";
        ibd_.read(a.offset, bytes, scratch_);
        std::string fault;
        if (a.encoding.zlib) {
            if (!inflateZlib(scratch_.data(), scratch_.size(), inflated_)) return "damaged zlib data";
            fault = decodeValues(inflated_, a.encoding, values);
        } else {
            fault = decodeValues(scratch_, a.encoding, values);
        }
        if (fault.empty() && a.kind == ArrayKind::kMz) {
            cachedMz_ = values;
            cachedOffset_ = a.offset;
            cachedLength_ = a.length;
        }
        return fault;
    }

    XmlStream xml_;
    ByteSource& source_;
    const ReadInput& input_;
    const SpectrumSink& sink_;
    SkippedSpectra& skipped_;
    std::unordered_map<std::string, ParamList> groups_;
    std::string uuid_;
    BinaryFile ibd_;
    std::size_t count_ = 0;
    std::vector<unsigned char> scratch_, inflated_;
    std::vector<double> cachedMz_;
    long long cachedOffset_ = -1, cachedLength_ = -1;
};

}  // namespace

void readMzml(ByteSource& source, const ReadInput& input, const SpectrumSink& sink, SkippedSpectra& skipped) {
    MzmlParser(source, input, sink, skipped).run();
}

}  // namespace veltrane
