/*
 * Estimates how well the peak intensities predict a spectrum's class by training and testing on
 * separate groups of rows. crossValidate numbers the labelled rows' groups, deals the groups to
 * folds, and for each fold trains a model on the other folds and predicts the held-out rows. The
 * model carries the mean and scale of its training rows, and prediction applies these to the raw
 * test row, so nothing about the test rows enters the model. Class indices refer to the order of
 * first appearance throughout; inside a model they are compacted to the classes seen in training.
 */
#include "analysis/cohort/Classifier.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

#include "analysis/cohort/ClassStatistics.h"

namespace veltrane::cohort {

namespace {

using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;

// A trained model in the scaled space of its training rows.
struct Model {
    // Per bin, from the training rows; a raw row must be centred and scaled with these before it
    // is compared with the centroids or coefficients.
    VectorXd mean, scale;
    // Maps a centroid row or coefficient column back to the overall class index. With classes 0,
    // 1, 2 and no training row of class 1 it holds {0, 2}.
    std::vector<std::size_t> classes;  // classes present in training
    MatrixXd centroids;                // one row per present class
    MatrixXd coefficients;             // LDA: S^-1 m_c, one column per present class
    VectorXd offsets;                  // LDA: -m_c' S^-1 m_c / 2 + log prior
};

// Scales the listed rows, averages them per class and, for LDA, solves for the linear scores. Each
// listed row needs a class index below nClasses, because it indexes the counts and sums directly;
// crossValidate ensures this by passing labelled rows only.
Model train(const MatrixXd& x, const std::vector<std::size_t>& rows,
            const std::vector<std::size_t>& classOf, std::size_t nClasses,
            const ClassifyOptions& options) {
    const Index p = x.cols();
    Model m;
    MatrixXd t(static_cast<Index>(rows.size()), p);
    for (std::size_t i = 0; i < rows.size(); ++i)
        t.row(static_cast<Index>(i)) = x.row(static_cast<Index>(rows[i]));
    m.mean = t.colwise().mean().transpose();
    t.rowwise() -= m.mean.transpose();
    m.scale.resize(p);
    const double denom = std::max<double>(1.0, static_cast<double>(rows.size()) - 1.0);
    for (Index c = 0; c < p; ++c) {
        // The columns are already centred, so the squared norm is the sum of squared deviations:
        // 2, 4, 6 become -2, 0, 2, and sqrt(8 / 2) = 2. The floor of 1 on the denominator avoids
        // dividing by zero with a single training row.
        const double sd = std::sqrt(t.col(c).squaredNorm() / denom);
        // Dividing by 1 keeps the centred zeros, so all centroids are 0 in this bin and a test
        // value there shifts its distance to each of them equally.
        m.scale(c) = sd > 0 ? sd : 1.0;  // a bin constant in training carries nothing
    }
    t.array().rowwise() /= m.scale.transpose().array();

    std::vector<std::size_t> count(nClasses, 0);
    MatrixXd sums = MatrixXd::Zero(static_cast<Index>(nClasses), p);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ++count[classOf[rows[i]]];
        sums.row(static_cast<Index>(classOf[rows[i]])) += t.row(static_cast<Index>(i));
    }
    // The reverse of m.classes: overall class index to centroid row, -1 for a class absent from
    // training. The residuals below look up only classes of training rows, so they never meet the
    // -1.
    std::vector<Index> slot(nClasses, -1);
    for (std::size_t c = 0; c < nClasses; ++c)
        if (count[c]) {
            slot[c] = static_cast<Index>(m.classes.size());
            m.classes.push_back(c);
        }
    const auto present = static_cast<Index>(m.classes.size());
    m.centroids.resize(present, p);
    for (Index k = 0; k < present; ++k)
        m.centroids.row(k) = sums.row(static_cast<Index>(m.classes[static_cast<std::size_t>(k)])) /
                             static_cast<double>(count[m.classes[static_cast<std::size_t>(k)]]);
    if (options.method != ClassifierMethod::kLda) return m;

    MatrixXd within = MatrixXd::Zero(p, p);
    MatrixXd residual = t;
    for (std::size_t i = 0; i < rows.size(); ++i)
        residual.row(static_cast<Index>(i)) -= m.centroids.row(slot[classOf[rows[i]]]);
    // When each training row is the sole member of its class there are no degrees of freedom; the
    // covariance then stays zero and the diagonal step below turns S into the identity.
    const double dof = static_cast<double>(rows.size()) - static_cast<double>(present);
    if (dof > 0) within.selfadjointView<Eigen::Lower>().rankUpdate(residual.transpose(), 1.0 / dof);
    // rankUpdate writes the lower triangle only; this mirrors it so that s is built from a full
    // symmetric matrix.
    within = within.selfadjointView<Eigen::Lower>();
    const double meanVariance = within.trace() / static_cast<double>(p);
    const double g = std::clamp(options.shrinkage, 0.0, 1.0);
    MatrixXd s = (1 - g) * within;
    // With g = 0.1 and a mean variance of 0.8, each diagonal entry becomes 0.9 of its old value
    // plus 0.08, while off-diagonal entries just shrink to 0.9.
    s.diagonal().array() += meanVariance > 0 ? g * meanVariance : 1.0;
    const Eigen::LDLT<MatrixXd> solver(s);
    m.coefficients = solver.solve(m.centroids.transpose());
    m.offsets.resize(present);
    for (Index k = 0; k < present; ++k) {
        // A class with 6 of 20 training rows has prior 0.3 and adds log 0.3, about -1.2, to its
        // score. Only present classes get here, so the logarithm never sees 0.
        const double prior = static_cast<double>(count[m.classes[static_cast<std::size_t>(k)]]) /
                             static_cast<double>(rows.size());
        m.offsets(k) = -0.5 * m.centroids.row(k).dot(m.coefficients.col(k)) + std::log(prior);
    }
    return m;
}

// Expects an unscaled row and the same options the model was trained with, since only LDA training
// fills the coefficients and offsets. The LDA score leaves out the term quadratic in z, which is
// the same for every class and cannot change the winner.
std::size_t predict(const Model& m, const VectorXd& raw, const ClassifyOptions& options) {
    const VectorXd z = ((raw - m.mean).array() / m.scale.array()).matrix();
    Index best = 0;
    if (options.method == ClassifierMethod::kLda) {
        const VectorXd score = m.coefficients.transpose() * z + m.offsets;
        score.maxCoeff(&best);
    } else {
        const VectorXd distance = (m.centroids.rowwise() - z.transpose()).rowwise().squaredNorm();
        distance.minCoeff(&best);
    }
    return m.classes[static_cast<std::size_t>(best)];
}

}  // namespace

ClassifyResult crossValidate(const PeakMatrix& matrix, std::span<const std::string> rowClasses,
                             std::span<const std::string> rowGroups,
                             const ClassifyOptions& options) {
    if (rowClasses.size() != matrix.rows || (!rowGroups.empty() && rowGroups.size() != matrix.rows))
        throw std::invalid_argument("Every spectrum of the matrix needs a class.");
    if (matrix.cols() == 0) throw std::invalid_argument("The peak matrix has no bins.");
    // Covers the whole matrix, so an empty cell rejects the run even when its row has no class.
    if (std::any_of(matrix.values.begin(), matrix.values.end(),
                    [](double v) { return !std::isfinite(v); }))
        throw std::invalid_argument(
            "The peak matrix has empty cells: fill them from the spectra to classify.");
    ClassifyResult out;
    out.classes = classOrder(rowClasses);
    const std::size_t k = out.classes.size();
    if (k < 2)
        throw std::invalid_argument("The spectra have only one class: a classifier needs two.");

    std::vector<std::size_t> classOf(matrix.rows, k);
    std::vector<std::size_t> labelled;
    for (std::size_t r = 0; r < matrix.rows; ++r) {
        if (rowClasses[r].empty()) continue;
        classOf[r] = static_cast<std::size_t>(
            std::find(out.classes.begin(), out.classes.end(), rowClasses[r]) - out.classes.begin());
        labelled.push_back(r);
    }
    // Groups in order of first appearance among the labelled rows.
    std::map<std::string, std::size_t> groupIndex;
    // Filled for labelled rows only; the 0 of other rows is never read.
    std::vector<std::size_t> groupOf(matrix.rows, 0);
    std::size_t groups = 0;
    for (std::size_t r : labelled) {
        const bool own = rowGroups.empty() || rowGroups[r].empty();
        if (own) {
            // Takes a number without entering it in the map, so no later row can join this group.
            // Group names A, empty, A, B give 0, 1, 0, 2.
            groupOf[r] = groups++;
            continue;
        }
        const auto [it, added] = groupIndex.try_emplace(rowGroups[r], groups);
        if (added) ++groups;
        groupOf[r] = it->second;
    }
    // One fold per group makes the modulo below the identity, so both schemes share the same loop.
    std::size_t folds = groups;
    if (options.cv == CrossValidation::kKFold) {
        if (options.folds < 2) throw std::invalid_argument("A cross-validation needs two folds.");
        folds = static_cast<std::size_t>(options.folds);
        if (groups < folds)
            throw std::invalid_argument(
                "There are fewer spectra (or groups) than folds: " + std::to_string(groups) +
                " for " + std::to_string(folds) + ".");
    } else if (groups < 2) {
        throw std::invalid_argument("Leaving groups out needs at least two groups.");
    }

    MatrixXd x(static_cast<Index>(matrix.rows), static_cast<Index>(matrix.cols()));
    for (std::size_t r = 0; r < matrix.rows; ++r)
        for (std::size_t c = 0; c < matrix.cols(); ++c)
            x(static_cast<Index>(r), static_cast<Index>(c)) = matrix.at(r, c);

    out.predicted.assign(matrix.rows, "");
    out.fold.assign(matrix.rows, 0);
    out.confusion.assign(k, std::vector<std::size_t>(k, 0));
    // A row's group has one remainder, so each labelled row is tested exactly once and the counts
    // are pooled over folds. With 7 groups and 3 folds, fold 0 tests groups 0, 3 and 6. A class
    // whose rows all lie in the held-out fold is unknown to that model, so those rows count as
    // wrong.
    for (std::size_t f = 0; f < folds; ++f) {
        std::vector<std::size_t> trainRows, testRows;
        for (std::size_t r : labelled)
            (groupOf[r] % folds == f ? testRows : trainRows).push_back(r);
        if (testRows.empty()) continue;
        if (trainRows.empty()) throw std::invalid_argument("A fold leaves no spectra to train on.");
        const Model model = train(x, trainRows, classOf, k, options);
        for (std::size_t r : testRows) {
            const std::size_t c = predict(model, x.row(static_cast<Index>(r)).transpose(), options);
            out.predicted[r] = out.classes[c];
            out.fold[r] = static_cast<int>(f + 1);
            ++out.confusion[classOf[r]][c];
            ++out.tested;
            if (c == classOf[r]) ++out.correct;
        }
    }
    return out;
}

}  // namespace veltrane::cohort
