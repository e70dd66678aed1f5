/*
 * Writes a spectrum set as comma-separated text: all spectra side by side in one table, one
 * two-column file per spectrum, the average alone, or a table of peak heights or areas with
 * optional signal-to-noise columns. The exports return early for an empty set, push rows through a
 * FileWriter while a ProgressScope counts, and take their result from closing the file. The peak
 * tables need a preparation step first, because a row pairs the average's peak i with peak i of
 * every spectrum. That step can change the set, which is why those exports take it non-const; a
 * mean computed only for the table is cleared again before the file is closed.
 */
#include "io/Export.h"

#include <cstdio>
#include <string_view>
#include <unordered_set>

#include "data/Parallel.h"
#include "peaks/PeakDetection.h"
#include "peaks/PeakModel.h"

namespace veltrane {

namespace {

int toInt(std::size_t n) { return static_cast<int>(n); }

// "<first>," followed by the names separated by ",", no comma after the last name.
void writeNamesHeader(FileWriter& out, std::string_view first, const SpectrumSet& set) {
    out.put(first);
    for (std::size_t j = 0; j < set.spectra.size(); ++j) {
        if (j > 0) out.put(',');
        out.put(tableNameCell(set.spectra[j].name));
    }
    out.endLine();
}

// The row writers return no status, so the outcome of the whole export rests on what close()
// reports here. It has to be the last use of the writer.
FileResult finish(FileWriter& out) {
    if (out.close()) return kExportWritten;
    return {kExportWriteFailed, out.error()};
}

// A true result makes exportSeparateFiles drop the whole name and use the spectrum's number;
// single characters are not replaced. Both kinds of slash are listed so that a name cannot point
// into another folder, and an embedded zero would end the name early wherever it is handled as a C
// string.
bool isUnsafeFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return true;
    for (const char c : name) {
        switch (c) {
            case '\\':
            case '/':
            case ':':
            case '"':
            case '<':
            case '>':
            case '?':
            case '|':
            case '*':
            case '\0':
                return true;
            default:
                break;
        }
    }
    return false;
}

// x,value rows; every line but the last ends with a line break.
template <typename ValueAt>
void writeTwoColumns(FileWriter& out, const std::vector<double>& x, std::size_t count,
                     ValueAt valueAt, ProgressScope* progress, NumberStyle style) {
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out.endLine();
        out.number(x[i], style);
        out.put(',');
        out.number(valueAt(i), style);
        // Null when the caller counts whole files instead of rows, as exportSeparateFiles does.
        if (progress) progress->step();
    }
}

// The parts of the two peak tables before the rows: a mean for the export when there is
// none, and average peaks copied from the first spectrum (or picked, when allowed).
struct PeakTablePreparation {
    // Recorded before computeMeanSpectrum() runs; afterwards a mean made for the export could not
    // be told from one the set already had.
    bool averageExisted = true;
};

// Without `picking` the lists are used as they are, apart from the average borrowing the first
// spectrum's peaks when it has none. With it, missing or unequal lists are picked anew. The set
// must hold at least one spectrum, since front() is read unchecked; the callers return early on
// set.empty().
PeakTablePreparation preparePeakLists(SpectrumSet& set, const PeakPicking* picking) {
    const bool mayPick = picking != nullptr;
    PeakTablePreparation prep;
    prep.averageExisted = set.hasAverage();
    if (!prep.averageExisted) set.computeMeanSpectrum();
    if (set.average.peaks.empty()) {
        const std::vector<Peak>& first = set.spectra.front().peaks;
        if (!first.empty()) {
            const std::vector<Peak> copy = first;
            setPeaksFrom(set.average, copy);
        } else if (mayPick) {
            pickPeaks(set, *picking);
        }
    }
    // Rows are matched by index, so every spectrum needs as many peaks as the average. If the
    // average has 12 and one spectrum has 11, the lists of the whole set are removed and picked
    // again. Only the counts are compared, not the positions.
    if (mayPick) {
        bool parallel = true;
        for (const Spectrum& s : set.spectra)
            if (s.peaks.size() != set.average.peaks.size()) parallel = false;
        if (!parallel) {
            removePeaks(set, true);
            pickPeaks(set, *picking);
        }
    }
    return prep;
}

// Undoes the temporary mean and its peaks only. Peaks picked into the spectra stay in the set, and
// so do peaks given to an average that existed before.
void restoreAverage(SpectrumSet& set, const PeakTablePreparation& prep) {
    if (prep.averageExisted) return;
    set.average.intensities.clear();
    set.average.peaks.clear();
}

// `cellOf` turns a peak into the number shown, height or area, so both peak tables share this
// layout. With `noise` each spectrum takes two columns, value then S/N, and the header and the
// rows must keep that same order.
template <typename CellOf>
void writePeakRows(FileWriter& out, const SpectrumSet& set, CellOf cellOf,
                   ProgressScope& progress, NumberStyle style, const PeakNoise* noise) {
    std::vector<PeakSnr> snr;
    if (noise) {
        snr.resize(set.spectra.size());
        // Each task writes only its own element of `snr`, which already has its full size, so no
        // locking is needed.
        parallelFor(set.spectra.size(), [&](std::size_t k, unsigned) {
            snr[k] = peakSignalToNoise(set.spectra[k], *noise);
        });
        out.put("Average m/z,");
        for (std::size_t j = 0; j < set.spectra.size(); ++j) {
            if (j > 0) out.put(',');
            const std::string& name = set.spectra[j].name;
            char level[48];
            std::snprintf(level, sizeof level, " S/N (noise %.6g)", snr[j].noiseLevel);
            out.put(tableNameCell(name));
            out.put(',');
            out.put(tableNameCell(name + level));
        }
        out.endLine();
    } else {
        writeNamesHeader(out, "Average m/z,", set);
    }
    const std::vector<Peak>& rows = set.average.peaks;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        progress.step();
        // Neighbouring average peaks at the same x give one row, the first. The index still
        // advances: with peaks at 100, 100 and 250, the row for 250 reads peak 2 of each spectrum,
        // not peak 1.
        if (i > 0 && rows[i].x == rows[i - 1].x) continue;
        out.number(rows[i].x, style);
        for (std::size_t k = 0; k < set.spectra.size(); ++k) {
            const Spectrum& s = set.spectra[k];
            out.put(',');
            // Lists can be shorter than the average's, above all in the area export, which never
            // picks again; the missing cells become 0 so the columns stay aligned.
            out.number(i < s.peaks.size() ? cellOf(s.peaks[i]) : 0.0, style);
            if (!noise) continue;
            out.put(',');
            out.number(i < snr[k].snr.size() ? snr[k].snr[i] : 0.0, style);
        }
        out.endLine();
    }
}

}  // namespace

FileResult exportSingleFile(const SpectrumSet& set, const std::string& path, bool append,
                            NumberStyle style) {
    if (set.empty()) return kExportNothing;
    FileWriter out;
    if (!out.open(path, append)) return {kExportWriteFailed, out.error()};
    std::string caption;
    if (append) {
        // Only the caption loses trailing 'z' characters, so "table.csvz" is shown as "table.csv";
        // the file is already open under the full path.
        std::string shown = path;
        while (!shown.empty() && shown.back() == 'z') shown.pop_back();
        caption = "Saving to " + shown;
    } else {
        caption = "Exporting to " + path;
    }
    ProgressScope progress(set.progress(), caption, toInt(set.xAxis.size()));
    // Written on every call, so appending adds a complete table with its own header. Each row
    // below ends with a line break, which lets the next appended table start on a new line.
    writeNamesHeader(out, "m/z,", set);
    for (std::size_t i = 0; i < set.xAxis.size(); ++i) {
        out.number(set.xAxis[i], style);
        for (const Spectrum& s : set.spectra) {
            out.put(',');
            out.number(i < s.intensities.size() ? s.intensities[i] : 0.0, style);
        }
        out.endLine();
        progress.step();
    }
    return finish(out);
}

FileResult exportSeparateFiles(const SpectrumSet& set, const std::string& folder,
                               std::vector<std::string>* renamed, NumberStyle style) {
    if (set.empty()) return kExportNothing;
    ProgressScope progress(set.progress(), "Exporting to ", toInt(set.spectra.size()));
    std::string base = folder;
    if (!base.empty() && base.back() != '/') base.push_back('/');
    FileResult result = kExportWritten;
    // Two spectra of one name (or a name equal to another's number) would write one file; the
    // later ones get " (2)", " (3)"... so that no file of this export replaces another.
    std::unordered_set<std::string> used;
    for (const Spectrum& s : set.spectra) {
        // Positions count from 0 and file names from 1: an unnamed spectrum at position 0 goes to
        // "1.csv".
        const std::string stem = isUnsafeFileName(s.name) ? std::to_string(s.position + 1) : s.name;
        std::string fileName = stem + ".csv";
        // Three spectra named "a" become "a.csv", "a (2).csv" and "a (3).csv". A later one really
        // named "a (2)" then finds its name taken and becomes "a (2) (2).csv".
        for (int k = 2; used.count(fileName) != 0; ++k)
            fileName = stem + " (" + std::to_string(k) + ").csv";
        // ".csv" adds exactly four characters, so any other length means a number was appended. A
        // name replaced by the spectrum's position is not reported here.
        if (renamed && fileName.size() != stem.size() + 4)
            renamed->push_back(stem + ".csv -> " + fileName);
        used.insert(fileName);
        const std::string path = base + fileName;
        progress.setCaption("Exporting to " + path);
        FileWriter out;
        if (out.open(path, false)) {
            // The shorter length wins, so neither the axis nor the intensities are read past their
            // end.
            const std::size_t n = std::min(set.xAxis.size(), s.intensities.size());
            writeTwoColumns(
                out, set.xAxis, n, [&](std::size_t i) { return s.intensities[i]; }, nullptr,
                style);
        }
        // The first file that fails names the reason; the others are still written.
        if (!out.close() && result.code == kExportWritten)
            result = {kExportWriteFailed, out.error()};
        progress.step();
    }
    return result;
}

std::string separateFilesRenamedNotice(const std::vector<std::string>& renamed) {
    std::string text = kSeparateFilesRenamed;
    for (const std::string& line : renamed) text += "\n" + line;
    return text;
}

// Needs an average already in the set; unlike the peak tables, it computes none.
FileResult exportAverage(const SpectrumSet& set, const std::string& path, NumberStyle style) {
    if (set.empty() || !set.hasAverage()) return kExportNothing;
    FileWriter out;
    if (!out.open(path, false)) return {kExportNothing, out.error()};
    const std::size_t n = std::min(set.xAxis.size(), set.average.intensities.size());
    ProgressScope progress(set.progress(), "Exporting to " + path, toInt(n));
    out.put("Avg,");
    out.integer(set.average.sourceCount);
    out.endLine();
    writeTwoColumns(
        out, set.xAxis, n, [&](std::size_t i) { return set.average.intensities[i]; }, &progress,
        style);
    if (out.close()) return kExportWritten;
    return {kExportNothing, out.error()};
}

FileResult exportPeakIntensities(SpectrumSet& set, const std::string& path, double cutoff,
                                 int window, double heightRatio, NumberStyle style) {
    // PickOptions takes the window before the cutoff, the reverse of this parameter list. No noise
    // settings are passed on, so the table has no S/N columns.
    return exportPeakIntensities(set, path, PickOptions{window, cutoff, heightRatio}, style);
}

FileResult exportPeakIntensities(SpectrumSet& set, const std::string& path,
                                 const PeakPicking& picking, NumberStyle style,
                                 const PeakNoise* snr) {
    if (set.empty()) return kExportNothing;
    FileWriter out;
    // Opening comes before the peak lists are prepared, so a path that cannot be opened leaves the
    // set's peaks and average as they were.
    if (!out.open(path, false)) return {kExportWriteFailed, out.error()};
    ProgressScope progress(set.progress(), "Exporting peaks to " + path, toInt(set.spectra.size()));
    const PeakTablePreparation prep = preparePeakLists(set, &picking);
    writePeakRows(
        out, set, [](const Peak& p) { return p.height; }, progress, style, snr);
    restoreAverage(set, prep);
    return finish(out);
}

FileResult exportPeakAreas(SpectrumSet& set, const std::string& path, float percent,
                           NumberStyle style, const PeakNoise* snr) {
    if (set.empty()) return kExportNothing;
    FileWriter out;
    if (!out.open(path, false)) return {kExportWriteFailed, out.error()};
    ProgressScope progress(set.progress(), "Exporting peaks to " + path, toInt(set.spectra.size()));
    // Null means no picking: areas come from the peaks already there. If neither the average nor
    // the first spectrum has peaks, the file holds only the header.
    const PeakTablePreparation prep = preparePeakLists(set, nullptr);
    writePeakRows(
        out, set, [percent](const Peak& peak) { return peakArea(peak, percent); }, progress,
        style, snr);
    restoreAverage(set, prep);
    return finish(out);
}

}  // namespace veltrane
