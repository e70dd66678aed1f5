// Recalibration: accuracy on known distortions and speed on a large cohort, for
// run_recalibration_bench.sh, which runs R MALDIquant's warping on the same inputs.
//
//   recalibration_benchmark distortion MEAN.csv OUTDIR
//       MEAN.csv: two columns m/z,intensity (the mean of the 16 real spectra). The spectrum
//       less its SNIP baseline is the reference; 16 copies with known axis distortions are
//       recalibrated (cubic, quadratic, linear) against 8 calibrants from its peaks, and the
//       held-out peaks measured. Writes reference.csv, calibrants.csv, heldout.csv and
//       distortions.csv into OUTDIR for the peer, and prints
//           model=cubic before=<median ppm> after=<median ppm> measured=<peaks>
//   recalibration_benchmark speed COHORT.csv OUTDIR [--repeats N]
//       Picks 8 calibrants from the cohort mean's peaks (written to OUTDIR/calibrants.csv),
//       then times the recalibration of every spectrum (quadratic, S/N peaks with half window
//       20 and S/N 3, tolerance 0.002): op=recalibrate wall=<s> cpu=<s>, the best of N runs
//       on fresh copies of the set; info=checksum is a checksum of the recalibrated set.

#include <bit>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/align/KnownDistortion.h"
#include "align/Recalibration.h"
#include "data/Parallel.h"
#include "data/SpectrumSet.h"
#include "io/TextImport.h"

using namespace veltrane;

namespace {

// FNV-1a over the 64-bit words of the values: the same set recalibrated with any number of threads
// (or by a faster version of the same code) gives the same checksum.
struct Checksum {
    std::uint64_t h = 1469598103934665603ull;
    void add(std::uint64_t word) { h = (h ^ word) * 1099511628211ull; }
    void add(double v) { add(std::bit_cast<std::uint64_t>(v)); }
    void add(const std::vector<double>& v) {
        for (double x : v) add(x);
    }
};

std::uint64_t resultChecksum(const SpectrumSet& set, const RecalibrationResult& result) {
    Checksum c;
    for (const Spectrum& s : set.spectra) {
        c.add(s.intensities);
        c.add(s.baseline);
        for (const Peak& p : s.peaks) {
            c.add(static_cast<std::uint64_t>(p.index));
            c.add(p.x);
            c.add(p.height);
        }
    }
    for (const SpectrumRecalibration& row : result.rows) {
        c.add(row.applied.coefficients);
        for (const CalibrantMatch& m : row.matches) c.add(m.peakMz);
    }
    return c.h;
}

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

void writeColumn(const std::string& path, const std::vector<double>& values) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    for (double v : values) std::fprintf(f, "%.17g\n", v);
    std::fclose(f);
}

int distortion(const std::string& meanPath, const std::string& out) {
    std::ifstream in(meanPath);
    std::vector<double> axis, mean;
    for (std::string line; std::getline(in, line);) {
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        axis.push_back(std::stod(line.substr(0, comma)));
        mean.push_back(std::stod(line.substr(comma + 1)));
    }
    if (axis.size() < 100) {
        std::fprintf(stderr, "recalibration_benchmark: %s holds no spectrum\n", meanPath.c_str());
        return 2;
    }
    const RecalibrationPeaks detector;
    const testing::DistortionCase dc =
        testing::makeCase(axis, testing::withoutBaseline(mean), detector);
    const std::vector<testing::Distortion> d = testing::randomDistortions(16, 29);
    {
        std::FILE* f = std::fopen((out + "/reference.csv").c_str(), "w");
        for (std::size_t k = 0; k < dc.axis.size(); ++k)
            std::fprintf(f, "%.17g,%.17g\n", dc.axis[k], dc.reference[k]);
        std::fclose(f);
        std::vector<double> cal;
        for (const Calibrant& c : dc.calibrants) cal.push_back(c.mz);
        writeColumn(out + "/calibrants.csv", cal);
        writeColumn(out + "/heldout.csv", dc.heldOut);
        f = std::fopen((out + "/distortions.csv").c_str(), "w");
        for (const testing::Distortion& x : d) std::fprintf(f, "%.17g,%.17g,%.17g\n", x.a, x.b, x.c);
        std::fclose(f);
    }
    std::printf("info=peaks value=%zu\ninfo=heldout value=%zu\n", dc.peaks.size(),
                dc.heldOut.size());
    for (CalibrationModel model :
         {CalibrationModel::Cubic, CalibrationModel::Quadratic, CalibrationModel::Linear}) {
        SpectrumSet set;
        const testing::DistortionOutcome o = testing::runDistortion(set, dc, d, model, detector);
        std::printf("model=%s before=%.4f after=%.4f measured=%zu\n", modelName(model), o.before,
                    o.after, o.measured);
    }
    return 0;
}

int speed(const std::string& cohort, const std::string& out, int repeats) {
    SpectrumSet loaded;
    if (loadTextFile(loaded, cohort, true, false) != kImportDone || loaded.spectra.empty()) {
        std::fprintf(stderr, "recalibration_benchmark: cannot read %s\n", cohort.c_str());
        return 2;
    }
    const RecalibrationPeaks detector;  // S/N, half window 20, S/N 3, MAD noise
    std::vector<double> mean(loaded.xAxis.size(), 0.0);
    for (const Spectrum& s : loaded.spectra)
        for (std::size_t k = 0; k < mean.size(); ++k) mean[k] += s.intensities[k];
    for (double& v : mean) v /= static_cast<double>(loaded.spectra.size());
    const testing::DistortionCase dc =
        testing::makeCase(loaded.xAxis, testing::withoutBaseline(mean), detector);
    std::vector<double> cal;
    for (const Calibrant& c : dc.calibrants) cal.push_back(c.mz);
    writeColumn(out + "/calibrants.csv", cal);

    RecalibrationOptions o;
    o.calibrants = dc.calibrants;
    o.model = CalibrationModel::Quadratic;
    o.onFail = OnFail::Skip;
    o.peaks = detector;
    double bestWall = 1e300, bestCpu = 1e300;
    std::size_t recalibrated = 0;
    std::uint64_t checksum = 0;
    for (int r = 0; r < repeats; ++r) {
        SpectrumSet set;
        set.xAxis = loaded.xAxis;
        set.spectra = loaded.spectra;
        set.rebindAxes();
        const double c0 = cpuSeconds();
        const auto w0 = std::chrono::steady_clock::now();
        const RecalibrationResult result = recalibrate(set, o);
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        const double cpu = cpuSeconds() - c0;
        bestWall = std::min(bestWall, wall);
        bestCpu = std::min(bestCpu, cpu);
        recalibrated = 0;
        for (const SpectrumRecalibration& row : result.rows)
            recalibrated += row.outcome == "recalibrated";
        if (r + 1 == repeats) checksum = resultChecksum(set, result);
    }
    std::printf("info=threads value=%u\ninfo=spectra value=%zu\ninfo=recalibrated value=%zu\n",
                parallelThreads(), loaded.spectra.size(), recalibrated);
    std::printf("info=checksum value=%016" PRIx64 "\n", checksum);
    std::printf("op=recalibrate wall=%.6f cpu=%.6f\n", bestWall, bestCpu);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string usage =
        "usage: recalibration_benchmark distortion MEAN.csv OUTDIR\n"
        "       recalibration_benchmark speed COHORT.csv OUTDIR [--repeats N]\n";
    if (argc < 4) {
        std::fputs(usage.c_str(), stderr);
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "distortion") return distortion(argv[2], argv[3]);
    if (mode == "speed") {
        int repeats = 2;
        if (argc >= 6 && std::string(argv[4]) == "--repeats") repeats = std::atoi(argv[5]);
        return speed(argv[2], argv[3], std::max(1, repeats));
    }
    std::fputs(usage.c_str(), stderr);
    return 2;
}
