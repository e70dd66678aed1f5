#include "io/formats/MzmlWriter.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "data/Parallel.h"
#include "io/Export.h"
#include "io/SafeReplace.h"
#include "io/formats/BinaryArrays.h"

namespace veltrane {

namespace {

constexpr std::size_t kBatch = 64;  // spectra encoded at once by all workers

std::string escape(std::string_view text) {
    std::string out;
    for (char c : text) {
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

// The binary text of one array: zlib-compressed little-endian values, base64.
std::string encodeValues(const std::vector<double>& values, bool as64,
                         std::vector<unsigned char>& raw, std::vector<unsigned char>& packed) {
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
    ~DigestWriter() { EVP_MD_CTX_free(digest_); }
    DigestWriter(const DigestWriter&) = delete;
    DigestWriter& operator=(const DigestWriter&) = delete;

    void put(std::string_view text) {
        EVP_DigestUpdate(digest_, text.data(), text.size());
        if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) failed_ = true;
        offset_ += text.size();
    }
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
        "        <cvParam cvRef=\"MS\" accession=\"MS:1000128\" name=\"profile spectrum\" "
        "value=\"\"/>\n"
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
    // The schema wants at least one method: a set that went through nothing was still written
    // by this program.
    std::vector<ProcessingStep> steps = options.processing;
    if (steps.empty()) steps.push_back({"export", {}});
    int order = 1;
    for (const ProcessingStep& step : steps) {
        x += "        <processingMethod order=\"" + std::to_string(order++) +
             "\" softwareRef=\"Veltrane\">\n";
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
        "          <cvParam cvRef=\"MS\" accession=\"MS:1000128\" name=\"profile spectrum\" "
        "value=\"\"/>\n";
    if (!name.empty())
        x += "          <cvParam cvRef=\"MS\" accession=\"MS:1000796\" name=\"spectrum title\" "
             "value=\"" +
             name + "\"/>\n";
    x += "          <binaryDataArrayList count=\"2\">\n";
    x += mzArray;
    x += arrayXml(intensityBase64, false, as64);
    x += "          </binaryDataArrayList>\n        </spectrum>\n";
    return x;
}

}  // namespace

FileResult exportMzml(const SpectrumSet& set, const std::string& path,
                      const MzmlExportOptions& options) {
    if (set.spectra.empty()) return kExportNothing;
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
        guard = WriteGuard(target);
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
        std::vector<std::string> encoded(kBatch);
        const unsigned workers = parallelWorkers(kBatch);
        std::vector<std::vector<unsigned char>> raws(workers), packs(workers);
        for (std::size_t first = 0; first < set.spectra.size() && ok; first += kBatch) {
            const std::size_t count = std::min(kBatch, set.spectra.size() - first);
            parallelFor(count, [&](std::size_t i, unsigned worker) {
                encoded[i] = encodeValues(set.spectra[first + i].intensities, options.intensities64,
                                          raws[worker], packs[worker]);
            });
            for (std::size_t i = 0; i < count; ++i) {
                // The offset of an entry is that of its "<spectrum" tag.
                offsets.push_back(out.offset() + 8);
                out.put(spectrumXml(set.spectra[first + i], first + i, set.xAxis.size(), mzArray,
                                    encoded[i], options.intensities64));
                std::string().swap(encoded[i]);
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
