#include "io/TextImport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>

#include "data/Parallel.h"
#include "io/ColumnStorage.h"
#include "io/ImportLineReader.h"

namespace veltrane {

namespace {

// A batch of folder files reserves at most this much for their spectra, and the slots hold as
// much for their x values.
constexpr std::size_t kFolderBatchBytes = std::size_t{24} << 20;
constexpr std::size_t kFolderBatchFiles = 64;
// Folder files are read a block of this size at a time (most fit in one).
constexpr std::size_t kFileBlockBytes = std::size_t{1} << 20;

// Rows that lack cells are padded with zeros. A table may hold this many values (x included)
// whatever it is made of, and beyond that at most kSparseFactor times the values its cells
// actually gave: a short file of one very wide row followed by many bare x values would
// otherwise need memory out of all proportion to its size. Real tables miss a few cells, not
// most of them.
constexpr std::size_t kTableAllowance = std::size_t{4} << 20;
constexpr std::size_t kPieceAllowance = std::size_t{256} << 10;
constexpr std::size_t kSparseFactor = 8;

int progressRange(std::int64_t n) { return static_cast<int>(std::min<std::int64_t>(n, INT_MAX)); }

// Tells a table whose padding would outgrow the values it holds (see kSparseFactor).
struct SparseTable {};

bool tooSparse(std::size_t held, std::size_t decoded, std::size_t allowance) {
    return held > allowance && held / kSparseFactor > decoded;
}

// The texts the exports and the project writer use for the values a number cannot show: they
// fill the whole cell.
bool takeSpecialValue(const char*& p, const char* end, double& value) {
    const char* q = p;
    const bool negative = *q == '-';
    if (negative) ++q;
    const auto left = static_cast<std::size_t>(end - q);
    double v = 0.0;
    if (left >= 3 && std::memcmp(q, "inf", 3) == 0)
        v = HUGE_VAL;
    else if (left >= 3 && std::memcmp(q, "nan", 3) == 0)
        v = std::nan("");
    else
        return false;
    q += 3;
    if (q != end && !isCellSeparator(*q)) return false;
    value = negative ? -v : v;
    p = q;
    return true;
}

// A data cell whose number is followed by anything but a separator: reading the number and
// dropping the rest would change the value without a word. `line` counts from 1.
struct JunkCell {
    std::uint64_t line = 0;
    std::string cell;
};

// The cell as a message may show it: short, and printable whatever bytes the file held.
std::string shownCell(std::string_view cell) {
    constexpr std::size_t kShown = 32;
    std::string shown;
    for (char c : cell.substr(0, kShown)) {
        const auto u = static_cast<unsigned char>(c);
        shown += u >= 0x20 && u < 0x7f ? c : '?';
    }
    if (cell.size() > kShown) shown += "...";
    return shown;
}

std::string junkMessage(const JunkCell& junk) {
    return "line " + std::to_string(junk.line) + " holds " + junk.cell + ", which is not a number";
}

std::string sizeText(std::size_t bytes) {
    if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0)
        return std::to_string(bytes >> 20) + " MB";
    return std::to_string(bytes) + " bytes";
}

std::string lineLimitMessage(const LineReader& reader) {
    return "it holds a line longer than " + sizeText(reader.lineLimit()) + ", the limit";
}

// A line beyond the reader's limit: the file is refused with `message`.
struct LineTooLong {
    std::string message;
};

enum CellRead { kCellNotNumeric, kCellRead, kCellJunk };

// A numeric cell at `p` (not a separator). `strict`: a number that does not fill its cell is
// junk rather than the cell's value.
template <bool kSpecials>
CellRead takeCellValue(const char*& p, const char* end, double& value, bool strict) {
    if constexpr (kSpecials) {
        if ((*p == 'i' || *p == 'n' || *p == '-') && takeSpecialValue(p, end, value))
            return kCellRead;
    }
    if (!startsNumeric(*p)) return kCellNotNumeric;
    if (!strict) {
        value = takeLineNumber(p, end);
        return kCellRead;
    }
    if (takePlainLineNumber(p, end, value)) return kCellRead;
    return parseWholeCell(takeCell(p, end), value) ? kCellRead : kCellJunk;
}

// A row parseRow refused for a junk cell, which `junk` then points to.
constexpr std::ptrdiff_t kJunkRow = -2;

// One row of a table: -1 when its first cell is not numeric (the row is ignored), kJunkRow when
// a cell it reads holds junk (only when `strict`). Otherwise x and the n spectra left to right
// while the cells are numeric; spectra the row does not reach get 0 so that every value stays
// at the row of its x. Returns the number of spectrum cells the row gave. `line` must come
// from a LineReader.
template <bool kSpecials>
std::ptrdiff_t parseRow(const char* p, const char* end, std::size_t n, double& x, double* row,
                        bool strict, const char*& junk) {
    if (!skipSeparators(p, end)) return -1;
    const char* cell = p;
    CellRead read = takeCellValue<kSpecials>(p, end, x, strict);
    if (read != kCellRead) {
        junk = cell;
        return read == kCellJunk ? kJunkRow : -1;
    }
    std::size_t k = 0;
    for (; k < n; ++k) {
        if (!skipSeparators(p, end)) break;
        cell = p;
        read = takeCellValue<kSpecials>(p, end, row[k], strict);
        if (read == kCellJunk) {
            junk = cell;
            return kJunkRow;
        }
        if (read == kCellNotNumeric) break;
    }
    const auto given = static_cast<std::ptrdiff_t>(k);
    for (; k < n; ++k) row[k] = 0.0;
    return given;
}

std::ptrdiff_t parseAnyRow(bool specials, bool strict, const char* p, const char* end,
                           std::size_t n, double& x, double* row, const char*& junk) {
    return specials ? parseRow<true>(p, end, n, x, row, strict, junk)
                    : parseRow<false>(p, end, n, x, row, strict, junk);
}

// The memory the computer has, for refusing at once a table that could never fit.
std::size_t physicalMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page <= 0) return SIZE_MAX;
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(page);
}

// The rows parsed from one stretch of whole lines.
struct Piece {
    const char* begin = nullptr;
    const char* end = nullptr;
    std::vector<double> xs;
    std::size_t rows = 0;
    std::size_t lines = 0;
    std::size_t keepFrom = 0;  // rows before it were undone by a restart within the block
    std::size_t decoded = 0;   // values the cells of its rows gave, x included
    bool sparse = false;       // stopped: padding would outgrow the values (see kSparseFactor)
    bool junk = false;         // stopped at line `lines` of the piece, which holds `junkCell`
    std::string junkCell;

    // `values`: the piece's staging, row-major, n per row; kept from block to block.
    void parse(std::size_t n, std::vector<double>& values, bool specials, bool strict) {
        rows = lines = decoded = 0;
        sparse = junk = false;
        for (const char* p = begin; p != end;) {
            const char* lf =
                static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            const char* const next = lf ? lf + 1 : end;
            const char* stop = lf ? lf : end;
            if (stop != p && stop[-1] == '\r') --stop;
            if (xs.size() == rows || values.size() < (rows + 1) * n) {
                const std::size_t first = std::min<std::size_t>(
                    64, std::max<std::size_t>(1, 65536 / std::max<std::size_t>(n, 1)));
                const std::size_t room = std::max<std::size_t>({first, 2 * rows, rows + 1});
                if (tooSparse(room * (n + 1), decoded + n + 1, kPieceAllowance)) {
                    sparse = true;
                    return;
                }
                if (xs.size() < room) xs.resize(room);
                if (values.size() < room * n) {
                    reserveBlock(values, room * n);
                    values.resize(room * n);
                }
            }
            const char* junkAt = nullptr;
            const std::ptrdiff_t given = parseAnyRow(specials, strict, p, stop, n, xs[rows],
                                                     values.data() + rows * n, junkAt);
            if (given == kJunkRow) {
                const char* cellEnd = junkAt;
                takeCell(cellEnd, stop);
                junkCell = shownCell({junkAt, static_cast<std::size_t>(cellEnd - junkAt)});
                junk = true;
                return;
            }
            if (given >= 0) {
                ++rows;
                decoded += static_cast<std::size_t>(given) + 1;
            }
            ++lines;
            p = next;
        }
    }
};

// One column of row-major staging, for appending to a column without zero-filling it first.
class StagedColumn {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = double;
    using difference_type = std::ptrdiff_t;
    using pointer = const double*;
    using reference = const double&;

    StagedColumn() = default;
    StagedColumn(const double* values, std::size_t index, std::size_t stride)
        : values_(values), index_(index), stride_(stride) {}
    reference operator*() const { return values_[index_]; }
    StagedColumn& operator++() {
        index_ += stride_;
        return *this;
    }
    StagedColumn operator++(int) {
        StagedColumn before = *this;
        index_ += stride_;
        return before;
    }
    bool operator==(const StagedColumn& other) const { return index_ == other.index_; }

private:
    const double* values_ = nullptr;
    std::size_t index_ = 0;
    std::size_t stride_ = 1;
};

// A table being read: its x values and one column per spectrum that receives values.
//
// The rows of a block of lines are parsed by all workers into row-major pieces; then, in file
// order, their x values decide where a decreasing x restarts the table, and the values are
// moved into the columns a range of columns per worker (writing each value straight into its
// column while parsing would touch as many memory pages per row as there are spectra). The
// values of block i are moved while block i + 1 is parsed and block i + 2 is read.
class Table {
public:
    std::vector<double> axis;
    std::vector<std::vector<double>> columns;
    std::size_t rowBytes = 0;  // the length of a typical row, when known: sizes the staging
    // Cells may be inf, -inf, nan or -nan, as the program's own exports write a value a number
    // cannot show: read as what they say, never as the end of the row (which would zero the
    // rest of it).
    bool specials = true;
    // A number followed by anything but a separator is refused (JunkCell), not read as the
    // number. Projects keep the lenient reading their tables were always read with.
    bool strict = false;
    std::uint64_t linesRead = 0;  // lines of the file before the first one readBlocks reads
    std::string xHeader;       // the first cell of the header line that names the spectra
    // A file the rows go to, row-major, instead of the columns (the columns then stay empty):
    // a table turned into a cache holds a few blocks of rows in memory, never the whole table.
    // A decreasing x empties it as it empties the columns.
    int spillFd = -1;
    bool spillFailed = false;
    std::size_t restarts = 0;  // times a decreasing x started the table over

    // True when every row read so far gave a value for every spectrum: no padding at all.
    [[nodiscard]] bool dense() const { return held_ == decoded_; }

    // One column per spectrum, each with room, populated before the values are written, for the
    // rows the rest of the file can hold: no more than its lines, and no more than rows as long
    // as the first one fill (rows lacking cells grow the columns as they come). `rest`: the
    // bytes after the first row; `lineRow`: the length of that row.
    void startColumns(std::size_t count, std::int64_t lines, std::uint64_t rest,
                      std::size_t lineRow) {
        // Every spectrum costs its own bookkeeping, whatever its length, in the set and in
        // its undo states.
        constexpr std::size_t kSpectrumCost = 4 * sizeof(Spectrum) + 256;
        if (count > physicalMemory() / kSpectrumCost) throw std::bad_alloc();
        rowBytes = std::max<std::size_t>(lineRow, 1);
        const std::uint64_t byLength = rest / rowBytes * 9 / 8 + 8;
        // A negative count: the lines were not counted.
        const std::uint64_t byLines =
            lines < 0 ? byLength : static_cast<std::uint64_t>(lines);
        const auto room = static_cast<std::size_t>(std::min(byLength, byLines));
        axis.reserve(room);
        columns.resize(count);
        if (spillFd < 0) reserveColumns(columns, room);
    }

    // A single row read by itself (before the blocks).
    void addRow(std::string_view line) {
        const std::size_t n = columns.size();
        single_.resize(n);
        double x = 0.0;
        const char* junk = nullptr;
        const std::ptrdiff_t given = parseAnyRow(specials, strict, line.data(),
                                                 line.data() + line.size(), n, x, single_.data(),
                                                 junk);
        if (given == kJunkRow) {
            const char* cellEnd = junk;
            takeCell(cellEnd, line.data() + line.size());
            throw JunkCell{linesRead, shownCell({junk, static_cast<std::size_t>(cellEnd - junk)})};
        }
        if (given < 0) return;
        if (!axis.empty() && x < axis.back()) {
            axis.clear();
            for (auto& c : columns) c.clear();
            ++restarts;
        }
        decoded_ += static_cast<std::size_t>(given) + 1;
        axis.push_back(x);
        for (std::size_t k = 0; k < n; ++k) columns[k].push_back(single_[k]);
    }

    // Reads the rest of the file a block at a time, stepping `bar` once per line.
    void readBlocks(LineReader& reader, ProgressScope& bar) {
        if (spillFd >= 0) spillHead();
        std::string_view block;
        bool more = reader.nextBlock(block, kBlockBytes);
        int current = 0;
        bool pending = false;  // batch 1 - current waits to be moved into the columns
        const std::size_t n = columns.size();
        const std::size_t ranges = (n + kColumnsPerItem - 1) / kColumnsPerItem;
        while (more || pending) {
            Batch& parsed = batches_[current];
            Batch& moved = batches_[1 - current];
            const bool parsing = more;
            std::size_t pieces = 0;
            if (parsing) {
                pieces = split(block, parsed);
                prepareStaging(parsed);
            }
            std::string_view following;
            bool followingMore = false;
            const std::size_t reads = parsing ? 1 : 0;
            const std::size_t moves = pending ? (spillFd >= 0 ? 1 : ranges) : 0;
            parallelFor(reads + pieces + moves, [&](std::size_t item, unsigned) {
                if (item < reads) {
                    followingMore = reader.nextBlock(following, kBlockBytes);
                } else if (item < reads + pieces) {
                    parsed.pieces[item - reads].parse(n, parsed.values[item - reads], specials,
                                                     strict);
                } else if (spillFd >= 0) {
                    spill(moved);
                } else {
                    moveIntoColumns(moved, item - reads - pieces);
                }
            });
            if (parsing) order(parsed, pieces, bar);
            pending = parsing;
            block = following;
            more = followingMore;
            current = 1 - current;
        }
    }

private:
    static constexpr std::size_t kBlockBytes = std::size_t{8} << 20;
    static constexpr std::size_t kPiecesPerBlock = 16;
    static constexpr std::size_t kColumnsPerItem = 32;

    struct Batch {
        std::vector<Piece> pieces;
        std::vector<std::vector<double>> values;  // the staging of each piece
        std::size_t count = 0;
        bool restart = false;  // the columns start over before this batch's rows
    };

    // Cuts a block into pieces of whole lines of about equal size.
    static std::size_t split(std::string_view block, Batch& batch) {
        if (batch.pieces.size() < kPiecesPerBlock) {
            batch.pieces.resize(kPiecesPerBlock);
            batch.values.resize(kPiecesPerBlock);
        }
        const char* p = block.data();
        const char* const end = p + block.size();
        std::size_t count = 0;
        for (std::size_t k = 1; k <= kPiecesPerBlock && p != end; ++k) {
            const char* stop = end;
            if (k < kPiecesPerBlock) {
                const char* target = block.data() + block.size() * k / kPiecesPerBlock;
                if (target < p) target = p;
                const void* lf = std::memchr(target, '\n', static_cast<std::size_t>(end - target));
                stop = lf ? static_cast<const char*>(lf) + 1 : end;
            }
            batch.pieces[count].begin = p;
            batch.pieces[count].end = stop;
            ++count;
            p = stop;
        }
        batch.count = count;
        return count;
    }

    // Sizes the staging of a batch for the rows its pieces are expected to hold, all at once so
    // that it can be populated at once; parsing grows it further if needed.
    void prepareStaging(Batch& batch) const {
        if (rowBytes == 0 || batch.count == 0) return;
        const std::size_t n = columns.size();
        std::size_t rows = 0;
        for (std::size_t i = 0; i < batch.count; ++i) {
            const auto bytes =
                static_cast<std::size_t>(batch.pieces[i].end - batch.pieces[i].begin);
            // Never more values than the piece has pairs of bytes: a number and its separator.
            rows = std::max(rows, std::min(bytes / rowBytes * 9 / 8 + 8,
                                           bytes / (2 * std::max<std::size_t>(n, 1)) + 1));
        }
        reserveColumns(batch.values, rows * n);
        for (std::size_t i = 0; i < batch.pieces.size(); ++i) {
            if (batch.values[i].size() < rows * n) batch.values[i].resize(rows * n);
            if (batch.pieces[i].xs.size() < rows) batch.pieces[i].xs.resize(rows);
        }
    }

    // The rows of a parsed batch in file order: extends the axis, notes where a decreasing x
    // restarts the table and steps the bar for every line.
    void order(Batch& batch, std::size_t pieces, ProgressScope& bar) {
        batch.restart = false;
        const std::size_t n = columns.size();
        for (std::size_t i = 0; i < pieces; ++i) {
            Piece& piece = batch.pieces[i];
            if (piece.junk) throw JunkCell{linesRead + piece.lines + 1, piece.junkCell};
            if (piece.sparse) throw SparseTable();
            linesRead += piece.lines;
            decoded_ += piece.decoded;
            piece.keepFrom = 0;
            for (std::size_t r = 0; r < piece.rows; ++r) {
                const double x = piece.xs[r];
                if (!axis.empty() && x < axis.back()) {
                    axis.clear();
                    batch.restart = true;
                    ++restarts;
                    for (std::size_t j = 0; j < i; ++j)
                        batch.pieces[j].keepFrom = batch.pieces[j].rows;
                    piece.keepFrom = r;
                }
                axis.push_back(x);
            }
            // Counted over the whole table, restarts included: discarded rows cost memory too.
            held_ += piece.rows * (n + 1);
            if (tooSparse(held_, decoded_, kTableAllowance)) throw SparseTable();
            for (std::size_t l = 0; l < piece.lines; ++l) bar.step();
        }
    }

    // A narrow range of columns at a time: the staged rows of a piece are few enough that the
    // part of them this range reads stays in the cache from one column to the next.
    void moveIntoColumns(const Batch& batch, std::size_t range) {
        const std::size_t n = columns.size();
        const std::size_t first = range * kColumnsPerItem;
        const std::size_t last = std::min(n, first + kColumnsPerItem);
        if (batch.restart)
            for (std::size_t k = first; k < last; ++k) columns[k].clear();
        for (std::size_t i = 0; i < batch.count; ++i) {
            const Piece& piece = batch.pieces[i];
            if (piece.keepFrom >= piece.rows) continue;
            for (std::size_t k = first; k < last; ++k)
                columns[k].insert(columns[k].end(),
                                  StagedColumn(batch.values[i].data(), piece.keepFrom * n + k, n),
                                  StagedColumn(batch.values[i].data(), piece.rows * n + k, n));
        }
    }

    void spillValues(const double* values, std::size_t count) {
        const char* p = reinterpret_cast<const char*>(values);
        std::size_t left = count * sizeof(double);
        while (left > 0 && !spillFailed) {
            const ssize_t n = ::write(spillFd, p, left);
            if (n <= 0) {
                spillFailed = true;
                break;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }

    // The rows read before the blocks (the first data row) go first.
    void spillHead() {
        const std::size_t n = columns.size();
        std::vector<double> row(n);
        for (std::size_t r = 0; r < axis.size(); ++r) {
            for (std::size_t k = 0; k < n; ++k) row[k] = columns[k][r];
            spillValues(row.data(), n);
        }
        for (auto& c : columns) std::vector<double>().swap(c);
    }

    void spill(const Batch& batch) {
        const std::size_t n = columns.size();
        if (batch.restart && (::ftruncate(spillFd, 0) != 0 || ::lseek(spillFd, 0, SEEK_SET) != 0))
            spillFailed = true;
        for (std::size_t i = 0; i < batch.count; ++i) {
            const Piece& piece = batch.pieces[i];
            if (piece.keepFrom >= piece.rows) continue;
            spillValues(batch.values[i].data() + piece.keepFrom * n,
                        (piece.rows - piece.keepFrom) * n);
        }
    }

    std::vector<double> single_;
    Batch batches_[2];
    std::size_t decoded_ = 0;  // values the cells gave, x included
    std::size_t held_ = 0;     // values the rows take in memory, padding included
};

// A header cell: up to the next separator, or, when it starts with a double quote, the quoted
// text as RFC 4180 writes it (separators and line breaks inside, "" for a quote), as the
// exports write names that hold them.
std::string takeHeaderCell(const char*& p, const char* end) {
    if (p == end || *p != '"') return std::string(takeCell(p, end));
    std::string cell;
    for (++p; p != end; ++p) {
        if (*p == '"') {
            if (p + 1 != end && p[1] == '"') {
                cell.push_back('"');
                ++p;
                continue;
            }
            ++p;
            break;
        }
        cell.push_back(*p);
    }
    // Anything up to the next separator still belongs to the cell.
    const std::string_view rest = takeCell(p, end);
    cell.append(rest.data(), rest.size());
    return cell;
}

// True when the header text ends inside a quoted cell: its name goes on on the next line.
bool endsInsideQuotes(std::string_view text) {
    bool inside = false;
    bool cellStart = true;
    bool justClosed = false;  // "" inside a quoted cell is a quote, not its end
    for (const char c : text) {
        if (inside) {
            if (c == '"') {
                inside = false;
                justClosed = true;
            }
            continue;
        }
        if (c == '"' && (cellStart || justClosed))
            inside = true;
        justClosed = false;
        cellStart = !inside && isCellSeparator(c);
    }
    return inside;
}

// `quotes`: quoted cells are read as quoted (false for a header whose quotes do not close,
// which is read cell by cell as it always was).
std::vector<std::string> headerNames(std::string_view line, bool quotes) {
    std::vector<std::string> names;
    const char* p = line.data();
    const char* const end = p + line.size();
    bool first = true;
    while (skipSeparators(p, end)) {
        std::string cell = quotes ? takeHeaderCell(p, end) : std::string(takeCell(p, end));
        if (!first) names.push_back(std::move(cell));
        first = false;
    }
    return names;
}

// The first cell of a header line; empty when the line starts with a separator (no x name).
std::string firstHeaderCell(std::string_view line, bool quotes) {
    const char* p = line.data();
    const char* const end = p + line.size();
    if (p == end || isCellSeparator(*p)) return {};
    return quotes ? takeHeaderCell(p, end) : std::string(takeCell(p, end));
}

// Lines a quoted name may run over; a quote still open after them was no quoting.
constexpr std::size_t kMaxNameLines = 16;

// Reads header lines and the first data line of a plain (non-project) table. Returns false when
// the file is not a text table.
bool readHead(LineReader& reader, ProgressScope& bar, Table& table, std::vector<std::string>& names,
              std::int64_t rows, std::uint64_t fileBytes) {
    std::string_view line;
    if (!reader.next(line)) return true;  // empty file: no data
    if (line.empty() || !isTextByte(line[0])) return false;
    bar.step();
    std::size_t taken = 1;  // lines taken from the reader
    const auto next = [&]() -> bool {
        if (!reader.next(line)) return false;
        ++taken;
        bar.step();
        return true;
    };
    while (line.empty() || !startsNumeric(line[0])) {
        // A quoted name may hold line breaks: its header goes on over the following lines.
        std::string header(line);
        bool quotes = true;
        if (endsInsideQuotes(header)) {
            const std::size_t headerLine = taken;
            std::string joined = header;
            quotes = false;
            for (std::size_t more = 0; more < kMaxNameLines && next(); ++more) {
                joined += '\n';
                joined.append(line);
                if (!endsInsideQuotes(joined)) {
                    quotes = true;
                    break;
                }
            }
            if (quotes) {
                header = std::move(joined);
            } else {
                // A stray quote, not quoting: the lines read ahead are read again as lines of
                // their own, from the start of the file (this rare case may cost a pass).
                reader.countLines();
                if (reader.failed()) return true;
                for (taken = 0; taken < headerLine && reader.next(line);) ++taken;
            }
        }
        names = headerNames(header, quotes);
        table.xHeader = firstHeaderCell(header, quotes);
        if (!next()) return true;
    }
    const char* p = line.data();
    const char* const end = p + line.size();
    const auto whole = [&](std::string_view cell) {
        double v = 0.0;
        if (!parseWholeCell(cell, v)) throw JunkCell{taken, shownCell(cell)};
        return v;
    };
    skipSeparators(p, end);
    const double x = whole(takeCell(p, end));
    std::vector<double> first;
    while (skipSeparators(p, end)) {
        double v = 0.0;
        const bool special = (*p == 'i' || *p == 'n' || *p == '-') && takeSpecialValue(p, end, v);
        first.push_back(special ? v : whole(takeCell(p, end)));
    }
    table.linesRead = taken;
    const std::uint64_t read = reader.offset();
    table.startColumns(first.size(), rows, fileBytes > read ? fileBytes - read : 0,
                       line.size() + 1);
    table.axis.push_back(x);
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
    AxisReconcileChoice dialog;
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

int finishTable(SpectrumSet& set, Table& table, const std::vector<std::string>& names,
                bool firstLoad, bool projectData, IRescaleAsker* asker) {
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
        set.commitLoaded();  // running out of memory here fails the open, which empties the set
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
    const std::size_t before = set.spectra.size();
    if (before == 0) {
        // No second array of spectra: a table of very many narrow spectra costs enough without.
        set.spectra = std::move(fresh);
    } else {
        set.spectra.reserve(before + fresh.size());
        for (auto& s : fresh) set.spectra.push_back(std::move(s));
    }
    try {
        set.commitLoaded();
    } catch (const std::bad_alloc&) {
        set.spectra.erase(set.spectra.begin() + static_cast<std::ptrdiff_t>(before),
                          set.spectra.end());
        if (firstLoad) set.xAxis.clear();
        throw;
    }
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

// A numeric cell of a two-column file read whole, as the table reader reads its cells: a number
// followed by anything but the end of its cell is refused as JunkCell of line `line` rather than
// read as the number. A CR that is not before an LF still ends the cell's number, as it did.
double takeWholeCell(const char*& p, const char* end, std::uint64_t line) {
    double v = 0.0;
    if (takePlainLineNumber(p, end, v)) return v;
    const std::string_view cell = takeCell(p, end);
    if (!parseWholeCell(cell.substr(0, cell.find('\r')), v)) throw JunkCell{line, shownCell(cell)};
    return v;
}

// One line of a two-column file (line `number` of it): appends its point when its first two
// cells are numeric; a decreasing x starts the file over.
void addPoint(std::string_view line, std::vector<double>& xs, std::vector<double>& ys,
              std::uint64_t number) {
    const char* p = line.data();
    const char* const end = p + line.size();
    if (!skipSeparators(p, end) || !startsNumeric(*p)) return;
    // A cell the plain reading does not take is converted only once the y cell is known to be
    // numeric too: a line with a bad x cell and nothing after it is skipped, not an error.
    const char* const xCell = p;
    double x = 0.0;
    const bool plain = takePlainLineNumber(p, end, x);
    if (!plain)
        while (p != end && !isCellSeparator(*p)) ++p;
    if (!skipSeparators(p, end) || !startsNumeric(*p)) return;
    if (!plain) {
        const char* xp = xCell;
        x = takeWholeCell(xp, end, number);
    }
    const double y = takeWholeCell(p, end, number);
    if (!xs.empty() && x < xs.back()) {
        xs.clear();
        ys.clear();
    }
    xs.push_back(x);
    ys.push_back(y);
}

// A two-column spectrum file: one point per line whose first two cells are numeric; a decreasing
// x starts the file over. Throws JunkCell on a numeric-looking cell that is not a number whole.
//
// Lines of the form "x<separators>y" with plain numbers are read in one sweep, without looking
// for the end of the line first (files hold short lines, so that search would cost as much as
// the numbers); any other line goes through addPoint.
FileRead readTwoColumns(LineReader& reader, const std::string& path, std::vector<double>& xs,
                        std::vector<double>& ys) {
    xs.clear();
    ys.clear();
    if (!reader.open(path)) return FileRead::kCannotOpen;
    std::string_view block;
    bool first = true;
    std::uint64_t line = 0;
    while (reader.nextBlock(block, kFileBlockBytes)) {
        const char* p = block.data();
        const char* const end = p + block.size();
        if (first) {
            const bool emptyLine =
                p[0] == '\n' || (p[0] == '\r' && block.size() > 1 && p[1] == '\n');
            if (emptyLine || !isTextByte(p[0])) return FileRead::kNotText;
            first = false;
        }
        while (p != end) {
            ++line;
            const char* q = p;
            double x = 0.0;
            double y = 0.0;
            if (startsNumeric(*q) && scanPlainNumber(q, x) && isCellSeparator(*q)) {
                do ++q;
                while (isCellSeparator(*q));
                if (startsNumeric(*q) && scanPlainNumber(q, y)) {
                    // The byte after the block is an LF too, for a last line without a break.
                    const char* lf =
                        *q == '\n' ? q
                                   : (*q == '\r' && q + 1 < end && q[1] == '\n' ? q + 1 : nullptr);
                    if (lf) {
                        if (!xs.empty() && x < xs.back()) {
                            xs.clear();
                            ys.clear();
                        }
                        xs.push_back(x);
                        ys.push_back(y);
                        p = lf == end ? end : lf + 1;
                        continue;
                    }
                }
            }
            const char* lf =
                static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            const char* stop = lf ? lf : end;
            if (lf && stop != p && stop[-1] == '\r') --stop;
            addPoint(std::string_view(p, static_cast<std::size_t>(stop - p)), xs, ys, line);
            p = lf ? lf + 1 : end;
        }
    }
    return reader.failed() ? FileRead::kCannotOpen : FileRead::kOk;
}

// One file of a folder, read by a worker into its slot; applied to the set later, in listing
// order. The y values go straight into `values`, storage reserved by the caller that becomes
// the new spectrum's.
struct FolderFile {
    FileRead read = FileRead::kOk;
    int osError = 0;  // the system's reason for kCannotOpen, when it gave one
    bool unconvertible = false;
    std::string fault;  // what makes it unconvertible, when that can be said
    std::vector<double> xs;

    void load(LineReader& reader, const std::string& path, std::vector<double>& values) {
        // Filled through vectors of this thread's own: the slots and value lists of neighbouring
        // files share cache lines, and growing them from several threads at once cost more
        // than the reading itself.
        std::vector<double> x, y;
        x.swap(xs);
        y.swap(values);
        unconvertible = false;
        fault.clear();
        try {
            read = readTwoColumns(reader, path, x, y);
            osError = read == FileRead::kCannotOpen ? reader.osError() : 0;
        } catch (const InvalidConversionException&) {
            unconvertible = true;
        } catch (const JunkCell& junk) {
            unconvertible = true;
            fault = junkMessage(junk);
        }
        xs.swap(x);
        values.swap(y);
    }
};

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
        if (it->is_regular_file(ec) && endsWithNoCase(name, suffix))
            names.push_back(std::move(name));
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

FileResult loadTextFile(SpectrumSet& set, const std::string& path, bool firstLoad, bool projectData,
                        IRescaleAsker* asker, AxisTitles* titles, std::string* fault) {
    if (fault) fault->clear();
    if (isDeviceOrPipe(path)) return kImportNotSpectra;
    LineReader reader;
    if (!reader.open(path)) return {kImportCannotOpen, reader.osError()};
    if (!projectData) reader.setLineLimit(kTableLineBytes);
    const int result = loadTextTable(set, reader, firstLoad, projectData, asker, titles, fault);
    return {result, result == kImportCannotOpen ? reader.osError() : 0};
}

namespace {

// The reading half of loadTextTable: the lines of a plain table (or of a project's table, for
// `projectSpectra` spectra the project reader created) into `table` and `names`. Throws what
// the parse throws; loadTextTable and writeTableCache turn that into their results.
int readTable(IProgressBar& progress, LineReader& reader, bool projectData,
              std::size_t projectSpectra, Table& table, std::vector<std::string>& names,
              bool countLines) {
    // The count sizes the progress bar and the columns; a table that goes to a cache holds
    // no columns, and without a bar counting would read the whole file once more.
    const std::int64_t lines = countLines ? reader.countLines() : -1;
    if (reader.failed()) return kImportCannotOpen;
    ProgressScope bar(progress, "Loading from file", progressRange(lines));
    if (projectData) {
        table.specials = true;
        std::string_view line;
        bool more = true;
        while ((more = reader.next(line)) && !line.empty() && line[0] == '+') bar.step();
        if (more) {
            const std::uint64_t read = reader.offset();
            const std::uint64_t total = reader.countedBytes();
            table.startColumns(projectSpectra, lines, total > read ? total - read : 0,
                               line.size() + 1);
            table.addRow(line);
            bar.step();
        }
    } else {
        table.strict = true;
        if (!readHead(reader, bar, table, names, lines,
                      countLines ? reader.countedBytes() : reader.sourceBytes()))
            return kImportNotSpectra;
    }
    table.readBlocks(reader, bar);
    if (reader.lineTooLong()) throw LineTooLong{lineLimitMessage(reader)};
    if (reader.failed()) return kImportCannotOpen;
    return kImportDone;
}

// The layout of a table cache, in the byte order and double format of the machine that wrote
// it (a cache never leaves the run that made it): the signature, then one record per spectrum
// (its name and intensities), then the trailer (the x axis, the import's note and where each
// record starts), then where the trailer starts. Records come first so a reader that hands its
// spectra over one at a time is written as it reads; the index lets a range of spectra be read
// without the rest. Every count is a uint64.
class CacheReader {
public:
    explicit CacheReader(const std::string& path) : in_(path, std::ios::binary) {
        std::error_code ec;
        size_ = std::filesystem::file_size(path, ec);
        if (ec) in_.setstate(std::ios::failbit);
    }
    [[nodiscard]] bool good() const { return static_cast<bool>(in_); }
    // A count, refused (the stream failed) when its items of `itemBytes` cannot fit in the
    // file: a damaged cache must not ask for absurd memory.
    std::size_t count(std::size_t itemBytes) {
        std::uint64_t n = 0;
        in_.read(reinterpret_cast<char*>(&n), sizeof n);
        if (in_ && itemBytes > 0 && n > size_ / itemBytes) in_.setstate(std::ios::failbit);
        return in_ ? static_cast<std::size_t>(n) : 0;
    }
    void text(std::string& s) {
        s.resize(count(1));
        in_.read(s.data(), static_cast<std::streamsize>(s.size()));
    }
    void values(std::vector<double>& v) {
        v.resize(count(sizeof(double)));
        in_.read(reinterpret_cast<char*>(v.data()),
                 static_cast<std::streamsize>(v.size() * sizeof(double)));
    }
    bool signature(std::string_view expected) {
        std::string head(expected.size(), '\0');
        in_.read(head.data(), static_cast<std::streamsize>(head.size()));
        return in_ && head == expected;
    }
    void seek(std::uint64_t at) {
        if (at >= size_) in_.setstate(std::ios::failbit);
        if (in_) in_.seekg(static_cast<std::streamoff>(at));
    }
    [[nodiscard]] std::uint64_t size() const { return size_; }

private:
    std::ifstream in_;
    std::uintmax_t size_ = 0;
};

// What a cache's trailer says.
struct CacheIndex {
    std::vector<double> axis;
    std::string note;
    std::vector<std::uint64_t> records;
};

// Reads the signature and the trailer; false on a cache that is cut short or damaged.
bool readCacheIndex(CacheReader& in, CacheIndex& index, bool& isCache) {
    isCache = in.good() && in.signature(kTableCacheSignature);
    if (!isCache || in.size() < kTableCacheSignature.size() + sizeof(std::uint64_t)) return false;
    in.seek(in.size() - sizeof(std::uint64_t));
    const std::size_t trailer = in.count(1);
    if (trailer < kTableCacheSignature.size()) return false;
    in.seek(trailer);
    in.values(index.axis);
    in.text(index.note);
    index.records.resize(in.count(sizeof(std::uint64_t)));
    for (std::uint64_t& at : index.records) {
        at = in.count(1);
        if (at >= trailer) return false;
    }
    return in.good();
}

// Runs a reading step and says its failures as import results: a cell that is no number, or a
// table too sparse to be spectra, is not spectra; memory that runs out is said as such.
// `fault`, when given, receives what is wrong with the file when that can be said.
template <class Read>
int asImportResult(Read&& read, std::string* fault = nullptr) {
    try {
        return read();
    } catch (const JunkCell& junk) {
        if (fault) *fault = junkMessage(junk);
        return kImportNotSpectra;
    } catch (const LineTooLong& line) {
        if (fault) *fault = line.message;
        return kImportNotSpectra;
    } catch (const InvalidConversionException&) {
        return kImportNotSpectra;
    } catch (const SparseTable&) {
        return kImportNotSpectra;
    } catch (const std::bad_alloc&) {
        return kImportOutOfMemory;
    }
}

}  // namespace

int loadTextTable(SpectrumSet& set, LineReader& reader, bool firstLoad, bool projectData,
                  IRescaleAsker* asker, AxisTitles* titles, std::string* fault) {
    if (fault) fault->clear();
    return asImportResult([&]() -> int {
        Table table;
        std::vector<std::string> names;
        const int read =
            readTable(set.progress(), reader, projectData, set.spectra.size(), table, names,
                      true);
        if (read != kImportDone) return read;
        const int done = finishTable(set, table, names, firstLoad, projectData, asker);
        if (done == kImportDone && titles != nullptr) *titles = tableAxisTitles(table.xHeader);
        return done;
    }, fault);
}

AxisTitles tableAxisTitles(std::string_view xHeader) {
    AxisTitles titles;
    if (xHeader.empty()) return titles;
    // A number where the name would be says nothing about the axis.
    const std::string cell(xHeader);
    char* end = nullptr;
    std::strtod(cell.c_str(), &end);
    if (end == cell.c_str() + cell.size()) return titles;
    titles.x = cell;
    return titles;
}

bool isTableCache(std::string_view head) {
    return head.substr(0, kTableCacheSignature.size()) == kTableCacheSignature;
}

TableCacheWriter::TableCacheWriter(std::string path)
    : path_(std::move(path)), out_(path_, std::ios::binary | std::ios::trunc) {
    raw(kTableCacheSignature.data(), kTableCacheSignature.size());
}

TableCacheWriter::~TableCacheWriter() {
    if (finished_) return;
    out_.close();
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

void TableCacheWriter::raw(const void* bytes, std::size_t n) {
    out_.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(n));
    at_ += n;
}

void TableCacheWriter::count(std::size_t n) {
    const auto v = static_cast<std::uint64_t>(n);
    raw(&v, sizeof v);
}

bool TableCacheWriter::add(const std::string& name, const std::vector<double>& intensities) {
    records_.push_back(at_);
    count(name.size());
    raw(name.data(), name.size());
    count(intensities.size());
    raw(intensities.data(), intensities.size() * sizeof(double));
    return static_cast<bool>(out_);
}

bool TableCacheWriter::finish(const std::vector<double>& axis, const std::string& note) {
    const std::uint64_t trailer = at_;
    count(axis.size());
    raw(axis.data(), axis.size() * sizeof(double));
    count(note.size());
    raw(note.data(), note.size());
    count(records_.size());
    raw(records_.data(), records_.size() * sizeof(std::uint64_t));
    raw(&trailer, sizeof trailer);
    out_.close();
    finished_ = static_cast<bool>(out_);
    return finished_;
}

namespace {

bool readFully(int fd, void* into, std::size_t bytes, std::uint64_t at) {
    std::size_t got = 0;
    while (got < bytes) {
        const ssize_t k = ::pread(fd, static_cast<char*>(into) + got, bytes - got,
                                  static_cast<off_t>(at + got));
        if (k <= 0) return false;
        got += static_cast<std::size_t>(k);
    }
    return true;
}

bool writeFully(int fd, const void* from, std::size_t bytes, std::uint64_t at) {
    std::size_t put = 0;
    while (put < bytes) {
        const ssize_t k = ::pwrite(fd, static_cast<const char*>(from) + put, bytes - put,
                                   static_cast<off_t>(at + put));
        if (k <= 0) return false;
        put += static_cast<std::size_t>(k);
    }
    return true;
}

void appendCount(std::string& bytes, std::uint64_t n) {
    bytes.append(reinterpret_cast<const char*>(&n), sizeof n);
}

// Where everything lies in the cache TableCacheWriter would write for `n` columns of `rows`
// values each. Every record's place follows from the names and the number of rows alone, so any
// band of rows can be written to its places in every column before the rest of the table is
// known, by whichever process parsed it.
struct CacheLayout {
    std::size_t rows = 0;
    std::vector<std::uint64_t> records;  // where each record starts
    std::vector<std::uint64_t> values;   // where each record's values start
    std::uint64_t trailer = 0;           // where the trailer starts
};

// The name a load of the text gives column k (finishTable's rule).
const std::string& cacheName(const std::vector<std::string>& names, std::size_t k) {
    static const std::string none;
    return names.size() >= 2 && k < names.size() ? names[k] : none;
}

// The layout of a cache of the `count` columns from column `first` on.
CacheLayout layoutCache(const std::vector<std::string>& names, std::size_t first,
                        std::size_t count, std::size_t rows) {
    CacheLayout layout;
    layout.rows = rows;
    layout.records.resize(count);
    layout.values.resize(count);
    std::uint64_t at = kTableCacheSignature.size();
    for (std::size_t k = 0; k < count; ++k) {
        layout.records[k] = at;
        layout.values[k] = at + 2 * sizeof(std::uint64_t) + cacheName(names, first + k).size();
        at = layout.values[k] + rows * sizeof(double);
    }
    layout.trailer = at;
    return layout;
}

// The signature, every record's head (its name and the number of values) and the trailer (as
// TableCacheWriter::finish writes it; no note: a table leaves nothing out) of the cache of the
// columns from `first` on laid out in `layout`.
bool writeCacheFrame(int out, const CacheLayout& layout, const std::vector<std::string>& names,
                     std::size_t first, const std::vector<double>& axis) {
    for (std::size_t k = 0; k < layout.records.size(); ++k) {
        const std::string& name = cacheName(names, first + k);
        std::string record;
        appendCount(record, name.size());
        record += name;
        appendCount(record, layout.rows);
        if (!writeFully(out, record.data(), record.size(), layout.records[k])) return false;
    }
    if (!writeFully(out, kTableCacheSignature.data(), kTableCacheSignature.size(), 0)) return false;
    std::string trailer;
    appendCount(trailer, axis.size());
    trailer.append(reinterpret_cast<const char*>(axis.data()), axis.size() * sizeof(double));
    appendCount(trailer, 0);
    appendCount(trailer, layout.records.size());
    trailer.append(reinterpret_cast<const char*>(layout.records.data()),
                   layout.records.size() * sizeof(std::uint64_t));
    appendCount(trailer, layout.trailer);
    return writeFully(out, trailer.data(), trailer.size(), layout.trailer);
}

// A cache that receives the columns from `first` on (as many as its layout holds).
struct CacheTarget {
    int fd = -1;
    std::size_t first = 0;
    CacheLayout layout;
};

// Writes the `rows` x n doubles of `rowsFd` (row after row, as the parse spilled them) as rows
// firstRow... of every column of the targets, in the targets' order. The rows file is read once,
// a band at a time, and each band's part of every column goes straight to its place, in memory of
// about `budgetBytes`.
bool writeRowsIntoCaches(int rowsFd, std::size_t rows, std::size_t n, std::size_t firstRow,
                         const std::vector<CacheTarget>& targets, std::size_t budgetBytes) {
    // Half the budget for the band as read, half for it transposed.
    const std::size_t rowBytes = std::max<std::size_t>(n * sizeof(double), 1);
    const std::size_t band = std::clamp<std::size_t>(budgetBytes / 2 / rowBytes, 1,
                                                     std::max<std::size_t>(rows, 1));
    std::vector<double> chunk, transposed;
    for (std::size_t r = 0; r < rows; r += band) {
        const std::size_t m = std::min(band, rows - r);
        chunk.resize(m * n);
        transposed.resize(m * n);
        if (!readFully(rowsFd, chunk.data(), m * n * sizeof(double), r * rowBytes)) return false;
        for (std::size_t i = 0; i < m; ++i)
            for (std::size_t c = 0; c < n; ++c) transposed[c * m + i] = chunk[i * n + c];
        for (const CacheTarget& t : targets)
            for (std::size_t c = 0; c < t.layout.values.size(); ++c)
                if (!writeFully(t.fd, transposed.data() + (t.first + c) * m, m * sizeof(double),
                                t.layout.values[c] + (firstRow + r) * sizeof(double)))
                    return false;
    }
    return true;
}

// A cache being written: removed again unless kept.
struct CacheFile {
    int fd = -1;
    std::string path;
    bool keep = false;
    CacheFile(const std::string& p, int flags) : fd(::open(p.c_str(), flags, 0666)), path(p) {}
    ~CacheFile() {
        if (fd < 0) return;
        ::close(fd);
        if (!keep) ::unlink(path.c_str());
    }
    CacheFile(const CacheFile&) = delete;
    CacheFile& operator=(const CacheFile&) = delete;
};

// A spill file for parsed rows, unnamed from the start: `near` is the path it is made beside.
int openRowsFile(const std::string& near) {
    const std::string rowsPath = near + ".rows";
    const int fd = ::open(rowsPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) ::unlink(rowsPath.c_str());
    return fd;
}

}  // namespace

int writeTableCache(const std::string& textPath, const std::string& cachePath,
                    std::size_t groupBytes) {
    // The rows go to an unnamed file beside the cache as they are parsed and are then
    // transposed into the cache, so memory stays a few blocks of rows and one band, whatever
    // the size of the table.
    const int fd = openRowsFile(cachePath);
    if (fd < 0) return kImportCannotWrite;
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } closeRows{fd};
    Table table;
    table.spillFd = fd;
    std::vector<std::string> names;
    const int read = asImportResult([&]() -> int {
        LineReader reader;
        if (!reader.open(textPath)) return kImportCannotOpen;
        SilentProgressBar silent;
        return readTable(silent, reader, false, 0, table, names, false);
    });
    if (read != kImportDone) return read;
    if (table.spillFailed) return kImportCannotWrite;
    const std::size_t rows = table.axis.size();
    const std::size_t n = table.columns.size();
    return asImportResult([&]() -> int {
        CacheFile out(cachePath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
        if (out.fd < 0) return kImportCannotWrite;
        const std::vector<CacheTarget> whole = {{out.fd, 0, layoutCache(names, 0, n, rows)}};
        if (!writeRowsIntoCaches(fd, rows, n, 0, whole, groupBytes) ||
            !writeCacheFrame(out.fd, whole.front().layout, names, 0, table.axis))
            return kImportCannotWrite;
        out.keep = true;
        return kImportDone;
    });
}

namespace {

// Bytes [from, to) of an open file, read with pread so several readers can share the descriptor;
// `counted`, when given, adds up the bytes handed out.
class RangeSource final : public LineSource {
public:
    RangeSource(int fd, std::uint64_t from, std::uint64_t to, std::uint64_t* counted)
        : fd_(fd), from_(from), to_(std::max(from, to)), at_(from), counted_(counted) {}
    std::ptrdiff_t read(char* into, std::size_t bytes) override {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, to_ - at_));
        if (want == 0) return 0;
        for (;;) {
            const ssize_t got = ::pread(fd_, into, want, static_cast<off_t>(at_));
            if (got >= 0) {
                at_ += static_cast<std::uint64_t>(got);
                if (counted_ != nullptr) *counted_ += static_cast<std::uint64_t>(got);
                return got;
            }
            if (errno != EINTR) {
                error_ = errno;
                return -1;
            }
        }
    }
    bool rewind() override {
        at_ = from_;
        return true;
    }
    [[nodiscard]] std::int64_t size() const override {
        return static_cast<std::int64_t>(to_ - from_);
    }
    [[nodiscard]] int osError() const override { return error_; }

private:
    int fd_;
    std::uint64_t from_, to_, at_;
    std::uint64_t* counted_;
    int error_ = 0;
};

// The end of the line that holds byte `at` - 1 of the file (`size` bytes), or `size`; false on
// a read error.
bool lineEndBefore(int fd, std::uint64_t at, std::uint64_t size, std::uint64_t& end) {
    char chunk[1 << 16];
    for (std::uint64_t p = at - 1; p < size;) {
        const ssize_t got = ::pread(fd, chunk, std::min<std::uint64_t>(sizeof chunk, size - p),
                                    static_cast<off_t>(p));
        if (got <= 0) return false;
        const void* lf = std::memchr(chunk, '\n', static_cast<std::size_t>(got));
        if (lf != nullptr) {
            end = p + static_cast<std::uint64_t>(static_cast<const char*>(lf) - chunk) + 1;
            return true;
        }
        p += static_cast<std::uint64_t>(got);
    }
    end = size;
    return true;
}

}  // namespace

SharedTableCache::SharedTableCache(std::string textPath, std::string cachePath,
                                   std::string rowsNear)
    : text_(std::move(textPath)), cache_(std::move(cachePath)), rowsNear_(std::move(rowsNear)) {}

SharedTableCache::~SharedTableCache() {
    if (textFd_ >= 0) ::close(textFd_);
    if (rowsFd_ >= 0) ::close(rowsFd_);
}

void SharedTableCache::parse(std::size_t share, std::size_t shares) {
    ok_ = false;
    share_ = share;
    shares_ = std::max<std::size_t>(shares, 1);
    textFd_ = ::open(text_.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (textFd_ < 0 || ::fstat(textFd_, &info) != 0 || !S_ISREG(info.st_mode)) return;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    char mark[3];
    // A byte order mark is no part of the table, as the whole read skips it.
    const std::uint64_t bom =
        size >= 3 && ::pread(textFd_, mark, 3, 0) == 3 && std::memcmp(mark, "\xEF\xBB\xBF", 3) == 0
            ? 3
            : 0;
    SilentProgressBar silent;
    ProgressScope bar(silent, std::string(), 0);
    std::uint64_t dataStart = 0;
    std::size_t rowBytes = 0;
    const int head = asImportResult([&]() -> int {
        LineReader reader;
        reader.open(std::make_unique<RangeSource>(textFd_, bom, size, nullptr));
        Table t;
        t.strict = true;
        if (!readHead(reader, bar, t, names_, 0, size - bom) || reader.failed() ||
            t.columns.empty())
            return kImportNotSpectra;
        n_ = t.columns.size();
        dataStart = bom + reader.offset();
        rowBytes = t.rowBytes;
        return kImportDone;
    });
    if (head != kImportDone) return;
    // Shares of about equal bytes of the data lines, each ending at the end of a line; the first
    // also holds the head.
    const auto cut = [&](std::size_t k, std::uint64_t& at) {
        at = k >= shares_ ? size : dataStart + (size - dataStart) / shares_ * k;
        return k == 0 || k >= shares_ || at <= dataStart || lineEndBefore(textFd_, at, size, at);
    };
    if (!cut(share_, from_) || !cut(share_ + 1, to_)) return;
    if (share_ == 0) from_ = bom;
    rowsFd_ = openRowsFile(rowsNear_);
    if (rowsFd_ < 0) return;
    Table table;
    table.strict = true;
    table.spillFd = rowsFd_;
    const int read = asImportResult([&]() -> int {
        LineReader reader;
        reader.open(std::make_unique<RangeSource>(textFd_, from_, to_, &parsed_));
        if (share_ == 0) {
            // The head again, now from this share's reader, which must find it where the whole
            // read does.
            std::vector<std::string> names;
            if (!readHead(reader, bar, table, names, 0, to_ - bom) || names != names_ ||
                table.columns.size() != n_ || bom + reader.offset() != dataStart)
                return kImportNotSpectra;
        } else {
            table.columns.resize(n_);
            table.rowBytes = rowBytes;
        }
        table.readBlocks(reader, bar);
        return reader.failed() ? kImportCannotOpen : kImportDone;
    });
    if (read != kImportDone || table.spillFailed || !table.dense()) return;
    restarted_ = table.restarts > 0;
    hasRows_ = !table.axis.empty();
    firstX_ = hasRows_ ? table.axis.front() : 0.0;
    xs_ = std::move(table.axis);
    ok_ = true;
}

std::vector<double> SharedTableCache::summary() const {
    std::vector<double> s = {0.0,
                             ok_ ? 1.0 : 0.0,
                             static_cast<double>(n_),
                             hasRows_ ? 1.0 : 0.0,
                             firstX_,
                             restarted_ ? 1.0 : 0.0};
    s.insert(s.end(), xs_.begin(), xs_.end());
    s[0] = static_cast<double>(s.size());
    return s;
}

bool SharedTableCache::plan(const std::vector<double>& summaries) {
    struct Share {
        std::size_t at = 0, count = 0;
    };
    std::vector<Share> shares;
    for (std::size_t at = 0; at < summaries.size();) {
        const auto length = static_cast<std::size_t>(summaries[at]);
        if (length < 6 || at + length > summaries.size()) return false;
        if (summaries[at + 1] != 1.0 || static_cast<std::size_t>(summaries[at + 2]) != n_)
            return false;
        shares.push_back({at, length - 6});
        at += length;
    }
    if (shares.size() != shares_) return false;
    // The rows kept are those after the last start over: a decreasing x within a share, or
    // between a share's first row and the last row before it.
    std::size_t start = 0;
    bool any = false;
    double last = 0.0;
    for (std::size_t k = 0; k < shares.size(); ++k) {
        const double* s = summaries.data() + shares[k].at;
        if (s[3] != 1.0) continue;
        if (s[5] == 1.0 || (any && s[4] < last)) start = k;
        last = s[6 + shares[k].count - 1];
        any = true;
    }
    axis_.clear();
    rows_ = firstRow_ = myRows_ = 0;
    for (std::size_t k = start; k < shares.size(); ++k) {
        if (k == share_) {
            firstRow_ = axis_.size();
            myRows_ = shares[k].count;
        }
        const double* xs = summaries.data() + shares[k].at + 6;
        axis_.insert(axis_.end(), xs, xs + shares[k].count);
    }
    rows_ = axis_.size();
    return rows_ >= 2;
}

std::size_t SharedTableCache::firstSpectrumOf(std::size_t part) const {
    return n_ * std::min(part, shares_) / shares_;
}

int SharedTableCache::create(const std::string& partPath) {
    const std::size_t first = firstSpectrumOf(share_);
    const std::size_t count = firstSpectrumOf(share_ + 1) - first;
    if (count == 0) return kImportDone;
    CacheFile out(partPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
    if (out.fd < 0 ||
        !writeCacheFrame(out.fd, layoutCache(names_, first, count, rows_), names_, first, axis_))
        return kImportCannotWrite;
    out.keep = true;
    return kImportDone;
}

int SharedTableCache::write(const std::vector<std::string>& partPaths) {
    if (partPaths.size() != shares_) return kImportCannotWrite;
    // The parts in turn from this share's own on, so the shares mostly write to different files
    // at any one time (a file takes one writer at a time).
    std::vector<std::unique_ptr<CacheFile>> files;
    std::vector<CacheTarget> targets;
    for (std::size_t i = 0; i < shares_; ++i) {
        const std::size_t part = (share_ + i) % shares_;
        const std::size_t first = firstSpectrumOf(part);
        const std::size_t count = firstSpectrumOf(part + 1) - first;
        if (count == 0) continue;
        files.push_back(std::make_unique<CacheFile>(partPaths[part], O_WRONLY | O_CLOEXEC));
        files.back()->keep = true;  // its share made it, and the run that asked for it removes it
        if (files.back()->fd < 0) return errno == ENOENT ? kImportCannotOpen : kImportCannotWrite;
        targets.push_back({files.back()->fd, first, layoutCache(names_, first, count, rows_)});
    }
    return asImportResult([&]() -> int {
        return writeRowsIntoCaches(rowsFd_, myRows_, n_, firstRow_, targets,
                                   std::size_t{64} << 20)
                   ? kImportDone
                   : kImportCannotWrite;
    });
}

std::int64_t tableCacheSpectra(const std::string& cachePath) {
    CacheReader in(cachePath);
    CacheIndex index;
    bool isCache = false;
    if (!readCacheIndex(in, index, isCache)) return -1;
    return static_cast<std::int64_t>(index.records.size());
}

namespace {

// Loads spectra [first, end) of a cache; `title` (when not null) names the spectra the cache
// leaves unnamed by their place in the whole file, as nameImportedSpectra names a whole load.
int loadCacheRange(SpectrumSet& set, const std::string& cachePath, std::size_t first,
                   std::size_t end, const std::string* title, bool firstLoad, IRescaleAsker* asker,
                   std::string* note, std::size_t base = 0, std::size_t total = 0) {
    try {
        CacheReader in(cachePath);
        if (!in.good()) return kImportCannotOpen;
        CacheIndex index;
        bool isCache = false;
        if (!readCacheIndex(in, index, isCache))
            return isCache ? kImportCannotOpen : kImportNotSpectra;
        const std::size_t all = index.records.size();
        end = std::min(end, all);
        first = std::min(first, end);
        Table table;
        table.axis = std::move(index.axis);
        table.columns.resize(end - first);
        std::vector<std::string> names(end - first);
        {
            ProgressScope bar(set.progress(), "Loading from file",
                              progressRange(static_cast<std::int64_t>(end - first)));
            for (std::size_t k = first; k < end; ++k) {
                in.seek(index.records[k]);
                in.text(names[k - first]);
                in.values(table.columns[k - first]);
                if (!in.good()) return kImportCannotOpen;
                if (title != nullptr && names[k - first].empty())
                    names[k - first] = (total == 0 ? all : total) == 1
                                           ? *title
                                           : *title + "_" + std::to_string(base + k + 1);
                bar.step();
            }
        }
        const std::size_t before = set.spectra.size();
        const int done = finishTable(set, table, {}, firstLoad, false, asker);
        // finishTable names columns only from a header of two names or more; the cache holds
        // the names that rule gave, so they go on as they are.
        if (done == kImportDone && set.spectra.size() == before + names.size())
            for (std::size_t k = 0; k < names.size(); ++k)
                set.spectra[before + k].name = std::move(names[k]);
        if (done == kImportDone && note != nullptr && base + first == 0) *note = index.note;
        return done;
    } catch (const std::bad_alloc&) {
        return kImportOutOfMemory;
    }
}

}  // namespace

int loadTableCache(SpectrumSet& set, const std::string& cachePath, bool firstLoad,
                   IRescaleAsker* asker, std::string* note) {
    return loadCacheRange(set, cachePath, 0, SIZE_MAX, nullptr, firstLoad, asker, note);
}

bool isTableSlice(std::string_view head) {
    return head.substr(0, kTableSliceSignature.size()) == kTableSliceSignature;
}

bool writeTableSlice(const std::string& slicePath, const std::string& cachePath, std::size_t first,
                     std::size_t end, const std::string& sourcePath, std::size_t base,
                     std::size_t total) {
    std::ofstream out(slicePath, std::ios::binary | std::ios::trunc);
    out << kTableSliceSignature << '\n'
        << first << '\n'
        << end << '\n'
        << base << '\n'
        << total << '\n'
        << cachePath << '\n'
        << fileTitle(sourcePath) << '\n';
    out.close();
    return static_cast<bool>(out);
}

int loadTableSlice(SpectrumSet& set, const std::string& slicePath, bool firstLoad,
                   IRescaleAsker* asker, std::string* note) {
    std::ifstream in(slicePath, std::ios::binary);
    if (!in) return kImportCannotOpen;
    std::string signature, cache, title;
    std::size_t first = 0, end = 0, base = 0, total = 0;
    std::getline(in, signature);
    in >> first >> end >> base >> total;
    in.ignore(1);
    std::getline(in, cache);
    std::getline(in, title);
    if (!in || signature != kTableSliceSignature) return kImportNotSpectra;
    return loadCacheRange(set, cache, first, end, &title, firstLoad, asker, note, base, total);
}

namespace {
FileResult readFolder(SpectrumSet& set, const std::string& folder,
                      const std::vector<std::string>& files, IRescaleAsker* asker,
                      std::string* note);
}  // namespace

FileResult loadFolder(SpectrumSet& set, const std::string& folder, IRescaleAsker* asker,
                      std::string* note) {
    if (note) note->clear();
    const std::size_t before = set.spectra.size();
    const bool hadAxis = !set.xAxis.empty();
    try {
        return readFolder(set, folder, listSpectrumFiles(folder), asker, note);
    } catch (const std::bad_alloc&) {
        // The spectra of this import go again; the others keep what a reconciliation gave them.
        set.spectra.erase(
            set.spectra.begin() + static_cast<std::ptrdiff_t>(std::min(before, set.spectra.size())),
            set.spectra.end());
        if (!hadAxis) set.xAxis.clear();
        return kImportOutOfMemory;
    }
}

namespace {

FileResult readFolder(SpectrumSet& set, const std::string& folder,
                      const std::vector<std::string>& files, IRescaleAsker* asker,
                      std::string* note) {
    ProgressScope bar(set.progress(), "Loading from folder",
                      progressRange(static_cast<std::int64_t>(files.size())));
    bool asked = false;
    AxisReconcileChoice answer;
    // Files are read a batch at a time by all workers, each into its own slot, and then applied
    // one by one in listing order, exactly as if read one after the other. Slots and readers
    // are reused; the storage of a batch's spectra is reserved at once, the size of the file
    // read last (the files of a folder mostly share their axis), so that it can be populated
    // at once. The first file is read by itself to learn that size.
    const unsigned workers = parallelWorkers(files.size());
    std::vector<LineReader> readers(workers);
    std::vector<FolderFile> slots;
    std::vector<std::vector<double>> values;
    std::size_t expected = 0;
    // Once the answer is merge, every later file keeps its own points until the last is read,
    // and all of them meet the set's axis in one merge: merging file by file re-sampled every
    // spectrum read so far once per file.
    struct ToMerge {
        Spectrum spectrum;
        std::vector<double> xs, ys;
    };
    std::vector<ToMerge> toMerge;

    for (std::size_t first = 0, count = 1; first < files.size(); first += count) {
        const std::size_t points = std::max<std::size_t>(expected, 1);
        count = first == 0 ? 1
                           : std::clamp<std::size_t>(kFolderBatchBytes / (points * sizeof(double)),
                                                     1, kFolderBatchFiles);
        count = std::min(count, files.size() - first);
        if (slots.size() < count) {
            slots.resize(count);
            values.resize(count);
        }
        reserveColumns(values, expected);
        parallelFor(count, [&](std::size_t i, unsigned worker) {
            slots[i].load(readers[worker], files[first + i], values[i]);
        });

        for (std::size_t i = 0; i < count; ++i) {
            FolderFile& file = slots[i];
            const std::vector<double>& xs = file.xs;
            const std::vector<double>& ys = values[i];
            Spectrum s;
            s.name = fileTitle(files[first + i]);
            s.position = static_cast<int>(set.spectra.size() + toMerge.size());
            s.axis = &set.xAxis;
            bar.step();
            bar.setCaption("Loading from " + s.name);
            if (file.unconvertible) {
                if (note && !file.fault.empty())
                    *note = "Error reading file " +
                            std::filesystem::path(files[first + i]).lexically_relative(folder)
                                .string() +
                            ": " + file.fault;
                return kImportNotSpectra;
            }
            if (file.read == FileRead::kCannotOpen) return {kImportCannotOpen, file.osError};
            if (file.read == FileRead::kNotText) return kImportNotSpectra;
            if (xs.size() < 3) continue;

            expected = xs.size();
            // Storage reserved for a longer file is not kept beyond a little slack.
            if (values[i].capacity() > values[i].size() + values[i].size() / 64 + 64)
                values[i].shrink_to_fit();
            if (!toMerge.empty()) {
                toMerge.push_back({std::move(s), std::move(file.xs), std::move(values[i])});
                continue;
            }
            if (set.xAxis.empty()) {
                set.xAxis = xs;
                s.intensities = std::move(values[i]);
            } else if (sameAxis(xs, set.xAxis)) {
                s.intensities = std::move(values[i]);
            } else {
                if (!asked) {
                    answer.from = std::min(xs.front(), set.xAxis.front());
                    answer.to = std::max(xs.back(), set.xAxis.back());
                    answer.confirmed = asker ? asker->ask(answer) : true;
                    if (!answer.confirmed) answer.choice = kRescaleInterpolate;
                    asked = true;
                }
                if (answer.choice == kRescaleMerge) {
                    toMerge.push_back({std::move(s), std::move(file.xs), std::move(values[i])});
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
                    s.intensities =
                        interpolateSpectrum(set, xs, ys, static_cast<int>(set.spectra.size()));
                }
            }
            set.spectra.push_back(std::move(s));
        }
    }
    if (!toMerge.empty()) {
        std::vector<MergedSpectrum> added;
        added.reserve(toMerge.size());
        for (const ToMerge& m : toMerge) added.push_back({m.xs, m.ys, false});
        std::vector<std::vector<double>> merged = mergeAxes(set, added);
        added.clear();
        for (std::size_t k = 0; k < toMerge.size(); ++k) {
            // Each file's own points go as soon as its values are on the union.
            std::vector<double>().swap(toMerge[k].xs);
            std::vector<double>().swap(toMerge[k].ys);
            set.spectra.push_back(std::move(toMerge[k].spectrum));
            set.spectra.back().intensities = std::move(merged[k]);
        }
    }
    if (set.spectra.empty()) return kImportDoesNotFit;
    set.rebindAxes();
    set.commitLoaded();
    return kImportDone;
}

}  // namespace

bool isDeviceOrPipe(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

FileResult loadAverage(SpectrumSet& set, const std::string& path, std::string* note) try {
    const auto refuse = [&](const char* fault) {
        if (note) *note = "Error reading file " + path + ": " + fault;
        return FileResult(kImportNotSpectra);
    };
    if (isDeviceOrPipe(path)) return refuse("it is not a regular file");
    LineReader reader;
    if (!reader.open(path)) return {kImportCannotOpen, reader.osError()};
    reader.setLineLimit(kAverageLineBytes);
    std::vector<double> xs, values;
    std::string_view line;
    bool first = true;
    std::uint64_t lineNumber = 0;
    // A number the cell does not end with is junk: atof would read the number and drop the rest.
    const auto junk = [&](std::string_view cell) {
        if (note)
            *note = "Error reading file " + path + ": " +
                    junkMessage(JunkCell{lineNumber, shownCell(cell)});
        return FileResult(kImportNotSpectra);
    };
    while (reader.next(line)) {
        ++lineNumber;
        if (first && !line.empty() && line[0] == 'A') {
            set.average.sourceCount =
                plainAtoi(line.size() > 4 ? line.substr(4) : std::string_view());
            first = false;
            continue;
        }
        first = false;
        if (line.empty() || !startsNumeric(line[0])) continue;
        const std::size_t sep = line.find_first_of(",\t ", 1);
        if (sep == std::string_view::npos) continue;
        std::size_t value = sep + 1;
        while (value < line.size() && (line[value] == ' ' || line[value] == '\t')) ++value;
        std::size_t used = 0;
        xs.push_back(plainAtof(line, used));
        if (used != sep) return junk(line.substr(0, sep));
        const std::string_view rest = line.substr(value);
        values.push_back(plainAtof(rest, used));
        // An empty intensity cell (the line ends, or another separator follows) stays 0, as it
        // always was.
        if (!rest.empty() && !isCellSeparator(rest[0]) &&
            (used == 0 || (used < rest.size() && !isCellSeparator(rest[used])))) {
            std::size_t cellEnd = 0;
            while (cellEnd < rest.size() && !isCellSeparator(rest[cellEnd])) ++cellEnd;
            return junk(rest.substr(0, cellEnd));
        }
    }
    if (reader.lineTooLong()) return refuse(lineLimitMessage(reader).c_str());
    if (reader.failed()) return {kImportCannotOpen, reader.osError()};
    if (!sameAxis(xs, set.xAxis)) return kImportDoesNotFit;
    if (xs.size() >= 3) {
        set.average.intensities = std::move(values);
        set.average.axis = &set.xAxis;
    }
    return kImportDone;
} catch (const std::bad_alloc&) {
    return kImportOutOfMemory;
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
