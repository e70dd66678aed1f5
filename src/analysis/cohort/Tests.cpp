#include "analysis/cohort/Tests.h"

#include <algorithm>
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <cmath>
#include <limits>
#include <numeric>

namespace veltrane::cohort {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Two passes in extended precision: equal samples in another order give the same mean to the
// last bit, so a difference of means that is zero in exact arithmetic comes out as zero.
double meanOf(std::span<const double> v) {
    long double s = 0.0L;
    for (double x : v) s += x;
    const auto n = static_cast<long double>(v.size());
    s /= n;
    long double residual = 0.0L;
    for (double x : v) residual += x - s;
    return static_cast<double>(s + residual / n);
}

// Sample variance (n - 1) about the mean.
double varianceOf(std::span<const double> v, double mean) {
    long double s = 0.0L;
    for (double x : v)
        s += (static_cast<long double>(x) - mean) * (static_cast<long double>(x) - mean);
    return static_cast<double>(s / static_cast<long double>(v.size() - 1));
}

// The upper tail of a distribution on [0, inf), also where its own functions would refuse.
template <class Distribution>
double upperTail(const Distribution& d, double q) {
    if (std::isnan(q)) return kNaN;
    if (q <= 0.0) return 1.0;
    if (std::isinf(q)) return 0.0;
    return boost::math::cdf(boost::math::complement(d, q));
}

std::vector<std::vector<double>> nonEmpty(const std::vector<std::vector<double>>& groups) {
    std::vector<std::vector<double>> kept;
    for (const auto& g : groups)
        if (!g.empty()) kept.push_back(g);
    return kept;
}

}  // namespace

std::vector<double> midRanks(std::span<const double> v) {
    std::vector<std::size_t> order(v.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return v[a] < v[b]; });
    std::vector<double> ranks(v.size());
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i + 1;
        while (j < order.size() && v[order[j]] == v[order[i]]) ++j;
        // Positions i .. j - 1 hold ranks i + 1 .. j.
        const double rank = (static_cast<double>(i + 1) + static_cast<double>(j)) / 2.0;
        for (std::size_t k = i; k < j; ++k) ranks[order[k]] = rank;
        i = j;
    }
    return ranks;
}

std::vector<double> rankSumFrequencies(int nx, int ny) {
    // ways[i][w]: subsets of size i of the ranks seen so far with statistic w. Adding the
    // (i + j)-th rank to a subset of size i - 1 that already passed j ranks of y raises W by j.
    const int maxW = nx * ny;
    std::vector<std::vector<double>> ways(static_cast<std::size_t>(nx + 1),
                                          std::vector<double>(static_cast<std::size_t>(maxW + 1)));
    ways[0][0] = 1.0;
    // Column by column in y: ways(i, j, w) = ways(i - 1, j, w - j) + ways(i, j - 1, w).
    for (int j = 0; j <= ny; ++j) {
        for (int i = 1; i <= nx; ++i) {
            auto& cur = ways[static_cast<std::size_t>(i)];
            const auto& less = ways[static_cast<std::size_t>(i - 1)];
            // cur holds (i, j - 1); add (i - 1, j) shifted by j. From the top down, since less
            // was updated to column j already and cur is read at the same index only.
            if (j == 0) {
                // (i, 0): only W = 0, reached once (all of x below every y).
                std::fill(cur.begin(), cur.end(), 0.0);
                cur[0] = 1.0;
                continue;
            }
            for (int w = i * j; w >= j; --w)
                cur[static_cast<std::size_t>(w)] += less[static_cast<std::size_t>(w - j)];
        }
    }
    return ways[static_cast<std::size_t>(nx)];
}

TestResult welchTest(std::span<const double> x, std::span<const double> y) {
    TestResult r{kNaN, kNaN, kNaN};
    if (x.size() < 2 || y.size() < 2) return r;
    const double mx = meanOf(x);
    const double my = meanOf(y);
    const double vx = varianceOf(x, mx) / static_cast<double>(x.size());
    const double vy = varianceOf(y, my) / static_cast<double>(y.size());
    const double se = std::sqrt(vx + vy);
    // Data constant to rounding give no test (R refuses them as "essentially constant").
    if (!(se > 10 * std::numeric_limits<double>::epsilon() * std::max(std::abs(mx), std::abs(my))))
        return r;
    r.statistic = (mx - my) / se;
    r.df =
        (vx + vy) * (vx + vy) /
        (vx * vx / static_cast<double>(x.size() - 1) + vy * vy / static_cast<double>(y.size() - 1));
    r.p = std::min(1.0, 2.0 * boost::math::cdf(boost::math::complement(
                                  boost::math::students_t(r.df), std::abs(r.statistic))));
    return r;
}

TestResult wilcoxonTest(std::span<const double> x, std::span<const double> y) {
    TestResult r{kNaN, kNaN, kNaN};
    if (x.empty() || y.empty()) return r;
    std::vector<double> all(x.begin(), x.end());
    all.insert(all.end(), y.begin(), y.end());
    const std::vector<double> ranks = midRanks(all);
    const double nx = static_cast<double>(x.size());
    const double ny = static_cast<double>(y.size());
    double rankSum = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) rankSum += ranks[i];
    const double w = rankSum - nx * (nx + 1) / 2;
    r.statistic = w;

    // Tie sizes, from the sorted pooled values.
    std::sort(all.begin(), all.end());
    double tieTerm = 0.0;
    bool ties = false;
    for (std::size_t i = 0; i < all.size();) {
        std::size_t j = i + 1;
        while (j < all.size() && all[j] == all[i]) ++j;
        const double t = static_cast<double>(j - i);
        if (t > 1) ties = true;
        tieTerm += t * t * t - t;
        i = j;
    }
    if (x.size() < 50 && y.size() < 50 && !ties) {
        const std::vector<double> freq =
            rankSumFrequencies(static_cast<int>(x.size()), static_cast<int>(y.size()));
        const double total = std::accumulate(freq.begin(), freq.end(), 0.0);
        const auto lowerCount = [&](double q) {  // P(W <= q) * total
            double s = 0.0;
            for (std::size_t k = 0; k < freq.size() && static_cast<double>(k) <= q; ++k)
                s += freq[k];
            return s;
        };
        double p;
        if (w > nx * ny / 2)
            p = (total - lowerCount(w - 1)) / total;  // P(W >= w)
        else
            p = lowerCount(w) / total;
        r.p = std::min(1.0, 2.0 * p);
        return r;
    }
    const double n = nx + ny;
    const double sigma = std::sqrt(nx * ny / 12.0 * ((n + 1) - tieTerm / (n * (n - 1))));
    double z = w - nx * ny / 2;
    const double correction = z > 0 ? 0.5 : (z < 0 ? -0.5 : 0.0);
    if (!(sigma > 0)) return r;
    z = (z - correction) / sigma;
    const boost::math::normal normal;
    r.p = 2.0 * std::min(boost::math::cdf(normal, z),
                         boost::math::cdf(boost::math::complement(normal, z)));
    r.p = std::min(1.0, r.p);
    return r;
}

TestResult kruskalTest(const std::vector<std::vector<double>>& groupsIn) {
    TestResult r{kNaN, kNaN, kNaN};
    const auto groups = nonEmpty(groupsIn);
    if (groups.size() < 2) return r;
    std::vector<double> all;
    for (const auto& g : groups) all.insert(all.end(), g.begin(), g.end());
    const std::vector<double> ranks = midRanks(all);
    const double n = static_cast<double>(all.size());
    double sum = 0.0;
    std::size_t at = 0;
    for (const auto& g : groups) {
        double rs = 0.0;
        for (std::size_t i = 0; i < g.size(); ++i) rs += ranks[at++];
        sum += rs * rs / static_cast<double>(g.size());
    }
    std::sort(all.begin(), all.end());
    double tieTerm = 0.0;
    for (std::size_t i = 0; i < all.size();) {
        std::size_t j = i + 1;
        while (j < all.size() && all[j] == all[i]) ++j;
        const double t = static_cast<double>(j - i);
        tieTerm += t * t * t - t;
        i = j;
    }
    const double denominator = 1.0 - tieTerm / (n * n * n - n);
    r.statistic = (12.0 / (n * (n + 1)) * sum - 3.0 * (n + 1)) / denominator;
    r.df = static_cast<double>(groups.size() - 1);
    if (!(denominator > 0)) {
        r.statistic = kNaN;
        return r;
    }
    r.p = upperTail(boost::math::chi_squared(r.df), r.statistic);
    return r;
}

TestResult anovaTest(const std::vector<std::vector<double>>& groupsIn) {
    TestResult r{kNaN, kNaN, kNaN};
    const auto groups = nonEmpty(groupsIn);
    std::size_t total = 0;
    for (const auto& g : groups) total += g.size();
    if (groups.size() < 2 || total <= groups.size()) return r;
    std::vector<double> all;
    for (const auto& g : groups) all.insert(all.end(), g.begin(), g.end());
    const double grand = meanOf(all);
    double between = 0.0;
    double within = 0.0;
    for (const auto& g : groups) {
        const double m = meanOf(g);
        between += static_cast<double>(g.size()) * (m - grand) * (m - grand);
        for (double v : g) within += (v - m) * (v - m);
    }
    const double df1 = static_cast<double>(groups.size() - 1);
    const double df2 = static_cast<double>(total - groups.size());
    r.df = df1;
    if (!(within > 0)) return r;
    r.statistic = (between / df1) / (within / df2);
    r.p = upperTail(boost::math::fisher_f(df1, df2), r.statistic);
    return r;
}

double rocAuc(std::span<const double> x, std::span<const double> y) {
    if (x.empty() || y.empty()) return kNaN;
    // W from the ranks alone: the p-value (and its exact distribution) is not needed here.
    std::vector<double> all(x.begin(), x.end());
    all.insert(all.end(), y.begin(), y.end());
    const std::vector<double> ranks = midRanks(all);
    const double nx = static_cast<double>(x.size());
    double rankSum = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) rankSum += ranks[i];
    const double w = rankSum - nx * (nx + 1) / 2;
    const double pairs = nx * static_cast<double>(y.size());
    return (pairs - w) / pairs;
}

std::vector<double> adjustP(std::span<const double> p, PAdjust method) {
    std::vector<double> out(p.begin(), p.end());
    if (method == PAdjust::kNone) return out;
    std::vector<std::size_t> valid;
    for (std::size_t i = 0; i < p.size(); ++i)
        if (!std::isnan(p[i])) valid.push_back(i);
    const double n = static_cast<double>(valid.size());
    if (method == PAdjust::kBonferroni) {
        for (std::size_t i : valid) out[i] = std::min(1.0, n * p[i]);
        return out;
    }
    // Largest p first; the stable order keeps equal p in their given order.
    std::stable_sort(valid.begin(), valid.end(),
                     [&](std::size_t a, std::size_t b) { return p[a] > p[b]; });
    double running = 1.0;
    for (std::size_t k = 0; k < valid.size(); ++k) {
        const double rank = n - static_cast<double>(k);
        running = std::min(running, n / rank * p[valid[k]]);
        out[valid[k]] = std::min(1.0, running);
    }
    return out;
}

}  // namespace veltrane::cohort
