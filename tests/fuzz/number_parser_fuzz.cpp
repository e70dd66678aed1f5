// The cell conversions: parseNumber, the importers' fast paths (which must give the same value
// as parseNumber), and the atof/atoi readers of the average file and the project metadata.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "FuzzSupport.h"
#include "data/NumberParser.h"
#include "io/ExportWriter.h"
#include "io/ImportLineReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veltrane;
    const auto* text = reinterpret_cast<const char*>(data);
    const auto length = static_cast<unsigned>(std::min<std::size_t>(size, 1u << 20));
    bool converted = true;
    double slow = 0.0;
    try {
        slow = parseNumber(text, length);
    } catch (const InvalidConversionException&) {
        converted = false;
    }
    const std::string_view cell(text, length);
    if (cell.find_first_of(",\t \r\n") == std::string_view::npos) {
        // The fast path reads a cell as parseNumber does, or leaves it to parseNumber.
        try {
            const double fast = parseCell(cell);
            const bool same = fast == slow || (std::isnan(fast) && std::isnan(slow));
            if (!converted || !same) {
                std::fprintf(stderr, "parseCell %.17g, parseNumber %.17g\n", fast, slow);
                std::abort();
            }
        } catch (const InvalidConversionException&) {
            if (converted) std::abort();
        }
    }
    unsigned position = 0;
    (void)parseDecimal(text, length, position);
    if (position > length) std::abort();
    (void)plainAtof(cell);
    (void)plainAtoi(cell);
    (void)parseDouble(cell);
    (void)parseInt(cell);
    return 0;
}
