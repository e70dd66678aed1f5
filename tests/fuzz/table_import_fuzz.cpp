// Import File: a table read into an empty set, then the same table added to the loaded set
// with the reconciliation the first byte chooses (interpolate, merge or a grid).

#include <cstdint>

#include "FuzzSupport.h"
#include "io/TextImport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veltrane;
    fuzz::setUpOnce();
    static fuzz::MemoryFile file;
    if (size == 0) return 0;
    const int choice = data[0] % 3;
    const std::string& path = file.hold(data + 1, size - 1);
    SpectrumSet& set = fuzz::emptySet();
    const fuzz::ReleasedAtEnd release{set};
    if (loadTextFile(set, path, true, false) != kImportDone) {
        if (!set.spectra.empty()) std::abort();  // a refused first import leaves the set empty
        return 0;
    }
    fuzz::requireConsistent(set);
    fuzz::FixedChoice answer(choice);
    const std::size_t before = set.spectra.size();
    const int again = loadTextFile(set, path, false, false, &answer);
    if (again != kImportDone && set.spectra.size() != before) std::abort();
    fuzz::requireConsistent(set);
    return 0;
}
