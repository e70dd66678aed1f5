// Times saving and reopening a large project:
//   project_benchmark DATA.csv OUTDIR [--baselines]
// imports the table, builds the average (and, with --baselines, a flat baseline per spectrum
// so that the metadata carry one line per point and spectrum), saves OUTDIR/bench.vtn, opens it
// into a new set and checks that every number came back exactly. Prints "step=... seconds=..."
// and "info=... value=..." lines like the peer scripts.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "io/ProjectFile.h"
#include "io/TextImport.h"

namespace {

using Clock = std::chrono::steady_clock;

// Wall and processor time of one step: the machine is shared, so the processor time is the
// steadier figure.
struct Timer {
    Clock::time_point wall = Clock::now();
    std::clock_t cpu = std::clock();
    void report(const char* step) const {
        std::printf("step=%s seconds=%.3f cpu_seconds=%.3f\n", step,
                    std::chrono::duration<double>(Clock::now() - wall).count(),
                    static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC);
    }
};

// Resident and peak resident memory of this process in MiB, from /proc/self/status.
double statusMiB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::strlen(key))) / 1024.0;
    return -1.0;
}

// Restarts the peak counter so that the next reading shows the peak of one step only.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

bool sameSpectrum(const veltrane::Spectrum& a, const veltrane::Spectrum& b) {
    return a.intensities == b.intensities && a.baseline == b.baseline && a.name == b.name &&
           a.peaks.size() == b.peaks.size();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DATA.csv OUTDIR [--baselines]\n", argv[0]);
        return 2;
    }
    const std::string data = argv[1];
    const std::filesystem::path outDir = argv[2];
    const bool baselines = argc > 3 && std::string(argv[3]) == "--baselines";
    const std::string archive = (outDir / "bench.vtn").string();

    veltrane::SpectrumSet set;
    Timer timer;
    if (veltrane::loadTextFile(set, data, true, false) != 1) {
        std::fprintf(stderr, "cannot import %s\n", data.c_str());
        return 1;
    }
    timer.report("import");
    set.computeMeanSpectrum();
    if (baselines)
        for (auto& s : set.spectra) s.baseline.assign(set.xAxis.size(), 1.5);
    std::printf("info=spectra value=%zu\ninfo=points value=%zu\n", set.spectra.size(),
                set.xAxis.size());

    const double rssBefore = statusMiB("VmRSS:");
    resetPeak();
    timer = Timer();
    if (!veltrane::saveProject(set, archive)) {
        std::fprintf(stderr, "save failed\n");
        return 1;
    }
    timer.report("save");
    std::printf("info=save_peak_rss_growth_mib value=%.1f\n", statusMiB("VmHWM:") - rssBefore);
    std::printf("info=archive_mib value=%.1f\n",
                static_cast<double>(std::filesystem::file_size(archive)) / (1024.0 * 1024.0));

    veltrane::SpectrumSet back;
    timer = Timer();
    if (!veltrane::openProject(back, archive)) {
        std::fprintf(stderr, "open failed\n");
        return 1;
    }
    timer.report("open");

    bool exact = back.xAxis == set.xAxis && back.spectra.size() == set.spectra.size() &&
                 back.average.intensities == set.average.intensities;
    for (std::size_t j = 0; exact && j < set.spectra.size(); ++j)
        exact = sameSpectrum(back.spectra[j], set.spectra[j]);
    std::printf("info=reopened_exactly value=%s\n", exact ? "yes" : "no");
    std::filesystem::remove(archive);
    return exact ? 0 : 1;
}
