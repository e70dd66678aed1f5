// Import Folder on a Bruker flex acquisition: the input, cut at its first NUL byte, gives the
// acqus parameters and the fid, read from a small sample folder into an empty set.

#include <cstdint>
#include <fstream>
#include <string_view>

#include "FuzzSupport.h"
#include "io/TextImport.h"
#include "io/formats/SpectrumImport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veltrane;
    namespace fs = std::filesystem;
    fuzz::setUpOnce();
    const fs::path root = fuzz::scratchFolder() / "sample";
    const fs::path acquisition = root / "0_A1" / "1" / "1SLin";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(acquisition);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\0');
    std::ofstream(acquisition / "acqus", std::ios::binary) << input.substr(0, cut);
    std::ofstream(acquisition / "fid", std::ios::binary)
        << (cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1));
    SpectrumSet& set = fuzz::emptySet();
    const fuzz::ReleasedAtEnd release{set};
    std::string note;
    if (importSpectrumFolder(set, root.string(), nullptr, note) != kImportDone) {
        if (!set.spectra.empty() || !set.xAxis.empty()) std::abort();
        return 0;
    }
    fuzz::requireConsistent(set);
    return 0;
}
