#pragma once

// Two- and k-sample tests, p-value adjustment and the ROC AUC, defined as in the textbooks
// (and as R's stats package computes them, so results can be checked against it).

#include <span>
#include <string>
#include <vector>

namespace veltrane::cohort {

struct TestResult {
    double statistic = 0.0;  // NaN when the test is undefined (too few values, constant data)
    double p = 0.0;          // NaN likewise
    double df = 0.0;         // degrees of freedom where the test has them (the first for F)
};

// Welch's two-sample t-test, two-sided: t = (mean x - mean y) / sqrt(vx/nx + vy/ny) with the
// Welch-Satterthwaite degrees of freedom. Needs at least two values on each side and data that
// are not constant.
[[nodiscard]] TestResult welchTest(std::span<const double> x, std::span<const double> y);

// The Wilcoxon rank-sum (Mann-Whitney) test, two-sided. statistic W = the rank sum of x minus
// nx (nx + 1) / 2, with mid-ranks for ties. p is exact (the null distribution of W counted out)
// when both samples have fewer than 50 values and there are no ties; otherwise the normal
// approximation with the tie correction of the variance and a continuity correction of 0.5.
[[nodiscard]] TestResult wilcoxonTest(std::span<const double> x, std::span<const double> y);

// The Kruskal-Wallis rank test over k groups: H with the tie correction, p from chi-squared
// with k - 1 degrees of freedom. Empty groups are ignored; needs two non-empty groups.
[[nodiscard]] TestResult kruskalTest(const std::vector<std::vector<double>>& groups);

// Classic one-way analysis of variance (equal variances): F = (SSB / (k - 1)) / (SSW / (N - k)),
// p from F(k - 1, N - k). Empty groups are ignored; needs two non-empty groups and N > k.
[[nodiscard]] TestResult anovaTest(const std::vector<std::vector<double>>& groups);

// P(value of y > value of x) + P(equal) / 2 over all pairs: U_y / (nx ny). NaN when a side is
// empty.
[[nodiscard]] double rocAuc(std::span<const double> x, std::span<const double> y);

enum class PAdjust { kBenjaminiHochberg, kBonferroni, kNone };

// Adjusted p-values in the order given; NaN entries stay NaN and do not count in n.
// Benjamini-Hochberg: the running minimum, from the largest p down, of p n / rank, capped at 1.
// Bonferroni: min(1, n p).
[[nodiscard]] std::vector<double> adjustP(std::span<const double> p, PAdjust method);

// Mid-ranks (1-based) of the values; ties get the mean of the ranks they span.
[[nodiscard]] std::vector<double> midRanks(std::span<const double> v);

// Number of ways to reach each W = 0 .. nx ny when nx of nx + ny distinct ranks are drawn,
// i.e. the exact null frequencies of the rank-sum statistic.
[[nodiscard]] std::vector<double> rankSumFrequencies(int nx, int ny);

}  // namespace veltrane::cohort
