// Import File on the other spectrum formats: the input, recognised by its content (mzML,
// mzXML, mMass, Ciphergen XML, compressed files and archives), read into an empty set and then
// added again to the loaded set, reconciled as the first byte chooses.

#include <cstdint>

#include "FuzzSupport.h"
#include "io/TextImport.h"
#include "io/formats/SpectrumImport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veltrane;
    fuzz::setUpOnce();
    static fuzz::MemoryFile file;
    if (size == 0) return 0;
    const std::string& path = file.hold(data + 1, size - 1);
    SpectrumSet& set = fuzz::emptySet();
    const fuzz::ReleasedAtEnd release{set};
    std::string note;
    if (importSpectrumFile(set, path, true, nullptr, note) != kImportDone) {
        if (!set.spectra.empty() || !set.xAxis.empty())
            std::abort();  // a refused file changes nothing
        return 0;
    }
    fuzz::requireConsistent(set);
    const std::size_t before = set.spectra.size();
    fuzz::FixedChoice answer(data[0] % 3);
    if (importSpectrumFile(set, path, false, &answer, note) != kImportDone &&
        set.spectra.size() != before)
        std::abort();
    fuzz::requireConsistent(set);
    return 0;
}
