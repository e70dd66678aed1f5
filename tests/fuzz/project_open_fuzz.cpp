// Open: an even first byte hands the rest over as the archive itself; an odd one as the project
// data text, packed into an archive first (so that the fuzzer reaches the project reader
// rather than the archive's checksums).

#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "io/ProjectFile.h"
#include "io/ZipArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veltrane;
    fuzz::setUpOnce();
    static fuzz::MemoryFile file;
    if (size == 0) return 0;
    std::string path;
    if (data[0] % 2 == 0) {
        path = file.hold(data + 1, size - 1);
    } else {
        path = (fuzz::scratchFolder() / "fuzz.vtn").string();
        std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
        bool given = false;
        if (!writeStreamedZip(path, "fuzz.vtn", 1, [&](std::string& chunk) {
                if (!given) chunk += text;
                given = true;
                return false;
            }))
            std::abort();
    }
    SpectrumSet& set = fuzz::emptySet();
    const fuzz::ReleasedAtEnd release{set};
    if (openProject(set, path)) {
        fuzz::requireConsistent(set);
        if (set.spectra.empty()) std::abort();
    } else if (!set.spectra.empty() || !set.xAxis.empty()) {
        std::abort();  // a failed open leaves the set empty
    }
    return 0;
}
