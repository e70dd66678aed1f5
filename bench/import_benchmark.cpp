// Times the table and folder importers on large files and measures their peak memory.
//
//   import_benchmark TABLE.csv [FOLDER]
//
// Prints key=value lines (seconds, MB/s, peak resident memory over the start) for: the line
// count pass alone, loadTextFile on TABLE, and, with FOLDER, loadFolder on the two-column files
// there (written from TABLE first when FOLDER does not exist yet). run_import_bench.sh puts the
// numbers next to the peers' readers.

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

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
            text.append(number, std::to_chars(number, number + 64, set.xAxis[i], std::chars_format::general, 10).ptr);
            text += ',';
            text.append(number, std::to_chars(number, number + 64, set.spectra[k].intensities[i],
                                              std::chars_format::general, 6).ptr);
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

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: import_benchmark TABLE.csv [FOLDER]\n";
        return 2;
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

    double tableSeconds = 0;
    double tableCpu = 0;
    {
        veltrane::SpectrumSet set;
        const long long before = statusBytes("VmRSS:");
        resetPeak();
        const auto start = Clock::now();
        const double cpu = cpuSeconds();
        const int result = veltrane::loadTextFile(set, table, true, false);
        tableSeconds = secondsSince(start);
        tableCpu = cpuSeconds() - cpu;
        const long long peak = statusBytes("VmHWM:");
        const double data = 8.0 * static_cast<double>(set.spectra.size()) * static_cast<double>(set.xAxis.size());
        std::cout << "step=loadTextFile seconds=" << tableSeconds << " cpu_seconds=" << tableCpu << " result=" << result
                  << " spectra=" << set.spectra.size() << " points=" << set.xAxis.size()
                  << " MB_per_s=" << megabytes(tableBytes) / tableSeconds << "\n";
        std::cout << "info=loadTextFile_memory data_as_doubles_MB=" << megabytes(data)
                  << " peak_over_start_MB=" << megabytes(static_cast<double>(peak - before))
                  << " peak_ratio=" << static_cast<double>(peak - before) / data
                  << " held_copies=2 (current and loaded state)"
                  << " reader_overhead_MB=" << megabytes(static_cast<double>(peak - before) - 2 * data) << "\n";
        if (argc > 2 && !std::filesystem::exists(argv[2])) {
            const auto w = Clock::now();
            writeFolder(set, argv[2]);
            std::cout << "info=folder_written seconds=" << secondsSince(w) << "\n";
        }
    }

    if (argc > 2) {
        const std::filesystem::path folder = argv[2];
        const double bytes = static_cast<double>(folderBytes(folder));
        veltrane::SpectrumSet set;
        const long long before = statusBytes("VmRSS:");
        resetPeak();
        const auto start = Clock::now();
        const double cpu = cpuSeconds();
        const int result = veltrane::loadFolder(set, folder.string());
        const double s = secondsSince(start);
        const double folderCpu = cpuSeconds() - cpu;
        const long long peak = statusBytes("VmHWM:");
        const double data = 8.0 * static_cast<double>(set.spectra.size()) * static_cast<double>(set.xAxis.size());
        std::cout << "step=loadFolder seconds=" << s << " cpu_seconds=" << folderCpu << " result=" << result << " spectra=" << set.spectra.size()
                  << " points=" << set.xAxis.size() << " MB_per_s=" << megabytes(bytes) / s << "\n";
        std::cout << "info=loadFolder_memory peak_ratio=" << static_cast<double>(peak - before) / data << "\n";
        std::cout << "ratio=loadFolder_vs_loadTextFile_per_byte wall="
                  << (bytes / s) / (tableBytes / tableSeconds)
                  << " processor=" << (bytes / folderCpu) / (tableBytes / tableCpu) << "\n";
    }
    return 0;
}
