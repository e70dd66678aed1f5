// The mzXML reader on the input as one document.

#include <cstdint>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veltrane;
    fuzz::setUpOnce();
    fuzz::MemoryBytes bytes(data, size);
    fuzz::CheckedSink check;
    SkippedSpectra skipped;
    // A FormatError is an accepted answer to malformed input; any other exception leaves the
    // function uncaught, so the fuzzer reports the input as a crash.
    try {
        readMzxml(bytes, {.path = {}, .title = "f", .progress = {}},
                  [&](ReadSpectrum& s) { check(s); }, skipped);
    } catch (const FormatError&) {
    }
    return 0;
}
