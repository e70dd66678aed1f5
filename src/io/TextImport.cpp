#include "io/TextImport.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>

#include "io/ImportLineReader.h"

namespace veltrane {

namespace {

int progressRange(std::int64_t n) { return static_cast<int>(std::min<std::int64_t>(n, INT_MAX)); }

// A table being read: its x values and one column per spectrum that receives values, all of
// the same length after every row (rows waiting in the staging block included).
//
// Rows are parsed into a small row-major block and moved into the columns a block at a time:
// writing each value straight into its column would touch as many memory pages per row as
// there are spectra, and the address-translation misses would cost more than the parsing.
class Table {
public:
    std::vector<double> axis;
    std::vector<std::vector<double>> columns;

    void startColumns(std::size_t count, std::int64_t rows) {
        columns.resize(count);
        for (auto& c : columns) c.reserve(static_cast<std::size_t>(std::max<std::int64_t>(rows, 0)));
        staged_.assign(count * kBlockRows, 0.0);
        stagedRows_ = 0;
    }

    // One data row: x, then the spectra left to right while the cells are numeric. Spectra the
    // row does not reach get 0 so that every value stays at the row of its x. A decreasing x
    // restarts the whole table. Rows whose first cell is not numeric are ignored.
    void addRow(std::string_view line) {
        const char* p = line.data();
        const char* const end = p + line.size();
        if (!skipSeparators(p, end) || !startsNumeric(*p)) return;
        const double x = takeNumber(p, end);
        if (!axis.empty() && x < axis.back()) {
            axis.clear();
            for (auto& c : columns) c.clear();
            stagedRows_ = 0;
        }
        axis.push_back(x);
        const std::size_t n = columns.size();
        double* row = staged_.data() + stagedRows_ * n;
        std::size_t k = 0;
        for (; k < n; ++k) {
            if (!skipSeparators(p, end) || !startsNumeric(*p)) break;
            row[k] = takeNumber(p, end);
        }
        for (; k < n; ++k) row[k] = 0.0;
        if (++stagedRows_ == kBlockRows) flush();
    }

    // Moves the staged rows into the columns; call before using the columns.
    void flush() {
        const std::size_t n = columns.size();
        for (std::size_t k = 0; k < n; ++k) {
            std::vector<double>& c = columns[k];
            for (std::size_t r = 0; r < stagedRows_; ++r) c.push_back(staged_[r * n + k]);
        }
        stagedRows_ = 0;
    }

private:
    static constexpr std::size_t kBlockRows = 32;
    std::vector<double> staged_;
    std::size_t stagedRows_ = 0;
};

std::vector<std::string> headerNames(std::string_view line) {
    std::vector<std::string> names;
    const char* p = line.data();
    const char* const end = p + line.size();
    bool first = true;
    while (skipSeparators(p, end)) {
        const std::string_view cell = takeCell(p, end);
        if (!first) names.emplace_back(cell);
        first = false;
    }
    return names;
}

// Reads header lines and the first data line of a plain (non-project) table. Returns false when
// the file is not a text table.
bool readHead(LineReader& reader, ProgressScope& bar, Table& table, std::vector<std::string>& names,
              std::int64_t rows) {
    std::string_view line;
    if (!reader.next(line)) return true;  // empty file: no data
    if (line.empty() || !isTextByte(line[0])) return false;
    bar.step();
    while (line.empty() || !startsNumeric(line[0])) {
        names = headerNames(line);
        if (!reader.next(line)) return true;
        bar.step();
    }
    const char* p = line.data();
    const char* const end = p + line.size();
    skipSeparators(p, end);
    table.axis.push_back(parseCell(takeCell(p, end)));
    std::vector<double> first;
    while (skipSeparators(p, end)) first.push_back(parseCell(takeCell(p, end)));
    table.startColumns(first.size(), rows);
    for (std::size_t k = 0; k < first.size(); ++k) table.columns[k].push_back(first[k]);
    return true;
}

Spectrum newSpectrum(SpectrumSet& set, std::vector<double>&& values, int position) {
    Spectrum s;
    s.intensities = std::move(values);
    s.axis = &set.xAxis;
    s.position = position;
    return s;
}

// Brings spectra read on axis `n` onto the set's axis as the user chooses. Returns an import
// result; on anything but kImportDone the set is unchanged. `fresh` are not in the set yet.
int reconcileTable(SpectrumSet& set, const std::vector<double>& n, std::vector<Spectrum>& fresh,
                   IRescaleAsker* asker, bool& keep) {
    rescaleDlg dialog;
    dialog.from = std::min(n.front(), set.xAxis.front());
    dialog.to = std::max(n.back(), set.xAxis.back());
    dialog.confirmed = asker ? asker->ask(dialog) : true;
    keep = dialog.confirmed;
    if (!keep) return kImportDone;

    const int existing = static_cast<int>(set.spectra.size());
    if (dialog.choice == kRescaleGrid) {
        const std::vector<double> grid = buildGrid(dialog.from, dialog.to, dialog.step);
        if (grid.empty()) return kImportGridRefused;
        rebinSpectra(set, grid, existing);
        for (auto& s : fresh) s.intensities = rebinSpectrum(set, n, s.intensities);
        return kImportDone;
    }
    if (dialog.choice == kRescaleMerge && fresh.size() == 1) {
        std::vector<double> values = std::move(fresh[0].intensities);
        set.spectra.push_back(std::move(fresh[0]));
        set.spectra.back().intensities = mergeScales(set, n, values);
        fresh.clear();
        return kImportDone;
    }
    // A single point gives no line to interpolate along.
    if (n.size() < 2) return kImportNotSpectra;
    for (auto& s : fresh) s.intensities = interpolateSpectrum(set, n, s.intensities, existing);
    return kImportDone;
}

int finishTable(SpectrumSet& set, Table& table, const std::vector<std::string>& names, bool firstLoad,
                bool projectData, IRescaleAsker* asker) {
    if (firstLoad || projectData) {
        if (table.axis.size() < 2) {
            set.spectra.clear();
            set.xAxis.clear();
            return kImportNotSpectra;
        }
    } else if (table.axis.empty()) {
        set.commitLoaded();
        return kImportDone;
    }

    if (projectData) {
        set.xAxis = std::move(table.axis);
        for (std::size_t k = 0; k < table.columns.size(); ++k)
            set.spectra[k].intensities = std::move(table.columns[k]);
        set.commitLoaded();
        return kImportDone;
    }

    const int e = static_cast<int>(set.spectra.size());
    std::vector<Spectrum> fresh;
    fresh.reserve(table.columns.size());
    for (std::size_t k = 0; k < table.columns.size(); ++k) {
        fresh.push_back(newSpectrum(set, std::move(table.columns[k]), e + static_cast<int>(k)));
        if (names.size() >= 2 && k < names.size()) fresh.back().name = names[k];
    }

    if (firstLoad) {
        set.xAxis = std::move(table.axis);
    } else if (!sameAxis(table.axis, set.xAxis)) {
        bool keep = true;
        const int result = reconcileTable(set, table.axis, fresh, asker, keep);
        if (result != kImportDone) return result;
        if (!keep) fresh.clear();
    }
    for (auto& s : fresh) set.spectra.push_back(std::move(s));
    set.commitLoaded();
    return kImportDone;
}

std::string fileTitle(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

enum class FileRead { kOk, kCannotOpen, kNotText };

// A two-column spectrum file: one point per line whose first two cells are numeric; a decreasing
// x starts the file over. Throws InvalidConversionException on a numeric-looking cell that holds
// no number.
FileRead readTwoColumns(LineReader& reader, const std::string& path, std::vector<double>& xs,
                        std::vector<double>& ys) {
    xs.clear();
    ys.clear();
    if (!reader.open(path)) return FileRead::kCannotOpen;
    std::string_view line;
    bool first = true;
    while (reader.next(line)) {
        if (first && (line.empty() || !isTextByte(line[0]))) return FileRead::kNotText;
        first = false;
        const char* p = line.data();
        const char* const end = p + line.size();
        if (!skipSeparators(p, end) || !startsNumeric(*p)) continue;
        const std::string_view xCell = takeCell(p, end);
        if (!skipSeparators(p, end) || !startsNumeric(*p)) continue;
        const double x = parseCell(xCell);
        const double y = parseCell(takeCell(p, end));
        if (!xs.empty() && x < xs.back()) {
            xs.clear();
            ys.clear();
        }
        xs.push_back(x);
        ys.push_back(y);
    }
    return FileRead::kOk;
}

bool endsWithNoCase(const std::string& name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    for (std::size_t k = 0; k < suffix.size(); ++k) {
        char c = name[name.size() - suffix.size() + k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[k]) return false;
    }
    return true;
}

void collectFolders(const std::filesystem::path& dir, std::vector<std::filesystem::path>& out) {
    namespace fs = std::filesystem;
    std::vector<fs::path> children;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), stop; !ec && it != stop; it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec)) children.push_back(it->path());
    std::sort(children.begin(), children.end());
    for (const auto& child : children) collectFolders(child, out);
    out.push_back(dir);
}

std::vector<std::string> filesEndingIn(const std::filesystem::path& dir, std::string_view suffix) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), stop; !ec && it != stop; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (it->is_regular_file(ec) && endsWithNoCase(name, suffix)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

bool sameAxis(std::span<const double> a, std::span<const double> b) {
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    auto tenths = [](double v) { return std::floor(10.0 * v); };
    return tenths(a.front()) == tenths(b.front()) && tenths(a.back()) == tenths(b.back());
}

int loadTextFile(SpectrumSet& set, const std::string& path, bool firstLoad, bool projectData,
                 IRescaleAsker* asker) {
    LineReader reader;
    if (!reader.open(path)) return kImportCannotOpen;
    const std::int64_t lines = reader.countLines();
    ProgressScope bar(set.progress(), "Loading from file", progressRange(lines));

    Table table;
    table.axis.reserve(static_cast<std::size_t>(lines));
    std::vector<std::string> names;
    try {
        std::string_view line;
        bool more = true;
        if (projectData) {
            table.startColumns(set.spectra.size(), lines);
            while ((more = reader.next(line)) && !line.empty() && line[0] == '+') bar.step();
        } else {
            if (!readHead(reader, bar, table, names, lines)) return kImportNotSpectra;
            more = reader.next(line);
        }
        for (; more; more = reader.next(line)) {
            table.addRow(line);
            bar.step();
        }
        table.flush();
    } catch (const InvalidConversionException&) {
        return kImportNotSpectra;
    }
    return finishTable(set, table, names, firstLoad, projectData, asker);
}

int loadFolder(SpectrumSet& set, const std::string& folder, IRescaleAsker* asker) {
    const std::vector<std::string> files = listSpectrumFiles(folder);
    ProgressScope bar(set.progress(), "Loading from folder", progressRange(static_cast<std::int64_t>(files.size())));
    bool asked = false;
    rescaleDlg answer;
    // One reader and one pair of point buffers for all files: their capacity carries over, and
    // each spectrum gets an exactly sized copy.
    LineReader reader;
    std::vector<double> xs, ys;

    for (const std::string& path : files) {
        Spectrum s;
        s.name = fileTitle(path);
        s.position = static_cast<int>(set.spectra.size());
        s.axis = &set.xAxis;
        bar.step();
        bar.setCaption("Loading from " + s.name);
        FileRead read = FileRead::kOk;
        try {
            read = readTwoColumns(reader, path, xs, ys);
        } catch (const InvalidConversionException&) {
            return kImportNotSpectra;
        }
        if (read == FileRead::kCannotOpen) return kImportCannotOpen;
        if (read == FileRead::kNotText) return kImportNotSpectra;
        if (xs.size() < 3) continue;

        if (set.xAxis.empty()) {
            set.xAxis = xs;
            s.intensities = ys;
        } else if (sameAxis(xs, set.xAxis)) {
            s.intensities = ys;
        } else {
            if (!asked) {
                answer.from = std::min(xs.front(), set.xAxis.front());
                answer.to = std::max(xs.back(), set.xAxis.back());
                answer.confirmed = asker ? asker->ask(answer) : true;
                if (!answer.confirmed) answer.choice = kRescaleInterpolate;
                asked = true;
            }
            if (answer.choice == kRescaleMerge) {
                set.spectra.push_back(std::move(s));
                set.spectra.back().intensities = mergeScales(set, xs, ys);
                continue;
            }
            if (answer.choice == kRescaleGrid) {
                const double from = std::min(answer.from, xs.front());
                const double to = std::max(answer.to, xs.back());
                const std::vector<double> grid = buildGrid(from, to, answer.step);
                if (grid.empty()) return kImportGridRefused;
                answer.from = from;
                answer.to = to;
                rebinSpectra(set, grid, static_cast<int>(set.spectra.size()));
                s.intensities = rebinSpectrum(set, xs, ys);
            } else {
                s.intensities = interpolateSpectrum(set, xs, ys, static_cast<int>(set.spectra.size()));
            }
        }
        set.spectra.push_back(std::move(s));
    }
    if (set.spectra.empty()) return kImportDoesNotFit;
    set.rebindAxes();
    set.commitLoaded();
    return kImportDone;
}

int loadAverage(SpectrumSet& set, const std::string& path) {
    LineReader reader;
    if (!reader.open(path)) return kImportCannotOpen;
    std::vector<double> xs, values;
    std::string_view line;
    bool first = true;
    while (reader.next(line)) {
        if (first && !line.empty() && line[0] == 'A') {
            set.average.sourceCount = plainAtoi(line.size() > 4 ? line.substr(4) : std::string_view());
            first = false;
            continue;
        }
        first = false;
        if (line.empty() || !startsNumeric(line[0])) continue;
        const std::size_t sep = line.find_first_of(",\t ", 1);
        if (sep == std::string_view::npos) continue;
        std::size_t value = sep + 1;
        while (value < line.size() && (line[value] == ' ' || line[value] == '\t')) ++value;
        xs.push_back(plainAtof(line));
        values.push_back(plainAtof(line.substr(value)));
    }
    if (!sameAxis(xs, set.xAxis)) return kImportDoesNotFit;
    if (xs.size() >= 3) {
        set.average.intensities = std::move(values);
        set.average.axis = &set.xAxis;
    }
    return kImportDone;
}

std::vector<std::string> listSpectrumFiles(const std::string& folder) {
    std::string root = folder;
    while (root.size() > 1 && (root.back() == '/' || root.back() == '\\')) root.pop_back();
    std::vector<std::filesystem::path> folders;
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) return {};
    collectFolders(root, folders);
    std::vector<std::string> paths;
    for (std::string_view suffix : {std::string_view(".csv"), std::string_view(".txt")})
        for (const auto& dir : folders)
            for (const std::string& name : filesEndingIn(dir, suffix))
                paths.push_back((dir / name).string());
    return paths;
}

void nameImportedSpectra(SpectrumSet& set, std::size_t firstNew, const std::string& path) {
    if (firstNew >= set.spectra.size()) return;
    const std::string title = fileTitle(path);
    const std::size_t added = set.spectra.size() - firstNew;
    for (std::size_t k = firstNew; k < set.spectra.size(); ++k) {
        Spectrum& s = set.spectra[k];
        if (!s.name.empty()) continue;
        s.name = added == 1 ? title : title + "_" + std::to_string(k - firstNew + 1);
    }
}

}  // namespace veltrane
