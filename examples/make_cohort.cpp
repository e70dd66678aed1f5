// Makes a synthetic MALDI-TOF cohort in the spectrum table format, plus the ground truth it was
// made from, so that peak picking and alignment can be scored against what is really there.
//
//   veltrane-make_cohort N M SEED OUT.csv [--truth TRUTH.csv]
//
// The same arguments give the same bytes on the same platform: the random numbers come from a
// fixed generator (xoshiro256**) and fixed transforms, never from the standard distributions,
// whose output differs between libraries.
//
// Model, per cohort: an m/z axis 1000..10000 quadratic in the point index (TOF-like spacing); K
// shared Gaussian peaks (K uniform in 50..200), denser at low m/z, FWHM = m/z / R with R uniform
// in 300..700 times (m/z/1000)^-0.3, so peaks widen with m/z; log-normal heights falling with
// m/z. Per spectrum: a stretched decaying exponential baseline, a log-normal intensity scale, a
// log-normal variation of each peak (absent with probability 0.05), and a smooth shift of the
// signal along the axis (offset + drift + slow sine, within +-6 points). Noise: scaled Poisson
// (gain 0.5) plus Gaussian (sd 3), clipped at 0. Intensities are written with 6 significant
// digits, x with 10, lines end in CR LF.
//
// Truth file, one row per cohort peak ("peak") and per peak of each spectrum ("spectrum"):
//   kind,spectrum,peak,mz,sigma_mz,height,shift_points,observed_mz
// mz, sigma_mz: the peak's true centre and width; height: its amplitude above the baseline in
// that spectrum (0 when absent), before noise; shift_points: how many points the spectrum's
// signal is displaced at that peak (observed index minus true index); observed_mz: the axis
// value nearest to where the peak appears in that spectrum. Spectra are numbered from 1.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxShift = 6.0;

class Random {
public:
    explicit Random(std::uint64_t seed) {
        for (auto& s : state_) s = splitmix(seed);
    }
    std::uint64_t next() {
        const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
        const std::uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = rotl(state_[3], 45);
        return result;
    }
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }  // [0, 1)
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    int integer(int lo, int hi) { return lo + static_cast<int>(uniform() * (hi - lo + 1)); }
    double normal() {  // Box-Muller, one value per call
        const double u = 1.0 - uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * kPi * uniform());
    }
    double poisson(double lambda) {
        if (lambda <= 0) return 0;
        if (lambda > 30) return std::max(0.0, std::round(lambda + std::sqrt(lambda) * normal()));
        const double limit = std::exp(-lambda);
        double product = uniform();
        int k = 0;
        while (product > limit) {
            product *= uniform();
            ++k;
        }
        return k;
    }

private:
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    static std::uint64_t splitmix(std::uint64_t& x) {
        std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    std::uint64_t state_[4];
};

struct Axis {
    double a = std::sqrt(1000.0), b = std::sqrt(10000.0);
    int m;
    [[nodiscard]] double at(double index) const {
        const double r = a + (b - a) * index / (m - 1);
        return r * r;
    }
    [[nodiscard]] double indexOf(double mz) const {
        return (std::sqrt(mz) - a) / (b - a) * (m - 1);
    }
};

struct CohortPeak {
    double mu, sigma, height;
};

struct Shift {
    double offset, drift, amplitude, frequency, phase;
    [[nodiscard]] double at(double t) const {
        return std::clamp(
            offset + drift * (t - 0.5) + amplitude * std::sin(2 * kPi * frequency * t + phase),
            -kMaxShift, kMaxShift);
    }
};

// Writes through a large buffer; numbers in printf %g form via to_chars.
class Output {
public:
    explicit Output(std::FILE* file) : file_(file) { buffer_.reserve(kFlushAt + 4096); }
    ~Output() { flush(); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    void text(const std::string& s) {
        buffer_ += s;
        maybeFlush();
    }
    void number(double v, int digits) {
        char tmp[64];
        const auto r = std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::general, digits);
        buffer_.append(tmp, r.ptr);
    }
    void put(char c) { buffer_ += c; }
    void endLine() {
        buffer_ += "\r\n";
        maybeFlush();
    }
    void flush() {
        if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) failed_ = true;
        buffer_.clear();
    }
    // False once a write fell short (a full disk, say); flushes first.
    bool good() {
        flush();
        return !failed_;
    }

private:
    static constexpr std::size_t kFlushAt = 1 << 20;
    void maybeFlush() {
        if (buffer_.size() >= kFlushAt) flush();
    }
    std::FILE* file_;
    std::string buffer_;
    bool failed_ = false;
};

int usage() {
    std::fputs(
        "usage: veltrane-make_cohort N M SEED OUT.csv [--truth TRUTH.csv]\n"
        "  N spectra (>= 1) of M points (>= 10); the truth file defaults to OUT_truth.csv\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string truthPath;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--truth" && i + 1 < args.size()) {
            truthPath = args[i + 1];
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                       args.begin() + static_cast<std::ptrdiff_t>(i + 2));
            break;
        }
    }
    if (args.size() != 4) return usage();
    const long n = std::strtol(args[0].c_str(), nullptr, 10);
    const long m = std::strtol(args[1].c_str(), nullptr, 10);
    const std::uint64_t seed = std::strtoull(args[2].c_str(), nullptr, 10);
    const std::string out = args[3];
    if (n < 1 || m < 10 || n > 100000 || m > 10000000) return usage();
    if (truthPath.empty()) {
        const std::size_t dot = out.find_last_of('.');
        const std::size_t slash = out.find_last_of('/');
        const bool hasExtension =
            dot != std::string::npos && (slash == std::string::npos || dot > slash);
        truthPath = (hasExtension ? out.substr(0, dot) : out) + "_truth.csv";
    }

    Random rng(seed);
    const Axis axis{std::sqrt(1000.0), std::sqrt(10000.0), static_cast<int>(m)};
    const std::size_t points = static_cast<std::size_t>(m);
    std::vector<double> x(points);
    for (std::size_t i = 0; i < points; ++i) x[i] = axis.at(static_cast<double>(i));

    const int k = rng.integer(50, 200);
    std::vector<CohortPeak> peaks(static_cast<std::size_t>(k));
    const double lo = std::log(1010.0), hi = std::log(9800.0);
    for (auto& p : peaks) p.mu = std::exp(lo + (hi - lo) * std::pow(rng.uniform(), 1.5));
    std::sort(peaks.begin(), peaks.end(),
              [](const CohortPeak& a, const CohortPeak& b) { return a.mu < b.mu; });
    for (auto& p : peaks) {
        const double resolution = rng.uniform(300.0, 700.0) * std::pow(p.mu / 1000.0, -0.3);
        p.sigma = p.mu / resolution / 2.3548;
        p.height =
            std::exp(std::log(2500.0) + 1.1 * rng.normal()) * std::exp(-(p.mu - 1000.0) / 4000.0);
    }

    std::vector<double> y(static_cast<std::size_t>(n) * points);  // spectrum-major
    std::vector<Shift> shifts(static_cast<std::size_t>(n));
    std::vector<double> amplitude(static_cast<std::size_t>(n) * peaks.size());
    std::vector<double> shift(points);
    for (long j = 0; j < n; ++j) {
        Shift& s = shifts[static_cast<std::size_t>(j)];
        s = {rng.uniform(-3, 3), rng.uniform(-2, 2), rng.uniform(0, 1.5), rng.uniform(0.5, 2),
             rng.uniform(0, 2 * kPi)};
        const double scale = std::exp(0.3 * rng.normal());
        for (std::size_t i = 0; i < points; ++i) shift[i] = s.at(static_cast<double>(i) / (m - 1));
        double* row = &y[static_cast<std::size_t>(j) * points];
        const double base0 = rng.uniform(2500, 5000), tau = 3500 * rng.uniform(0.9, 1.1),
                     power = rng.uniform(1.7, 1.9);
        const double floor = rng.uniform(5, 20);
        for (std::size_t i = 0; i < points; ++i)
            row[i] = base0 * std::exp(-std::pow((x[i] - 1000.0) / tau, power)) + floor;
        for (std::size_t p = 0; p < peaks.size(); ++p) {
            const double variation = std::exp(0.25 * rng.normal());
            const double amp = rng.uniform() > 0.05 ? peaks[p].height * variation : 0.0;
            amplitude[static_cast<std::size_t>(j) * peaks.size() + p] = scale * amp;
            if (amp == 0.0) continue;
            const auto first =
                static_cast<long>(std::floor(axis.indexOf(peaks[p].mu - 6 * peaks[p].sigma))) - 7;
            const auto last =
                static_cast<long>(std::ceil(axis.indexOf(peaks[p].mu + 6 * peaks[p].sigma))) + 7;
            for (long i = std::max(first, 0L); i <= std::min(last, m - 1); ++i) {
                const auto u = static_cast<std::size_t>(i);
                const double z =
                    (axis.at(static_cast<double>(i) + shift[u]) - peaks[p].mu) / peaks[p].sigma;
                row[u] += amp * std::exp(-0.5 * z * z);
            }
        }
        for (std::size_t i = 0; i < points; ++i) {
            const double signal = scale * row[i];
            row[i] = std::max(0.0, 0.5 * rng.poisson(signal / 0.5) + 3.0 * rng.normal());
        }
    }

    std::FILE* table = std::fopen(out.c_str(), "wb");
    if (!table) {
        std::fprintf(stderr, "cannot write %s\n", out.c_str());
        return 1;
    }
    bool tableOk = true;
    {
        Output o(table);
        o.text("m/z");
        char name[32];
        for (long j = 0; j < n; ++j) {
            std::snprintf(name, sizeof name, ",syn%04ld", j + 1);
            o.text(name);
        }
        o.endLine();
        for (std::size_t i = 0; i < points; ++i) {
            o.number(x[i], 10);
            for (long j = 0; j < n; ++j) {
                o.put(',');
                o.number(y[static_cast<std::size_t>(j) * points + i], 6);
            }
            o.endLine();
        }
        tableOk = o.good();
    }
    tableOk = std::fclose(table) == 0 && tableOk;

    std::FILE* truth = std::fopen(truthPath.c_str(), "wb");
    if (!truth || !tableOk) {
        std::fprintf(stderr, "cannot write %s\n", tableOk ? truthPath.c_str() : out.c_str());
        if (truth) std::fclose(truth);
        return 1;
    }
    bool truthOk = true;
    {
        Output o(truth);
        o.text("kind,spectrum,peak,mz,sigma_mz,height,shift_points,observed_mz");
        o.endLine();
        auto row = [&](const char* kind, long j, std::size_t p, double height, bool withShift) {
            o.text(kind);
            o.put(',');
            o.text(std::to_string(j));
            o.put(',');
            o.text(std::to_string(p + 1));
            o.put(',');
            o.number(peaks[p].mu, 10);
            o.put(',');
            o.number(peaks[p].sigma, 6);
            o.put(',');
            o.number(height, 6);
            o.put(',');
            if (withShift) {
                // The signal meant for index c shows at i where i + shift(i) = c; the shift is
                // smooth, so one fixed-point step from c is exact to well below a point.
                const Shift& s = shifts[static_cast<std::size_t>(j - 1)];
                const double c = axis.indexOf(peaks[p].mu);
                double i = c - s.at(c / (m - 1));
                i = c - s.at(i / (m - 1));
                o.number(i - c, 6);
                o.put(',');
                o.number(axis.at(std::clamp(std::round(i), 0.0, static_cast<double>(m - 1))), 10);
            } else {
                o.put(',');
            }
            o.endLine();
        };
        for (std::size_t p = 0; p < peaks.size(); ++p) row("peak", 0, p, peaks[p].height, false);
        for (long j = 1; j <= n; ++j)
            for (std::size_t p = 0; p < peaks.size(); ++p)
                row("spectrum", j, p, amplitude[static_cast<std::size_t>(j - 1) * peaks.size() + p],
                    true);
        truthOk = o.good();
    }
    truthOk = std::fclose(truth) == 0 && truthOk;
    std::fprintf(stderr, "cohort N=%ld M=%ld seed=%llu peaks=%d -> %s, %s\n", n, m,
                 static_cast<unsigned long long>(seed), k, out.c_str(), truthPath.c_str());
    return truthOk ? 0 : 1;
}
