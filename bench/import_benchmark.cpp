// Times the table and folder importers on large files and measures their peak memory.
//
//   import_benchmark TABLE.csv                 loadTextFile on TABLE (and the line count alone)
//   import_benchmark --folder FOLDER [TABLE]   loadFolder on the two-column files in FOLDER,
//                                              written from TABLE first when FOLDER is missing
//
// One importer per process, so that each starts from the same fresh process memory. Prints
// key=value lines: wall and processor seconds, the thread count (VELTRANE_THREADS), the bytes
// read, MB/s and the peak resident memory over the start against the data held as doubles.
// run_import_bench.sh runs it with the default and with one thread, next to the peers' readers.

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "data/Parallel.h"
#include "io/ImportLineReader.h"
#include "io/TextImport.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor time of this process (user + system): on a shared machine it moves far less than
// the wall time when other work competes for the cores.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Resident and peak resident memory of this process in bytes (Linux /proc).
long long statusBytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stoll(line.substr(std::string(key).size())) * 1024;
    return -1;
}

// Makes the kernel restart the peak (VmHWM) from the current resident size.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double megabytes(double bytes) { return bytes / (1024.0 * 1024.0); }

void writeFolder(const veltrane::SpectrumSet& set, const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::string text;
    char number[64];
    for (std::size_t k = 0; k < set.spectra.size(); ++k) {
        text.clear();
        for (std::size_t i = 0; i < set.xAxis.size(); ++i) {
            text.append(number, std::to_chars(number, number + 64, set.xAxis[i],
                                              std::chars_format::general, 10)
                                    .ptr);
            text += ',';
            text.append(number, std::to_chars(number, number + 64, set.spectra[k].intensities[i],
                                              std::chars_format::general, 6)
                                    .ptr);
            text += "\r\n";
        }
        char name[32];
        std::snprintf(name, sizeof name, "s%05zu.csv", k + 1);
        std::ofstream(folder / name, std::ios::binary) << text;
    }
}

std::uintmax_t folderBytes(const std::filesystem::path& folder) {
    std::uintmax_t total = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) total += e.file_size();
    return total;
}

}  // namespace

// Runs `load` on a fresh set and prints its step line and memory line.
template <class Load>
void measure(const std::string& step, double bytes, Load&& load) {
    veltrane::SpectrumSet set;
    const long long before = statusBytes("VmRSS:");
    resetPeak();
    const auto start = Clock::now();
    const double cpu = cpuSeconds();
    const int result = load(set);
    const double wall = secondsSince(start);
    const double processor = cpuSeconds() - cpu;
    const long long peak = statusBytes("VmHWM:");
    const double data =
        8.0 * static_cast<double>(set.spectra.size()) * static_cast<double>(set.xAxis.size());
    std::cout << "step=" << step << " seconds=" << wall << " cpu_seconds=" << processor
              << " threads=" << veltrane::parallelThreads()
              << " bytes=" << static_cast<long long>(bytes) << " result=" << result
              << " spectra=" << set.spectra.size() << " points=" << set.xAxis.size()
              << " MB_per_s=" << megabytes(bytes) / wall << "\n";
    std::cout << "info=" << step << "_memory data_as_doubles_MB=" << megabytes(data)
              << " peak_over_start_MB=" << megabytes(static_cast<double>(peak - before))
              << " peak_ratio=" << static_cast<double>(peak - before) / data << "\n";
}

int main(int argc, char** argv) {
    const bool folderMode = argc >= 3 && std::string(argv[1]) == "--folder";
    if (argc < 2 || (std::string(argv[1]) == "--folder" && !folderMode)) {
        std::cerr
            << "usage: import_benchmark TABLE.csv | import_benchmark --folder FOLDER [TABLE.csv]\n";
        return 2;
    }

    if (folderMode) {
        const std::filesystem::path folder = argv[2];
        if (!std::filesystem::exists(folder)) {
            if (argc < 4) {
                std::cerr << folder << " does not exist and no table to write it from was given\n";
                return 1;
            }
            veltrane::SpectrumSet set;
            if (veltrane::loadTextFile(set, argv[3], true, false) != veltrane::kImportDone) {
                std::cerr << "cannot read " << argv[3] << "\n";
                return 1;
            }
            const auto w = Clock::now();
            writeFolder(set, folder);
            std::cout << "info=folder_written seconds=" << secondsSince(w) << "\n";
        }
        measure(
            "loadFolder", static_cast<double>(folderBytes(folder)),
            [&](veltrane::SpectrumSet& set) { return veltrane::loadFolder(set, folder.string()); });
        return 0;
    }

    const std::string table = argv[1];
    const double tableBytes = static_cast<double>(std::filesystem::file_size(table));
    {
        veltrane::LineReader reader;
        if (!reader.open(table)) {
            std::cerr << "cannot open " << table << "\n";
            return 1;
        }
        const auto start = Clock::now();
        const auto lines = reader.countLines();
        const double s = secondsSince(start);
        std::cout << "step=count_lines seconds=" << s << " lines=" << lines
                  << " MB_per_s=" << megabytes(tableBytes) / s << "\n";
    }
    measure("loadTextFile", tableBytes, [&](veltrane::SpectrumSet& set) {
        return veltrane::loadTextFile(set, table, true, false);
    });
    return 0;
}
