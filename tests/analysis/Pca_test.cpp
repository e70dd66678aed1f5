#include "analysis/cohort/Pca.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace veltrane::cohort;

namespace {

PeakMatrix matrixOf(std::size_t rows, std::vector<double> values) {
    PeakMatrix m;
    m.rows = rows;
    m.mz.resize(values.size() / rows);
    for (std::size_t c = 0; c < m.mz.size(); ++c) m.mz[c] = 1000.0 + static_cast<double>(c);
    m.values = std::move(values);
    return m;
}

TEST(Pca, TwoCorrelatedColumnsGiveOneComponent) {
    // Column 2 = 3 * column 1 + 5: after scaling both are the same, so all variance is in PC1,
    // whose loadings are (1, 1) / sqrt(2) and whose scores are sqrt(2) times the z-scores.
    const PeakMatrix m = matrixOf(4, {1, 8, 2, 11, 4, 17, 5, 20});
    const PcaResult r = principalComponents(m, {});
    ASSERT_EQ(r.components, 2u);
    EXPECT_NEAR(r.explained[0], 1.0, 1e-12);
    EXPECT_NEAR(r.explained[1], 0.0, 1e-12);
    EXPECT_NEAR(r.sdev[0], std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(r.loading(0, 0), 1 / std::sqrt(2.0), 1e-12);  // the sign rule: largest positive
    EXPECT_NEAR(r.loading(1, 0), 1 / std::sqrt(2.0), 1e-12);
    const double sd = std::sqrt(10.0 / 3.0);  // of 1, 2, 4, 5 (mean 3)
    const double z[] = {-2 / sd, -1 / sd, 1 / sd, 2 / sd};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(r.score(i, 0), std::sqrt(2.0) * z[i], 1e-12);

    // Without scaling the larger column dominates the loadings: (1, 3) / sqrt(10).
    PcaOptions raw;
    raw.scale = false;
    raw.components = 1;
    const PcaResult u = principalComponents(m, raw);
    ASSERT_EQ(u.components, 1u);
    EXPECT_NEAR(u.loading(1, 0), 3 / std::sqrt(10.0), 1e-12);
}

// Many more spectra than bins take the cross-product path: the components must still
// rebuild the scaled matrix and carry the variances they report.
TEST(Pca, ATallMatrixIsRebuiltFromItsComponents) {
    const std::size_t n = 60, p = 5;
    std::vector<double> v;
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t c = 0; c < p; ++c)
            v.push_back(std::sin(static_cast<double>(r * 7 + c * 3) * 0.37) * (c + 1) +
                        (c == 2 ? 0.5 * static_cast<double>(r) : 0.0));
    const PeakMatrix m = matrixOf(n, v);
    PcaOptions all;
    all.components = static_cast<int>(p);
    const PcaResult r = principalComponents(m, all);
    ASSERT_EQ(r.components, p);
    double explained = 0;
    for (std::size_t c = 0; c < p; ++c) {
        double ss = 0;
        for (std::size_t i = 0; i < n; ++i) ss += r.score(i, c) * r.score(i, c);
        EXPECT_NEAR(std::sqrt(ss / (n - 1)), r.sdev[c], 1e-10 * r.sdev[0]) << c;
        if (c > 0) {
            EXPECT_GE(r.sdev[c - 1], r.sdev[c]);
        }
        explained += r.explained[c];
    }
    EXPECT_NEAR(explained, 1.0, 1e-12);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t b = 0; b < p; ++b) {
            double rebuilt = 0;
            for (std::size_t c = 0; c < p; ++c) rebuilt += r.score(i, c) * r.loading(b, c);
            EXPECT_NEAR(rebuilt, (m.at(i, b) - r.center[b]) / r.scale[b], 1e-10) << i << "," << b;
        }
}

TEST(Pca, RefusesWhatItCannotDecompose) {
    EXPECT_THROW((void)principalComponents(matrixOf(1, {1, 2}), {}), std::invalid_argument);
    EXPECT_THROW((void)principalComponents(matrixOf(2, {1, NAN, 2, 3}), {}), std::invalid_argument);
    EXPECT_THROW((void)principalComponents(matrixOf(3, {1, 7, 2, 7, 3, 7}), {}),
                 std::invalid_argument);  // constant second column
    PcaOptions raw;
    raw.scale = false;
    EXPECT_NO_THROW((void)principalComponents(matrixOf(3, {1, 7, 2, 7, 3, 7}), raw));
    PeakMatrix none;
    none.rows = 3;
    EXPECT_THROW((void)principalComponents(none, {}), std::invalid_argument);
}

}  // namespace
