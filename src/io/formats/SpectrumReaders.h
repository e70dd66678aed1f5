#pragma once

// One reader per spectrum file format. Each reads its input as a stream and hands every
// spectrum to the sink as soon as it is complete; a fault throws FormatError naming it (the
// import adds the file). Spectra keep the order of the file.

#include <string>
#include <vector>

#include "io/formats/ByteStream.h"
#include "io/formats/FormatTypes.h"

namespace veltrane {

// What a reader knows about the file beside its bytes.
struct ReadInput {
    std::string path;       // the file on disk; empty for a file inside an archive
    std::string title;      // file name without folder and extension: names spectra that have none
    ByteProgress progress;  // called now and then with the bytes consumed
    // An imzML's binary data file when it is not the .ibd beside `path` (one read out of an
    // archive into memory).
    std::string binaryPath = {};
    std::string binaryName = {};  // how messages call that file
};

// mzML 1.0 and 1.1, plain or indexed, and imzML (its .ibd next to `input.path`). Names: spotID,
// else the spectrum title, else its id; imzML pixels "x<X>_y<Y>". MS level 2 or more skipped.
void readMzml(ByteStream& source, const ReadInput& input, const SpectrumSink& sink,
              SkippedSpectra& skipped);
// readMzml on more than one thread: the spectrum elements are cut out of the XML and read and
// decoded by every worker, with the same results and messages as one thread gives. The number
// of spectra the workers read (0 for an imzML, which is read in file order).
std::size_t readMzmlParallel(ByteStream& source, const ReadInput& input, const SpectrumSink& sink,
                             SkippedSpectra& skipped);

// mzXML 2.x and 3.x. Names: the file title, with "_<scan number>" when the file holds several.
void readMzxml(ByteStream& source, const ReadInput& input, const SpectrumSink& sink,
               SkippedSpectra& skipped);

// A Ciphergen (SELDI ProteinChip) XML export: one spectrum named by its spectrumName.
void readCiphergen(ByteStream& source, const ReadInput& input, const SpectrumSink& sink);

// An mMass document (.msd): its one spectrum, named by the document title or the file title.
void readMmass(ByteStream& source, const ReadInput& input, const SpectrumSink& sink);

// A Bruker flex acquisition: `fidPath` and the acqus (or acqu) file beside it. The name is the
// path of the fid's folder below `sampleRoot` (e.g. "0_A1/1/1SLin"); without a root, the
// folder's path within its sample folder as far as it can be told.
void readFlex(const std::string& fidPath, const std::string& sampleRoot, const SpectrumSink& sink);

// The two halves of the flex reader, for acquisitions whose files come one by one (from an
// archive): the calibration and size from the acqus (or acqu) text, then the fid's counts.
struct FlexParameters {
    std::string fileName;  // acqus or acqu: named in messages
    std::size_t td = 0;
    bool bigEndian = false;
    double delay = 0, dw = 0, c1 = 0, c2 = 0, c3 = 0;
    // The high-precision calibration (HPClUse= yes): m/z inside [hpcLow, hpcHigh] lose the
    // polynomial sum of hpc[k] m^k (HPCStr's coefficients, lowest order first).
    bool hpcUse = false;
    double hpcLow = 0, hpcHigh = 0;
    std::vector<double> hpc;
};
[[nodiscard]] FlexParameters readFlexParameters(const std::string& text,
                                                const std::string& fileName);
// Reads TD counts from `fid` and hands on the spectrum named `name` ("fid" when empty).
void decodeFlex(const FlexParameters& parameters, ByteStream& fid, std::string name,
                const SpectrumSink& sink);

// Checks a read spectrum before it is handed on: equal lengths, finite values, m/z ascending
// (a file listing its points out of order is sorted). Throws FormatError naming `what`.
void checkSpectrum(ReadSpectrum& s, const std::string& what);

}  // namespace veltrane
