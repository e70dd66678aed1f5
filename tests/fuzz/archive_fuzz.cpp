// The archive layer: every member of the input as a compressed file or archive (gzip, bzip2,
// xz, zstd, zip, tar, 7z), read to its end.

#include <array>
#include <cstdint>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veltrane;
    fuzz::setUpOnce();
    static fuzz::MemoryFile file;
    const std::string& path = file.hold(data, size);
    std::array<char, 65536> block{};
    std::uint64_t total = 0;
    try {
        forEachPackedFile(path, [&](const std::string&, ByteStream& content) {
            for (std::size_t got; (got = content.read(block.data(), block.size())) > 0;) {
                total += got;
                // A bomb is the readers' business (they bound what they hold); here it would
                // only make the run slow.
                if (total > (std::uint64_t{64} << 20)) return false;
            }
            if (content.consumed() > total) std::abort();
            return true;
        });
    } catch (const FormatError&) {
    }
    return 0;
}
