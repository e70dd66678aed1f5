// Alignment speed. Three modes:
//   align_benchmark --cohort FILE.csv   times PAFFT, RAFFT and peak matching on a whole table with
//                                       the dialogs' defaults, with the default number of threads
//                                       and then with one, and prints "step=<name> seconds=<wall>
//                                       cpu=<processor>" lines (run_align_bench.sh sets them
//                                       beside MALDIquant on the same file);
//   align_benchmark --quality FILE.csv TRUTH.csv
//                                       residual misalignment of the generator's peaks and
//                                       mean pairwise correlation before and after each method;
//   align_benchmark [--scaling [REPS]]  the same kind of spectra at 42000 and 420000 points:
//                                       per-spectrum wall and processor time and their ratios
//                                       (VELTRANE_THREADS=1 for one core).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "align/CombinedAlignment.h"
#include "align/CorrelationShift.h"
#include "align/PeakMatching.h"
#include "align/SegmentAlignment.h"
#include "data/Parallel.h"
#include "data/SpectrumSet.h"
#include "io/TextImport.h"
#include "peaks/PeakDetection.h"

namespace veltrane {
namespace {

// A cohort of shifted spectra with a peak every ~300 points on a rising axis.
void makeSet(SpectrumSet& set, int spectra, int points, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 0.2);
    std::uniform_real_distribution<double> shiftDist(-6.0, 6.0);
    set.xAxis.resize(static_cast<std::size_t>(points));
    for (int i = 0; i < points; ++i) set.xAxis[static_cast<std::size_t>(i)] = 1000.0 + 0.2 * i;
    std::vector<double> centres, heights;
    for (double c = 150; c < points - 150; c += 250 + 100 * std::sin(c)) {
        centres.push_back(c);
        heights.push_back(20.0 + 80.0 * std::fabs(std::sin(3.0 * c)));
    }
    set.spectra.clear();
    for (int s = 0; s < spectra; ++s) {
        Spectrum sp;
        const double offset = shiftDist(rng);
        sp.intensities.assign(static_cast<std::size_t>(points), 1.0);
        for (std::size_t k = 0; k < centres.size(); ++k) {
            const double c = centres[k] + offset + 2.0 * std::sin(centres[k] / points * 6.0);
            for (int i = std::max(0, static_cast<int>(c) - 30);
                 i < std::min(points, static_cast<int>(c) + 30); ++i) {
                const double d = (i - c) / 4.0;
                sp.intensities[static_cast<std::size_t>(i)] += heights[k] * std::exp(-0.5 * d * d);
            }
        }
        for (double& v : sp.intensities) v += noise(rng);
        sp.position = s;
        set.spectra.push_back(std::move(sp));
    }
    set.rebindAxes();
    set.computeMeanSpectrum();
}

std::vector<std::vector<double>> saveIntensities(const SpectrumSet& set) {
    std::vector<std::vector<double>> out;
    for (const auto& s : set.spectra) out.push_back(s.intensities);
    return out;
}

void restore(SpectrumSet& set, const std::vector<std::vector<double>>& saved) {
    for (std::size_t i = 0; i < saved.size(); ++i) set.spectra[i].intensities = saved[i];
}

enum class Method { Pafft, PafftFixedSegment, Rafft, PeakMatching };

const char* methodName(Method m) {
    switch (m) {
        case Method::Pafft:
            return "pafft";
        case Method::PafftFixedSegment:
            return "pafft_segment2100";
        case Method::Rafft:
            return "rafft";
        case Method::PeakMatching:
            return "peak_matching";
    }
    return "";
}

// The dialogs' defaults over the whole axis (PAFFT's min segment size is the points / 20 its
// dialog proposes; the fixed-segment variant keeps 2100 at every length).
void runMethod(SpectrumSet& set, Method m) {
    const double from = set.xAxis.front(), to = set.xAxis.back();
    const int points = static_cast<int>(set.xAxis.size());
    switch (m) {
        case Method::Pafft:
            alignPafft(set, points / 20, 1.0f, 20, -1, from, to);
            break;
        case Method::PafftFixedSegment:
            alignPafft(set, 2100, 1.0f, 20, -1, from, to);
            break;
        case Method::Rafft:
            alignRafft(set, 1.0f, 20, 1, -1, from, to);
            break;
        case Method::PeakMatching:
            alignByPeakMatching(set, 20, kDefaultPickWindow, kDefaultPickCutoff,
                                kDefaultPickHeightRatio, from, to);
            break;
    }
}

struct Seconds {
    double wall = 0.0;
    double cpu = 0.0;  // processor time of the whole process, all threads
};

template <typename F>
Seconds timed(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::clock_t c0 = std::clock();
    f();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
            static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC};
}

void printRow(const char* name, const Seconds (&best)[2]) {
    std::printf("%-18s %10.0f %10.0f %10.0f %10.0f %8.1f %8.1f\n", name, best[0].wall, best[0].cpu,
                best[1].wall, best[1].cpu, best[1].wall / best[0].wall, best[1].cpu / best[0].cpu);
    std::fflush(stdout);
}

// Per-spectrum cost at 42000 and at 420000 points. Both sets hold the same number of values
// (60 x 42000 and 6 x 420000), so neither fits in the caches where the other does not; each
// method runs once untimed (plans, work areas and undo buffers then exist, as in a session)
// and then `reps` times, the best run counting.
int runScaling(int reps) {
    const int shortPoints = 42000, longPoints = 420000;
    const int shortCount = 60, longCount = 6;
    std::printf("threads=%u reps=%d (best run; us per spectrum)\n", parallelThreads(), reps);
    std::printf("%-18s %10s %10s %10s %10s %8s %8s\n", "method", "wall 42k", "cpu 42k", "wall 420k",
                "cpu 420k", "x wall", "x cpu");
    for (const Method m :
         {Method::Pafft, Method::PafftFixedSegment, Method::Rafft, Method::PeakMatching}) {
        Seconds best[2];
        for (int k = 0; k < 2; ++k) {
            SpectrumSet set;
            const int count = k == 0 ? shortCount : longCount;
            makeSet(set, count, k == 0 ? shortPoints : longPoints, 1);
            if (m == Method::PeakMatching)
                pickPeaks(set, kDefaultPickWindow, true, kDefaultPickCutoff,
                          kDefaultPickHeightRatio);
            const auto saved = saveIntensities(set);
            runMethod(set, m);
            best[k] = {1e30, 1e30};
            for (int r = 0; r < reps; ++r) {
                restore(set, saved);
                const Seconds t = timed([&] { runMethod(set, m); });
                best[k].wall = std::min(best[k].wall, t.wall / count * 1e6);
                best[k].cpu = std::min(best[k].cpu, t.cpu / count * 1e6);
            }
        }
        printRow(methodName(m), best);
    }
    // The part of RAFFT that grows faster than the length: its first correlation spans the
    // whole range, so its transform grows from 65536 to 524288 points. One call per row entry.
    Seconds best[2];
    for (int k = 0; k < 2; ++k) {
        SpectrumSet set;
        const int points = k == 0 ? shortPoints : longPoints;
        makeSet(set, 2, points, 1);
        (void)findCorrelationShift(set, 0, 0, points - 1, 20);
        const int calls = k == 0 ? 50 : 5;
        best[k] = {1e30, 1e30};
        for (int r = 0; r < reps; ++r) {
            const Seconds t = timed([&] {
                for (int c = 0; c < calls; ++c)
                    benchmark::DoNotOptimize(findCorrelationShift(set, 0, 0, points - 1, 20));
            });
            best[k].wall = std::min(best[k].wall, t.wall / calls * 1e6);
            best[k].cpu = std::min(best[k].cpu, t.cpu / calls * 1e6);
        }
    }
    printRow("correlate_all", best);
    return 0;
}

// Wall and processor seconds: the machine is shared, so the processor time is the steadier one.
void timeIt(const char* name, SpectrumSet& set, Method m) {
    const Seconds t = timed([&] { runMethod(set, m); });
    std::printf("step=%s seconds=%.3f cpu=%.3f\n", name, t.wall, t.cpu);
    std::fflush(stdout);
}

// The whole table, first with the default number of threads and then with one; the steps of
// the one-thread pass end in "_1t".
int runCohort(const char* path) {
    SpectrumSet set;
    const Seconds read = timed([&] {
        if (loadTextFile(set, path, true, false) != kImportDone) set.spectra.clear();
    });
    if (set.spectra.empty()) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
    std::printf("info=spectra value=%zu\ninfo=points value=%zu\ninfo=threads value=%u\n",
                set.spectra.size(), set.xAxis.size(), parallelThreads());
    std::printf("step=read seconds=%.3f cpu=%.3f\n", read.wall, read.cpu);
    set.computeMeanSpectrum();
    const auto saved = saveIntensities(set);
    // The first run after loading also pays for creating the undo state (its snapshot fills
    // fresh memory); later runs copy into the existing buffers, as in a working session.
    timeIt("pafft", set, Method::Pafft);
    restore(set, saved);
    timeIt("rafft", set, Method::Rafft);
    restore(set, saved);
    timeIt("pafft_warm", set, Method::Pafft);
    restore(set, saved);
    const Seconds pick = timed([&] {
        pickPeaks(set, kDefaultPickWindow, true, kDefaultPickCutoff, kDefaultPickHeightRatio);
    });
    std::printf("step=pick_peaks seconds=%.3f cpu=%.3f\n", pick.wall, pick.cpu);
    std::printf("info=average_peaks value=%zu\n", set.average.peaks.size());
    timeIt("peak_matching", set, Method::PeakMatching);

    setParallelThreads(1);
    restore(set, saved);
    timeIt("pafft_warm_1t", set, Method::Pafft);
    restore(set, saved);
    timeIt("rafft_1t", set, Method::Rafft);
    restore(set, saved);
    timeIt("peak_matching_1t", set, Method::PeakMatching);
    setParallelThreads(0);
    return 0;
}

// ---- Quality on a cohort whose generator wrote the truth ------------------------------------

struct TruePeak {
    double mz = 0.0;
    double sigma = 0.0;
    std::vector<double> heights;  // per spectrum; 0 when the peak is missing there
};

std::vector<TruePeak> readTruth(const char* path, std::size_t spectra) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    std::vector<TruePeak> peaks;
    while (std::getline(in, line)) {
        std::stringstream ss(line);
        std::string f[8];
        for (auto& c : f) std::getline(ss, c, ',');
        const int peak = std::stoi(f[2]) - 1;
        if (f[0] == "peak") {
            TruePeak t;
            t.mz = std::stod(f[3]);
            t.sigma = std::stod(f[4]);
            t.heights.assign(spectra, 0.0);
            peaks.push_back(t);
        } else if (f[0] == "spectrum") {
            const auto s = static_cast<std::size_t>(std::stoi(f[1]) - 1);
            if (peak >= 0 && static_cast<std::size_t>(peak) < peaks.size() && s < spectra)
                peaks[static_cast<std::size_t>(peak)].heights[s] = std::stod(f[5]);
        }
    }
    return peaks;
}

// Sub-point position of the highest point within `half` points of `centre`, by a parabola
// through it and its neighbours.
double peakPosition(const std::vector<double>& v, int centre, int half) {
    const int lo = std::max(1, centre - half);
    const int hi = std::min(static_cast<int>(v.size()) - 2, centre + half);
    int best = lo;
    for (int i = lo; i <= hi; ++i)
        if (v[static_cast<std::size_t>(i)] > v[static_cast<std::size_t>(best)]) best = i;
    const double a = v[static_cast<std::size_t>(best - 1)], b = v[static_cast<std::size_t>(best)],
                 c = v[static_cast<std::size_t>(best + 1)];
    const double den = a - 2.0 * b + c;
    return best + (den < 0.0 ? 0.5 * (a - c) / den : 0.0);
}

struct Quality {
    double misalignment = 0.0;  // mean |position in spectrum - position in average|, points
    double correlation = 0.0;   // mean Pearson correlation over all pairs of spectra
    int measured = 0;
};

Quality measure(const SpectrumSet& set, const std::vector<TruePeak>& truth) {
    Quality q;
    double sum = 0.0;
    for (const TruePeak& t : truth) {
        // Only peaks that stand alone: no other cohort peak within 6 sigma (either's).
        bool alone = true;
        for (const TruePeak& o : truth)
            if (&o != &t && std::fabs(o.mz - t.mz) < 6.0 * std::max(o.sigma, t.sigma))
                alone = false;
        if (!alone) continue;
        const int c = set.indexOfX(t.mz);
        const double spacing =
            set.xAxis[static_cast<std::size_t>(std::min<int>(c + 1, set.xAxis.size() - 1))] -
            set.xAxis[static_cast<std::size_t>(c)];
        const int half = 8 + static_cast<int>(std::lround(t.sigma / spacing));
        const double ref = peakPosition(set.average.intensities, c, half);
        for (std::size_t s = 0; s < set.spectra.size(); ++s) {
            if (t.heights[s] < 300.0) continue;  // missing or lost in the noise
            sum += std::fabs(peakPosition(set.spectra[s].intensities, c, half) - ref);
            ++q.measured;
        }
    }
    q.misalignment = q.measured ? sum / q.measured : 0.0;
    const std::size_t n = set.spectra.size();
    std::vector<std::vector<double>> z;
    for (const auto& sp : set.spectra) {
        const auto& v = sp.intensities;
        double mean = 0.0, ss = 0.0;
        for (double x : v) mean += x;
        mean /= static_cast<double>(v.size());
        std::vector<double> d(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) ss += (d[i] = v[i] - mean) * d[i];
        for (double& x : d) x /= std::sqrt(ss);
        z.push_back(std::move(d));
    }
    double corr = 0.0;
    int pairs = 0;
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = a + 1; b < n; ++b, ++pairs)
            for (std::size_t i = 0; i < z[a].size(); ++i) corr += z[a][i] * z[b][i];
    q.correlation = pairs ? corr / pairs : 1.0;
    return q;
}

int runQuality(const char* csv, const char* truthPath) {
    SpectrumSet set;
    if (loadTextFile(set, csv, true, false) != kImportDone || set.spectra.empty()) {
        std::fprintf(stderr, "cannot read %s\n", csv);
        return 1;
    }
    const auto truth = readTruth(truthPath, set.spectra.size());
    set.computeMeanSpectrum();
    const auto saved = saveIntensities(set);
    const auto report = [&](const char* what) {
        const Quality q = measure(set, truth);
        std::printf("%-16s misalignment %.3f points  mean correlation %.5f  (%d peak positions)\n",
                    what, q.misalignment, q.correlation, q.measured);
    };
    report("before");
    const double from = set.xAxis.front(), to = set.xAxis.back();
    alignPafft(set, static_cast<int>(set.xAxis.size() / 20), 1.0f, 20, -1, from, to);
    report("PAFFT");
    restore(set, saved);
    alignRafft(set, 1.0f, 20, 1, -1, from, to);
    report("RAFFT");
    restore(set, saved);
    pickPeaks(set, kDefaultPickWindow, true, kDefaultPickCutoff, kDefaultPickHeightRatio);
    alignByPeakMatching(set, 20, kDefaultPickWindow, kDefaultPickCutoff, kDefaultPickHeightRatio,
                        from, to);
    report("peak matching");
    restore(set, saved);
    removePeaks(set, true);
    CombinedOptions options;
    options.from = from;
    options.to = to;
    alignCombined(set, options, false, PickOptions{});
    report("combined");
    return 0;
}

}  // namespace
}  // namespace veltrane

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--cohort") == 0) return veltrane::runCohort(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "--quality") == 0)
        return veltrane::runQuality(argv[2], argv[3]);
    if (argc <= 3 && (argc == 1 || std::strcmp(argv[1], "--scaling") == 0))
        return veltrane::runScaling(argc == 3 ? std::max(1, std::atoi(argv[2])) : 3);
    std::fprintf(stderr,
                 "usage: align_benchmark [--scaling [REPS]] | --cohort FILE.csv | --quality "
                 "FILE.csv TRUTH.csv\n");
    return 2;
}
