#pragma once

// Per-bin statistics of a peak matrix by class: the group summaries, a test, adjusted p and,
// for two classes, the fold change and the ROC AUC.

#include <span>
#include <string>
#include <vector>

#include "analysis/cohort/PeakMatrix.h"
#include "analysis/cohort/Tests.h"

namespace veltrane::cohort {

enum class ClassTest { kWelch, kWilcoxon, kKruskal, kAnova };

// The classes of the rows in order of first appearance; rows with an empty label belong to
// none and are left out of every statistic.
[[nodiscard]] std::vector<std::string> classOrder(std::span<const std::string> rowClasses);

struct BinStatistics {
    double mz = 0.0;
    std::size_t n = 0;           // values used: rows with a class and a value (not NaN)
    std::vector<double> mean;    // per class, in classOrder
    std::vector<double> median;  // per class
    // Two classes: log2(mean of the second / mean of the first), the first class being the
    // reference; NaN otherwise (or when a mean is not positive).
    double log2FoldChange = 0.0;
    TestResult test;
    double adjustedP = 0.0;
    // Two classes: rocAuc(first, second), how well high values tell the second class; NaN
    // otherwise.
    double auc = 0.0;
};

struct PeakStatistics {
    std::vector<std::string> classes;
    ClassTest test = ClassTest::kWelch;
    std::vector<BinStatistics> bins;
};

// Throws std::invalid_argument with the message to show: rows and labels differ in number,
// the matrix has no bins, fewer than two classes, or a two-class test (welch, wilcoxon) on
// another number of classes. For welch and wilcoxon x is the first class, y the second.
[[nodiscard]] PeakStatistics peakStatistics(const PeakMatrix& matrix,
                                            std::span<const std::string> rowClasses, ClassTest test,
                                            PAdjust adjust);

[[nodiscard]] const char* testName(ClassTest test);

}  // namespace veltrane::cohort
