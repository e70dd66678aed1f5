#include "io/formats/MzmlWriter.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>

#include "data/Parallel.h"
#include "io/Export.h"
#include "io/SafeReplace.h"
#include "io/formats/BinaryArrays.h"

namespace veltrane {

namespace {

// Bounds how much encoded text is held in memory at a time, since a batch is written out before
// the next one is encoded.
constexpr std::size_t kBatch = 64;  // spectra encoded at once by all workers

// The length of the well-formed UTF-8 sequence at text[at] (RFC 3629: no overlong forms, no
// surrogates, nothing beyond U+10FFFF), or 0.
std::size_t utf8Length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) {
        return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0u;
    };
    const unsigned b0 = byte(0);
    const auto cont = [&](std::size_t k) { return (byte(k) & 0xC0u) == 0x80u; };
    if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        const unsigned b1 = byte(1);
        if ((b0 == 0xE0 && b1 < 0xA0) || (b0 == 0xED && b1 >= 0xA0)) return 0;
        return cont(1) && cont(2) ? 3 : 0;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        const unsigned b1 = byte(1);
        if ((b0 == 0xF0 && b1 < 0x90) || (b0 == 0xF4 && b1 >= 0x90)) return 0;
        return cont(1) && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}

// Text for an attribute value. A name in another encoding (Latin-1 from an old table, say)
// would make the file unreadable to every XML reader, this program's own included: a byte
// that starts no well-formed UTF-8 sequence becomes U+FFFD.
std::string escape(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (static_cast<unsigned char>(c) >= 0x80) {
            const std::size_t length = utf8Length(text, at);
            if (length == 0) {
                out += "\xEF\xBF\xBD";
            } else {
                out.append(text.substr(at, length));
                at += length - 1;
            }
            continue;
        }
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            case '\t':
                out += "&#9;";
                break;
            default:
                // Control characters have no place in XML 1.0 text.
                if (static_cast<unsigned char>(c) >= 0x20) out += c;
        }
    }
    return out;
}

std::string cvParamXml(const char* indent, const char* accession, const char* name,
                       const std::string& value = {}) {
    return std::string(indent) + "<cvParam cvRef=\"MS\" accession=\"" + accession + "\" name=\"" +
           name + "\" value=\"" + value + "\"/>\n";
}

// The binary text of one array: zlib-compressed little-endian values, base64.
std::string encodeValues(const std::vector<double>& values, bool as64,
                         std::vector<unsigned char>& raw, std::vector<unsigned char>& packed) {
    // Doubles already have the 64-bit layout and are copied in one go, while 32-bit output has to
    // narrow each value first. Three values thus give 24 raw bytes or 12. The caller passes raw
    // and packed in so that their capacity is reused from one array to the next.
    if (as64) {
        raw.resize(values.size() * 8);
        std::memcpy(raw.data(), values.data(), raw.size());
    } else {
        raw.resize(values.size() * 4);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto f = static_cast<float>(values[i]);
            std::memcpy(raw.data() + 4 * i, &f, 4);
        }
    }
    deflateZlib(raw.data(), raw.size(), packed);
    std::string text;
    encodeBase64(packed.data(), packed.size(), text);
    return text;
}

// Wraps base64 text in its element. The as64 given here must be the one given to encodeValues,
// since a reader learns the width of the values only from this cvParam. The length written is that
// of the base64 text, not of the decoded bytes.
std::string arrayXml(const std::string& base64, bool mz, bool as64) {
    std::string x =
        "          <binaryDataArray encodedLength=\"" + std::to_string(base64.size()) + "\">\n";
    x += as64 ? "            <cvParam cvRef=\"MS\" accession=\"MS:1000523\" name=\"64-bit float\" "
                "value=\"\"/>\n"
              : "            <cvParam cvRef=\"MS\" accession=\"MS:1000521\" name=\"32-bit float\" "
                "value=\"\"/>\n";
    x += "            <cvParam cvRef=\"MS\" accession=\"MS:1000574\" name=\"zlib compression\" "
         "value=\"\"/>\n";
    x += mz ? "            <cvParam cvRef=\"MS\" accession=\"MS:1000514\" name=\"m/z array\" "
              "value=\"\" unitCvRef=\"MS\" "
              "unitAccession=\"MS:1000040\" unitName=\"m/z\"/>\n"
            : "            <cvParam cvRef=\"MS\" accession=\"MS:1000515\" name=\"intensity array\" "
              "value=\"\" "
              "unitCvRef=\"MS\" unitAccession=\"MS:1000131\" unitName=\"number of detector "
              "counts\"/>\n";
    x += "            <binary>" + base64 + "</binary>\n          </binaryDataArray>\n";
    return x;
}

// Writes through a SHA-1 digest, which the index's checksum needs, and counts the bytes for
// the spectrum offsets.
class DigestWriter {
public:
    explicit DigestWriter(std::FILE* file) : file_(file), digest_(EVP_MD_CTX_new()) {
        EVP_DigestInit_ex(digest_, EVP_sha1(), nullptr);
    }
    // Frees the digest only; the FILE stays open and belongs to the caller, who still has to flush
    // and close it.
    ~DigestWriter() { EVP_MD_CTX_free(digest_); }
    DigestWriter(const DigestWriter&) = delete;
    DigestWriter& operator=(const DigestWriter&) = delete;

    // Every byte that the offsets and the checksum must cover goes through here, because digest,
    // file and count advance together. A short write sets a flag that is never cleared, so the
    // caller may test it once after many puts.
    void put(std::string_view text) {
        EVP_DigestUpdate(digest_, text.data(), text.size());
        if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) failed_ = true;
        offset_ += text.size();
    }
    // Ends the digest, so it may be called once and no put may follow. Each byte becomes two
    // lowercase digits, 10 giving "0a", so the 20 bytes of SHA-1 make 40 characters.
    [[nodiscard]] std::string hexDigest() {
        unsigned char sum[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_DigestFinal_ex(digest_, sum, &size);
        std::string hex;
        char two[3];
        for (unsigned int i = 0; i < size; ++i) {
            std::snprintf(two, sizeof two, "%02x", sum[i]);
            hex += two;
        }
        return hex;
    }
    [[nodiscard]] std::uint64_t offset() const { return offset_; }
    [[nodiscard]] bool failed() const { return failed_; }

private:
    std::FILE* file_;
    EVP_MD_CTX* digest_;
    std::uint64_t offset_ = 0;
    bool failed_ = false;
};

std::string header(const SpectrumSet& set, const MzmlExportOptions& options) {
    const bool anyCentroid = std::any_of(set.spectra.begin(), set.spectra.end(),
                                         [](const Spectrum& s) { return s.centroid; });
    const bool anyProfile = std::any_of(set.spectra.begin(), set.spectra.end(),
                                        [](const Spectrum& s) { return !s.centroid; });
    // The file's content names one representation: none when it holds both.
    std::string kinds;
    if (anyProfile && !anyCentroid)
        kinds += "        <cvParam cvRef=\"MS\" accession=\"MS:1000128\" name=\"profile spectrum\" "
                 "value=\"\"/>\n";
    if (anyCentroid && !anyProfile)
        kinds += "        <cvParam cvRef=\"MS\" accession=\"MS:1000127\" name=\"centroid "
                 "spectrum\" value=\"\"/>\n";
    std::string x =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<indexedmzML xmlns=\"http://psi.hupo.org/ms/mzml\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xsi:schemaLocation=\"http://psi.hupo.org/ms/mzml "
        "http://psidev.info/files/ms/mzML/xsd/mzML1.1.2_idx.xsd\">\n"
        "  <mzML xmlns=\"http://psi.hupo.org/ms/mzml\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xsi:schemaLocation=\"http://psi.hupo.org/ms/mzml "
        "http://psidev.info/files/ms/mzML/xsd/mzML1.1.0.xsd\" "
        "version=\"1.1.0\">\n"
        "    <cvList count=\"2\">\n"
        "      <cv id=\"MS\" fullName=\"Proteomics Standards Initiative Mass Spectrometry "
        "Ontology\" version=\"4.1.0\" "
        "URI=\"https://raw.githubusercontent.com/HUPO-PSI/psi-ms-CV/master/psi-ms.obo\"/>\n"
        "      <cv id=\"UO\" fullName=\"Unit Ontology\" version=\"09:04:2014\" "
        "URI=\"https://raw.githubusercontent.com/bio-ontology-research-group/unit-ontology/master/"
        "unit.obo\"/>\n"
        "    </cvList>\n"
        "    <fileDescription>\n"
        "      <fileContent>\n"
        "        <cvParam cvRef=\"MS\" accession=\"MS:1000579\" name=\"MS1 spectrum\" "
        "value=\"\"/>\n"
        + kinds +
        "      </fileContent>\n"
        "    </fileDescription>\n"
        "    <softwareList count=\"1\">\n"
        "      <software id=\"Veltrane\" version=\"2.4.1.1\">\n"
        "        <cvParam cvRef=\"MS\" accession=\"MS:1000799\" name=\"custom unreleased software "
        "tool\" value=\"Veltrane\"/>\n"
        "      </software>\n"
        "    </softwareList>\n"
        "    <instrumentConfigurationList count=\"1\">\n"
        "      <instrumentConfiguration id=\"IC1\">\n"
        "        <cvParam cvRef=\"MS\" accession=\"MS:1000031\" name=\"instrument model\" "
        "value=\"\"/>\n"
        "      </instrumentConfiguration>\n"
        "    </instrumentConfigurationList>\n"
        "    <dataProcessingList count=\"1\">\n"
        "      <dataProcessing id=\"Veltrane_processing\">\n";
    // The export itself comes first (the set becomes mzML), then every step the set went
    // through, each with its vocabulary term; the parameters stay as they were given.
    std::vector<ProcessingStep> steps = options.processing;
    steps.insert(steps.begin(), {"export", {}});
    int order = 1;
    for (const ProcessingStep& step : steps) {
        x += "        <processingMethod order=\"" + std::to_string(order) +
             "\" softwareRef=\"Veltrane\">\n";
        const ProcessingTerm term =
            order == 1 ? ProcessingTerm{"MS:1000544", "Conversion to mzML"} : step.term;
        ++order;
        x += cvParamXml("          ", term.accession, term.name);
        x +=
            "          <userParam name=\"processing step\" value=\"" + escape(step.name) + "\"/>\n";
        for (const auto& [name, value] : step.parameters)
            x += "          <userParam name=\"" + escape(name) + "\" value=\"" + escape(value) +
                 "\"/>\n";
        x += "        </processingMethod>\n";
    }
    x += "      </dataProcessing>\n"
         "    </dataProcessingList>\n"
         "    <run id=\"run1\" defaultInstrumentConfigurationRef=\"IC1\">\n"
         "      <spectrumList count=\"" +
         std::to_string(set.spectra.size()) +
         "\" defaultDataProcessingRef=\"Veltrane_processing\">\n";
    return x;
}

// A spectrum's arrays as written: a profile on the set's axis, a centroid spectrum on its own
// points (those it was read with, where known, and wherever it is not 0).
struct EncodedSpectrum {
    std::string ownMzArray;  // the centroid spectrum's own m/z array; empty: the set's axis
    std::string intensities;
    std::size_t points = 0;
};

std::string spectrumXml(const Spectrum& s, std::size_t index, std::size_t points,
                        const std::string& mzArray, const std::string& intensityBase64, bool as64) {
    const std::string name = escape(s.name);
    std::string x = "        <spectrum index=\"" + std::to_string(index) +
                    "\" id=\"index=" + std::to_string(index) + "\" defaultArrayLength=\"" +
                    std::to_string(points) + "\"";
    if (!name.empty()) x += " spotID=\"" + name + "\"";
    x +=
        ">\n"
        "          <cvParam cvRef=\"MS\" accession=\"MS:1000511\" name=\"ms level\" value=\"1\"/>\n"
        "          <cvParam cvRef=\"MS\" accession=\"MS:1000579\" name=\"MS1 spectrum\" "
        "value=\"\"/>\n"
        + std::string(s.centroid ? "          <cvParam cvRef=\"MS\" accession=\"MS:1000127\" "
                                   "name=\"centroid spectrum\" value=\"\"/>\n"
                                 : "          <cvParam cvRef=\"MS\" accession=\"MS:1000128\" "
                                   "name=\"profile spectrum\" value=\"\"/>\n");
    if (!name.empty())
        x += "          <cvParam cvRef=\"MS\" accession=\"MS:1000796\" name=\"spectrum title\" "
             "value=\"" +
             name + "\"/>\n";
    // Viewers list spectra by time: a set has none, so a spectrum's place in it stands for one.
    x += "          <scanList count=\"1\">\n"
         "            <cvParam cvRef=\"MS\" accession=\"MS:1000795\" name=\"no combination\" "
         "value=\"\"/>\n"
         "            <scan>\n"
         "              <cvParam cvRef=\"MS\" accession=\"MS:1000016\" name=\"scan start time\" "
         "value=\"" +
         std::to_string(index) +
         "\" unitCvRef=\"UO\" unitAccession=\"UO:0000010\" unitName=\"second\"/>\n"
         "            </scan>\n"
         "          </scanList>\n";
    x += "          <binaryDataArrayList count=\"2\">\n";
    x += mzArray;
    x += arrayXml(intensityBase64, false, as64);
    x += "          </binaryDataArrayList>\n        </spectrum>\n";
    return x;
}

// Before exports named their temporary file as every writer does, it was "<file>." and six
// letters or digits (made by mkstemp), and a killed export left it behind. A user's file can
// have such a name too (data.mzML.backup), so only a file that is provably one of those is
// taken for one: owner-only permissions as mkstemp made it (an export was opened up only once
// complete), not changed for a while (no export still writing it), owned by this user, this
// writer's own header, and no closing tag (it was never finished).
bool isOlderExportLeftover(const std::string& base, const std::string& name,
                           const std::string& path) {
    if (name.size() != base.size() + 7 || name.compare(0, base.size(), base) != 0 ||
        name[base.size()] != '.')
        return false;
    for (std::size_t k = base.size() + 1; k < name.size(); ++k)
        if (!std::isalnum(static_cast<unsigned char>(name[k]))) return false;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        (info.st_mode & 07777) != 0600 || info.st_uid != ::geteuid())
        return false;
    constexpr time_t kQuietSeconds = 600;
    if (info.st_mtime > std::time(nullptr) - kQuietSeconds) return false;
    static constexpr std::string_view kStart =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<indexedmzML xmlns=\"http://psi.hupo.org/ms/mzml\" ";
    static constexpr std::string_view kOurs = "<dataProcessing id=\"Veltrane_processing\">";
    static constexpr std::string_view kEnd = "</indexedmzML>\n";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    std::string head(8192, '\0');
    const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
    std::string tail(kEnd.size(), '\0');
    const bool tailRead =
        info.st_size >= static_cast<off_t>(kEnd.size()) &&
        ::pread(fd, tail.data(), tail.size(), info.st_size - static_cast<off_t>(kEnd.size())) ==
            static_cast<ssize_t>(tail.size());
    ::close(fd);
    if (got <= 0) return false;
    head.resize(static_cast<std::size_t>(got));
    const bool finished = tailRead && tail == kEnd;
    return head.compare(0, kStart.size(), kStart) == 0 && head.find(kOurs) != std::string::npos &&
           !finished;
}

}  // namespace

FileResult exportMzml(const SpectrumSet& set, const std::string& path,
                      const MzmlExportOptions& options, std::string* fault) {
    if (set.spectra.empty()) return kExportNothing;
    // mzML readers (this program's among them) refuse NaN and infinities: such a set is not
    // written rather than written into a file nothing reads back.
    const auto nonFinite = [](const std::vector<double>& values) {
        return std::find_if(values.begin(), values.end(),
                            [](double v) { return !std::isfinite(v); }) - values.begin();
    };
    if (const auto at = nonFinite(set.xAxis); static_cast<std::size_t>(at) < set.xAxis.size()) {
        if (fault) *fault = "the m/z axis holds a value that is not a finite number (point " +
                            std::to_string(at + 1) + "), which mzML cannot hold";
        return kExportNotFinite;
    }
    for (std::size_t k = 0; k < set.spectra.size(); ++k) {
        const std::vector<double>& y = set.spectra[k].intensities;
        if (const auto at = nonFinite(y); static_cast<std::size_t>(at) < y.size()) {
            if (fault)
                *fault = "spectrum " + std::to_string(k + 1) + " (" + set.spectra[k].name +
                         ") holds a value that is not a finite number (point " +
                         std::to_string(at + 1) + "), which mzML cannot hold";
            return kExportNotFinite;
        }
    }
    // Written beside the target and renamed over it once complete, so a failure never leaves
    // a half-written file where a good one may have been; a device or a pipe is written
    // through, and a link's target is replaced (see SafeReplace.h).
    const std::string target = replacementTarget(path);
    const bool through = isSpecialFile(target);
    WriteGuard guard;
    std::string temp;
    int fd = -1;
    if (through) {
        fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    } else {
        const std::string base = std::filesystem::path(target).filename().string();
        guard = WriteGuard(target, [&](const std::string& name, const std::string& file) {
            return isOlderExportLeftover(base, name, file);
        });
        fd = createTemporaryFor(target, temp);
    }
    if (fd < 0) return {kExportWriteFailed, errno};
    std::FILE* file = fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        close(fd);
        if (!through) unlink(temp.c_str());
        return {kExportWriteFailed, error};
    }
    bool ok = true;
    int error = 0;  // the first failure's reason
    const auto check = [&](bool fine) {
        if (!fine && ok) error = errno;
        ok = ok && fine;
    };
    {
        DigestWriter out(file);
        out.put(header(set, options));
        std::vector<unsigned char> raw, packed;
        const std::string mzArray =
            arrayXml(encodeValues(set.xAxis, true, raw, packed), true, true);
        std::vector<std::uint64_t> offsets;
        std::vector<EncodedSpectrum> encoded(kBatch);
        const unsigned workers = parallelWorkers(kBatch);
        std::vector<std::vector<unsigned char>> raws(workers), packs(workers);
        for (std::size_t first = 0; first < set.spectra.size() && ok; first += kBatch) {
            const std::size_t count = std::min(kBatch, set.spectra.size() - first);
            parallelFor(count, [&](std::size_t i, unsigned worker) {
                const Spectrum& s = set.spectra[first + i];
                EncodedSpectrum& e = encoded[i];
                if (!s.centroid) {
                    e.intensities = encodeValues(s.intensities, options.intensities64,
                                                 raws[worker], packs[worker]);
                    e.points = set.xAxis.size();
                    return;
                }
                // Its own points where they are known (a peak of 0 is a point too) and every
                // point that is not 0: processing may have given it values elsewhere.
                std::vector<double> mz, y;
                const std::size_t n = std::min(s.intensities.size(), set.xAxis.size());
                const std::vector<double> none;
                const std::vector<double>& own = s.ownPoints ? *s.ownPoints : none;
                std::size_t j = 0;
                for (std::size_t k = 0; k < n; ++k) {
                    const double x = set.xAxis[k];
                    while (j < own.size() && own[j] < x) ++j;
                    if (s.intensities[k] != 0 || (j < own.size() && own[j] == x)) {
                        mz.push_back(x);
                        y.push_back(s.intensities[k]);
                    }
                }
                e.ownMzArray = arrayXml(encodeValues(mz, true, raws[worker], packs[worker]), true,
                                        true);
                e.intensities =
                    encodeValues(y, options.intensities64, raws[worker], packs[worker]);
                e.points = mz.size();
            });
            for (std::size_t i = 0; i < count; ++i) {
                // The offset of an entry is that of its "<spectrum" tag.
                offsets.push_back(out.offset() + 8);
                EncodedSpectrum& e = encoded[i];
                out.put(spectrumXml(set.spectra[first + i], first + i, e.points,
                                    e.ownMzArray.empty() ? mzArray : e.ownMzArray, e.intensities,
                                    options.intensities64));
                e = EncodedSpectrum();
            }
            check(!out.failed());
        }
        out.put("      </spectrumList>\n    </run>\n  </mzML>\n");
        const std::uint64_t indexOffset = out.offset() + 2;
        std::string index = "  <indexList count=\"1\">\n    <index name=\"spectrum\">\n";
        for (std::size_t i = 0; i < offsets.size(); ++i)
            index += "      <offset idRef=\"index=" + std::to_string(i) + "\">" +
                     std::to_string(offsets[i]) + "</offset>\n";
        index += "    </index>\n  </indexList>\n  <indexListOffset>" + std::to_string(indexOffset) +
                 "</indexListOffset>\n  <fileChecksum>";
        out.put(index);
        const std::string sum = out.hexDigest();
        check(std::fwrite(sum.data(), 1, sum.size(), file) == sum.size());
        static constexpr std::string_view kTail = "</fileChecksum>\n</indexedmzML>\n";
        check(std::fwrite(kTail.data(), 1, kTail.size(), file) == kTail.size());
        check(!out.failed());
    }
    check(std::fflush(file) == 0);
    check(std::fclose(file) == 0);
    if (through) return ok ? FileResult(kExportWritten) : FileResult{kExportWriteFailed, error};
    if (ok && !replaceWith(temp, target)) {
        ok = false;
        error = errno;
    }
    if (!ok) unlink(temp.c_str());
    if (ok) return kExportWritten;
    return {kExportWriteFailed, error};
}

}  // namespace veltrane
