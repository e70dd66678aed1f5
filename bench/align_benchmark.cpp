// Alignment speed. Two modes:
//   align_benchmark --cohort FILE.csv   times PAFFT, RAFFT and peak matching once each on a whole
//                                       table with the dialogs' defaults and prints
//                                       "step=<name> seconds=<s>" lines (run_align_bench.sh sets
//                                       them beside MALDIquant on the same file);
//   align_benchmark --quality FILE.csv TRUTH.csv
//                                       residual misalignment of the generator's peaks and
//                                       mean pairwise correlation before and after each method;
//   align_benchmark [gbench flags]      the scaling benchmarks: the same spectra at 42000 and
//                                       420000 points, whose per-spectrum times should differ
//                                       about tenfold for each method.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <fstream>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include "align/CombinedAlignment.h"
#include "align/PeakMatching.h"
#include "align/SegmentAlignment.h"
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
            for (int i = std::max(0, static_cast<int>(c) - 30); i < std::min(points, static_cast<int>(c) + 30); ++i) {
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

enum class Method { Pafft, Rafft, PeakMatching };

void runMethod(SpectrumSet& set, Method m) {
    const double from = set.xAxis.front(), to = set.xAxis.back();
    const int points = static_cast<int>(set.xAxis.size());
    switch (m) {
    case Method::Pafft:
        alignPafft(set, points / 20, 1.0f, 20, -1, from, to);
        break;
    case Method::Rafft:
        alignRafft(set, 1.0f, 20, 1, -1, from, to);
        break;
    case Method::PeakMatching:
        alignByPeakMatching(set, 20, kDefaultPickWindow, kDefaultPickCutoff, kDefaultPickHeightRatio,
                            from, to);
        break;
    }
}

void scaling(benchmark::State& state, Method m) {
    SpectrumSet set;
    const int spectra = 8;
    makeSet(set, spectra, static_cast<int>(state.range(0)), 1);
    if (m == Method::PeakMatching) pickPeaks(set, kDefaultPickWindow, true, kDefaultPickCutoff, kDefaultPickHeightRatio);
    const auto saved = saveIntensities(set);
    for (auto _ : state) {
        state.PauseTiming();
        restore(set, saved);
        state.ResumeTiming();
        runMethod(set, m);
        benchmark::DoNotOptimize(set.spectra.front().intensities.data());
    }
    state.SetItemsProcessed(state.iterations() * spectra);
    state.counters["points"] = static_cast<double>(state.range(0));
}

BENCHMARK_CAPTURE(scaling, pafft, Method::Pafft)->Arg(42000)->Arg(420000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scaling, rafft, Method::Rafft)->Arg(42000)->Arg(420000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scaling, peak_matching, Method::PeakMatching)
    ->Arg(42000)->Arg(420000)->Unit(benchmark::kMillisecond);

// Wall and processor seconds: the machine is shared, so the processor time is the steadier one.
void timeIt(const char* name, SpectrumSet& set, Method m) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::clock_t c0 = std::clock();
    runMethod(set, m);
    const double cpu = static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("step=%s seconds=%.3f cpu=%.3f\n", name, wall, cpu);
    std::fflush(stdout);
}

int runCohort(const char* path) {
    SpectrumSet set;
    auto t0 = std::chrono::steady_clock::now();
    if (loadTextFile(set, path, true, false) != kImportDone || set.spectra.empty()) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
    std::printf("info=spectra value=%zu\ninfo=points value=%zu\n", set.spectra.size(), set.xAxis.size());
    std::printf("step=read seconds=%.3f\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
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
    t0 = std::chrono::steady_clock::now();
    pickPeaks(set, kDefaultPickWindow, true, kDefaultPickCutoff, kDefaultPickHeightRatio);
    std::printf("step=pick_peaks seconds=%.3f\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    std::printf("info=average_peaks value=%zu\n", set.average.peaks.size());
    timeIt("peak_matching", set, Method::PeakMatching);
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
            if (&o != &t && std::fabs(o.mz - t.mz) < 6.0 * std::max(o.sigma, t.sigma)) alone = false;
        if (!alone) continue;
        const int c = set.indexOfX(t.mz);
        const double spacing = set.xAxis[static_cast<std::size_t>(std::min<int>(c + 1, set.xAxis.size() - 1))] -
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
    alignByPeakMatching(set, 20, kDefaultPickWindow, kDefaultPickCutoff, kDefaultPickHeightRatio, from, to);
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
