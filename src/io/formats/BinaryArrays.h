#pragma once

// The binary arrays of the XML spectrum formats: base64 text, optionally zlib-compressed or
// MS-Numpress-encoded, holding 32/64-bit floats or integers in either byte order.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

enum class ValueType { kFloat32, kFloat64, kInt32, kInt64, kInt16 };
enum class Numpress { kNone, kLinear, kPositiveInteger, kShortLoggedFloat };

struct ArrayEncoding {
    ValueType type = ValueType::kFloat64;
    bool zlib = false;
    Numpress numpress = Numpress::kNone;
    bool bigEndian = false;
};

[[nodiscard]] std::size_t valueSize(ValueType type);

// Decodes base64 text (white space anywhere is skipped; "=" padding optional) into `out`.
// False on any other character or on a length no base64 text can have.
bool decodeBase64(std::string_view text, std::vector<unsigned char>& out);
void encodeBase64(const unsigned char* data, std::size_t size, std::string& out);

// Inflates a zlib stream. False when the stream is damaged or cut short.
bool inflateZlib(const unsigned char* data, std::size_t size, std::vector<unsigned char>& out);
// Deflates with zlib's default level.
void deflateZlib(const unsigned char* data, std::size_t size, std::vector<unsigned char>& out);

// The values of raw (already inflated) bytes as doubles. Returns an empty string when done, or
// the fault ("the byte count is not a multiple of the value size").
std::string decodeValues(const std::vector<unsigned char>& bytes, const ArrayEncoding& encoding,
                         std::vector<double>& values);

// Whole chain for one array: base64, then zlib when stated, then Numpress or the plain values.
// `scratch` buffers are reused from call to call. Returns the fault, or an empty string.
std::string decodeArray(std::string_view base64, const ArrayEncoding& encoding,
                        std::vector<double>& values, std::vector<unsigned char>& scratch,
                        std::vector<unsigned char>& inflated);

}  // namespace veltrane
