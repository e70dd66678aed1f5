// Bruker flex acquisitions: a folder with the raw counts (fid, TD 32-bit integers in the byte
// order BYTORDA gives) and the acquisition parameters (acqus or acqu, JCAMP-DX text) whose
// time-of-flight calibration gives the m/z of every point.
//
// An acquisition calibrated with the high-precision calibration (HPClUse= yes; Gobom et al.,
// Anal. Chem. 74 (2002) 3915-3923) has its m/z inside [HPClBLo, HPClBHi] corrected by the
// polynomial HPCStr gives: m/z - sum c_k (m/z)^k, k = 0..HPClOrd, where m/z is the quadratic
// calibration's. That is what the vendor's own export of such an acquisition holds (see the
// manual's formats page).

#include <algorithm>
#include <cctype>
#include <sstream>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "io/formats/SpectrumReaders.h"

namespace veltrane {

namespace {

namespace fs = std::filesystem;

// "##$KEY= value" lines; string values lose their "<" ">".
std::map<std::string, std::string> readParameters(const std::string& text) {
    std::map<std::string, std::string> keys;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.substr(0, 3) != "##$") continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view value = line.substr(eq + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        if (!value.empty() && value.front() == '<') {
            value.remove_prefix(1);
            if (!value.empty() && value.back() == '>') value.remove_suffix(1);
        }
        keys.emplace(std::string(line.substr(3, eq - 3)), std::string(value));
    }
    return keys;
}

double parameter(const std::map<std::string, std::string>& keys, const char* key,
                 const std::string& file) {
    const auto it = keys.find(key);
    if (it == keys.end()) throw FormatError(file + " gives no " + key);
    char* end = nullptr;
    const double v = std::strtod(it->second.c_str(), &end);
    if (end == it->second.c_str()) throw FormatError(file + " gives no number for " + key);
    return v;
}

std::string slurp(const fs::path& path) {
    FileStream source;
    if (!source.open(path.string())) return {};
    return source.readAll();
}

}  // namespace

FlexParameters readFlexParameters(const std::string& text, const std::string& fileName) {
    const auto keys = readParameters(text);
    FlexParameters p;
    p.fileName = fileName;
    const double tdValue = parameter(keys, "TD", fileName);
    if (!(tdValue >= 0 && tdValue < 1e9)) throw FormatError(fileName + " gives an impossible TD");
    p.td = static_cast<std::size_t>(tdValue);
    p.bigEndian = parameter(keys, "BYTORDA", fileName) == 1;
    p.delay = parameter(keys, "DELAY", fileName);
    p.dw = parameter(keys, "DW", fileName);
    p.c1 = parameter(keys, "ML1", fileName);
    p.c2 = parameter(keys, "ML2", fileName);
    p.c3 = parameter(keys, "ML3", fileName);
    const auto use = keys.find("HPClUse");
    std::string said = use == keys.end() ? std::string() : use->second;
    while (!said.empty() && said.back() == ' ') said.pop_back();
    for (char& c : said) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    p.hpcUse = said == "yes" || said == "true" || said == "1";
    if (p.hpcUse) {
        // "V1.0CHPCData Order N vCoeff V1.0VectorDouble N+1 c0 c1 ... cN c2 ... endCHPCData"
        const auto coefficients = keys.find("HPCStr");
        std::istringstream words(coefficients == keys.end() ? std::string() : coefficients->second);
        std::string word;
        std::size_t count = 0;
        while (words >> word)
            if (word == "V1.0VectorDouble") {
                words >> count;
                break;
            }
        for (std::size_t k = 0; k < count && k <= 64 && words >> word; ++k) {
            char* end = nullptr;
            const double c = std::strtod(word.c_str(), &end);
            if (end == word.c_str() || !std::isfinite(c)) break;
            p.hpc.push_back(c);
        }
        p.hpcLow = parameter(keys, "HPClBLo", fileName);
        p.hpcHigh = parameter(keys, "HPClBHi", fileName);
        const auto order = keys.find("HPClOrd");
        const bool orderAgrees =
            order == keys.end() || std::strtod(order->second.c_str(), nullptr) + 1 ==
                                       static_cast<double>(p.hpc.size());
        // Without its coefficients the plain calibration would be off by tens of ppm: refused
        // rather than imported wrong.
        if (count == 0 || p.hpc.size() != count || !orderAgrees)
            throw FormatError(fileName +
                              " says HPClUse= yes but its HPCStr gives no readable high-precision "
                              "calibration (the coefficients do not match HPClOrd)");
        if (!(p.hpcLow < p.hpcHigh))
            throw FormatError(fileName + " gives an empty high-precision calibration range");
    }
    return p;
}

void decodeFlex(const FlexParameters& p, ByteStream& fid, std::string name,
                const SpectrumSink& sink) {
    if (p.td == 0)
        throw FormatError(p.fileName +
                          " gives TD= 0: the acquisition holds no points (an empty or aborted "
                          "measurement)");
    const auto tooFew = [&](std::size_t got) {
        return FormatError("the fid holds " + std::to_string(got) + " points, fewer than the " +
                           std::to_string(p.td) + " (TD) that " + p.fileName + " announces");
    };
    ReadSpectrum s;
    // The counts are decoded block by block as they arrive, so memory follows what the fid
    // really holds, not what a damaged TD announces.
    const bool swap = p.bigEndian != (std::endian::native == std::endian::big);
    std::vector<char> block(std::size_t{1} << 16);
    // Room for an ordinary acquisition at once; a larger TD grows with the data as they come.
    s.intensity.reserve(std::min<std::size_t>(p.td, std::size_t{1} << 20));
    std::size_t pending = 0;  // bytes of a value split across two blocks
    while (s.intensity.size() < p.td) {
        const std::size_t left = (p.td - s.intensity.size()) * 4;
        const std::size_t got =
            fid.read(block.data() + pending, std::min(block.size(), left) - pending);
        if (got == 0) break;
        const std::size_t have = pending + got;
        const std::size_t values = have / 4;
        for (std::size_t i = 0; i < values; ++i) {
            std::uint32_t u;
            std::memcpy(&u, block.data() + 4 * i, 4);
            if (swap) u = __builtin_bswap32(u);
            s.intensity.push_back(static_cast<double>(std::bit_cast<std::int32_t>(u)));
        }
        pending = have % 4;
        std::memmove(block.data(), block.data() + 4 * values, pending);
    }
    if (s.intensity.size() < p.td) throw tooFew(s.intensity.size());

    // Time of flight to m/z: the root of A x^2 + B x + C = 0 in x = sqrt(m/z), with
    // A = ML3, B = sqrt(1e12 / ML1), C = ML2 - tof; linear in x when A is 0.
    const double a = p.c3;
    const double b = std::sqrt(1e12 / p.c1);
    s.mz.resize(p.td);
    for (std::size_t i = 0; i < p.td; ++i) {
        const double c = p.c2 - (p.delay + static_cast<double>(i) * p.dw);
        const double root = a == 0 ? c / b : (-b + std::sqrt(b * b - 4 * a * c)) / (2 * a);
        s.mz[i] = a == 0 ? c * c / (b * b) : root * root;
        if (p.hpcUse && s.mz[i] >= p.hpcLow && s.mz[i] <= p.hpcHigh) {
            double correction = 0;
            for (std::size_t k = p.hpc.size(); k-- > 0;) correction = correction * s.mz[i] + p.hpc[k];
            s.mz[i] -= correction;
        }
        if (!std::isfinite(s.mz[i]))
            throw FormatError("the calibration in " + p.fileName +
                              " gives a non-finite m/z at point " + std::to_string(i + 1));
        if (i > 0 && !(s.mz[i] > s.mz[i - 1]))
            throw FormatError("the calibration in " + p.fileName +
                              " gives m/z values that do not increase (point " +
                              std::to_string(i + 1) + ")");
    }
    s.name = name.empty() ? std::string("fid") : std::move(name);
    if (s.mz.size() >= 3) sink(s);
}

void readFlex(const std::string& fidPath, const std::string& sampleRoot, const SpectrumSink& sink) {
    const fs::path fid(fidPath);
    const fs::path folder = fid.parent_path();
    fs::path acqus = folder / "acqus";
    std::error_code ec;
    if (!fs::exists(acqus, ec)) acqus = folder / "acqu";
    if (!fs::exists(acqus, ec))
        throw FormatError("the folder holds no acqus or acqu file beside the fid");
    FlexParameters p = readFlexParameters(slurp(acqus), acqus.filename().string());
    // Among the many acquisitions of a folder, only the whole path tells which one is empty.
    if (p.td == 0) p.fileName = acqus.string();

    FileStream data;
    if (!data.open(fidPath)) throw FormatError("the fid cannot be opened", data.osError());
    // Checked before anything is read: a damaged TD must not cost a long read either.
    const auto fidBytes = static_cast<std::size_t>(fs::file_size(fid, ec));
    if (!ec && fidBytes < p.td * 4)
        throw FormatError("the fid holds " + std::to_string(fidBytes / 4) +
                          " points, fewer than the " + std::to_string(p.td) + " (TD) that " +
                          p.fileName + " announces");

    // Named by the acquisition's folders below the sample folder: spot, run, acquisition.
    fs::path relative;
    if (!sampleRoot.empty()) relative = fs::path(folder).lexically_relative(sampleRoot);
    if (relative.empty() || relative == "." || *relative.begin() == "..") {
        std::vector<std::string> parts;
        fs::path p2 = folder;
        for (int k = 0; k < 3 && !p2.filename().empty(); ++k, p2 = p2.parent_path())
            parts.insert(parts.begin(), p2.filename().string());
        relative.clear();
        for (const auto& part : parts) relative /= part;
    }
    decodeFlex(p, data, relative.generic_string(), sink);
}

}  // namespace veltrane
