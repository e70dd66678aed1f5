#pragma once

// Reading spectra from plain text tables into a SpectrumSet: one table of many spectra, a folder
// tree of two-column files, or the average (reference) spectrum.
//
// Cells are separated by any run of ",", tab and space; lines end in LF or CR LF; lines of any
// length are read whole. A cell is numeric when it starts with a digit or "-".

#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/AxisTitles.h"
#include "data/SpectrumSet.h"
#include "io/AxisReconciliation.h"
#include "io/FileResult.h"

namespace veltrane {

// Results of the importers.
enum ImportResult : int {
    kImportDone = 1,
    kImportCannotOpen = 0,
    kImportDoesNotFit = -1,   // loadFolder: no spectrum read; loadAverage: not the set's axis
    kImportNotSpectra = -2,   // not a spectrum table (or a cell that holds no number)
    kImportGridRefused = -3,  // the readjust answer gives no grid (see gridError)
    kImportOutOfMemory = -4,  // the data do not fit in memory; the set is as it was
    kImportCannotWrite = -5,  // writeTableCache: the cache could not be written
};

// The message for kImportOutOfMemory.
inline constexpr const char* kNotEnoughMemoryToRead = "Not enough memory to read the file";

class LineReader;

// Reads one table: an x column and any number of spectrum columns, after optional header lines
// (the last one names the spectra). Appends the spectra; the first import of an empty set
// (firstLoad) also creates xAxis. A file on another axis is reconciled as `asker` answers
// (null: the dialog's defaults, interpolation). projectData: the table of a project file,
// filling the spectra the project reader created (lines starting with "+" are skipped first).
//
// The set is left as it was on every failure, except that a first load (or a project table)
// with fewer than two x values leaves the set empty. Rows lacking cells give 0 for the spectra
// they miss; a decreasing x restarts every column of the file. Ends with commitLoaded on success.
// Reads the file twice (lines are counted for the progress bar); memory beyond the result is a
// few blocks of text and their parsed rows (about a tenth of the data for a large table).
// Memory follows the data read: a table whose padding would dwarf its values (a very wide
// first row over many bare x values, say) is not a spectrum table (-2), and one that does not
// fit in memory gives -4 with the set as it was.
// `titles`, when given, receives the axis titles the table names on success (tableAxisTitles of
// the first cell of the header line that names the spectra). With kImportCannotOpen comes the
// system's reason for the failed open or read, when it gave one.
// `fault`, when given, receives what is wrong with a file refused as not spectra when that can
// be said (a cell whose number is followed by junk, with its line; a line beyond the limit),
// and is emptied otherwise. Project tables keep reading a number followed by junk as the
// number.
FileResult loadTextFile(SpectrumSet& set, const std::string& path, bool firstLoad, bool projectData,
                        IRescaleAsker* asker = nullptr, AxisTitles* titles = nullptr,
                        std::string* fault = nullptr);
// loadTextFile on an open reader (the project reader passes an archive member); reads the
// lines twice, rewinding the reader in between. The reader's line limit is the caller's.
int loadTextTable(SpectrumSet& set, LineReader& reader, bool firstLoad, bool projectData,
                  IRescaleAsker* asker = nullptr, AxisTitles* titles = nullptr,
                  std::string* fault = nullptr);
// The titles a table's header gives: its first cell names the x axis, unless it is empty or a
// plain number; the y axis keeps its default.
[[nodiscard]] AxisTitles tableAxisTitles(std::string_view xHeader);

// A table cache holds spectra read once as their exact values (names, x axis, intensities), so
// that a file read again and again costs its parsing once: a streamed run (veltrane-cli run
// --stream) reads every input once per pass, and each process only its share of the spectra.
// Import File recognises a cache by its signature and loads it as loadTextFile loads the text it
// was made from: the same spectra, bit for bit, through the same naming, reconciliation and
// loaded state. A cache is written in the byte order of the machine that reads it; it is a
// temporary file, never an exchange format. Its index finds any spectrum without reading the
// others.
inline constexpr std::string_view kTableCacheSignature = "VTTABLE\x02";
[[nodiscard]] bool isTableCache(std::string_view head);

// Writes a cache spectrum by spectrum, as a reader hands them over: add every spectrum in set
// order, then finish with the set's x axis and the note of the import (what it left out). A
// writer not finished, or whose file could not be written, leaves no file behind.
class TableCacheWriter {
public:
    explicit TableCacheWriter(std::string path);
    ~TableCacheWriter();
    TableCacheWriter(const TableCacheWriter&) = delete;
    TableCacheWriter& operator=(const TableCacheWriter&) = delete;
    // False once the file cannot be written.
    bool add(const std::string& name, const std::vector<double>& intensities);
    bool finish(const std::vector<double>& axis, const std::string& note);
    [[nodiscard]] std::size_t spectra() const { return records_.size(); }

private:
    void raw(const void* bytes, std::size_t n);
    void count(std::size_t n);
    std::string path_;
    std::ofstream out_;
    std::uint64_t at_ = 0;
    std::vector<std::uint64_t> records_;
    bool finished_ = false;
};

// Reads the table at textPath exactly as loadTextFile reads it and writes its cache to
// cachePath. kImportDone; loadTextFile's own result when the text is not a table it reads
// (nothing written); kImportCannotWrite when the cache cannot be written (none left behind).
// Memory stays a few blocks of the text's rows and about `groupBytes` more: the rows go to a
// temporary file beside the cache as they are parsed, which is then read once, a band of rows
// at a time, each band's part of every column written straight to its place in the cache.
int writeTableCache(const std::string& textPath, const std::string& cachePath,
                    std::size_t groupBytes = std::size_t{64} << 20);
// A table turned into caches by several processes that see the same folders, each parsing only
// its share of the lines: part p of the caches holds the spectra from firstSpectrumOf(p) up to
// those of part p + 1, exactly as writeTableCache's cache holds them (the bytes of a cache of
// those spectra, with the whole x axis). Every process, the processes in share order:
//   1. parse(share, shares): reads the table's head (the names and the first data row, which
//      fixes the number of spectra) and parses its share of the data lines, cut at line ends
//      into shares of about equal bytes, spilling its rows to an unnamed file beside `rowsNear`;
//   2. gives summary() to every process, and plan()s with all of them concatenated in share
//      order;
//   3. create()s the part of its own number;
//   4. once every part is there, write()s its rows into every part; all wait for each other
//      before a part is read.
// plan() is false on every process when any share cannot be sure to read its lines as a whole
// read would (no table, a row lacking cells, a cell that is no number, a read error) or the
// table has fewer than two rows: writeTableCache on one process then converts it, and says what
// is wrong with it.
class SharedTableCache {
public:
    SharedTableCache(std::string textPath, std::string cachePath, std::string rowsNear);
    ~SharedTableCache();
    SharedTableCache(const SharedTableCache&) = delete;
    SharedTableCache& operator=(const SharedTableCache&) = delete;

    void parse(std::size_t share, std::size_t shares);
    [[nodiscard]] std::vector<double> summary() const;
    bool plan(const std::vector<double>& summaries);
    // kImportDone, or kImportCannotWrite. A part of no spectra is not written.
    int create(const std::string& partPath);
    // `partPaths`: every part's, in order. kImportDone; kImportCannotOpen when a part is not
    // there (the processes do not see the same folder); kImportCannotWrite.
    int write(const std::vector<std::string>& partPaths);
    [[nodiscard]] std::size_t spectra() const { return n_; }
    [[nodiscard]] std::size_t firstSpectrumOf(std::size_t part) const;
    // The bytes of the text this share parsed, [from, to), and the bytes its parse read (the
    // head, which every share reads, aside).
    [[nodiscard]] std::uint64_t from() const { return from_; }
    [[nodiscard]] std::uint64_t to() const { return to_; }
    [[nodiscard]] std::uint64_t bytesParsed() const { return parsed_; }

private:
    std::string text_, cache_, rowsNear_;
    int textFd_ = -1;
    int rowsFd_ = -1;
    std::size_t share_ = 0, shares_ = 1;
    std::size_t n_ = 0;
    std::vector<std::string> names_;
    std::uint64_t from_ = 0, to_ = 0, parsed_ = 0;
    bool ok_ = false;
    bool restarted_ = false;  // a decreasing x within the share started the table over
    double firstX_ = 0.0;     // of the share's first row, when it has any
    bool hasRows_ = false;
    std::vector<double> xs_;  // of the rows the share keeps
    // What plan() found: the rows of every share kept, and where this share's go.
    std::vector<double> axis_;
    std::size_t rows_ = 0, firstRow_ = 0, myRows_ = 0;
};

// The number of spectra a cache holds, from its index; -1 when it is no readable cache.
[[nodiscard]] std::int64_t tableCacheSpectra(const std::string& cachePath);
// loadTextFile for a cache: the same results, and kImportCannotOpen for a cache cut short.
// `note`, when given, receives what the import the cache was made from left out.
int loadTableCache(SpectrumSet& set, const std::string& cachePath, bool firstLoad,
                   IRescaleAsker* asker = nullptr, std::string* note = nullptr);

// A slice names spectra [first, end) of a cache, and the file the cache was made from. Import
// File loads a slice as those spectra only, as a whole load of that file would give them: the
// same values and axis, and the spectra the file leaves unnamed named by their place in the
// whole file (nameImportedSpectra). A streamed run imports its blocks, which may hold part of
// a file or span files, as slices, so every block goes through the one import command while
// memory follows the block. A temporary file of the run, like the cache. A cache that holds the
// file's spectra from `base` on, of `total` (a part of a SharedTableCache), names them by their
// place in the whole file; total 0: the cache holds every spectrum of the file.
inline constexpr std::string_view kTableSliceSignature = "VTSLICE\x01";
[[nodiscard]] bool isTableSlice(std::string_view head);
bool writeTableSlice(const std::string& slicePath, const std::string& cachePath, std::size_t first,
                     std::size_t end, const std::string& sourcePath, std::size_t base = 0,
                     std::size_t total = 0);
// `note` receives the cache's note for the slice that starts the file.
int loadTableSlice(SpectrumSet& set, const std::string& slicePath, bool firstLoad,
                   IRescaleAsker* asker = nullptr, std::string* note = nullptr);

// Reads every two-column file listSpectrumFiles(folder) finds, one spectrum each, named after
// the file. Files with fewer than three points are skipped; the first file on another axis asks
// `asker` once for the whole import. 1 at least one spectrum in the set afterwards, 0 a file
// cannot be opened, -1 no spectrum in the set, -2 a file that is not a spectrum file, -3 the
// readjust answer gives no grid. On 0, -2 and -3 the spectra of earlier files stay. With 0
// comes the system's reason why the file could not be read, when it gave one. A numeric cell
// that is not a number whole ("1abc", "1e5e5") is refused as the table reader refuses it (-2),
// with `note` (when given) naming the file, below the folder, and the line.
FileResult loadFolder(SpectrumSet& set, const std::string& folder, IRescaleAsker* asker = nullptr,
                      std::string* note = nullptr);

// Reads a two-column average file with an optional first line "Avg,<count>" (the count becomes
// the average's sourceCount). Replaces the average when the file's axis is the set's and holds
// at least three points. 1 done, 0 cannot open (with the system's reason, when it gave one),
// -1 another axis.
// A device or a pipe (/dev/zero, say), or a line longer than kAverageLineBytes, is no average
// file: kImportNotSpectra, with `note` (when given) saying which.
FileResult loadAverage(SpectrumSet& set, const std::string& path, std::string* note = nullptr);

// The longest line a table may hold: a row of an x value and one value per spectrum.
inline constexpr std::size_t kTableLineBytes = std::size_t{256} << 20;
inline constexpr std::size_t kAverageLineBytes = std::size_t{1} << 20;

// True when `path` names something other than a regular file or a folder: a device or a pipe,
// which a reader would read for ever or wait on.
[[nodiscard]] bool isDeviceOrPipe(const std::string& path);

// The spectrum files of a folder tree: folders depth first, each after its own subfolders, the
// chosen one last, siblings sorted by name; all ".csv" files (any case) of every folder in that
// order, then all ".txt" files. Symbolic links to folders are not followed (no cycles).
[[nodiscard]] std::vector<std::string> listSpectrumFiles(const std::string& folder);

// Same number of points and both ends equal to a tenth: floor(10a) == floor(10b).
[[nodiscard]] bool sameAxis(std::span<const double> a, std::span<const double> b);

// Names the spectra an import of `path` added from `firstNew` on that have no name: a single one
// takes the file name without folder and extension, several take it with "_" and their number
// within the file (from 1).
void nameImportedSpectra(SpectrumSet& set, std::size_t firstNew, const std::string& path);

}  // namespace veltrane
