// Import Folder: the input, cut at each NUL byte, gives up to four files of a small folder tree
// (a.csv, sub/b.csv, c.txt, sub/d.TXT), read into an empty set; the first byte chooses how
// files on another axis are reconciled.

#include <cstdint>
#include <fstream>
#include <string_view>

#include "FuzzSupport.h"
#include "io/TextImport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veltrane;
    namespace fs = std::filesystem;
    fuzz::setUpOnce();
    if (size == 0) return 0;
    const fs::path root = fuzz::scratchFolder() / "folder";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(root / "sub");
    const char* names[] = {"a.csv", "sub/b.csv", "c.txt", "sub/d.TXT"};
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (const char* name : names) {
        if (rest.empty()) break;
        const std::size_t cut = rest.find('\0');
        std::ofstream(root / name, std::ios::binary) << rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    }
    SpectrumSet& set = fuzz::emptySet();
    const fuzz::ReleasedAtEnd release{set};
    fuzz::FixedChoice answer(data[0] % 3);
    (void)loadFolder(set, root.string(), &answer);
    fuzz::requireConsistent(set);
    return 0;
}
