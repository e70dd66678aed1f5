/*
 * Reduces a complete spectra x bins matrix to scores and loadings. The columns are centred, and
 * scaled on request, into a working copy, which is decomposed by one of two routes depending on
 * its shape. Both routes leave descending singular values in d and the loadings in the columns of
 * v, so the code after them is shared: variance shares over all components, then signs and
 * row-major copies of the kept ones.
 */
#include "analysis/cohort/Pca.h"

#include <Eigen/Dense>
#include <Eigen/Eigenvalues>
#include <Eigen/SVD>
#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

namespace veltrane::cohort {

PcaResult principalComponents(const PeakMatrix& matrix, const PcaOptions& options) {
    const std::size_t n = matrix.rows;
    const std::size_t p = matrix.cols();
    if (p == 0) throw std::invalid_argument("The peak matrix has no bins.");
    if (n < 2) throw std::invalid_argument("A PCA needs at least two spectra.");
    // Infinite cells are refused as well as NaN: either would spread through its column's mean
    // into the whole decomposition.
    if (std::any_of(matrix.values.begin(), matrix.values.end(),
                    [](double v) { return !std::isfinite(v); }))
        throw std::invalid_argument(
            "The peak matrix has empty cells: fill them from the spectra for a PCA.");

    PcaResult out;
    out.rows = n;
    out.center.assign(p, 0.0);
    out.scale.assign(p, 1.0);
    Eigen::MatrixXd x(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(p));
    for (std::size_t c = 0; c < p; ++c) {
        double sum = 0.0;
        for (std::size_t r = 0; r < n; ++r) sum += matrix.at(r, c);
        const double m = sum / static_cast<double>(n);
        double ss = 0.0;
        for (std::size_t r = 0; r < n; ++r) {
            const double d = matrix.at(r, c) - m;
            x(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(c)) = d;
            ss += d * d;
        }
        out.center[c] = m;
        if (options.scale) {
            const double sd = std::sqrt(ss / static_cast<double>(n - 1));
            // Dividing a constant column by its zero deviation would give NaN. The negated test
            // also catches a deviation that is itself NaN.
            if (!(sd > 0)) {
                std::ostringstream msg;
                msg << "The bin at m/z " << matrix.mz[c]
                    << " is constant: it cannot be scaled to unit variance.";
                throw std::invalid_argument(msg.str());
            }
            out.scale[c] = sd;
            x.col(static_cast<Eigen::Index>(c)) /= sd;
        }
    }

    // A tall matrix (many more spectra than bins) is decomposed through its p x p cross
    // product: the eigenvectors are the loadings and the eigenvalues the squared singular
    // values, at a fraction of the SVD's cost (20 000 x 1000 in about a second); the scores
    // follow as X V. Otherwise the SVD of X itself, which keeps the small components exact.
    Eigen::VectorXd d;
    Eigen::MatrixXd v;
    Eigen::MatrixXd u;  // the SVD's U, or empty
    if (n > 4 * p) {
        Eigen::MatrixXd gram = Eigen::MatrixXd::Zero(x.cols(), x.cols());
        // This adds X'X to the lower triangle only, hence the zero start above and the
        // self-adjoint view handed to the solver, which stands in for the unwritten upper half.
        gram.selfadjointView<Eigen::Lower>().rankUpdate(x.transpose());
        const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(
            gram.selfadjointView<Eigen::Lower>());
        // Ascending eigenvalues: reversed into descending components.
        const Eigen::Index m = x.cols();
        d.resize(m);
        v.resize(m, m);
        for (Eigen::Index c = 0; c < m; ++c) {
            // Rounding can push a zero eigenvalue slightly below zero, and its root would be NaN.
            d(c) = std::sqrt(std::max(0.0, eigen.eigenvalues()(m - 1 - c)));
            v.col(c) = eigen.eigenvectors().col(m - 1 - c);
        }
    } else {
        const Eigen::BDCSVD<Eigen::MatrixXd> svd(x, Eigen::ComputeThinU | Eigen::ComputeThinV);
        d = svd.singularValues();
        v = svd.matrixV();
        u = svd.matrixU();
    }
    const auto all = static_cast<std::size_t>(d.size());
    double total = 0.0;
    for (std::size_t c = 0; c < all; ++c)
        total += d(static_cast<Eigen::Index>(c)) * d(static_cast<Eigen::Index>(c));
    for (std::size_t c = 0; c < all; ++c) {
        const double s = d(static_cast<Eigen::Index>(c));
        out.sdev.push_back(s / std::sqrt(static_cast<double>(n - 1)));
        // Singular values 3 and 1 give shares 0.9 and 0.1. Without any variance the shares are 0
        // instead of 0/0.
        out.explained.push_back(total > 0 ? s * s / total : 0.0);
    }
    // A request below 1 becomes 1. With 3 spectra and 100 bins at most 3 components can be kept.
    out.components =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(options.components, 1)), all);
    const std::size_t k = out.components;
    out.scores.assign(n * k, 0.0);
    out.loadings.assign(p * k, 0.0);
    for (std::size_t c = 0; c < k; ++c) {
        const auto ci = static_cast<Eigen::Index>(c);
        Eigen::Index top = 0;
        // A component is defined only up to its sign. Flipping score and loading together leaves
        // their product, and so the data they describe, unchanged.
        v.col(ci).cwiseAbs().maxCoeff(&top);
        const double sign = v(top, ci) < 0 ? -1.0 : 1.0;
        // U times the singular value equals X V, so both routes give the same scores up to
        // rounding.
        const Eigen::VectorXd score =
            u.size() ? Eigen::VectorXd(u.col(ci) * d(ci)) : Eigen::VectorXd(x * v.col(ci));
        for (std::size_t r = 0; r < n; ++r)
            out.scores[r * k + c] = sign * score(static_cast<Eigen::Index>(r));
        for (std::size_t b = 0; b < p; ++b)
            out.loadings[b * k + c] = sign * v(static_cast<Eigen::Index>(b), ci);
    }
    return out;
}

}  // namespace veltrane::cohort
