#pragma once

// The one entry through which Import File and Import Folder read spectra: it recognises a file
// by its content first and its name second, hands tables to the table reader exactly as before
// and every other format to its reader, and brings the spectra into the set through the same
// axis reconciliation (interpolate, merge or grid) as the tables.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/AxisTitles.h"
#include "data/SpectrumSet.h"
#include "io/AxisReconciliation.h"
#include "io/FileResult.h"
#include "io/formats/ByteStream.h"

namespace veltrane {

// A file held in memory from an archive (an imzML's binary data, a flex fid that comes before
// its parameters, an imzML before its binary data) unpacks to at most this.
inline constexpr std::size_t kPackedMemberBytes = std::size_t{512} << 20;
// A table of an archive is held in memory up to this; a larger one is read from the archive
// itself, twice (as every table is read), when its turn comes, so memory follows its values.
inline constexpr std::size_t kHeldTableBytes = std::size_t{64} << 20;
// The tables of one archive or compressed file unpack to at most this many times its size
// (beyond the first kHeldTableBytes): more than deflate ever packs, far more than any table of
// numbers packs, and a bound on the time a small file can take.
inline constexpr std::uint64_t kPackedTableRatio = kPackedRatio;

// kTableCache: spectra kept as exact values by a streamed run (see writeTableCache);
// kTableSlice: a range of a cache's spectra (see writeTableSlice).
enum class SpectrumFormat {
    kTable,
    kMzml,
    kMzxml,
    kCiphergen,
    kMmass,
    kFlex,
    kPacked,
    kTableCache,
    kTableSlice
};

// What a file holds, from its first bytes (`head`) and then its name: XML by its root element,
// compressed files and archives by their signature, Bruker flex by its fid/acqus names.
[[nodiscard]] SpectrumFormat detectFormat(std::string_view head, const std::string& path);
// detectFormat on the file's first bytes, as Import File sees it.
[[nodiscard]] SpectrumFormat detectFileFormat(const std::string& path);

// Import File: reads `path` whatever its format. Results as loadTextFile's (TextImport.h); a
// table gives exactly loadTextFile's result. For the other formats a fault leaves the set as
// it was and returns kImportNotSpectra with `note` naming the file and the fault; on success
// `note` may tell what was left out (fragment spectra, spectra of fewer than three points).
// The result carries the system's reason when a system call failed: with kImportCannotOpen, or
// with kImportNotSpectra for a file of another format that could not be read to its end.
// On success `titles`, when given, receives the axis titles the file names: a table's x column
// header (tableAxisTitles), "m/z" and "Intensity" for the other formats, with the unit of the
// intensities where the file gives one ("Intensity (number of detector counts)").
FileResult importSpectrumFile(SpectrumSet& set, const std::string& path, bool firstLoad,
                              IRescaleAsker* asker, std::string& note,
                              AxisTitles* titles = nullptr);
// Converts the file at `path` (any format Import File reads) into a table cache at cachePath
// whose load gives exactly the spectra, names and x axis Import File gives the file as the
// first of a set, and the same note; `spectra` receives their number. Readers that hand their
// spectra over one at a time are written spectrum by spectrum, so memory stays that of one
// spectrum; a table is converted by writeTableCache (a few blocks of rows and a group of columns
// in memory at a time); an archive, or a file whose spectra lie on several axes, is imported
// whole and written from the set. A file Import File refuses gives its result
// (kImportNotSpectra, kImportCannotOpen, ...) and no cache; so does a file of no spectrum.
// kImportCannotWrite when the cache cannot be written.
int writeSpectrumCache(const std::string& path, const std::string& cachePath, std::size_t& spectra,
                       std::string& note);
// The titles of spectra read from a format with m/z and intensity arrays.
[[nodiscard]] AxisTitles spectrumAxisTitles(const std::string& intensityUnit);

// Import Folder: every spectrum file of the tree. Without any file of the new formats this is
// exactly loadFolder. Otherwise the files of the new formats (every Bruker `fid` with its
// parameter file, mzML, imzML, mzXML, mMass, Ciphergen XML, compressed files and archives) are
// read first, all or nothing: a fault returns kImportNotSpectra with `note` and the set as it
// was. Then the two-column tables are read as loadFolder does, then the new spectra are added;
// the reconciliation dialog is asked at most once for the whole import. The system's reason
// comes with the result as importSpectrumFile's does.
FileResult importSpectrumFolder(SpectrumSet& set, const std::string& folder, IRescaleAsker* asker,
                                std::string& note);

// The files of the new formats in a folder tree, in the table reader's folder order.
[[nodiscard]] std::vector<std::string> listFormatFiles(const std::string& folder);

}  // namespace veltrane
