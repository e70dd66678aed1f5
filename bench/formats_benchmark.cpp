// Times the spectrum file import on an mzML cohort and a folder of Bruker flex acquisitions and
// measures its peak memory; also writes both from a cohort table.
//
//   formats_benchmark --make TABLE.csv OUT.mzML FLEX_FOLDER   writes the cohort as one zlib mzML
//                                                             (64-bit m/z, 32-bit intensities)
//                                                             and as one flex acquisition per
//                                                             spectrum
//   formats_benchmark PATH                                    Import File on PATH, or Import
//                                                             Folder when PATH is a folder
//
// One import per process, so that each starts from fresh process memory. Prints key=value
// lines: wall and processor seconds, the thread count, the spectra and points read, and the
// peak resident memory over the start against the decoded data (every m/z and intensity the
// files hold, as doubles) and against the data the set keeps (its intensities and one axis).

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "data/Parallel.h"
#include "io/Export.h"
#include "io/TextImport.h"
#include "io/formats/MzmlWriter.h"
#include "io/formats/SpectrumImport.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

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

double megabytes(double bytes) { return bytes / (1024.0 * 1024.0); }

// Calibration of the written acquisitions: m/z from about 1000 to 10000 over TD points.
constexpr double kMl1 = 1e6, kMl2 = 0.0, kMl3 = -1e-9;

void writeFlex(const veltrane::SpectrumSet& set, const fs::path& folder) {
    const std::size_t td = set.xAxis.size();
    const double delay = std::sqrt(1000.0) * 1000.0;
    const double dw = (std::sqrt(10000.0) * 1000.0 - delay) / static_cast<double>(td - 1);
    std::vector<std::int32_t> counts(td);
    for (std::size_t k = 0; k < set.spectra.size(); ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "s%04zu", k + 1);
        const fs::path acquisition = folder / name / "0_A1" / "1" / "1SLin";
        fs::create_directories(acquisition);
        std::ostringstream parameters;
        parameters
            << "##TITLE= Parameter file\n##JCAMP-DX= 5.0\n##DATATYPE= Parameter Values\n##ORIGIN= "
               "Veltrane benchmark\n"
            << "##OWNER= bench\n##$AQ_DATE= <2026-01-01T00:00:00.000+00:00>\n##$AQ_OP= "
               "<bench>\n##$BYTORDA= 0\n"
            << "##$CMT1= <>\n##$CMT2= <>\n##$CMT3= <>\n##$CMT4= <>\n##$DELAY= "
            << std::to_string(delay) << "\n"
            << "##$DW= " << std::to_string(dw)
            << "\n##$HPClBHi= 0\n##$HPClBLo= 0\n##$HPClOrd= 0\n##$HPClUse= no\n"
            << "##$ID_raw= <s" << k
            << ">\n##$INSTRUM= <bench>\n##$InstrID= <1>\n##$InstTyp= 0\n##$Lift1= 0\n##$Lift2= 0\n"
            << "##$ML1= " << kMl1 << "\n##$ML2= " << kMl2 << "\n##$ML3= " << kMl3
            << "\n##$NoSHOTS= 100\n"
            << "##$PATCHNO= <" << name
            << ">\n##$PIEDLY= 0\n##$SPOTNO= <A1>\n##$SPType= 0\n##$TD= " << td << "\n"
            << "##$TgIDS= <>\n##$TLift= 0\n##END=\n";
        // flexControl writes the parameters twice; readers differ in which one they take.
        std::ofstream(acquisition / "acqus") << parameters.str();
        std::ofstream(acquisition / "acqu") << parameters.str();
        const std::vector<double>& y = set.spectra[k].intensities;
        for (std::size_t i = 0; i < td; ++i)
            counts[i] = static_cast<std::int32_t>(std::lround(std::max(0.0, y[i])));
        std::ofstream(acquisition / "fid", std::ios::binary)
            .write(reinterpret_cast<const char*>(counts.data()),
                   static_cast<std::streamsize>(td * 4));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--make") {
        veltrane::SpectrumSet set;
        if (veltrane::loadTextFile(set, argv[2], true, false) != veltrane::kImportDone) {
            std::cerr << "cannot read " << argv[2] << "\n";
            return 1;
        }
        if (veltrane::exportMzml(set, argv[3], {}) != veltrane::kExportWritten) {
            std::cerr << "cannot write " << argv[3] << "\n";
            return 1;
        }
        writeFlex(set, argv[4]);
        return 0;
    }
    if (argc != 2) {
        std::cerr << "usage: formats_benchmark --make TABLE.csv OUT.mzML FLEX_FOLDER | "
                     "formats_benchmark PATH\n";
        return 2;
    }
    const std::string path = argv[1];
    const bool folder = fs::is_directory(path);
    veltrane::SpectrumSet set;
    const long long before = statusBytes("VmRSS:");
    const auto start = Clock::now();
    const double cpu = cpuSeconds();
    std::string note;
    const int result = folder ? veltrane::importSpectrumFolder(set, path, nullptr, note)
                              : veltrane::importSpectrumFile(set, path, true, nullptr, note);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double processor = cpuSeconds() - cpu;
    const long long peak = statusBytes("VmHWM:");
    const double spectra = static_cast<double>(set.spectra.size());
    const double points = static_cast<double>(set.xAxis.size());
    const double decoded = 16.0 * spectra * points;  // every spectrum's m/z and intensities
    const double held = 8.0 * (spectra + 1.0) * points;
    const std::string step = folder ? "ours_flex_folder" : "ours_mzml";
    std::cout << "step=" << step << " seconds=" << wall << " cpu_seconds=" << processor
              << " threads=" << veltrane::parallelThreads() << " result=" << result
              << " spectra=" << set.spectra.size() << " points=" << set.xAxis.size() << "\n";
    std::cout << "info=" << step << "_memory decoded_MB=" << megabytes(decoded)
              << " held_MB=" << megabytes(held)
              << " peak_over_start_MB=" << megabytes(static_cast<double>(peak - before))
              << " peak_ratio_decoded=" << static_cast<double>(peak - before) / decoded
              << " peak_ratio_held=" << static_cast<double>(peak - before) / held << "\n";
    if (!note.empty()) std::cerr << note << "\n";
    return result == veltrane::kImportDone ? 0 : 1;
}
