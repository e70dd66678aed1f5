// Peak modelling speed: a whole modelling run on 100 spectra of the synthetic cohort, and one
// isolated Gaussian fit at a time on fixed problems that run_model_bench.sh also hands to a
// scipy curve_fit of the same model on the same points.
//
// Environment: VELTRANE_MODEL_BENCH_CSV names the cohort table (bench/run_model_bench.sh makes it);
// VELTRANE_FIT_DUMP, when set, names a file that receives the one-peak problems (points,
// starting values, truth and this program's fitted area), one per line.
// VELTRANE_MODEL_RESULTS, when set, names a file that receives every fitted model of one
// cohort run and of the one-peak problems in hexadecimal floating point, then the program
// exits: two builds fit identically when their files are identical. With
// VELTRANE_MODEL_INPUT naming a file, the prepared cohort (baselines and peaks) is read from
// it, or written to it when missing, so that changes elsewhere cannot alter the inputs.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "data/SpectrumSet.h"
#include "io/TextImport.h"
#include "peaks/Levmar.h"
#include "peaks/PeakDetection.h"
#include "peaks/PeakModel.h"
#include "preprocess/Baseline.h"

namespace veltrane {
namespace {

constexpr std::size_t kCohortSpectra = 100;

struct Cohort {
    SpectrumSet set;
    std::vector<Spectrum> spectra;  // with baselines and peaks, before any fit
    Spectrum average;
    std::string error;
    double peaksPerSpectrum = 0.0;
};

void loadCohort(Cohort& made) {
    const char* env = std::getenv("VELTRANE_MODEL_BENCH_CSV");
    if (env == nullptr || *env == '\0') {
        made.error =
            "VELTRANE_MODEL_BENCH_CSV names no cohort table (run bench/run_model_bench.sh)";
        return;
    }
    const std::string path = env;
    if (loadTextFile(made.set, path, true, false) != 1 || made.set.spectra.empty()) {
        made.error = "cannot read " + path;
        return;
    }
    if (made.set.spectra.size() > kCohortSpectra) made.set.spectra.resize(kCohortSpectra);
    calculateBaselines(made.set, 10);
    pickPeaks(made.set, kDefaultPickWindow, true, kDefaultPickCutoff, kDefaultPickHeightRatio);
    made.spectra = made.set.spectra;
    made.average = made.set.average;
    double peaks = 0;
    for (const Spectrum& s : made.spectra) peaks += static_cast<double>(s.peaks.size());
    made.peaksPerSpectrum = peaks / static_cast<double>(made.spectra.size());
}

Cohort& cohort() {
    static Cohort c;
    static bool loaded = false;
    if (!loaded) loadCohort(c);
    loaded = true;
    return c;
}

void BM_ModelPeaksCohort(benchmark::State& state) {
    Cohort& c = cohort();
    if (!c.error.empty()) {
        state.SkipWithError(c.error.c_str());
        return;
    }
    long long fits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        c.set.spectra = c.spectra;
        c.set.average = c.average;
        c.set.rebindAxes();
        const long long before = levmarFitCount();
        state.ResumeTiming();
        modelPeaks(c.set, static_cast<int>(state.range(0)));
        fits += levmarFitCount() - before;
    }
    state.counters["spectra"] = static_cast<double>(c.spectra.size());
    state.counters["peaks_per_spectrum"] = c.peaksPerSpectrum;
    state.counters["fits_per_run"] =
        static_cast<double>(fits) / static_cast<double>(state.iterations());
    state.counters["fits_per_second"] =
        benchmark::Counter(static_cast<double>(fits), benchmark::Counter::kIsRate);
}
// The spectra are refitted in parallel: CPU time is the whole process's, and the rates
// (fits per second) are per second of wall time.
BENCHMARK(BM_ModelPeaksCohort)
    ->Arg(kModelGaussian)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// One isolated Gaussian per problem on a TOF-like local axis (spacing and width growing with
// m/z), 1 % Gaussian noise, a width estimate off by up to 20 %.
struct OnePeakProblem {
    std::vector<double> axis;
    Spectrum spectrum;
    double area = 0, centre = 0, width = 0;
};

std::vector<OnePeakProblem>& onePeakProblems() {
    static std::vector<OnePeakProblem> problems = [] {
        std::vector<OnePeakProblem> made(300);
        std::mt19937 rng(20261215);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::normal_distribution<double> noise(0.0, 1.0);
        for (OnePeakProblem& p : made) {
            const double t = unit(rng);
            p.centre = 1000 + 8000 * t + unit(rng);
            p.width = (2.0 + 3.0 * t) * (1.0 + 9.0 * t * t) * (0.8 + 0.4 * unit(rng));
            p.area = 200 + 2000 * unit(rng);
            const double dx = 0.1 + 0.22 * t;
            const int half = static_cast<int>(3.0 * p.width / dx);
            Peak truth;
            truth.modelType = kModelGaussian;
            truth.amplitude = p.area;
            truth.centre = p.centre;
            truth.width = p.width;
            const double top = peakModelValue(truth, p.centre);
            for (int i = -half; i <= half; ++i) p.axis.push_back(p.centre + (i + 0.3) * dx);
            for (double x : p.axis)
                p.spectrum.intensities.push_back(peakModelValue(truth, x) +
                                                 0.01 * top * noise(rng));
            std::size_t best = 0;
            for (std::size_t i = 0; i < p.axis.size(); ++i)
                if (p.spectrum.intensities[i] > p.spectrum.intensities[best]) best = i;
            Peak peak;
            peak.index = static_cast<int>(best);
            peak.x = p.axis[best];
            peak.height = p.spectrum.intensities[best];
            peak.leftExtent = 0;
            peak.rightExtent = static_cast<int>(p.axis.size()) - 1;
            peak.width = p.width * (0.8 + 0.4 * unit(rng));
            p.spectrum.peaks = {peak};
        }
        for (OnePeakProblem& p : made) p.spectrum.axis = &p.axis;
        return made;
    }();
    return problems;
}

void dumpProblems(const std::vector<OnePeakProblem>& problems, const char* path) {
    std::FILE* out = std::fopen(path, "w");
    if (!out) return;
    for (const OnePeakProblem& p : problems) {
        Spectrum fitted = p.spectrum;
        fitClusterModels(fitted, kModelGaussian);
        std::vector<double> xs, ys;
        clusterFitPoints(fitted, fitted.peaks[0].leftExtent, fitted.peaks[0].rightExtent, xs, ys);
        const Peak& start = p.spectrum.peaks[0];
        double r = start.width;
        if (r < 1.0 && start.x > 100) r = 1.0;
        // truth, start (A0, c, w), this program's fitted area, then the points
        std::fprintf(out, "%.17g %.17g %.17g %.17g %.17g %.17g %.17g %zu", p.area, p.centre,
                     p.width, start.height * r, start.x, r, fitted.peaks[0].amplitude, xs.size());
        for (std::size_t i = 0; i < xs.size(); ++i) std::fprintf(out, " %.17g %.17g", xs[i], ys[i]);
        std::fprintf(out, "\n");
    }
    std::fclose(out);
}

void BM_OnePeakGaussianFit(benchmark::State& state) {
    std::vector<OnePeakProblem>& problems = onePeakProblems();
    if (const char* path = std::getenv("VELTRANE_FIT_DUMP")) {
        static bool dumped = false;
        if (!dumped) dumpProblems(problems, path);
        dumped = true;
    }
    std::vector<Spectrum> work;
    for (const OnePeakProblem& p : problems) work.push_back(p.spectrum);
    // As in a modelling run, the fits work in buffers kept from one fit to the next.
    ModelFitScratch scratch;
    int failed = 0;
    for (auto _ : state) {
        failed = 0;
        for (std::size_t k = 0; k < problems.size(); ++k) {
            work[k].peaks = problems[k].spectrum.peaks;
            fitClusterModels(work[k], kModelGaussian, scratch);
            const double got = work[k].peaks[0].amplitude;
            if (!(std::abs(got - problems[k].area) <= 0.1 * problems[k].area)) ++failed;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(problems.size()));
    state.counters["failed"] = failed;
    state.counters["problems"] = static_cast<double>(problems.size());
}
BENCHMARK(BM_OnePeakGaussianFit)->Unit(benchmark::kMillisecond);

void writePeaks(std::FILE* out, const Spectrum& s) {
    for (const Peak& p : s.peaks)
        std::fprintf(out, "%d %d %a %a %a %a %a %d %d\n", p.modelType, p.modelled ? 1 : 0,
                     p.amplitude, p.centre, p.width, p.shape, p.fitError, p.leftExtent,
                     p.rightExtent);
}

template <class T>
void writeVector(std::FILE* f, const std::vector<T>& v) {
    const std::size_t n = v.size();
    std::fwrite(&n, sizeof n, 1, f);
    if (n) std::fwrite(v.data(), sizeof(T), n, f);
}

template <class T>
bool readVector(std::FILE* f, std::vector<T>& v) {
    std::size_t n = 0;
    if (std::fread(&n, sizeof n, 1, f) != 1 || n > (std::size_t{1} << 32)) return false;
    v.resize(n);
    return n == 0 || std::fread(v.data(), sizeof(T), n, f) == n;
}

void writeSpectrum(std::FILE* f, const Spectrum& s) {
    writeVector(f, s.intensities);
    writeVector(f, s.baseline);
    writeVector(f, s.peaks);
}

bool readSpectrum(std::FILE* f, Spectrum& s) {
    return readVector(f, s.intensities) && readVector(f, s.baseline) && readVector(f, s.peaks);
}

bool readCohortInput(Cohort& c, const char* path) {
    std::FILE* in = std::fopen(path, "rb");
    if (!in) return false;
    std::size_t count = 0;
    bool ok = readVector(in, c.set.xAxis) && std::fread(&count, sizeof count, 1, in) == 1 &&
              count < 100000;
    c.spectra.assign(ok ? count : 0, Spectrum());
    for (Spectrum& s : c.spectra) ok = ok && readSpectrum(in, s);
    ok = ok && readSpectrum(in, c.average);
    std::fclose(in);
    return ok;
}

bool writeCohortInput(const Cohort& c, const char* path) {
    std::FILE* out = std::fopen(path, "wb");
    if (!out) return false;
    writeVector(out, c.set.xAxis);
    const std::size_t count = c.spectra.size();
    std::fwrite(&count, sizeof count, 1, out);
    for (const Spectrum& s : c.spectra) writeSpectrum(out, s);
    writeSpectrum(out, c.average);
    return std::fclose(out) == 0;
}

int writeModelResults(const char* path) {
    Cohort c;
    const char* input = std::getenv("VELTRANE_MODEL_INPUT");
    std::FILE* existing = input ? std::fopen(input, "rb") : nullptr;
    if (existing != nullptr) {
        std::fclose(existing);
        if (!readCohortInput(c, input)) c.error = std::string("cannot read ") + input;
    } else {
        loadCohort(c);
        if (input != nullptr && c.error.empty() && !writeCohortInput(c, input))
            c.error = std::string("cannot write ") + input;
    }
    if (!c.error.empty()) {
        std::fprintf(stderr, "%s\n", c.error.c_str());
        return 1;
    }
    std::FILE* out = std::fopen(path, "w");
    if (!out) return 1;
    for (int type : {static_cast<int>(kModelGaussian), static_cast<int>(kModelAuto)}) {
        c.set.spectra = c.spectra;
        c.set.average = c.average;
        c.set.rebindAxes();
        modelPeaks(c.set, type);
        std::fprintf(out, "cohort type %d\n", type);
        for (const Spectrum& s : c.set.spectra) writePeaks(out, s);
    }
    std::fprintf(out, "one-peak problems\n");
    for (const OnePeakProblem& p : onePeakProblems()) {
        Spectrum fitted = p.spectrum;
        fitClusterModels(fitted, kModelAuto);
        writePeaks(out, fitted);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace
}  // namespace veltrane

int main(int argc, char** argv) {
    if (const char* path = std::getenv("VELTRANE_MODEL_RESULTS"))
        return veltrane::writeModelResults(path);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
