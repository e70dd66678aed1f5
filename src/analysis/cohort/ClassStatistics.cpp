/*
 * Turns a peak matrix and one class label per row into statistics for each bin. The input is
 * checked first and the class order fixed; then each bin's values are sorted into one group per
 * class, summarised and tested, and at the end the p values of all bins are adjusted together. The
 * class order decides which group is the reference and how the per-class vectors are indexed, so
 * every later step relies on it.
 */
#include "analysis/cohort/ClassStatistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace veltrane::cohort {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Works on a copy, since sorting in place would reorder the caller's group. {20, 1, 10, 3} sorts
// to 1, 3, 10, 20; h is 2 and the result is (3 + 10) / 2 = 6.5.
double median(std::vector<double> v) {
    if (v.empty()) return kNaN;
    std::sort(v.begin(), v.end());
    const std::size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

double mean(const std::vector<double>& v) {
    if (v.empty()) return kNaN;
    double s = 0.0;
    for (double x : v) s += x;
    return s / static_cast<double>(v.size());
}

}  // namespace

const char* testName(ClassTest test) {
    switch (test) {
        case ClassTest::kWelch:
            return "welch";
        case ClassTest::kWilcoxon:
            return "wilcoxon";
        case ClassTest::kKruskal:
            return "kruskal";
        case ClassTest::kAnova:
            return "anova";
    }
    return "";
}

std::vector<std::string> classOrder(std::span<const std::string> rowClasses) {
    std::vector<std::string> order;
    for (const std::string& c : rowClasses)
        if (!c.empty() && std::find(order.begin(), order.end(), c) == order.end())
            order.push_back(c);
    return order;
}

PeakStatistics peakStatistics(const PeakMatrix& matrix, std::span<const std::string> rowClasses,
                              ClassTest test, PAdjust adjust) {
    if (rowClasses.size() != matrix.rows)
        throw std::invalid_argument("Every spectrum of the matrix needs a class.");
    if (matrix.cols() == 0) throw std::invalid_argument("The peak matrix has no bins.");
    PeakStatistics out;
    out.classes = classOrder(rowClasses);
    out.test = test;
    const std::size_t k = out.classes.size();
    if (k < 2)
        throw std::invalid_argument("The spectra have only one class: a test needs at least two.");
    const bool twoClass = test == ClassTest::kWelch || test == ClassTest::kWilcoxon;
    if (twoClass && k != 2)
        throw std::invalid_argument(std::string("The ") + testName(test) +
                                    " test compares two classes; the spectra have " +
                                    std::to_string(k) + ".");
    // k, one past the last class index, marks a row without a class: classOrder skips empty
    // labels, so such a row matches nothing below and keeps the mark.
    std::vector<std::size_t> classOf(matrix.rows, k);
    for (std::size_t r = 0; r < matrix.rows; ++r)
        for (std::size_t c = 0; c < k; ++c)
            if (rowClasses[r] == out.classes[c]) classOf[r] = c;

    std::vector<double> p(matrix.cols());
    out.bins.resize(matrix.cols());
    std::vector<std::vector<double>> groups(k);
    for (std::size_t b = 0; b < matrix.cols(); ++b) {
        for (auto& g : groups) g.clear();
        for (std::size_t r = 0; r < matrix.rows; ++r) {
            const double v = matrix.at(r, b);
            // Empty cells are dropped bin by bin, so the group sizes and s.n may differ between
            // bins, and a group may end up empty.
            if (classOf[r] < k && !std::isnan(v)) groups[classOf[r]].push_back(v);
        }
        BinStatistics& s = out.bins[b];
        s.mz = matrix.mz[b];
        s.n = 0;
        for (const auto& g : groups) {
            s.n += g.size();
            s.mean.push_back(mean(g));
            s.median.push_back(median(g));
        }
        s.log2FoldChange = kNaN;
        s.auc = kNaN;
        if (k == 2) {
            // Means of 2 and 8 give log2(8 / 2) = 2. An empty group has a NaN mean, which fails
            // the > 0 test and leaves the fold change NaN.
            if (s.mean[0] > 0 && s.mean[1] > 0) s.log2FoldChange = std::log2(s.mean[1] / s.mean[0]);
            s.auc = rocAuc(groups[0], groups[1]);
        }
        switch (test) {
            case ClassTest::kWelch:
                s.test = welchTest(groups[0], groups[1]);
                break;
            case ClassTest::kWilcoxon:
                s.test = wilcoxonTest(groups[0], groups[1]);
                break;
            case ClassTest::kKruskal:
                s.test = kruskalTest(groups);
                break;
            case ClassTest::kAnova:
                s.test = anovaTest(groups);
                break;
        }
        p[b] = s.test.p;
    }
    // Adjusting for multiple tests needs the p values of the whole matrix, hence the second pass
    // over the bins.
    const std::vector<double> adjusted = adjustP(p, adjust);
    for (std::size_t b = 0; b < matrix.cols(); ++b) out.bins[b].adjustedP = adjusted[b];
    return out;
}

}  // namespace veltrane::cohort
