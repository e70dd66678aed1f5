// The Ciphergen XML reader on the input as one document.

#include <cstdint>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veltrane;
    return fuzz::readOneDocument(data, size, [](ByteStream& bytes, const ReadInput& input,
                                                const SpectrumSink& sink) {
        readCiphergen(bytes, input, sink);
    });
}
