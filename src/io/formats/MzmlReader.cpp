// mzML (1.0, 1.1, indexed) and imzML: the spectra's cvParams, resolved through referenceable
// parameter groups, say which array is which and how it is stored; imzML arrays live in the
// .ibd file beside the XML.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "data/Parallel.h"
#include "io/formats/BinaryArrays.h"
#include "io/formats/SpectrumReaders.h"
#include "io/formats/XmlStream.h"

namespace veltrane {

namespace {

struct CvParam {
    std::string accession;
    std::string name;
    std::string value;
    std::string unitName;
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
    // The base64 text where it lies in the bytes the spectrum was cut from, instead of a copy
    // in base64 (see SpectrumSplitter): valid until its batch has been decoded.
    std::string_view base64InPlace;
    [[nodiscard]] std::string_view text() const {
        return base64InPlace.data() != nullptr ? base64InPlace : std::string_view(base64);
    }
    bool sameAsBefore = false;  // an m/z array stored exactly as the one before it
    std::string unit;           // the unit its kind's cvParam names ("number of detector counts")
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
    if (acc == "MS:1000514" || name == "m/z array")
        a.kind = ArrayKind::kMz;
    else if (acc == "MS:1000515" || name == "intensity array") {
        a.kind = ArrayKind::kIntensity;
        a.unit = p.unitName;
    } else if (acc == "MS:1000521" || name == "32-bit float")
        a.encoding.type = ValueType::kFloat32;
    else if (acc == "MS:1000523" || name == "64-bit float")
        a.encoding.type = ValueType::kFloat64;
    else if (acc == "MS:1000519" || name == "32-bit integer")
        a.encoding.type = ValueType::kInt32;
    else if (acc == "MS:1000522" || name == "64-bit integer")
        a.encoding.type = ValueType::kInt64;
    else if (name == "16-bit integer")
        a.encoding.type = ValueType::kInt16;
    else if (acc == "MS:1000574" || name == "zlib compression")
        a.encoding.zlib = true;
    else if (acc == "MS:1002312" || name == "ms-numpress linear prediction compression")
        a.encoding.numpress = Numpress::kLinear;
    else if (acc == "MS:1002313" || name == "ms-numpress positive integer compression")
        a.encoding.numpress = Numpress::kPositiveInteger;
    else if (acc == "MS:1002314" || name == "ms-numpress short logged float compression")
        a.encoding.numpress = Numpress::kShortLoggedFloat;
    else if (acc == "MS:1002746" ||
             name == "ms-numpress linear prediction compression followed by zlib compression") {
        a.encoding.numpress = Numpress::kLinear;
        a.encoding.zlib = true;
    } else if (acc == "MS:1002747" ||
               name == "ms-numpress positive integer compression followed by zlib compression") {
        a.encoding.numpress = Numpress::kPositiveInteger;
        a.encoding.zlib = true;
    } else if (acc == "MS:1002748" ||
               name == "ms-numpress short logged float compression followed by zlib compression") {
        a.encoding.numpress = Numpress::kShortLoggedFloat;
        a.encoding.zlib = true;
    } else if (acc == "IMS:1000101" || name == "external data")
        a.external = lower(p.value) != "false";
    else if (acc == "IMS:1000102" || name == "external offset")
        a.offset = toInteger(p.value);
    else if (acc == "IMS:1000103" || name == "external array length")
        a.length = toInteger(p.value);
    else if (acc == "IMS:1000104" || name == "external encoded length")
        a.encodedLength = toInteger(p.value);
}

struct SpectrumInfo {
    std::string id;
    std::string spotId;
    std::string title;
    int msLevel = 1;
    std::string x, y;  // imzML pixel position
    std::size_t index = 0;
    long long defaultLength = -1;  // the defaultArrayLength the spectrum announces
    bool external = false;         // its arrays lie in the .ibd
    bool hasMz = false;
    bool hasIntensity = false;
    ReadSpectrum data;
};

void applySpectrumParam(const CvParam& p, SpectrumInfo& s) {
    const std::string name = lower(p.name);
    if (p.accession == "MS:1000511" || name == "ms level")
        s.msLevel = static_cast<int>(toInteger(p.value));
    else if (p.accession == "MS:1000796" || name == "spectrum title")
        s.title = p.value;
    else if (p.accession == "MS:1000127" || name == "centroid spectrum")
        s.data.centroid = true;
    else if (p.accession == "IMS:1000050" || name == "position x")
        s.x = p.value;
    else if (p.accession == "IMS:1000051" || name == "position y")
        s.y = p.value;
}

// The .ibd file of an imzML: opened when the first external array is met, its UUID checked
// against the one the XML gives.
class BinaryFile {
public:
    ~BinaryFile() {
        if (file_) std::fclose(file_);
    }

    // `binaryPath` names the file when it is not the .ibd beside `imzmlPath`; `binaryName` is
    // then how messages call it.
    void open(const std::string& imzmlPath, const std::string& uuid,
              const std::string& binaryPath = {}, const std::string& binaryName = {}) {
        if (file_) return;
        if (!binaryPath.empty()) {
            name_ = binaryName.empty() ? binaryPath : binaryName;
            file_ = std::fopen(binaryPath.c_str(), "rb");
            if (!file_)
                throw FormatError("its binary data file " + fileName() + " cannot be opened",
                                  errno);
        } else {
            if (imzmlPath.empty())
                throw FormatError(
                    "an imzML file needs its .ibd file beside it, which an archive cannot "
                    "provide");
            std::string base = imzmlPath;
            const std::size_t dot = base.find_last_of('.');
            const std::size_t slash = base.find_last_of('/');
            if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                base.resize(dot);
            int reason = 0;
            for (const char* ext : {".ibd", ".IBD", ".Ibd"}) {
                name_ = base + ext;
                file_ = std::fopen(name_.c_str(), "rb");
                if (file_) break;
                // The first name's reason: the others are only other spellings of it.
                if (reason == 0) reason = errno;
            }
            if (!file_) {
                // The reason goes into the text: given as the system's reason for the import,
                // it would be shown against the imzML, which opened well.
                name_ = base + ".ibd";
                throw FormatError("its binary data file " + name_ + " cannot be opened (" +
                                  std::strerror(reason) +
                                  "): an imzML file needs its .ibd beside it, under the same name");
            }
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
            throw FormatError("an external offset or length points past the end of " + fileName() +
                              " (offset " + std::to_string(offset) + ", " + std::to_string(bytes) +
                              " bytes, the file holds " + std::to_string(size_) + ")");
        out.resize(static_cast<std::size_t>(bytes));
        if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0 ||
            std::fread(out.data(), 1, out.size(), file_) != out.size())
            throw FormatError(fileName() + " cannot be read", std::ferror(file_) ? errno : 0);
    }

private:
    static std::string hexDigits(const std::string& uuid) {
        std::string out;
        for (char c : uuid)
            if (std::isxdigit(static_cast<unsigned char>(c)))
                out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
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

// A spectrum read from the XML whose base64 arrays are not decoded yet.
struct PendingSpectrum {
    SpectrumInfo info;
    std::vector<ArrayInfo> arrays;  // the m/z and intensity arrays still in base64
    std::uint64_t consumed = 0;     // input bytes read up to its end, for the progress
    std::string fault;
};

class SpectrumSplitter;

// Scratch buffers of one decoding worker.
struct DecodeScratch {
    std::vector<unsigned char> bytes, inflated;
};

// The XML is read a batch of spectra at a time; while one worker reads the next batch, the
// others decode the base64 arrays of the batch before (zlib and the value conversions cost
// about as much as the XML itself). Spectra are checked and handed on in file order on the
// calling thread, so the results and the first fault reported do not depend on the threads.
class MzmlParser {
public:
    MzmlParser(ByteStream& source, const ReadInput& input, const SpectrumSink& sink,
               SkippedSpectra& skipped)
        : xml_(source), source_(source), input_(input), sink_(sink), skipped_(skipped) {}

    void run() {
        std::vector<PendingSpectrum> batches[2];
        std::optional<FormatError> parseFault;
        bool more = parseBatch(batches[0]);
        int current = 0;
        std::vector<DecodeScratch> scratch(parallelWorkers(kBatchSpectra + 1));
        while (true) {
            std::vector<PendingSpectrum>& ready = batches[current];
            std::vector<PendingSpectrum>& next = batches[1 - current];
            next.clear();
            bool nextMore = false;
            for (PendingSpectrum& p : ready)
                if (!spareMz_.empty() && p.info.data.mz.empty()) {
                    // Only the memory serves again: a spectrum without an m/z array (an empty
                    // element) must not hand on the axis of an earlier one.
                    p.info.data.mz = std::move(spareMz_.back());
                    p.info.data.mz.clear();
                    spareMz_.pop_back();
                }
            const std::size_t reads = more ? 1 : 0;
            parallelFor(reads + ready.size(), [&](std::size_t item, unsigned worker) {
                if (item < reads) {
                    try {
                        nextMore = parseBatch(next);
                    } catch (const FormatError& e) {
                        parseFault = e;
                    }
                    return;
                }
                decode(ready[item - reads], scratch[worker]);
            });
            for (PendingSpectrum& p : ready) emit(p);
            if (parseFault) throw *parseFault;
            if (!more) break;
            more = nextMore;
            current = 1 - current;
        }
        if (!sawRoot_) throw FormatError("it is empty");
    }

private:
    friend class SpectrumSplitter;
    static constexpr std::size_t kBatchSpectra = 32;
    static constexpr std::size_t kBatchBytes = std::size_t{16} << 20;

    // Reads spectra until the batch is full; false at the end of the document.
    bool parseBatch(std::vector<PendingSpectrum>& batch) {
        std::size_t bytes = 0;
        while (xml_.next()) {
            if (xml_.node() != XmlStream::Node::kStart) continue;
            const std::string_view name = xml_.localName();
            if (!sawRoot_) {
                if (name != "mzML" && name != "indexedmzML")
                    throw FormatError("it is not an mzML document");
                sawRoot_ = true;
                if (name == "mzML") checkVersion();
            } else if (name == "mzML") {
                checkVersion();
            } else if (name == "referenceableParamGroup") {
                readGroup();
            } else if (name == "cvParam") {
                fileParam(readParam());
            } else if (name == "spectrum") {
                batch.emplace_back();
                readSpectrum(batch.back());
                batch.back().consumed = source_.consumed();
                for (const ArrayInfo& a : batch.back().arrays) bytes += a.base64.size();
                if (batch.size() >= kBatchSpectra || bytes >= kBatchBytes) return true;
            } else if (name == "chromatogramList" || name == "indexList") {
                xml_.skipElement();
            }
        }
        return false;
    }

    // mzML before 1.0 (0.99.x) stores its arrays and MS levels otherwise: read as 1.x, its
    // values would be garbage.
    void checkVersion() const {
        const std::string version = xml_.attribute("version");
        if (version.size() >= 2 && version[0] == '0' && version[1] == '.')
            throw FormatError("it is mzML version " + version +
                              ", older than 1.0, which cannot be read (convert it to mzML 1.1 "
                              "first)");
    }

    CvParam readParam() const {
        return {xml_.attribute("accession"), xml_.attribute("name"), xml_.attribute("value"),
                xml_.attribute("unitName")};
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

    // File-level terms outside the spectra: the imzML identifier.
    void fileParam(const CvParam& p) {
        if (p.accession == "IMS:1000080" || lower(p.name) == "universally unique identifier")
            uuid_ = p.value;
    }

    const ParamList& group(const std::string& ref) const {
        static const ParamList none;
        const auto it = groups_.find(ref);
        return it == groups_.end() ? none : it->second;
    }

    void readSpectrum(PendingSpectrum& p) {
        SpectrumInfo& s = p.info;
        s.id = xml_.attribute("id");
        if (s.id.empty()) s.id = xml_.attribute("nativeID");
        s.spotId = xml_.attribute("spotID");
        s.defaultLength = toInteger(xml_.attribute("defaultArrayLength", "-1"));
        s.index = count_++;
        if (xml_.isEmptyElement()) return;
        const int level = xml_.depth();
        while (xml_.next()) {
            if (xml_.node() == XmlStream::Node::kEnd && xml_.depth() == level) break;
            if (xml_.node() != XmlStream::Node::kStart) continue;
            const std::string_view name = xml_.localName();
            if (name == "cvParam") {
                applySpectrumParam(readParam(), s);
            } else if (name == "referenceableParamGroupRef") {
                for (const CvParam& c : group(xml_.attribute("ref"))) applySpectrumParam(c, s);
            } else if (name == "binaryDataArray") {
                readArray(p);
            } else if (name == "precursorList" || name == "productList") {
                xml_.skipElement();
            }
        }
    }

    static std::string describe(const SpectrumInfo& s) {
        return "spectrum " + std::to_string(s.index + 1) +
               (s.id.empty() ? std::string() : " (" + s.id + ")");
    }

    static std::string arrayFault(const std::string& fault, ArrayKind kind, const SpectrumInfo& s) {
        return fault + " in the " + (kind == ArrayKind::kMz ? "m/z" : "intensity") + " array of " +
               describe(s);
    }

    void readArray(PendingSpectrum& p) {
        SpectrumInfo& s = p.info;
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
                if (name == "cvParam")
                    applyArrayParam(readParam(), a);
                else if (name == "referenceableParamGroupRef")
                    for (const CvParam& c : group(xml_.attribute("ref"))) applyArrayParam(c, a);
                else if (name == "binary") {
                    if (!spareText_.empty()) {
                        a.base64 = std::move(spareText_.back());
                        spareText_.pop_back();
                    }
                    xml_.readText(a.base64);
                }
            }
        }
        if (a.kind == ArrayKind::kOther) return;
        (a.kind == ArrayKind::kMz ? s.hasMz : s.hasIntensity) = true;
        if (a.kind == ArrayKind::kIntensity) s.data.intensityUnit = a.unit;
        // An array with an external offset is external, whether or not the file also says
        // "external data" (some writers leave that term out).
        if (a.offset >= 0) a.external = true;
        if (a.external) s.external = true;
        if (!a.external) {
            noteMzText(a);
            p.arrays.push_back(std::move(a));
            return;
        }
        // The .ibd is read in file order by the reading worker alone.
        std::vector<double>& values = a.kind == ArrayKind::kMz ? s.data.mz : s.data.intensity;
        const std::string fault = readExternal(a, values);
        if (!fault.empty() && p.fault.empty()) p.fault = arrayFault(fault, a.kind, s);
    }

    // Spectra on one axis usually store it in the same bytes: decoded once, copied after.
    void noteMzText(ArrayInfo& a) {
        if (a.kind != ArrayKind::kMz || !compareMzText_) return;
        a.sameAsBefore = haveMzText_ && a.text() == lastMzText_ &&
                         a.encoding.type == lastMzEncoding_.type &&
                         a.encoding.zlib == lastMzEncoding_.zlib &&
                         a.encoding.numpress == lastMzEncoding_.numpress;
        if (!a.sameAsBefore) {
            lastMzText_.assign(a.text());
            lastMzEncoding_ = a.encoding;
            haveMzText_ = true;
        }
    }

    static void decode(PendingSpectrum& p, DecodeScratch& scratch) {
        for (ArrayInfo& a : p.arrays) {
            if (a.sameAsBefore) continue;
            std::vector<double>& values =
                a.kind == ArrayKind::kMz ? p.info.data.mz : p.info.data.intensity;
            const std::string fault =
                decodeArray(a.text(), a.encoding, values, scratch.bytes, scratch.inflated);
            if (!fault.empty() && p.fault.empty()) p.fault = arrayFault(fault, a.kind, p.info);
        }
    }

    void emit(PendingSpectrum& p) {
        // Text buffers serve the next batch: fresh memory for every array cost more in page
        // faults than copying the text into it.
        for (ArrayInfo& a : p.arrays)
            if (a.base64.capacity() > 0) {
                a.base64.clear();
                spareText_.push_back(std::move(a.base64));
            }
        SpectrumInfo& s = p.info;
        if (input_.progress) input_.progress(p.consumed);
        if (s.msLevel > 1) {
            ++skipped_.higherMsLevel;
            return;
        }
        if (!p.fault.empty()) throw FormatError(p.fault);
        const std::string what = describe(s);
        bool sameAsBefore = false;
        for (const ArrayInfo& a : p.arrays)
            if (a.kind == ArrayKind::kMz) sameAsBefore = a.sameAsBefore;
        // Whatever a reused buffer held is not this spectrum's axis.
        if (sameAsBefore) s.data.mz.clear();
        if (sameAsBefore && lastMzInOrder_ && lastMzHandedOn_ &&
            s.data.intensity.size() == lastMz_.size()) {
            // The axis went to the sink with the spectrum before, checked; only the intensities
            // are new.
            for (std::size_t i = 0; i < s.data.intensity.size(); ++i)
                if (!std::isfinite(s.data.intensity[i]))
                    throw FormatError(what + " has a non-finite intensity at point " +
                                      std::to_string(i + 1));
            s.data.sameMzAsBefore = true;
        } else {
            if (sameAsBefore)
                s.data.mz.assign(lastMz_.begin(), lastMz_.end());
            else if (s.hasMz)
                lastMz_ = s.data.mz;
            if (s.hasMz) lastMzInOrder_ = std::is_sorted(lastMz_.begin(), lastMz_.end());
            if (s.hasMz != s.hasIntensity && (!s.data.mz.empty() || !s.data.intensity.empty()))
                throw FormatError(what + " has no " + (s.hasMz ? "intensity" : "m/z") + " array");
            checkSpectrum(s.data, what);
        }
        // The arrays must hold what the spectrum announces: a count that disagrees means a
        // damaged or misread file. (imzML files announce nothing useful here: their .ibd arrays
        // carry their own lengths.)
        if (!s.external && s.defaultLength >= 0 && (s.hasMz || s.hasIntensity) &&
            s.data.intensity.size() != static_cast<std::size_t>(s.defaultLength))
            throw FormatError(what + " holds " + std::to_string(s.data.intensity.size()) +
                              " points, but its defaultArrayLength says " +
                              std::to_string(s.defaultLength));
        lastMzHandedOn_ = s.data.intensity.size() >= 3;
        if (!lastMzHandedOn_) {
            ++skipped_.tooShort;
            return;
        }
        if (!s.x.empty() && !s.y.empty())
            s.data.name = "x" + s.x + "_y" + s.y;
        else if (!s.spotId.empty())
            s.data.name = s.spotId;
        else if (!s.title.empty())
            s.data.name = s.title;
        else if (!s.id.empty())
            s.data.name = s.id;
        else
            s.data.name = input_.title + "_" + std::to_string(s.index + 1);
        sink_(s.data);
        // An m/z array the sink did not keep (the spectrum shares the axis before it) serves
        // again, which spares allocating and faulting in fresh memory for every spectrum.
        if (s.data.mz.capacity() > 0) spareMz_.push_back(std::move(s.data.mz));
    }

    std::string readExternal(const ArrayInfo& a, std::vector<double>& values) {
        ibd_.open(input_.path, uuid_, input_.binaryPath, input_.binaryName);
        if (a.offset < 0) return "no external offset";
        // Continuous imzML: every spectrum points at the same m/z array; decode it once.
        if (a.kind == ArrayKind::kMz && a.offset == cachedOffset_ && a.length == cachedLength_) {
            values = cachedMz_;
            return {};
        }
        long long bytes = a.encodedLength;
        const bool packed = a.encoding.zlib || a.encoding.numpress != Numpress::kNone;
        if (!packed && a.length >= 0)
            bytes = a.length * static_cast<long long>(valueSize(a.encoding.type));
        if (bytes < 0) return "no external array length";
        ibd_.read(a.offset, bytes, scratch_);
        std::string fault;
        if (a.encoding.zlib) {
            if (!inflateZlib(scratch_.data(), scratch_.size(), inflated_))
                return "damaged zlib data";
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
    ByteStream& source_;
    const ReadInput& input_;
    const SpectrumSink& sink_;
    SkippedSpectra& skipped_;
    bool sawRoot_ = false;
    std::unordered_map<std::string, ParamList> groups_;
    std::string uuid_;
    BinaryFile ibd_;
    std::size_t count_ = 0;
    std::vector<unsigned char> scratch_, inflated_;
    std::vector<double> cachedMz_;
    long long cachedOffset_ = -1, cachedLength_ = -1;
    std::vector<std::vector<double>> spareMz_;
    std::vector<std::string> spareText_;
    // The last m/z array read from base64, as text and decoded.
    std::string lastMzText_;
    ArrayEncoding lastMzEncoding_;
    bool haveMzText_ = false;
    bool compareMzText_ = true;  // off for a worker that reads one spectrum element of many
    std::vector<double> lastMz_;
    bool lastMzInOrder_ = false;   // as decoded, no sorting needed
    bool lastMzHandedOn_ = false;  // the spectrum before went to the sink with it
};

// Bytes in memory as a stream.
class MemoryStream final : public ByteStream {
public:
    explicit MemoryStream(std::string_view bytes) : bytes_(bytes) {}
    std::size_t read(char* buffer, std::size_t n) override {
        const std::size_t k = std::min(n, bytes_.size() - at_);
        std::memcpy(buffer, bytes_.data() + at_, k);
        at_ += k;
        consumed_ += k;
        return k;
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// With one thread reading the XML the decoding workers wait for it (the XML costs about as much
// as the arrays). This stream sits between the source and the document's parser: it takes the
// complete <spectrum> elements of the spectrum list out of the bytes the parser sees, leaving
// the newlines they held (so the parser's line numbers stay those of the file), and has them
// read and decoded by all workers at once, each element as a document of its own, then checked
// and handed on in file order by the document's parser, as that parser would have done. The
// rest of the document (its header, the parameter groups, the index, any fault of the XML
// outside the spectra) still goes through the document's parser. Elements are recognised by a
// scan for "<spectrum" start and end tags; an element whose bytes could not be split so (a
// prefixed name, a comment between spectra, a file cut short inside one) goes through the
// document's parser as it is, after the spectra before it. imzML, whose arrays are read from
// the .ibd in file order, is passed through whole.
class SpectrumSplitter final : public ByteStream {
public:
    SpectrumSplitter(ByteStream& source, const ReadInput& input) : source_(source), input_(input) {}

    void attach(MzmlParser& document) { document_ = &document; }

    std::size_t read(char* buffer, std::size_t n) override {
        // A fault met while the spectra were handed on ends the parse; the document's parser
        // says FormatErrors as they are, anything else is rethrown by readMzml.
        try {
            return give(buffer, n);
        } catch (const FormatError&) {
            throw;
        } catch (...) {
            failure_ = std::current_exception();
            throw FormatError("the import stopped");
        }
    }

    [[nodiscard]] std::exception_ptr failure() const { return failure_; }
    // The spectra read by the workers.
    [[nodiscard]] std::size_t split() const { return split_; }

private:
    enum class State { kHeader, kSpectra, kPassThrough };
    // A spectrum element in buf_, and the bytes between it and the one before.
    struct Element {
        std::size_t gap = 0, from = 0, to = 0;
        std::size_t line = 0;      // newlines before it in the file
        std::size_t newlines = 0;  // in it
        std::uint64_t consumed = 0;
        bool broken = false;  // not well-formed on its own
    };
    static constexpr std::size_t kBlock = std::size_t{4} << 20;
    static constexpr std::size_t kHeaderLimit = std::size_t{64} << 20;
    static constexpr std::size_t kBatchBytes = std::size_t{32} << 20;
    static constexpr std::size_t kBatchSpectra = 256;
    static constexpr std::size_t kElementLimit = std::size_t{256} << 20;

    std::size_t give(char* buffer, std::size_t n) {
        for (;;) {
            if (outAt_ < out_.size()) {
                const std::size_t k = std::min(n, out_.size() - outAt_);
                std::memcpy(buffer, out_.data() + outAt_, k);
                outAt_ += k;
                consumed_ += k;
                if (outAt_ == out_.size()) {
                    out_.clear();
                    outAt_ = 0;
                }
                return k;
            }
            switch (state_) {
                case State::kHeader:
                    header();
                    break;
                case State::kSpectra:
                    spectra();
                    break;
                case State::kPassThrough:
                    out_.swap(buf_);
                    buf_.clear();
                    if (out_.empty() && !fill()) return 0;
                    break;
            }
        }
    }

    // Appends the next block of the source to buf_; false at its end.
    bool fill() {
        if (ended_) return false;
        const std::size_t at = buf_.size();
        buf_.resize(at + kBlock);
        const std::size_t got = source_.read(buf_.data() + at, kBlock);
        buf_.resize(at + got);
        if (got == 0) ended_ = true;
        return got > 0;
    }

    static bool endsName(char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/';
    }

    // The start of the first "<spectrum" start tag at or after `from`, npos when none is
    // complete in buf_ yet.
    [[nodiscard]] std::size_t spectrumStart(std::size_t from) const {
        for (std::size_t at = buf_.find("<spectrum", from); at != std::string::npos;
             at = buf_.find("<spectrum", at + 1)) {
            if (at + 9 >= buf_.size()) return std::string::npos;
            if (endsName(buf_[at + 9])) return at;
        }
        return std::string::npos;
    }

    // The end (one past '>') of the element starting at `start`, npos when buf_ does not hold
    // all of it.
    [[nodiscard]] std::size_t elementEnd(std::size_t start) const {
        // The start tag ends at the first '>' outside quotes.
        char quote = 0;
        std::size_t at = start + 9;
        for (; at < buf_.size(); ++at) {
            const char c = buf_[at];
            if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (at >= buf_.size()) return std::string::npos;
        if (buf_[at - 1] == '/') return at + 1;
        for (std::size_t end = buf_.find("</spectrum", at); end != std::string::npos;
             end = buf_.find("</spectrum", end + 1)) {
            std::size_t k = end + 10;
            while (k < buf_.size() && (buf_[k] == ' ' || buf_[k] == '\t' || buf_[k] == '\r' ||
                                       buf_[k] == '\n'))
                ++k;
            if (k >= buf_.size()) return std::string::npos;
            if (buf_[k] == '>') return k + 1;
        }
        return std::string::npos;
    }

    // Waits for the header up to the first spectrum of the list; reads its parameter groups.
    void header() {
        std::size_t list = std::string::npos, first = std::string::npos;
        for (;;) {
            list = buf_.find("<spectrumList");
            if (list != std::string::npos) first = spectrumStart(list);
            if (first != std::string::npos) break;
            if (buf_.size() > kHeaderLimit || !fill()) {
                state_ = State::kPassThrough;
                return;
            }
        }
        // The header on its own ends before the document does, which its parser reports at
        // the end: the groups and terms before are read by then. The document's parser reads
        // the same header again and reports what is wrong with it.
        const std::string head = buf_.substr(0, first);
        {
            MemoryStream bytes(head);
            SkippedSpectra none;
            const SpectrumSink ignore = [](ReadSpectrum&) {};
            MzmlParser parser(bytes, input_, ignore, none);
            std::vector<PendingSpectrum> batch;
            try {
                parser.parseBatch(batch);
            } catch (const FormatError&) {
            }
            // Spectra before the list, or an imzML (its binary file is read in file order):
            // the document's own reading.
            if (!batch.empty() || !parser.uuid_.empty() || !parser.sawRoot_) {
                state_ = State::kPassThrough;
                return;
            }
            groups_ = std::move(parser.groups_);
        }
        out_ = head;
        line_ = newlines(head);
        buf_.erase(0, first);
        state_ = State::kSpectra;
    }

    // Finds the complete spectra after scan_ in buf_, reads a batch of them when there are
    // enough, and passes the first bytes that are no spectrum on. The elements stay in buf_
    // until their batch is read.
    void spectra() {
        bool stop = false, more = false;
        while (pendingBytes_ < kBatchBytes && pending_.size() < kBatchSpectra) {
            std::size_t k = scan_;
            while (k < buf_.size() && (buf_[k] == ' ' || buf_[k] == '\t' || buf_[k] == '\r' ||
                                       buf_[k] == '\n'))
                ++k;
            if (buf_.size() - k < 10) {
                (ended_ ? stop : more) = true;
                break;
            }
            if (buf_.compare(k, 9, "<spectrum") != 0 || !endsName(buf_[k + 9])) {
                stop = true;
                break;
            }
            const std::size_t end = elementEnd(k);
            if (end == std::string::npos) {
                // An element without end that grows past the limit is left to the document's
                // parser, which reads it as a stream: the bytes held stay bounded.
                (ended_ || buf_.size() - k > kElementLimit ? stop : more) = true;
                break;
            }
            Element e;
            e.gap = scan_;
            e.from = k;
            e.to = end;
            e.consumed = source_.consumed();
            pendingBytes_ += end - k;
            pending_.push_back(e);
            scan_ = end;
        }
        if (!pending_.empty() &&
            (stop || pendingBytes_ >= kBatchBytes || pending_.size() >= kBatchSpectra))
            handOn();
        // The first bytes that are not a spectrum, or a file cut short inside one: from here
        // the document's parser reads, and says what is wrong.
        if (stop) state_ = State::kPassThrough;
        if (more) fill();
    }

    static std::size_t newlines(std::string_view text) {
        std::size_t n = 0;
        const char* p = text.data();
        const char* const end = p + text.size();
        while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
            ++n;
            ++p;
        }
        return n;
    }

    [[nodiscard]] std::string_view textOf(const Element& e) const {
        return std::string_view(buf_).substr(e.from, e.to - e.from);
    }

    // Reads and decodes the pending spectra on every worker, then hands them on in file order
    // through the document's parser; the document's parser gets what lay between them and, for
    // each, its newlines (or a space: it must be handed something).
    void handOn() {
        MzmlParser& doc = *document_;
        const std::size_t first = doc.count_;
        std::vector<PendingSpectrum> batch(pending_.size());
        std::vector<std::vector<std::string>> texts(batch.size());
        for (auto& t : texts)
            for (int k = 0; k < 2 && !textPool_.empty(); ++k) {
                t.push_back(std::move(textPool_.back()));
                textPool_.pop_back();
            }
        parallelFor(batch.size(), [&](std::size_t k, unsigned) {
            PendingSpectrum& p = batch[k];
            Element& e = pending_[k];
            e.newlines = newlines(textOf(e));
            try {
                parseElement(textOf(e), p, texts[k]);
            } catch (const FormatError&) {
                e.broken = true;
            }
            p.info.index = first + k;
            p.consumed = e.consumed;
        });
        doc.count_ += batch.size();
        split_ += batch.size();
        // An m/z array stored as the one before it is decoded once, as the document's parser
        // does; the buffers of axes the sink did not keep serve again.
        for (std::size_t k = 0; k < batch.size(); ++k) {
            Element& e = pending_[k];
            const std::string_view gap = std::string_view(buf_).substr(e.gap, e.from - e.gap);
            out_.append(gap);
            line_ += newlines(gap);
            e.line = line_;
            line_ += e.newlines;
            out_.append(e.newlines == 0 ? std::size_t{1} : e.newlines, e.newlines == 0 ? ' ' : '\n');
            PendingSpectrum& p = batch[k];
            if (e.broken) {
                // Said with the line of the file, as the document's parser would: the element
                // again behind as many newlines as come before it in the file.
                p = PendingSpectrum();
                p.info.index = first + k;
                p.consumed = e.consumed;
                p.fault = faultAtLine(e);
            }
            if (!p.fault.empty()) continue;
            for (ArrayInfo& a : p.arrays) doc.noteMzText(a);
            if (!doc.spareMz_.empty() && p.info.data.mz.empty()) {
                p.info.data.mz = std::move(doc.spareMz_.back());
                p.info.data.mz.clear();
                doc.spareMz_.pop_back();
            }
        }
        std::vector<DecodeScratch> scratch(parallelWorkers(batch.size()));
        parallelFor(batch.size(), [&](std::size_t k, unsigned worker) {
            if (batch[k].fault.empty()) MzmlParser::decode(batch[k], scratch[worker]);
        });
        for (PendingSpectrum& p : batch) doc.emit(p);
        buf_.erase(0, scan_);
        scan_ = 0;
        pending_.clear();
        pendingBytes_ = 0;
        // The document's parser keeps the base64 buffers for the spectra it reads itself, which
        // here are none: they serve the workers' next batch instead.
        for (std::string& t : doc.spareText_) textPool_.push_back(std::move(t));
        doc.spareText_.clear();
        if (textPool_.size() > 2 * kBatchSpectra) textPool_.resize(2 * kBatchSpectra);
        if (doc.spareMz_.size() > kBatchSpectra) doc.spareMz_.resize(kBatchSpectra);
    }

    // The base64 texts are most of an element and need nothing of the XML parser: each plain
    // one (no reference, comment or markup inside) is left where it lies (decoded from there,
    // not copied) and the element's <binary> gets a token "#N" instead, which no base64 text
    // holds.
    static std::string withoutBinaries(std::string_view text,
                                       std::vector<std::string_view>& binaries) {
        std::string markup;
        std::size_t at = 0;
        for (std::size_t open = text.find("<binary>"); open != std::string::npos;
             open = text.find("<binary>", at)) {
            const std::size_t from = open + 8;
            const std::size_t close = text.find('<', from);
            if (close == std::string::npos || text.compare(close, 9, "</binary>") != 0 ||
                std::memchr(text.data() + from, '&', close - from) != nullptr)
                break;
            markup.append(text, at, from - at);
            markup += '#';
            markup += std::to_string(binaries.size());
            binaries.push_back(text.substr(from, close - from));
            at = close;
        }
        markup.append(text, at, std::string::npos);
        return markup;
    }

    void parseElement(std::string_view whole, PendingSpectrum& p,
                      std::vector<std::string>& spareText) const {
        std::vector<std::string_view> binaries;
        const std::string text = withoutBinaries(whole, binaries);
        parseMarkup(text, p, spareText);
        for (ArrayInfo& a : p.arrays)
            if (!a.base64.empty() && a.base64[0] == '#') {
                const std::size_t k = std::strtoul(a.base64.c_str() + 1, nullptr, 10);
                if (k < binaries.size()) {
                    a.base64InPlace = binaries[k];
                    a.base64.clear();
                }
            }
    }

    void parseMarkup(const std::string& text, PendingSpectrum& p,
                     std::vector<std::string>& spareText) const {
        MemoryStream bytes(text);
        SkippedSpectra none;
        const SpectrumSink ignore = [](ReadSpectrum&) {};
        MzmlParser parser(bytes, input_, ignore, none);
        parser.groups_ = groups_;
        parser.sawRoot_ = true;
        // The document's parser compares the m/z texts in file order.
        parser.compareMzText_ = false;
        parser.spareText_.swap(spareText);
        while (parser.xml_.next())
            if (parser.xml_.isStart("spectrum")) {
                parser.readSpectrum(p);
                while (parser.xml_.next()) {
                }
                return;
            }
    }

    [[nodiscard]] std::string faultAtLine(const Element& e) const {
        std::string text(e.line, '\n');
        text += textOf(e);
        PendingSpectrum p;
        try {
            std::vector<std::string> none;
            parseMarkup(text, p, none);
        } catch (const FormatError& fault) {
            return fault.what();
        }
        return "the XML is broken";
    }

    ByteStream& source_;
    const ReadInput& input_;
    MzmlParser* document_ = nullptr;
    State state_ = State::kHeader;
    std::string buf_;  // read from the source, not looked at yet
    std::string out_;  // for the document's parser
    std::size_t outAt_ = 0;
    std::size_t line_ = 0;  // newlines of the bytes before buf_
    std::size_t pendingBytes_ = 0;
    bool ended_ = false;
    std::unordered_map<std::string, ParamList> groups_;
    std::vector<Element> pending_;
    std::size_t scan_ = 0;              // where in buf_ the next spectrum is looked for
    std::vector<std::string> textPool_;  // base64 buffers that serve again
    std::exception_ptr failure_;
    std::size_t split_ = 0;
};

}  // namespace

void readMzml(ByteStream& source, const ReadInput& input, const SpectrumSink& sink,
              SkippedSpectra& skipped) {
    if (parallelThreads() < 2) {
        MzmlParser(source, input, sink, skipped).run();
        return;
    }
    readMzmlParallel(source, input, sink, skipped);
}

std::size_t readMzmlParallel(ByteStream& source, const ReadInput& input, const SpectrumSink& sink,
                             SkippedSpectra& skipped) {
    SpectrumSplitter splitter(source, input);
    MzmlParser document(splitter, input, sink, skipped);
    splitter.attach(document);
    try {
        document.run();
    } catch (const FormatError&) {
        if (splitter.failure()) std::rethrow_exception(splitter.failure());
        throw;
    }
    return splitter.split();
}

}  // namespace veltrane
