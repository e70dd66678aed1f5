#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/cohort/Tests.h"

using namespace veltrane::cohort;

namespace {

using V = std::vector<double>;

// Expected values computed with R 4.2.2's stats package (t.test, wilcox.test, kruskal.test,
// oneway.test with var.equal = TRUE, p.adjust) on the same numbers.
TEST(CohortTests, MatchTheReferenceValues) {
    const V x{1.5, 2.25, 3, 4.75};
    const V y{2, 4.5, 6, 8.25, 10};
    const TestResult t = welchTest(x, y);
    EXPECT_NEAR(t.statistic, -2.0947267930471476, 1e-12);
    EXPECT_NEAR(t.df, 5.7528715926302008, 1e-12);
    EXPECT_NEAR(t.p, 0.083060512242735515, 1e-13);

    const TestResult exact = wilcoxonTest(x, y);  // no ties: the exact distribution
    EXPECT_EQ(exact.statistic, 4.0);
    EXPECT_NEAR(exact.p, 0.19047619047619047, 1e-14);

    const TestResult tied = wilcoxonTest(V{1, 2, 2, 3, 5}, V{2, 3, 3, 4, 6, 7});
    EXPECT_EQ(tied.statistic, 7.0);
    EXPECT_NEAR(tied.p, 0.16304505585423726, 1e-13);

    // 50 or more values: the normal approximation even without ties.
    V big60, big55;
    for (int i = 1; i <= 60; ++i) big60.push_back(i * 1.1);
    for (int i = 1; i <= 55; ++i) big55.push_back(i * 1.3 + 3);
    const TestResult large = wilcoxonTest(big60, big55);
    EXPECT_EQ(large.statistic, 1384.0);
    EXPECT_NEAR(large.p, 0.13714150347408127, 1e-13);

    const std::vector<V> groups{{1, 2, 2, 3}, {2, 3, 5, 5, 6}, {7, 8, 8}};
    const TestResult k = kruskalTest(groups);
    EXPECT_NEAR(k.statistic, 8.3830645161290303, 1e-12);
    EXPECT_NEAR(k.p, 0.015123094627160653, 1e-14);
    const TestResult f = anovaTest(groups);
    EXPECT_NEAR(f.statistic, 18.445544554455449, 1e-11);
    EXPECT_NEAR(f.p, 0.00065510912889867772, 1e-15);

    const V p{0.01, 0.04, 0.03, std::nan(""), 0.2, 0.04};
    const V bh = adjustP(p, PAdjust::kBenjaminiHochberg);
    const V bonferroni = adjustP(p, PAdjust::kBonferroni);
    const V bhWant{0.05, 0.05, 0.05, NAN, 0.2, 0.05};
    const V bonfWant{0.05, 0.2, 0.15, NAN, 1, 0.2};
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (std::isnan(p[i])) {
            EXPECT_TRUE(std::isnan(bh[i]) && std::isnan(bonferroni[i]));
            continue;
        }
        EXPECT_NEAR(bh[i], bhWant[i], 1e-15) << i;
        EXPECT_NEAR(bonferroni[i], bonfWant[i], 1e-15) << i;
    }
}

// The counted null distribution against plain enumeration of every subset.
TEST(CohortTests, RankSumFrequenciesCountEverySubset) {
    for (const auto& [nx, ny] : std::vector<std::pair<int, int>>{{1, 1}, {3, 4}, {5, 2}, {6, 6}}) {
        const int n = nx + ny;
        V want(static_cast<std::size_t>(nx * ny + 1), 0.0);
        for (unsigned mask = 0; mask < (1u << n); ++mask) {
            if (__builtin_popcount(mask) != nx) continue;
            int rankSum = 0;
            for (int i = 0; i < n; ++i)
                if (mask & (1u << i)) rankSum += i + 1;
            want[static_cast<std::size_t>(rankSum - nx * (nx + 1) / 2)] += 1;
        }
        EXPECT_EQ(rankSumFrequencies(nx, ny), want) << nx << " x " << ny;
    }
}

TEST(CohortTests, EqualMeansGiveTZeroAndPOne) {
    // The same values in another order: the means must agree to the last bit.
    const TestResult t = welchTest(V{0.1, 0.7, 0.2, 1e-5}, V{1e-5, 0.2, 0.7, 0.1});
    EXPECT_EQ(t.statistic, 0.0);
    EXPECT_EQ(t.p, 1.0);
}

TEST(CohortTests, UndefinedCasesGiveNaN) {
    EXPECT_TRUE(std::isnan(welchTest(V{1}, V{1, 2}).p));
    EXPECT_TRUE(std::isnan(welchTest(V{3, 3}, V{3, 3, 3}).p));  // constant
    EXPECT_TRUE(std::isnan(wilcoxonTest(V{}, V{1, 2}).p));
    EXPECT_TRUE(std::isnan(kruskalTest({{1, 2}, {}}).p));   // one group left
    EXPECT_TRUE(std::isnan(kruskalTest({{2, 2}, {2}}).p));  // all tied
    EXPECT_TRUE(std::isnan(anovaTest({{1}, {2}}).p));       // no residual degrees of freedom
}

TEST(CohortTests, AucCountsTiesHalf) {
    EXPECT_DOUBLE_EQ(rocAuc(V{1, 2}, V{3, 4}), 1.0);
    EXPECT_DOUBLE_EQ(rocAuc(V{3, 4}, V{1, 2}), 0.0);
    // Pairs (x, y): (1,1) tie, (1,3) y higher, (2,1) x higher, (2,3) y higher: (2 + 0.5) / 4.
    EXPECT_DOUBLE_EQ(rocAuc(V{1, 2}, V{1, 3}), 0.625);
}

}  // namespace
