// Timing of the literature's baselines (SNIP, TopHat, running median), the MAD noise and the
// signal-to-noise peak detection over a whole spectrum table, and, with --write, their results
// at full precision for the comparison with the reference implementation.
//
//   methods_benchmark TABLE.csv [--repeats R] [--write OUTDIR]
//
// Prints "op=<name> cpu=<s> wall=<s>" lines (best of R runs, default 1) that
// bench/run_methods_bench.sh sets against the peer. The baselines run over the whole set as the
// commands run them, spread over the threads of parallelFor (VELTRANE_THREADS=1 for one).
// --write OUTDIR writes, one row per point and one column per spectrum, with 17 significant
// digits: snip.csv (100 iterations), snip_increasing.csv, tophat.csv (half window 100),
// median.csv (half window 100), and noise.csv (the MAD noise of each spectrum),
// average.csv (the mean spectrum) and peaks.csv (index and m/z of the average's peaks found
// with half window 20 and S/N 3 against its MAD noise), and own.csv, the program's own
// baseline (window 20) for the manual's figure.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "data/Parallel.h"
#include "data/SpectrumSet.h"
#include "io/TextImport.h"
#include "peaks/SnrPeakDetection.h"
#include "preprocess/Baseline.h"
#include "preprocess/BaselineMethods.h"
#include "signal/NoiseEstimate.h"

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

Times measure(int repeats, const std::function<void()>& prepare,
              const std::function<void()>& work) {
    Times best;
    for (int r = 0; r < repeats; ++r) {
        prepare();
        const double c0 = cpuNow();
        const auto w0 = std::chrono::steady_clock::now();
        work();
        best.cpu = std::min(best.cpu, cpuNow() - c0);
        best.wall =
            std::min(best.wall,
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count());
    }
    return best;
}

void report(const char* name, const Times& t) {
    std::printf("op=%s cpu=%.6f wall=%.6f\n", name, t.cpu, t.wall);
    std::fflush(stdout);
}

// Columns side by side, one row per point.
bool writeColumns(const std::string& path, const std::vector<const std::vector<double>*>& columns) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    const std::size_t rows = columns.empty() ? 0 : columns.front()->size();
    for (std::size_t i = 0; i < rows; ++i) {
        for (std::size_t c = 0; c < columns.size(); ++c)
            std::fprintf(f, c ? ",%.17g" : "%.17g", (*columns[c])[i]);
        std::fputc('\n', f);
    }
    return std::fclose(f) == 0;
}

bool writeBaselines(SpectrumSet& set, const BaselineMethodOptions& options,
                    const std::string& path) {
    calculateMethodBaselines(set, options);
    std::vector<const std::vector<double>*> columns;
    for (const Spectrum& s : set.spectra) columns.push_back(&s.baseline);
    return writeColumns(path, columns);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TABLE.csv [--repeats R] [--write OUTDIR]\n", argv[0]);
        return 2;
    }
    int repeats = 1;
    std::string outDir;
    for (int a = 2; a + 1 < argc; a += 2) {
        const std::string option = argv[a];
        if (option == "--repeats")
            repeats = std::max(1, std::atoi(argv[a + 1]));
        else if (option == "--write")
            outDir = argv[a + 1];
    }
    SpectrumSet set;
    if (loadTextFile(set, argv[1], true, false) != kImportDone || set.spectra.empty()) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    std::printf("info=threads value=%u\n", parallelThreads());
    std::printf("info=size spectra=%zu points=%zu\n", set.spectra.size(), set.xAxis.size());

    const BaselineMethodOptions snip{.method = BaselineMethod::kSnip};
    BaselineMethodOptions snipIncreasing{.method = BaselineMethod::kSnip};
    snipIncreasing.snip.increasing = true;
    const BaselineMethodOptions tophat{.method = BaselineMethod::kTopHat, .halfWindow = 100};
    const BaselineMethodOptions median{.method = BaselineMethod::kMedian, .halfWindow = 100};

    if (!outDir.empty()) {
        bool ok = writeBaselines(set, snip, outDir + "/snip.csv") &&
                  writeBaselines(set, snipIncreasing, outDir + "/snip_increasing.csv") &&
                  writeBaselines(set, tophat, outDir + "/tophat.csv") &&
                  writeBaselines(set, median, outDir + "/median.csv");
        calculateBaselines(set, 20);
        std::vector<const std::vector<double>*> own;
        for (const Spectrum& s : set.spectra) own.push_back(&s.baseline);
        ok = ok && writeColumns(outDir + "/own.csv", own);
        std::vector<double> scratch;
        std::vector<double> noise;
        for (const Spectrum& s : set.spectra) noise.push_back(madNoise(s.intensities, scratch));
        ok = ok && writeColumns(outDir + "/noise.csv", {&noise});
        set.computeMeanSpectrum();
        ok = ok && writeColumns(outDir + "/average.csv", {&set.average.intensities});
        pickPeaksBySnr(set, {.halfWindow = 20, .snr = 3.0});
        std::vector<double> index;
        std::vector<double> mz;
        for (const Peak& p : set.average.peaks) {
            index.push_back(p.index + 1);  // counted from 1, as the reference counts
            mz.push_back(p.x);
        }
        ok = ok && writeColumns(outDir + "/peaks.csv", {&index, &mz});
        if (!ok) {
            std::fprintf(stderr, "cannot write into %s\n", outDir.c_str());
            return 1;
        }
        return 0;
    }

    auto fresh = [&] {
        for (Spectrum& s : set.spectra) std::vector<double>().swap(s.baseline);
    };
    report("snip100", measure(repeats, fresh, [&] { calculateMethodBaselines(set, snip); }));
    report("tophat100", measure(repeats, fresh, [&] { calculateMethodBaselines(set, tophat); }));
    report("median100", measure(repeats, fresh, [&] { calculateMethodBaselines(set, median); }));
    std::vector<double> levels(set.spectra.size());
    report("noise_mad",
           measure(
               repeats, [] {},
               [&] {
                   std::vector<std::vector<double>> scratch(parallelWorkers(set.spectra.size()));
                   parallelFor(set.spectra.size(), [&](std::size_t k, unsigned worker) {
                       levels[k] = madNoise(set.spectra[k].intensities, scratch[worker]);
                   });
               }));
    set.computeMeanSpectrum();
    std::vector<int> found;
    // One call takes well under a millisecond: 100 calls are timed together, the time of one
    // is reported.
    constexpr int kPeakCalls = 100;
    Times peaks = measure(
        repeats, [] {},
        [&] {
            for (int call = 0; call < kPeakCalls; ++call) {
                std::vector<double> scratch;
                const std::vector<double> noise(set.xAxis.size(),
                                                madNoise(set.average.intensities, scratch));
                found = snrPeakIndices(set.average.intensities, noise, 20, 3.0);
            }
        });
    peaks.cpu /= kPeakCalls;
    peaks.wall /= kPeakCalls;
    report("peaks_average", peaks);
    std::printf("info=peaks_on_average value=%zu\n", found.size());
    report("peaks_carried", measure(
                                repeats, [] {}, [&] { pickPeaksBySnr(set, {}); }));
    return 0;
}
