/*
 * Reads label and m/z lists from text files and writes the cohort results as comma-separated
 * tables. The writers share two helpers: one quotes text fields, the other formats numbers and
 * leaves missing values blank. Labels are matched to results purely by position, so the label
 * vectors must be in the same row order as the result and at least as long. The readers go line by
 * line, but differ on bad input: the label reader throws, the m/z reader skips the line.
 */
#include "analysis/cohort/CohortTables.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace veltrane::cohort {

namespace {

// The cast to unsigned char matters: std::isspace is undefined for the negative values a plain
// char can have with non-ASCII text.
std::string trim(std::string s) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!s.empty() && blank(static_cast<unsigned char>(s.back()))) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && blank(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

// Quotes a field only if it holds a comma, quote or line break, and doubles inner quotes: a"b is
// written as "a""b".
std::string cell(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string q = "\"";
    for (char c : text) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::ifstream openText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot read " + path);
    return in;
}

}  // namespace

// std::to_chars gives the shortest text that reads back to the same double and ignores the locale,
// so the decimal mark is always a point and cannot be confused with the separator. That text is
// far shorter than the 64 characters available.
std::string numberText(double v) {
    if (std::isnan(v)) return {};
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

// Returns the pairs in file order and keeps duplicate names, so resolving them is up to the
// caller. Blank lines and lines starting with # are skipped but still counted, which keeps the
// line number in the error message right.
std::vector<std::pair<std::string, std::string>> readLabelFile(const std::string& path) {
    std::ifstream in = openText(path);
    std::vector<std::pair<std::string, std::string>> out;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        const std::size_t sep = t.find_first_of(",\t;");
        if (sep == std::string::npos)
            throw std::runtime_error("Line " + std::to_string(number) + " of " + path +
                                     " has no second column (name,label).");
        std::string name = trim(t.substr(0, sep));
        std::string label = trim(t.substr(sep + 1));
        // Further columns are dropped: "s1,control,x" yields the label control. A comma with
        // nothing after it gives an empty label.
        if (const std::size_t more = label.find_first_of(",\t;"); more != std::string::npos)
            label = trim(label.substr(0, more));
        // Only the first line can be a header, recognised by a first column reading "name" in any
        // letter case.
        if (out.empty() && number == 1 && lower(name) == "name") continue;
        out.emplace_back(std::move(name), std::move(label));
    }
    return out;
}

std::vector<double> readMzList(const std::string& path) {
    std::ifstream in = openText(path);
    std::vector<double> out;
    std::string line;
    while (std::getline(in, line)) {
        const std::string t = trim(line.substr(0, line.find_first_of(",\t;")));
        double v = 0;
        const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        // The whole first column must parse as a number, so a heading or "1000.5 Da" is passed
        // over, while "1000.5,note" gives 1000.5.
        if (r.ec == std::errc() && r.ptr == t.data() + t.size() && !t.empty()) out.push_back(v);
    }
    return out;
}

// An empty cell of the matrix is NaN and becomes an empty field, so the columns still line up with
// the m/z values in the heading.
void writeMatrix(std::ostream& out, const PeakMatrix& m, const RowLabels& labels) {
    out << "name,class,group";
    for (double mz : m.mz) out << ',' << numberText(mz);
    out << '\n';
    for (std::size_t r = 0; r < m.rows; ++r) {
        out << cell(labels.names[r]) << ',' << cell(labels.classes[r]) << ','
            << cell(labels.groups[r]);
        for (std::size_t c = 0; c < m.cols(); ++c) out << ',' << numberText(m.at(r, c));
        out << '\n';
    }
}

// The heading lists the means of all classes before the medians, and the row loop must keep that
// order. Values that exist for two classes only, such as the AUC, are NaN otherwise and leave
// their fields blank.
void writePeakStatistics(std::ostream& out, const PeakStatistics& s) {
    out << "mz,n";
    for (const auto& c : s.classes) out << ',' << cell("mean " + c);
    for (const auto& c : s.classes) out << ',' << cell("median " + c);
    out << ",log2 fold change,statistic,p,adjusted p,auc\n";
    for (const BinStatistics& b : s.bins) {
        out << numberText(b.mz) << ',' << b.n;
        for (double v : b.mean) out << ',' << numberText(v);
        for (double v : b.median) out << ',' << numberText(v);
        out << ',' << numberText(b.log2FoldChange) << ',' << numberText(b.test.statistic) << ','
            << numberText(b.test.p) << ',' << numberText(b.adjustedP) << ',' << numberText(b.auc)
            << '\n';
    }
}

// Writes three tables separated by blank lines: the components' spread, the scores per spectrum
// and the loadings per bin. The first has a row for each entry of sdev, the others a column for
// each of r.components. The matrix supplies the m/z of the loadings, so it must be the one the PCA
// was computed from.
void writePca(std::ostream& out, const PcaResult& r, const PeakMatrix& m, const RowLabels& labels) {
    out << "component,sdev,explained variance\n";
    for (std::size_t c = 0; c < r.sdev.size(); ++c)
        out << "PC" << c + 1 << ',' << numberText(r.sdev[c]) << ',' << numberText(r.explained[c])
            << '\n';
    out << "\nname,class";
    for (std::size_t c = 0; c < r.components; ++c) out << ",PC" << c + 1;
    out << '\n';
    for (std::size_t i = 0; i < r.rows; ++i) {
        out << cell(labels.names[i]) << ',' << cell(labels.classes[i]);
        for (std::size_t c = 0; c < r.components; ++c) out << ',' << numberText(r.score(i, c));
        out << '\n';
    }
    out << "\nmz";
    for (std::size_t c = 0; c < r.components; ++c) out << ",loading PC" << c + 1;
    out << '\n';
    for (std::size_t b = 0; b < m.cols(); ++b) {
        out << numberText(m.mz[b]);
        for (std::size_t c = 0; c < r.components; ++c) out << ',' << numberText(r.loading(b, c));
        out << '\n';
    }
}

// Three parts follow each other: the rows, the accuracy and the confusion table. With 18 of 20
// right the middle line reads "accuracy,0.9,18,20". Rows without a class are listed too, with fold
// 0 and an empty prediction, but do not count in the 20.
void writeClassification(std::ostream& out, const ClassifyResult& r, const RowLabels& labels) {
    out << "name,class,group,fold,predicted\n";
    for (std::size_t i = 0; i < r.predicted.size(); ++i)
        out << cell(labels.names[i]) << ',' << cell(labels.classes[i]) << ','
            << cell(labels.groups[i]) << ',' << r.fold[i] << ',' << cell(r.predicted[i]) << '\n';
    out << "\naccuracy," << numberText(r.accuracy()) << ',' << r.correct << ',' << r.tested
        << "\n\ntrue \\ predicted";
    for (const auto& c : r.classes) out << ',' << cell(c);
    out << '\n';
    // One line per true class, with columns in the same class order, so correct predictions lie on
    // the diagonal.
    for (std::size_t t = 0; t < r.classes.size(); ++t) {
        out << cell(r.classes[t]);
        for (std::size_t v : r.confusion[t]) out << ',' << v;
        out << '\n';
    }
}

// The reason is free text and goes through cell, so a comma in it cannot split the last column.
void writeQc(std::ostream& out, const std::vector<QcRow>& rows, const RowLabels& labels) {
    out << "name,class,tic,noise,peaks,correlation,z tic,z noise,z peaks,z correlation,outlier,"
           "reason\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QcRow& q = rows[i];
        out << cell(labels.names[i]) << ',' << cell(labels.classes[i]) << ',' << numberText(q.tic)
            << ',' << numberText(q.noise) << ',' << q.peaks << ',' << numberText(q.correlation)
            << ',' << numberText(q.zTic) << ',' << numberText(q.zNoise) << ','
            << numberText(q.zPeaks) << ',' << numberText(q.zCorrelation) << ','
            << (q.outlier ? "yes" : "no") << ',' << cell(q.reason) << '\n';
    }
}

}  // namespace veltrane::cohort
