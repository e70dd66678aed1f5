// Times Import File on an LC-MS-like mzML file whose profile spectra all lie on axes of their
// own, reconciled by merging (the union of every axis, each spectrum re-sampled onto it), and
// measures the peak memory against the merged matrix (spectra x union points, as doubles).
//
//   merge_benchmark --make OUT.mzML [SPECTRA]   writes SPECTRA (default 500) profile spectra of
//                                               300 to 600 points each, every one on its own
//                                               m/z values (64-bit, uncompressed)
//   merge_benchmark PATH                        Import File on PATH, answering "merge"
//
// Prints key=value lines: wall and processor seconds, spectra, union points, the merged
// matrix's bytes and the peak resident memory over the start.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "io/AxisReconciliation.h"
#include "io/TextImport.h"
#include "io/formats/BinaryArrays.h"
#include "io/formats/SpectrumImport.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

long long statusBytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stoll(line.substr(std::string(key).size())) * 1024;
    return -1;
}

// Little-endian 64-bit values, as mzML stores them.
std::string base64Of(const std::vector<double>& v) {
    std::vector<unsigned char> bytes(v.size() * 8);
    std::memcpy(bytes.data(), v.data(), bytes.size());
    std::string out;
    veltrane::encodeBase64(bytes.data(), bytes.size(), out);
    return out;
}

int make(const std::string& path, int spectra) {
    std::mt19937_64 random(20270103);
    std::uniform_int_distribution<int> points(300, 600);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mzML "
           "xmlns=\"http://psi.hupo.org/ms/mzml\" "
           "version=\"1.1.0\">\n<run id=\"r\"><spectrumList count=\""
        << spectra << "\">\n";
    const auto cv = [](const char* accession, const char* name) {
        return std::string("<cvParam cvRef=\"MS\" accession=\"") + accession + "\" name=\"" + name +
               "\" value=\"\"/>";
    };
    for (int k = 0; k < spectra; ++k) {
        // Each scan covers its own stretch of m/z with its own sampling, as an LC-MS profile
        // scan does; peaks at shared m/z, their heights varying from scan to scan.
        const int n = points(random);
        const double from = 400 + 50 * unit(random);
        const double to = 1600 - 50 * unit(random);
        std::vector<double> mz(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
        const double step = (to - from) / (n - 1);
        for (int i = 0; i < n; ++i) {
            mz[static_cast<std::size_t>(i)] = from + step * (i + 0.4 * (unit(random) - 0.5));
            const double x = mz[static_cast<std::size_t>(i)];
            double v = 50 * unit(random);
            for (double centre : {500.27, 651.33, 802.41, 1000.0047, 1211.62, 1455.7})
                v += 1e4 * (1 + std::sin(k * 0.05 + centre)) *
                     std::exp(-0.5 * std::pow((x - centre) / (3 * step), 2));
            y[static_cast<std::size_t>(i)] = v;
        }
        const std::string m = base64Of(mz), v = base64Of(y);
        out << "<spectrum index=\"" << k << "\" id=\"scan=" << (k + 1) << "\" defaultArrayLength=\""
            << n << "\">" << cv("MS:1000511", "ms level") << cv("MS:1000128", "profile spectrum")
            << "<binaryDataArrayList count=\"2\">"
            << "<binaryDataArray encodedLength=\"" << m.size() << "\">"
            << cv("MS:1000523", "64-bit float") << cv("MS:1000576", "no compression")
            << cv("MS:1000514", "m/z array") << "<binary>" << m << "</binary></binaryDataArray>"
            << "<binaryDataArray encodedLength=\"" << v.size() << "\">"
            << cv("MS:1000523", "64-bit float") << cv("MS:1000576", "no compression")
            << cv("MS:1000515", "intensity array") << "<binary>" << v
            << "</binary></binaryDataArray></binaryDataArrayList></spectrum>\n";
    }
    out << "</spectrumList></run></mzML>\n";
    return out ? 0 : 1;
}

class Merge final : public veltrane::IRescaleAsker {
public:
    bool ask(veltrane::AxisReconcileChoice& dialog) override {
        dialog.choice = veltrane::kRescaleMerge;
        return true;
    }
};

int run(const std::string& path) {
    const long long before = statusBytes("VmRSS:");
    const double cpu = cpuSeconds();
    const auto start = Clock::now();
    veltrane::SpectrumSet set;
    Merge merge;
    std::string note;
    const int r = veltrane::importSpectrumFile(set, path, true, &merge, note);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpuUsed = cpuSeconds() - cpu;
    if (r != veltrane::kImportDone) {
        std::cerr << "import failed: " << note << "\n";
        return 1;
    }
    const double matrix =
        8.0 * static_cast<double>(set.spectra.size()) * static_cast<double>(set.xAxis.size());
    const double peak = static_cast<double>(statusBytes("VmHWM:") - before);
    std::cout << "step=veltrane_import_merge seconds=" << wall << " cpu_seconds=" << cpuUsed
              << " spectra=" << set.spectra.size() << " union_points=" << set.xAxis.size()
              << " matrix_mb=" << matrix / 1048576 << " peak_mb=" << peak / 1048576
              << " peak_over_matrix=" << peak / matrix << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--make")
        return make(argv[2], argc >= 4 ? std::stoi(argv[3]) : 500);
    if (argc == 2) return run(argv[1]);
    std::cerr << "usage: merge_benchmark --make OUT.mzML [SPECTRA] | merge_benchmark PATH\n";
    return 2;
}
