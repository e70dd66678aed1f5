#pragma once

// The comma-separated tables that carry results out of the program. Every table is streamed
// line by line: cells separated by "," without spaces, CR LF line ends, numbers with at most 6
// significant digits (NumberStyle::Table) unless another style is asked for. The importers read
// every table back.

#include <string>
#include <vector>

#include "data/SpectrumSet.h"
#include "io/ExportWriter.h"
#include "io/FileResult.h"
#include "peaks/PeakPicking.h"
#include "peaks/SnrPeakDetection.h"

namespace veltrane {

// Result of every export (the code of its FileResult).
enum ExportResult : int {
    kExportWritten = 1,
    kExportNothing = 0,       // the set had nothing to write; no file was created
    kExportWriteFailed = -3,  // a file could not be created or written completely
};

// "m/z," and the spectrum names, then one row per x value: x and every spectrum's intensity.
// With append the table goes to the end of an existing file (the project writer does this,
// with NumberStyle::Exact so that no digit of the data is lost). Progress: "Exporting to " +
// path, or "Saving to " + path without its trailing "z"s when appending.
FileResult exportSingleFile(const SpectrumSet& set, const std::string& path, bool append,
                            NumberStyle style = NumberStyle::Table);

// One two-column file (x,intensity; no line break after the last line) per spectrum in
// `folder`, named "<name>.csv", or "<position + 1>.csv" when the name is empty, is "." or "..",
// or holds a byte that could change which file is meant (\ / : " < > ? | * or NUL). A name this
// export already wrote becomes "<name> (2).csv", "<name> (3).csv"...; each such rename is added
// to `renamed` as "<name>.csv -> <new name>". A file that fails does not stop the others; the
// result then is kExportWriteFailed.
FileResult exportSeparateFiles(const SpectrumSet& set, const std::string& folder,
                               std::vector<std::string>* renamed = nullptr,
                               NumberStyle style = NumberStyle::Table);

// The notice that tells which files exportSeparateFiles renamed: kSeparateFilesRenamed and one
// line per rename.
inline constexpr const char* kSeparateFilesRenamed =
    "Some spectra share a file name; these files were written under new names:";
[[nodiscard]] std::string separateFilesRenamedNotice(const std::vector<std::string>& renamed);

// "Avg," and the average's sourceCount, then x,intensity rows, no line break after the last.
// Returns 0 when there is no average, and also when the file cannot be written.
FileResult exportAverage(const SpectrumSet& set, const std::string& path,
                         NumberStyle style = NumberStyle::Table);

// "Average m/z," and the names, then one row per peak of the average (a peak at the same x as
// the row before is skipped): its x and the height of the parallel peak of every spectrum.
// Peaks are copied from the first spectrum or picked with the given parameters when the lists
// are missing or not parallel, and stay in the set; a mean built only for the export is
// emptied again afterwards.
FileResult exportPeakIntensities(SpectrumSet& set, const std::string& path, double cutoff,
                                 int window, double heightRatio,
                                 NumberStyle style = NumberStyle::Table);
// The same, picking (when it must) with the picking that made the current peaks.
FileResult exportPeakIntensities(SpectrumSet& set, const std::string& path,
                                 const PeakPicking& picking,
                                 NumberStyle style = NumberStyle::Table,
                                 const PeakNoise* snr = nullptr);
// With `snr`, both peak tables carry after every spectrum's column one with the S/N of its peaks
// (peakSignalToNoise), headed "<name> S/N (noise <level>)" with the spectrum's noise level.

// As exportPeakIntensities, with percent x amplitude x 0.01 of each peak instead of its
// height. Never picks peaks: without average peaks the first spectrum's are copied; a spectrum
// without a parallel peak contributes 0.
FileResult exportPeakAreas(SpectrumSet& set, const std::string& path, float percent,
                           NumberStyle style = NumberStyle::Table,
                           const PeakNoise* snr = nullptr);

// "m/z," and the names, then one row per x value with every spectrum's model curve (rebuilt
// first). Nothing to write unless the first spectrum's first peak is modelled; a spectrum
// without a model curve contributes 0.
FileResult exportModel(SpectrumSet& set, const std::string& path,
                       NumberStyle style = NumberStyle::Table);

}  // namespace veltrane
