// Import Average into a set on a fixed three-point axis.

#include <cstdint>

#include "FuzzSupport.h"
#include "io/TextImport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veltrane;
    fuzz::setUpOnce();
    // Static, so every run reuses one object.
    static fuzz::MemoryFile file;
    SpectrumSet& set = fuzz::emptySet();
    const fuzz::ReleasedAtEnd release{set};
    set.xAxis = {1, 2, 3};
    Spectrum s;
    s.intensities = {1, 2, 3};
    set.spectra.push_back(s);
    set.rebindAxes();
    (void)loadAverage(set, file.hold(data, size));
    // The import's result is discarded above: whether the input is accepted or refused, the set
    // has to be consistent afterwards.
    fuzz::requireConsistent(set);
    return 0;
}
