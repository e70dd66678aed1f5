// Timing of smoothing, wavelet denoising, baseline estimation and peak picking over a whole
// spectrum table, one operation after another on fresh copies of the loaded data. Prints
// "op=<name> cpu=<s> wall=<s>" lines that bench/run_preprocess_bench.sh sets against the peers.
//
//   preprocess_benchmark TABLE.csv [REPEATS]
//
// The operations run over the whole set as the commands run them, spread over the threads of
// parallelFor (VELTRANE_THREADS=1 for one). Wall time is what a user waits; CPU time is the
// process's own over all its threads (the machine may be shared). The best of REPEATS runs
// (default 1) is printed.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "data/Parallel.h"
#include "data/SpectrumSet.h"
#include "data/Storage.h"
#include "io/TextImport.h"
#include "peaks/PeakDetection.h"
#include "preprocess/Baseline.h"
#include "preprocess/Smoothing.h"
#include "preprocess/WaveletDenoise.h"

using namespace veltrane;

namespace {

struct Times {
    double cpu = 1e300;
    double wall = 1e300;
};

double cpuNow() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// Runs `prepare` untimed, then `work` timed, `repeats` times; keeps the best of each clock.
Times measure(int repeats, const std::function<void()>& prepare,
              const std::function<void()>& work) {
    Times best;
    for (int r = 0; r < repeats; ++r) {
        prepare();
        const double c0 = cpuNow();
        const auto w0 = std::chrono::steady_clock::now();
        work();
        const double cpu = cpuNow() - c0;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        best.cpu = std::min(best.cpu, cpu);
        best.wall = std::min(best.wall, wall);
    }
    return best;
}

void report(const char* name, const Times& t) {
    std::printf("op=%s cpu=%.4f wall=%.4f\n", name, t.cpu, t.wall);
    std::fflush(stdout);
}

void restore(SpectrumSet& set, const std::vector<std::vector<double>>& raw) {
    for (std::size_t i = 0; i < raw.size(); ++i) {
        Spectrum& s = set.spectra[i];
        s.intensities = raw[i];
        // Released, not just emptied: every run stores its baselines in new memory, as the
        // first estimate of a loaded set does.
        std::vector<double>().swap(s.baseline);
        s.peaks.clear();
        s.manualPeaks.clear();
    }
    set.average = Spectrum();
    set.average.axis = &set.xAxis;
}

// One spectrum made of `copies` copies of `s` side by side on a continued axis, with its peaks
// repeated: `copies` times the points and the peaks.
void tile(const Spectrum& s, const std::vector<double>& x, int copies, std::vector<double>& axis,
          Spectrum& out) {
    const double span = x.back() - x.front() + (x[1] - x[0]);
    axis.clear();
    out = Spectrum();
    for (int k = 0; k < copies; ++k) {
        for (double v : x) axis.push_back(v + k * span);
        out.intensities.insert(out.intensities.end(), s.intensities.begin(), s.intensities.end());
        const int offset = k * static_cast<int>(x.size());
        for (Peak p : s.peaks) {
            p.index += offset;
            p.leftExtent += offset;
            p.rightExtent += offset;
            p.x += k * span;
            out.peaks.push_back(p);
        }
    }
    out.axis = &axis;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TABLE.csv [REPEATS]\n", argv[0]);
        return 2;
    }
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    SpectrumSet set;
    const auto l0 = std::chrono::steady_clock::now();
    if (loadTextFile(set, argv[1], true, false) != kImportDone || set.spectra.empty()) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    std::printf("info=threads value=%u\n", parallelThreads());
    std::printf("info=load wall=%.2f spectra=%zu points=%zu\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - l0).count(),
                set.spectra.size(), set.xAxis.size());
    std::vector<std::vector<double>> raw;
    raw.reserve(set.spectra.size());
    for (const auto& s : set.spectra) raw.push_back(s.intensities);
    auto fresh = [&] { restore(set, raw); };

    // The filters alone, as the peers time theirs; the commands add their undo snapshot.
    report("smooth_sg25", measure(repeats, fresh, [&] { smoothEverySpectrum(set, 13); }));
    report("denoise_sym4", measure(repeats, fresh, [&] { denoiseEverySpectrum(set, 0.5); }));
    report("pick_peaks", measure(repeats, fresh, [&] { pickPeaks(set, 21, true, 0.5, 1.5); }));
    std::printf("info=peaks_per_spectrum value=%zu\n", set.spectra.front().peaks.size());
    // The estimation proper runs with the peaks of a pick in place; from scratch,
    // calculateBaselines first picks temporary peaks itself.
    report("baselines_with_peaks", measure(
                                       repeats,
                                       [&] {
                                           fresh();
                                           pickPeaks(set, 21, false, 0.0, 1.3);
                                       },
                                       [&] { calculateBaselines(set, 20); }));
    // The same into new storage once more: the process has had (and released) that much memory
    // before, as in any session after its first estimate. On a virtual machine the first line
    // above also pays for memory the guest has never touched, the bulk of its time.
    report("baselines_new_storage_again", measure(
                                              repeats,
                                              [&] {
                                                  fresh();
                                                  pickPeaks(set, 21, false, 0.0, 1.3);
                                              },
                                              [&] { calculateBaselines(set, 20); }));
    report("baselines_from_scratch", measure(repeats, fresh, [&] { calculateBaselines(set, 20); }));
    // The same estimate again into the baselines' existing storage: the difference to the
    // lines above is the first touch of 1000 new baseline vectors (populated at once, but
    // still new memory), which on a virtual machine can cost as much as the estimate itself.
    report("baselines_storage_reused", measure(
                                           repeats,
                                           [&] {
                                               fresh();
                                               pickPeaks(set, 21, false, 0.0, 1.3);
                                               calculateBaselines(set, 20);
                                           },
                                           [&] { calculateBaselines(set, 20); }));

    // Linearity of one estimation in points and peaks: the same spectrum tiled 1x and 10x.
    fresh();
    pickPeaks(set, 21, false, 0.0, 1.3);
    std::vector<double> axis1, axis10;
    Spectrum one, ten;
    tile(set.spectra.front(), set.xAxis, 1, axis1, one);
    tile(set.spectra.front(), set.xAxis, 10, axis10, ten);
    const int reps1 = 50;
    // Warm-up: the work buffers and the baselines grow once to each size.
    estimateBaseline(one, 20);
    estimateBaseline(ten, 20);
    const Times t1 = measure(
        1, [] {},
        [&] {
            for (int r = 0; r < reps1; ++r) estimateBaseline(one, 20);
        });
    const Times t10 = measure(
        1, [] {},
        [&] {
            for (int r = 0; r < reps1 / 10; ++r) estimateBaseline(ten, 20);
        });
    std::printf(
        "info=baseline_scaling points=%zu peaks=%zu cpu_per_run=%.6f | points=%zu "
        "peaks=%zu cpu_per_run=%.6f | ratio=%.2f\n",
        one.intensities.size(), one.peaks.size(), t1.cpu / reps1, ten.intensities.size(),
        ten.peaks.size(), t10.cpu / (reps1 / 10), (t10.cpu / (reps1 / 10)) / (t1.cpu / reps1));

    // The new baseline storage alone, reserved and populated exactly as calculateBaselines does
    // it but with nothing computed: what the first estimate of a session pays before any work.
    // The pause lets the machine take back what the process has just released, as it has by
    // the time a user asks for baselines.
    report("baseline_storage_alone",
           measure(
               repeats,
               [&] {
                   fresh();
                   std::this_thread::sleep_for(std::chrono::seconds(3));
               },
               [&] {
                   std::vector<StorageRoom> rooms;
                   for (Spectrum& s : set.spectra)
                       rooms.push_back({&s.baseline, s.intensities.size()});
                   reservePopulated(rooms);
               }));
    return 0;
}
