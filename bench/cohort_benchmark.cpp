// Timing of the peak-matrix steps of the cohort analysis (strict binning, the class-wise
// frequency filter, the matrix filled from the spectra) on peak lists given from outside, so
// that both sides of bench/run_cohort_bench.sh bin exactly the same peaks; and, for the scale
// aim, the statistics, PCA and classifier on the matrix.
//
//   cohort_benchmark TABLE.csv PEAKS.csv [--repeats R] [--snip]
//   cohort_benchmark --synthetic SPECTRA BINS [--repeats R]
//   cohort_benchmark --qc SPECTRA POINTS [--repeats R]
//
// The second form makes SPECTRA peak lists of about 150 peaks each from BINS shared positions
// (jittered within the tolerance; each position present with a probability of its own) and a
// matrix SPECTRA x BINS, and times the same steps on them: the scale aim of the analysis.
//
// The third times quality control on SPECTRA synthetic spectra of POINTS points (peaks of
// varying heights on a noisy baseline, every 500th of another shape), with the correlations
// over every other spectrum up to 4096 spectra and over the sample of 4096 beyond; and, for
// comparison, the exact median over every other spectrum on the same data.
//
// --snip first subtracts SNIP baselines (100 iterations, not timed), as the peer does before its
// detection, so the matrix is filled from the same spectra on both sides.
// PEAKS.csv: "spectrum,mz,intensity" per line (spectrum from 1), a header first. The first half
// of the spectra is class a, the rest class b. Prints "op=<name> cpu=<s> wall=<s>" lines (best
// of R runs) and "info=<name> value=<v>" lines.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/cohort/ClassStatistics.h"
#include "analysis/cohort/Classifier.h"
#include "analysis/cohort/Pca.h"
#include "analysis/cohort/PeakMatrix.h"
#include "analysis/cohort/QualityControl.h"
#include "data/Parallel.h"
#include "io/TextImport.h"
#include "preprocess/BaselineMethods.h"

using namespace veltrane;
using namespace veltrane::cohort;

namespace {

double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

void timed(const char* name, int repeats, const std::function<void()>& run) {
    double bestCpu = 1e300, bestWall = 1e300;
    for (int r = 0; r < repeats; ++r) {
        const double c0 = cpuSeconds();
        const auto w0 = std::chrono::steady_clock::now();
        run();
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        bestCpu = std::min(bestCpu, cpuSeconds() - c0);
        bestWall = std::min(bestWall, wall);
    }
    std::printf("op=%s cpu=%.6f wall=%.6f\n", name, bestCpu, bestWall);
}

bool readPeaks(const std::string& path, std::size_t spectra, std::vector<PeakList>& lists) {
    std::ifstream in(path);
    if (!in) return false;
    lists.assign(spectra, {});
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        char* end = nullptr;
        const long s = std::strtol(line.c_str(), &end, 10);
        if (s < 1 || static_cast<std::size_t>(s) > spectra || *end != ',') return false;
        const double mz = std::strtod(end + 1, &end);
        if (*end != ',') return false;
        const double intensity = std::strtod(end + 1, nullptr);
        PeakList& l = lists[static_cast<std::size_t>(s - 1)];
        l.mz.push_back(mz);
        l.intensity.push_back(intensity);
        l.snr.push_back(0.0);
    }
    return true;
}

// A deterministic generator of its own, so the synthetic data do not depend on the library.
struct Random {
    unsigned long long state = 88172645463325252ULL;
    double uniform() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0);
    }
};

// The analyses on a matrix: the Wilcoxon statistics, the PCA and a 5-fold classifier.
void timeAnalyses(const PeakMatrix& m, const std::vector<std::string>& classes, int repeats) {
    timed("peak_stats", repeats, [&] {
        (void)peakStatistics(m, classes, ClassTest::kWilcoxon, PAdjust::kBenjaminiHochberg);
    });
    timed("pca", repeats, [&] { (void)principalComponents(m, {}); });
    timed("classify", repeats, [&] {
        ClassifyOptions o;
        o.cv = CrossValidation::kKFold;
        o.folds = 5;
        (void)crossValidate(m, classes, {}, o);
    });
}

int synthetic(std::size_t n, std::size_t bins, int repeats) {
    Random random;
    std::vector<double> centre(bins), presence(bins);
    for (std::size_t b = 0; b < bins; ++b) {
        centre[b] = 1000.0 * std::pow(10.0, static_cast<double>(b) / static_cast<double>(bins));
        presence[b] = 0.05 + 0.2 * random.uniform();  // about 150 peaks a spectrum at 1000 bins
    }
    std::vector<PeakList> lists(n);
    std::vector<std::string> classes(n, "a");
    for (std::size_t i = n / 2; i < n; ++i) classes[i] = "b";
    for (std::size_t s = 0; s < n; ++s)
        for (std::size_t b = 0; b < bins; ++b) {
            if (random.uniform() > presence[b]) continue;
            lists[s].mz.push_back(centre[b] * (1 + 0.0005 * (random.uniform() - 0.5)));
            lists[s].intensity.push_back(10 + random.uniform() * 100);
            lists[s].snr.push_back(5);
        }
    std::size_t total = 0;
    for (const auto& l : lists) total += l.mz.size();
    std::printf("info=threads value=%u\n", parallelThreads());
    std::printf("info=peaks value=%zu\n", total);
    BinnedPeaks binned, kept;
    timed("bin", repeats, [&] { binned = binPeaks(lists, 0.002, BinMethod::kStrict); });
    timed("filter", repeats, [&] { kept = filterBins(binned, 0.1, classes); });
    std::printf("info=bins value=%zu\n", binned.mz.size());
    std::printf("info=kept value=%zu\n", kept.mz.size());
    PeakMatrix m;
    timed("matrix", repeats, [&] { m = intensityMatrix(kept); });
    // The missing cells as the spectra's own low values would fill them.
    for (double& v : m.values)
        if (std::isnan(v)) v = random.uniform();
    timeAnalyses(m, classes, repeats);
    return 0;
}

int qc(std::size_t n, std::size_t points, int repeats) {
    Random random;
    SpectrumSet set;
    for (std::size_t i = 0; i < points; ++i)
        set.xAxis.push_back(1000.0 + 9000.0 * static_cast<double>(i) / static_cast<double>(points));
    const std::size_t peaks = 40;
    std::vector<double> centre(peaks), width(peaks);
    for (std::size_t p = 0; p < peaks; ++p) {
        centre[p] = random.uniform() * static_cast<double>(points);
        width[p] = 2 + 8 * random.uniform();
    }
    set.spectra.resize(n);
    for (std::size_t s = 0; s < n; ++s) {
        std::vector<double>& y = set.spectra[s].intensities;
        y.assign(points, 0.0);
        const bool odd = s % 500 == 499;
        for (std::size_t p = 0; p < peaks; ++p) {
            const double c = odd ? random.uniform() * static_cast<double>(points) : centre[p];
            const double h = 50 + 100 * random.uniform();
            const auto from = static_cast<std::size_t>(std::max(0.0, c - 5 * width[p]));
            const auto to = std::min(points, static_cast<std::size_t>(c + 5 * width[p]) + 1);
            for (std::size_t i = from; i < to; ++i)
                y[i] += h * std::exp(-0.5 * std::pow((static_cast<double>(i) - c) / width[p], 2));
        }
        for (double& v : y) v += 5 + 10 * random.uniform();
    }
    set.rebindAxes();
    std::printf("info=threads value=%u\n", parallelThreads());
    std::vector<QcRow> rows;
    timed("qc", repeats, [&] { rows = qualityControl(set, {}); });
    std::size_t flagged = 0, odd = 0;
    for (std::size_t s = 0; s < n; ++s) {
        flagged += rows[s].outlier;
        odd += rows[s].outlier && s % 500 == 499;
    }
    std::printf("info=flagged value=%zu\n", flagged);
    std::printf("info=flagged_other_shape value=%zu of %zu\n", odd, n / 500);
    if (n > kQcCorrelationSample) {
        QcOptions every;
        every.correlationSample = n;
        std::vector<QcRow> exact;
        timed("qc_every_pair", 1, [&] { exact = qualityControl(set, every); });
        double worst = 0, sum = 0;
        for (std::size_t s = 0; s < n; ++s) {
            const double d = std::abs(exact[s].correlation - rows[s].correlation);
            worst = std::max(worst, d);
            sum += d;
        }
        std::printf("info=sample_error_mean value=%.3g\n", sum / static_cast<double>(n));
        std::printf("info=sample_error_max value=%.3g\n", worst);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "--qc") {
        const int repeats =
            argc >= 6 && std::string(argv[4]) == "--repeats" ? std::max(1, std::atoi(argv[5])) : 1;
        return qc(static_cast<std::size_t>(std::atol(argv[2])),
                  static_cast<std::size_t>(std::atol(argv[3])), repeats);
    }
    if (argc >= 4 && std::string(argv[1]) == "--synthetic") {
        int repeats = 1;
        if (argc >= 6 && std::string(argv[4]) == "--repeats")
            repeats = std::max(1, std::atoi(argv[5]));
        return synthetic(static_cast<std::size_t>(std::atol(argv[2])),
                         static_cast<std::size_t>(std::atol(argv[3])), repeats);
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TABLE.csv PEAKS.csv [--repeats R]\n", argv[0]);
        return 2;
    }
    int repeats = 1;
    bool snip = false;
    for (int a = 3; a < argc; ++a) {
        if (std::string(argv[a]) == "--snip") snip = true;
        if (std::string(argv[a]) == "--repeats" && a + 1 < argc)
            repeats = std::max(1, std::atoi(argv[++a]));
    }
    SpectrumSet set;
    if (loadTextFile(set, argv[1], true, false) != kImportDone || set.spectra.empty()) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    if (snip) {
        std::vector<std::vector<double>> baselines(set.spectra.size());
        parallelFor(set.spectra.size(), [&](std::size_t k, unsigned) {
            methodBaseline(set.spectra[k].intensities, {}, baselines[k]);
            for (std::size_t i = 0; i < baselines[k].size(); ++i)
                set.spectra[k].intensities[i] -= baselines[k][i];
        });
    }
    std::vector<PeakList> lists;
    if (!readPeaks(argv[2], set.spectra.size(), lists)) {
        std::fprintf(stderr, "cannot read the peaks %s\n", argv[2]);
        return 1;
    }
    const std::size_t n = set.spectra.size();
    std::vector<std::string> classes(n, "a");
    for (std::size_t i = n / 2; i < n; ++i) classes[i] = "b";
    std::printf("info=threads value=%u\n", parallelThreads());

    BinnedPeaks bins, kept;
    PeakMatrix m;
    timed("bin", repeats, [&] { bins = binPeaks(lists, 0.002, BinMethod::kStrict); });
    timed("filter", repeats, [&] { kept = filterBins(bins, 0.25, classes); });
    timed("matrix", repeats, [&] {
        m = intensityMatrix(kept);
        fillFromSpectra(m, set);
    });
    std::printf("info=bins value=%zu\n", bins.mz.size());
    std::printf("info=kept value=%zu\n", kept.mz.size());
    double sum = 0;
    for (double v : m.values) sum += v;
    std::printf("info=matrix_sum value=%.17g\n", sum);

    timeAnalyses(m, classes, repeats);
    return 0;
}
