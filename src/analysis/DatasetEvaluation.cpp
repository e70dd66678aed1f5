/*
 * Scores each spectrum of a set by its correlation with the others and saves the scores as a
 * table. The set is normalised in place first, a symmetric matrix of half correlations is computed
 * from it, and its rows and their means go into the spectra, from which the file is written. The
 * normalisation is undone last, after the factors have been written out and the scores moved to
 * local vectors.
 */
#include "analysis/DatasetEvaluation.h"

#include <algorithm>
#include <fstream>
#include <locale>

#include "analysis/Pearson.h"
#include "preprocess/IntensityTransforms.h"

namespace veltrane {

namespace {

// Keeps a name on its own row and in its own cell's line.
std::string cell(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

}  // namespace

double halfCorrelation(std::span<const double> p, std::span<const double> q) {
    // Taking the shorter length keeps both subspans in range. With 7 points h is 3: the halves are
    // points 0 to 2 and 3 to 5, and point 6 is left out.
    const std::size_t h = std::min(p.size(), q.size()) / 2;
    const auto r1 = pearsonOfIfDefined(p.subspan(0, h), q.subspan(0, h));
    const auto r2 = pearsonOfIfDefined(p.subspan(h, h), q.subspan(h, h));
    // A flat half makes the whole result 0, whereas a defined r of 0 is still averaged: halves of
    // 0 and 0.8 give 0.4.
    if (!r1 || !r2) return 0.0;
    return (*r1 + *r2) / 2.0;
}

EvaluationStatus evaluateDataset(SpectrumSet& set, const std::string& path) {
    const std::size_t count = set.spectra.size();
    if (count <= 1) return EvaluationStatus::TooFewSpectra;

    normalizeTic(set, 0, set.xAxis.size());

    std::vector<double> matrix(count * count);
    {
        ProgressScope bar(set.progress(), "Evaluating dataset", static_cast<int>(count));
        // The half correlation is symmetric to the last bit, so each pair is computed once.
        for (std::size_t i = 0; i < count; ++i) {
            for (std::size_t j = i; j < count; ++j)
                matrix[i * count + j] = matrix[j * count + i] =
                    halfCorrelation(set.spectra[i].intensities, set.spectra[j].intensities);
            bar.step();
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        Spectrum& s = set.spectra[i];
        s.correlations.assign(matrix.begin() + static_cast<std::ptrdiff_t>(i * count),
                              matrix.begin() + static_cast<std::ptrdiff_t>((i + 1) * count));
        double sum = 0.0;
        for (double v : s.correlations) sum += v;
        // Subtracting 1 takes out the spectrum's correlation with itself. A row of 1, 0.8 and 0.6
        // gives (2.4 - 1) / 2 = 0.7.
        s.meanCorrelation = (sum - 1.0) / static_cast<double>(count - 1);
    }

    // Binary mode keeps each CR LF as written, and the classic locale keeps a decimal comma from
    // splitting a value into two cells.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.imbue(std::locale::classic());
    file << "Sample, Average dataset correlation, Normalization factor\r\n";
    for (const auto& s : set.spectra)
        file << cell(s.name) << ',' << s.meanCorrelation << ',' << s.normFactor << "\r\n";
    // The empty first cell shifts the names right by one, so that they stand above the matrix
    // columns.
    file << "\r\n\r\n,";
    for (const auto& s : set.spectra) file << cell(s.name) << ',';
    file << "\r\n";
    for (const auto& s : set.spectra) {
        file << cell(s.name) << ',';
        for (double v : s.correlations) file << v << ',';
        file << "\r\n";
    }
    file.close();
    // Tested after close, so that a failure while flushing the last buffered bytes also counts.
    const bool written = static_cast<bool>(file);

    // Undo keeps the results only while it assigns over same-sized spectra; carry them across
    // explicitly so that they survive however the undo copies.
    std::vector<std::vector<double>> correlations;
    std::vector<double> means;
    for (auto& s : set.spectra) {
        correlations.push_back(std::move(s.correlations));
        means.push_back(s.meanCorrelation);
    }
    set.undoProcess();
    for (std::size_t i = 0; i < count && i < set.spectra.size(); ++i) {
        set.spectra[i].correlations = std::move(correlations[i]);
        set.spectra[i].meanCorrelation = means[i];
    }
    return written ? EvaluationStatus::Done : EvaluationStatus::WriteFailed;
}

}  // namespace veltrane
