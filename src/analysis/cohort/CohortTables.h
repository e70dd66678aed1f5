#pragma once

// The text tables of the cohort analysis: the label files it reads (name and class, name and
// group), the reference m/z list, and the tables it writes. Every number is written as the
// shortest text that reads back to the same double; an undefined value (NaN) is an empty cell.
// Cells are separated by commas; a name with a comma or a quote is quoted.

#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "analysis/cohort/ClassStatistics.h"
#include "analysis/cohort/Classifier.h"
#include "analysis/cohort/Pca.h"
#include "analysis/cohort/PeakMatrix.h"
#include "analysis/cohort/QualityControl.h"

namespace veltrane::cohort {

[[nodiscard]] std::string numberText(double v);

// A two-column table: name, label per line, separated by a comma, tab or semicolon, blanks
// around the cells ignored, blank lines and lines starting with '#' skipped. A first line
// whose first cell is "name" (any case) is a header. Throws std::runtime_error with the
// message to show when the file cannot be read or a line has no second cell.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> readLabelFile(
    const std::string& path);

// The m/z values of the first column, ascending as written; lines whose first cell is no
// number (a header) are skipped. Throws std::runtime_error when the file cannot be read.
[[nodiscard]] std::vector<double> readMzList(const std::string& path);

struct RowLabels {
    std::vector<std::string> names, classes, groups;  // one per matrix row
};

// "name,class,group,<m/z of each bin>..." then one row per spectrum.
void writeMatrix(std::ostream& out, const PeakMatrix& m, const RowLabels& labels);
// "mz,n,mean <class>...,median <class>...,log2 fold change,statistic,p,adjusted p,auc"
void writePeakStatistics(std::ostream& out, const PeakStatistics& s);
// Explained variance, then the scores per spectrum, then the loadings per bin.
void writePca(std::ostream& out, const PcaResult& r, const PeakMatrix& m, const RowLabels& labels);
// Per spectrum the prediction, then the accuracy and the confusion matrix.
void writeClassification(std::ostream& out, const ClassifyResult& r, const RowLabels& labels);
void writeQc(std::ostream& out, const std::vector<QcRow>& rows, const RowLabels& labels);

}  // namespace veltrane::cohort
