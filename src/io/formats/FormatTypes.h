#pragma once

// What every spectrum file reader hands on: spectra on their own m/z axes, faults as text that
// names what is wrong, and a count of what was left out on purpose.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace veltrane {

// One spectrum as a file gives it: its own ascending m/z axis and as many intensities.
struct ReadSpectrum {
    std::string name;
    std::vector<double> mz;
    std::vector<double> intensity;
    // The m/z axis is exactly that of the spectrum handed on before; `mz` is then left empty
    // (a cohort on one axis would otherwise copy it for every spectrum).
    bool sameMzAsBefore = false;
    // The unit the file gives its intensities ("number of detector counts"); empty when it
    // names none.
    std::string intensityUnit;
    // The file marks it as centroid (a peak list), not profile.
    bool centroid = false;
};

// A file whose content cannot be read as its format says: the text names the fault ("bad base64
// data in spectrum 3"); the import adds the file's name. When a system call failed (a read of a
// failing disk), `osError` keeps its errno as it was then; 0 for a fault of the data.
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const std::string& what, int osError = 0)
        : std::runtime_error(what), osError_(osError) {}
    [[nodiscard]] int osError() const { return osError_; }

private:
    int osError_ = 0;
};

// Receives each spectrum as soon as it is read; may take the vectors.
using SpectrumSink = std::function<void(ReadSpectrum&)>;

// Spectra a reader leaves out on purpose, reported to the user after a successful import.
struct SkippedSpectra {
    int higherMsLevel = 0;  // MS level 2 or more (fragment spectra)
    int tooShort = 0;       // fewer than three points
};

// Reading progress: called with the bytes of the input consumed so far.
using ByteProgress = std::function<void(std::uint64_t)>;

}  // namespace veltrane
