// The imzML reader with its binary data file: the input's first two bytes (little-endian) give
// the length of the XML document that follows; the rest of the input is the .ibd.

#include <cstdint>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veltrane;
    fuzz::setUpOnce();
    static fuzz::MemoryFile ibd;
    if (size < 2) return 0;
    std::size_t xml = static_cast<std::size_t>(data[0]) | static_cast<std::size_t>(data[1]) << 8;
    if (xml > size - 2) xml = size - 2;
    fuzz::MemoryBytes bytes(data + 2, xml);
    const ReadInput input{.path = {},
                          .title = "f",
                          .progress = {},
                          .binaryPath = ibd.hold(data + 2 + xml, size - 2 - xml),
                          .binaryName = "f.ibd"};
    fuzz::CheckedSink check;
    SkippedSpectra skipped;
    try {
        readMzml(bytes, input, [&](ReadSpectrum& s) { check(s); }, skipped);
    } catch (const FormatError&) {
    }
    return 0;
}
