/*
 * Measures how alike two intensity lists are in five ways, and delivers the values either as named
 * results for one pair or as one square CSV matrix per measure. Both entry points walk the Measure
 * values in order, pass over the unticked ones and let one dispatcher call the matching function,
 * so the enum order is also the order of results and files. Input checks come first, so a refused
 * request computes and writes nothing. The measures keep no state between calls.
 */
#include "analysis/Comparison.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <locale>

#include "analysis/Pearson.h"

namespace veltrane {

namespace {

std::size_t common(std::span<const double> a, std::span<const double> b) {
    return std::min(a.size(), b.size());
}

// kMeasureCount bounds the loops, so a new measure belongs before it. It also needs its own case
// in each switch below, because their default branches stand for the windowed angle, and a share
// in tickedCount().
enum Measure { kEuclidean, kSimilarity, kCorrelation, kAngle, kWindowedAngle, kMeasureCount };

bool ticked(const CompareOptions& o, int m) {
    switch (m) {
        case kEuclidean:
            return o.euclidean;
        case kSimilarity:
            return o.similarity;
        case kCorrelation:
            return o.correlation;
        case kAngle:
            return o.contrastAngle;
        default:
            return o.windowedAngle;
    }
}

std::string measureName(int m, int window) {
    switch (m) {
        case kEuclidean:
            return "Euclidean distance";
        case kSimilarity:
            return "Similarity index";
        case kCorrelation:
            return "Correlation coefficient";
        case kAngle:
            return "Spectral contrast angle";
        default:
            return "SCA with window = " + std::to_string(window);
    }
}

// Only the windowed angle carries its window in the file name, so runs with windows 500 and 200
// leave two files side by side, while the other matrices replace those of an earlier run.
std::string matrixFileName(int m, int window) {
    switch (m) {
        case kEuclidean:
            return "comp_eu.csv";
        case kSimilarity:
            return "comp_si.csv";
        case kCorrelation:
            return "comp_cc.csv";
        case kAngle:
            return "comp_sca.csv";
        default:
            return "comp_scaw_" + std::to_string(window) + ".csv";
    }
}

double measure(int m, std::span<const double> a, std::span<const double> b, int window) {
    switch (m) {
        case kEuclidean:
            return euclideanDistance(a, b);
        case kSimilarity:
            return similarityIndex(a, b);
        case kCorrelation:
            return correlationSquared(a, b);
        case kAngle:
            return spectralContrastAngle(a, b);
        default:
            return windowedContrastAngle(a, b, window);
    }
}

}  // namespace

double euclideanDistance(std::span<const double> a, std::span<const double> b) {
    const std::size_t n = common(a, b);
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sum);
}

double similarityIndex(std::span<const double> a, std::span<const double> b) {
    const std::size_t n = common(a, b);
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        // Without this skip 0 / 0 would turn the whole sum into NaN. Skipped points still count in
        // n: for {1, 0} and {3, 0} the sum is 50^2 = 2500 and the result sqrt(2500 / 2), about
        // 35.36.
        if (a[i] == 0.0 && b[i] == 0.0) continue;
        const double t = 100.0 * std::abs(a[i] - b[i]) / (a[i] + b[i]);
        sum += t * t;
    }
    return std::sqrt(sum / static_cast<double>(n));
}


double correlationSquared(std::span<const double> a, std::span<const double> b) {
    const double r = pearsonOf(a, b);
    // Squaring drops the sign, so r = -0.8 and r = 0.8 both give 0.64.
    return r * r;
}

double spectralContrastAngle(std::span<const double> a, std::span<const double> b) {
    const std::size_t n = common(a, b);
    double sab = 0.0, saa = 0.0, sbb = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        sab += a[i] * b[i];
        saa += a[i] * a[i];
        sbb += b[i] * b[i];
    }
    // Scaling either spectrum leaves the cosine unchanged. An all-zero or empty input gives 0 / 0,
    // and that NaN is passed on as the result.
    const double cosine = sab / std::sqrt(sbb * saa);
    // Rounding can carry the cosine of parallel spectra just past 1, where acos has no value.
    return std::acos(std::isnan(cosine) ? cosine : std::clamp(cosine, -1.0, 1.0));
}

double windowedContrastAngle(std::span<const double> a, std::span<const double> b, int window) {
    const std::size_t n = common(a, b);
    const std::size_t w = static_cast<std::size_t>(std::max(window, 1));
    // With n = 1050 and w = 500 this gives two windows, [0, 500) and [500, 1050). With n = 300 the
    // quotient 0 is raised to 1 and the single window is [0, 300).
    const std::size_t count = std::max<std::size_t>(n / w, 1);
    double sum = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t begin = std::min(k * w, n);
        const std::size_t end = k + 1 == count ? n : (k + 1) * w;
        // The angles are added, not averaged, so the value grows with the number of windows, and
        // one NaN window makes the total NaN.
        sum += spectralContrastAngle(a.subspan(begin, end - begin), b.subspan(begin, end - begin));
    }
    return sum;
}

ComparisonOutcome compareSpectra(const SpectrumSet& set, int first, int second,
                                 const CompareOptions& options) {
    ComparisonOutcome out;
    const int count = static_cast<int>(set.spectra.size());
    const bool averageAsSecond = second == 0;
    // The average is accepted only when correlation is the sole ticked measure; ticking any other
    // beside it refuses the whole request.
    const bool onlyCorrelation = options.correlation && options.tickedCount() == 1;
    const bool secondOk = (second >= 1 && second <= count) ||
                          (averageAsSecond && onlyCorrelation && set.hasAverage());
    // Must precede the lookups below, which subtract 1 from these numbers to index the spectra.
    if (first < 1 || first > count || !secondOk) {
        out.error = std::string(kSpectrumMissingMessage);
        return out;
    }
    if (options.windowedAngle && options.window < 1) {
        out.error = std::string(kWindowTooSmallMessage);
        return out;
    }
    const auto& a = set.spectra[static_cast<std::size_t>(first - 1)].intensities;
    const auto& b = averageAsSecond ? set.average.intensities
                                    : set.spectra[static_cast<std::size_t>(second - 1)].intensities;
    for (int m = 0; m < kMeasureCount; ++m) {
        if (!ticked(options, m)) continue;
        // The correlation runs over the set's x points; the other measures over a's points.
        std::span<const double> sa(a);
        if (m == kCorrelation) sa = sa.first(std::min(sa.size(), set.xAxis.size()));
        out.results.push_back({measureName(m, options.window), measure(m, sa, b, options.window)});
    }
    return out;
}

std::string formatSevenDecimals(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.7f", value);
    return buf;
}

BatchOutcome writeComparisonMatrices(const SpectrumSet& set, const CompareOptions& options,
                                     const std::string& folder) {
    BatchOutcome out;
    if (options.windowedAngle && options.window < 1) {
        out.windowTooSmall = true;
        return out;
    }
    const std::size_t n = set.spectra.size();
    // The total matches one step per written line: 4 spectra and 3 ticked measures make 12 steps.
    ProgressScope bar(set.progress(), "Running comparisons",
                      static_cast<int>(n) * options.tickedCount());
    // One buffer serves all measures, since each pass overwrites every cell.
    std::vector<double> matrix(n * n);
    for (int m = 0; m < kMeasureCount; ++m) {
        if (!ticked(options, m)) continue;
        // Each measure is symmetric to the last bit (every term is), so compute i <= j only.
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i; j < n; ++j) {
                double v = measure(m, set.spectra[i].intensities, set.spectra[j].intensities,
                                   options.window);
                // Turns likeness into distance: r^2 = 0.64 is stored as 0.36, and a perfect
                // correlation as 0.
                if (m == kCorrelation) v = 1.0 - v;
                // Fills the cell and its mirror image; with n = 3, the pair i = 0, j = 2 sets
                // cells 2 and 6.
                matrix[i * n + j] = matrix[j * n + i] = v;
            }
        // The "." keeps the path non-empty, which back() on the next line requires.
        std::string path = folder.empty() ? std::string(".") : folder;
        if (path.back() != '/') path += '/';
        path += matrixFileName(m, options.window);
        // Binary mode keeps the explicit CR LF from being translated on Windows.
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        // A global locale with a decimal comma or digit grouping would otherwise put extra commas
        // inside the numbers and break the columns.
        file.imbue(std::locale::classic());
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                if (j) file << ',';
                file << matrix[i * n + j];
            }
            file << "\r\n";
            bar.step();
        }
        // Closing flushes the buffered text, so the test that follows also catches a late write
        // error. A file that failed to open ends up in the failed list too, and the remaining
        // measures still run.
        file.close();
        (file ? out.written : out.failed).push_back(path);
    }
    return out;
}

}  // namespace veltrane
