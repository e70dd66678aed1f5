#pragma once

// The project file (.vtn): a ZIP archive with one deflate entry, the project data file. The
// data file holds the signature line, one metadata block per spectrum ("+" header, "b"
// baseline values, "p" peaks), the average's block ("a" header, "b", "i" intensities, "p")
// when there is an average, and then the spectrum table of exportSingleFile. Numbers are
// written with the shortest text that reads back to the same double, so saving and reopening
// loses nothing, infinities and NaN included (written "inf", "-inf", "nan", "-nan", which only
// the project's table reader takes); files whose numbers were rounded to 6 digits read the
// same way, and a project of ordinary numbers is laid out as it always was.

#include <string>

#include "data/AxisTitles.h"
#include "data/SpectrumSet.h"
#include "io/FileResult.h"

namespace veltrane {

inline constexpr const char* kProjectSignature = "+625R@!";
// The record of the axis titles, "t<x title>,<y title>" (each through encodeField), after the
// average's block; only a project whose titles are not the defaults has it. It starts with
// none of the metadata tags and is no number, so readers that do not know it stop their
// metadata before it and their table reader passes over it as over any header line.
inline constexpr char kProjectTitlesTag = 't';

// Messages of the save and open commands.
inline constexpr const char* kErrorWritingToFile = "Error writing to file";
inline constexpr const char* kErrorReadingFile = "Error reading file";

// Writes the signature and the metadata blocks to dataPath (created or truncated).
// 1 = written; 0 = the set has no spectra, or the file cannot be created or written.
// Names and descriptions go through encodeField, so each record stays on one line.
int saveProjectData(const SpectrumSet& set, const std::string& dataPath);

// Reads the signature and the metadata blocks: creates the spectra (no intensities yet) with
// their names, classes, positions, descriptions, baselines and peaks, and the average when one
// was saved (name "Average", sourceCount -1), then commits the loaded state.
// 1 = read; 0 = the file cannot be opened; -1 = the first line is not the signature (nothing
// changed). Header fields are taken by position, so an empty name keeps the other fields in
// place; a peak is modelled exactly when its amplitude is not 0.
int loadProjectData(SpectrumSet& set, const std::string& dataPath);

// Writes the whole project (metadata and the table, exact numbers) as the one deflate entry of
// a new archive, streamed straight into a uniquely named temporary file beside archivePath
// (see SafeReplace.h) that replaces archivePath only once it is complete and on disk. A failed
// or killed save leaves a previous file at archivePath untouched and at most that one
// temporary file, which the next save of the same project removes; no other file is touched.
// Code 1 when saved, 0 when anything fails (with the system's reason when it gave one).
// `titles` are written when they are not the defaults; `history`, when given, is stored in the
// same write as the project's history member. A device or a pipe at archivePath (or where a
// link there points) is written through, never replaced.
FileResult saveProject(const SpectrumSet& set, const std::string& archivePath,
                       const AxisTitles& titles = AxisTitles(),
                       const std::string* history = nullptr);

// Opens a project into an empty set: the metadata, the text labels and centroid flags of the
// members beside the data entry (readProjectLabels), and then the table (loadTextTable in project
// mode), both read as a stream from the archive's first entry, which never lies whole on disk
// or in memory. An entry that inflates to far more text than its values need (a ZIP bomb) is
// refused as soon as that shows. False (and the set left empty) for a non-empty set, a file
// that is not a ZIP archive or is damaged, a missing signature, no spectrum, a table that cannot be
// read, data that do not fit the table (a baseline, average or peak index beyond the x axis), or
// data that do not fit in memory. Code 1 when opened, 0 otherwise, with the system's reason
// when a system call failed (the open, or a read of the archive).
// `titles`, when given, receives the project's axis titles (the defaults when it has none).
// The most spectra a project may hold.
inline constexpr std::size_t kMaxProjectSpectra = 1000000;

// `fault`, when given, receives what is wrong with a project that is refused for its content:
// "its member NAME is damaged (...)", say; empty when it opened.
FileResult openProject(SpectrumSet& set, const std::string& archivePath,
                       AxisTitles* titles = nullptr, std::string* fault = nullptr);

// Packs dataPath into the archive dataPath without its final "z", as the one deflate entry
// named after the archive's file name, replacing any previous archive only once the new one
// is complete. dataPath is deleted afterwards, also on failure. False on any failure.
bool packProject(const std::string& dataPath);

}  // namespace veltrane
