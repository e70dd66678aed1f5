#pragma once

// Writes the set as indexed mzML 1.1: a profile spectrum on the set's x axis (64-bit m/z), a
// spectrum read as centroid as centroid on its own points (those it was read with, a peak of
// 0 among them, and wherever it is not 0; without them known, where it is not 0), intensities as
// 32- or 64-bit floats, both arrays zlib-compressed; the spectrum names as spotID and spectrum
// title; its place in the set as its scan start time in seconds (a set keeps no times); the
// conversion and every processing step the set went through as a processing method with its
// PSI-MS term (smoothing, baseline reduction, ...) and its parameters as userParams.

#include <string>
#include <utility>
#include <vector>

#include "data/SpectrumSet.h"
#include "io/FileResult.h"
#include "io/formats/ProcessingTerm.h"

namespace veltrane {

// One processing step for the file's dataProcessing: its name, its parameters as text and its
// vocabulary term.
struct ProcessingStep {
    std::string name;
    std::vector<std::pair<std::string, std::string>> parameters;
    ProcessingTerm term{};
};

struct MzmlExportOptions {
    bool intensities64 = false;              // 32-bit intensities unless asked otherwise
    std::vector<ProcessingStep> processing;  // in the order they were applied
};

// A set with a NaN or an infinity in its axis or a spectrum, which mzML readers refuse: nothing
// is written.
inline constexpr int kExportNotFinite = -4;

// kExportWritten, kExportNothing (no spectra: no file), kExportNotFinite (with `fault`, when
// given, naming the spectrum and the point), or kExportWriteFailed (nothing is left at `path`
// but what was there before: the file is written beside it and renamed at the end). Names that
// are not well-formed UTF-8 are written with U+FFFD for each stray byte.
FileResult exportMzml(const SpectrumSet& set, const std::string& path,
                      const MzmlExportOptions& options, std::string* fault = nullptr);

}  // namespace veltrane
