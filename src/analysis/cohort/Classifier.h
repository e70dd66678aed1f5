#pragma once

// Cross-validated classification of the spectra of a peak matrix by class. Every scaling and
// every model parameter is learned on the training folds only, and the spectra of one group
// (e.g. the technical replicates of a patient) are never split between training and test.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "analysis/cohort/PeakMatrix.h"

namespace veltrane::cohort {

enum class ClassifierMethod {
    // Each bin scaled to the training mean and standard deviation; a spectrum goes to the class
    // whose training centroid is nearest (Euclidean; the first class in order on a tie).
    kNearestCentroid,
    // Linear discriminant analysis on the same scaled bins: the pooled within-class covariance
    // W (divided by n - k) shrunk towards its mean variance, S = (1 - g) W + g tr(W) / p I, the
    // class priors the training frequencies; a spectrum goes to the class of the largest
    // m_c' S^-1 x - m_c' S^-1 m_c / 2 + log prior_c. The shrinkage keeps S invertible when there
    // are more bins than spectra.
    kLda,
};

enum class CrossValidation {
    kLeaveGroupOut,  // one fold per group
    kKFold,          // groups in order of first appearance dealt to folds 1, 2, ..., K, 1, ...
};

struct ClassifyOptions {
    ClassifierMethod method = ClassifierMethod::kNearestCentroid;
    CrossValidation cv = CrossValidation::kLeaveGroupOut;
    int folds = 5;           // k-fold only
    double shrinkage = 0.1;  // g of the LDA, 0..1
};

struct ClassifyResult {
    std::vector<std::string> classes;    // in order of first appearance
    std::vector<std::string> predicted;  // per row; empty for a row without a class
    std::vector<int> fold;               // per row, from 1; 0 for a row without a class
    std::size_t tested = 0;              // rows with a class
    std::size_t correct = 0;
    std::vector<std::vector<std::size_t>> confusion;  // [true class][predicted class]

    [[nodiscard]] double accuracy() const {
        return tested ? static_cast<double>(correct) / static_cast<double>(tested) : 0.0;
    }
};

// rowClasses: one per row (empty: no class, left out); rowGroups: one per row or none at all
// (then every spectrum is its own group; an empty group name also makes its spectrum its own
// group). Throws std::invalid_argument with the message to show: labels not one per row, no
// bins, empty cells, fewer than two classes, fewer groups than folds, fewer than two folds.
[[nodiscard]] ClassifyResult crossValidate(const PeakMatrix& matrix,
                                           std::span<const std::string> rowClasses,
                                           std::span<const std::string> rowGroups,
                                           const ClassifyOptions& options);

}  // namespace veltrane::cohort
