/*
 * Turns the base64 text of one array into doubles, and raw bytes back into compressed or base64
 * form. decodeArray drives the reading side: decodeBase64 fills one buffer, inflateZlib fills a
 * second when the encoding states zlib, and decodeValues widens the result to double. Faults
 * travel up as false from the byte steps and become a message in decodeArray, where an empty
 * string means success. The writing helpers, encodeBase64 and deflateZlib, are separate steps
 * which the caller chains.
 */
#include "io/formats/BinaryArrays.h"

#include <zlib.h>
#ifdef VELTRANE_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <MSNumpress.hpp>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "data/Storage.h"

namespace veltrane {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Built at compile time, with one entry for every byte value, so any input byte can index it
// unchecked. Values 0 to 63 are digits; the negative classes are -1 for a foreign character, -2
// for white space and -3 for padding. decodeBase64 relies on all non-digits being negative.
constexpr std::array<signed char, 256> makeTable() {
    std::array<signed char, 256> t{};
    for (auto& v : t) v = -1;
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    t[' '] = t['\n'] = t['\r'] = t['\t'] = -2;
    t['='] = -3;
    return t;
}
constexpr std::array<signed char, 256> kTable = makeTable();

template <typename T>
T load(const unsigned char* p, bool bigEndian) {
    using U = std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                 std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>;
    U u;
    // The array bytes need not be aligned for T, so they are copied rather than read through a
    // cast pointer.
    std::memcpy(&u, p, sizeof(U));
    // Swaps only when the data's byte order differs from the host's. The swap works on the
    // unsigned integer, and the bits become a T afterwards, so a float never exists in the wrong
    // order.
    if (bigEndian != (std::endian::native == std::endian::big)) {
        if constexpr (sizeof(U) == 2)
            u = static_cast<U>(__builtin_bswap16(u));
        else if constexpr (sizeof(U) == 4)
            u = __builtin_bswap32(u);
        else
            u = __builtin_bswap64(u);
    }
    return std::bit_cast<T>(u);
}

// The caller guarantees n * sizeof(T) readable bytes at p and room for n doubles at out. 64-bit
// integers beyond 2^53 in magnitude may be rounded.
template <typename T>
void convert(const unsigned char* p, std::size_t n, bool bigEndian, double* out) {
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<double>(load<T>(p + i * sizeof(T), bigEndian));
}

}  // namespace

std::size_t valueSize(ValueType type) {
    switch (type) {
        case ValueType::kFloat32:
        case ValueType::kInt32:
            return 4;
        case ValueType::kInt16:
            return 2;
        default:
            return 8;
    }
}

bool decodeBase64(std::string_view text, std::vector<unsigned char>& out) {
    // An upper bound, so the writes below need no check: 10 characters give room for 9 bytes and
    // decode to at most 7.
    out.resize(text.size() / 4 * 3 + 3);
    unsigned char* w = out.data();
    std::uint32_t acc = 0;
    int bits = 0;
    bool padded = false;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    // Most of a block is unbroken: four characters at a time while no white space shows.
    while (!padded && end - p >= 4 && bits == 0) {
        const int a = kTable[p[0]], b = kTable[p[1]], c = kTable[p[2]], d = kTable[p[3]];
        // The OR is negative as soon as one of the four is, so a single test finds white space,
        // padding and bad characters alike. The group is left unconsumed for the slower loop,
        // which handles the rest of the text. For "TWFu" the digits 19, 22, 5 and 46 join into the
        // bytes 77, 97 and 110.
        if ((a | b | c | d) < 0) break;
        const std::uint32_t v =
            (static_cast<std::uint32_t>(a) << 18) | (static_cast<std::uint32_t>(b) << 12) |
            (static_cast<std::uint32_t>(c) << 6) | static_cast<std::uint32_t>(d);
        w[0] = static_cast<unsigned char>(v >> 16);
        w[1] = static_cast<unsigned char>(v >> 8);
        w[2] = static_cast<unsigned char>(v);
        w += 3;
        p += 4;
    }
    int count = 0;  // characters of the current quantum, padding included
    for (; p != end; ++p) {
        const int v = kTable[*p];
        if (v == -2) continue;
        if (v == -1) return false;
        if (v == -3) {
            padded = true;
            ++count;
            continue;
        }
        if (padded) return false;  // data after padding
        // Old bits may shift off the top of acc; only the lowest `bits` of them still matter, at
        // most 12 here. In "TQ==" the digits 19 and 16 make 1232 with 12 bits; shifting right by 4
        // gives the byte 77, and the last 4 bits are dropped.
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        ++count;
        if (bits >= 8) {
            bits -= 8;
            *w++ = static_cast<unsigned char>(acc >> bits);
        }
    }
    // A last quantum of one character cannot hold a byte.
    if (count % 4 == 1) return false;
    out.resize(static_cast<std::size_t>(w - out.data()));
    return true;
}

// Appends to `out`, keeping what it already holds.
void encodeBase64(const unsigned char* data, std::size_t size, std::string& out) {
    const std::size_t start = out.size();
    out.resize(start + (size + 2) / 3 * 4);
    char* w = out.data() + start;
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const std::uint32_t v =
            (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
        *w++ = kAlphabet[v >> 18];
        *w++ = kAlphabet[(v >> 12) & 63];
        *w++ = kAlphabet[(v >> 6) & 63];
        *w++ = kAlphabet[v & 63];
    }
    // One left-over byte gives two characters and "==", two give three and "=". The byte 77 alone
    // becomes "TQ==".
    if (i < size) {
        std::uint32_t v = std::uint32_t{data[i]} << 16;
        if (i + 1 < size) v |= std::uint32_t{data[i + 1]} << 8;
        *w++ = kAlphabet[v >> 18];
        *w++ = kAlphabet[(v >> 12) & 63];
        *w++ = i + 1 < size ? kAlphabet[(v >> 6) & 63] : '=';
        *w++ = '=';
    }
}

#ifdef VELTRANE_HAVE_LIBDEFLATE
bool inflateZlib(const unsigned char* data, std::size_t size, std::vector<unsigned char>& out) {
    // One decompressor per thread, made once: making one builds its tables.
    struct Free {
        void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
    };
    thread_local const std::unique_ptr<libdeflate_decompressor, Free> decompressor(
        libdeflate_alloc_decompressor());
    if (!decompressor) throw std::bad_alloc();
    // The whole stream at once into room that doubles until it holds it, as zlib's stream
    // would grow the output; a buffer that served before keeps its size, so it is not cleared
    // again for every array.
    std::size_t room = std::max<std::size_t>(size * 4, 1024);
    for (;;) {
        // Only ever grows the buffer, which may already be larger than `room` on entry.
        if (out.size() < room) out.resize(room);
        std::size_t produced = 0;
        const libdeflate_result r = libdeflate_zlib_decompress(
            decompressor.get(), data, size, out.data(), out.size(), &produced);
        if (r == LIBDEFLATE_SUCCESS) {
            out.resize(produced);
            return true;
        }
        if (r != LIBDEFLATE_INSUFFICIENT_SPACE) {
            out.clear();
            return false;
        }
        // Doubles the actual size, not `room`: a buffer that came in larger would otherwise be
        // retried without growing. Each retry inflates from the start of the stream again.
        room = out.size() * 2;
    }
}
#else
bool inflateZlib(const unsigned char* data, std::size_t size, std::vector<unsigned char>& out) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    out.resize(std::max<std::size_t>(size * 4, 1024));
    z.next_in = const_cast<unsigned char*>(data);
    z.avail_in = static_cast<uInt>(size);
    std::size_t produced = 0;
    int status = Z_OK;
    while (status == Z_OK) {
        if (produced == out.size()) out.resize(out.size() * 2);
        z.next_out = out.data() + produced;
        // zlib counts room in a 32-bit uInt, so a larger buffer is offered in pieces of at most 1
        // GiB.
        z.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - produced, 1u << 30));
        const uInt before = z.avail_out;
        status = inflate(&z, Z_NO_FLUSH);
        produced += before - z.avail_out;
        if (status == Z_BUF_ERROR && z.avail_in == 0) break;  // input ends before the stream does
        // With input left, a lack of progress is not final, so the loop goes round again.
        if (status == Z_BUF_ERROR) status = Z_OK;
    }
    inflateEnd(&z);
    out.resize(produced);
    // zlib reports the stream's end only after its checksum has matched. On failure `out` keeps
    // the bytes inflated so far.
    return status == Z_STREAM_END;
}
#endif

void deflateZlib(const unsigned char* data, std::size_t size, std::vector<unsigned char>& out) {
    // The worst-case size goes in as the room available; compress2 replaces it with the size
    // written, to which the buffer is then cut.
    uLongf bound = compressBound(static_cast<uLong>(size));
    out.resize(bound);
    compress2(out.data(), &bound, data, static_cast<uLong>(size), Z_DEFAULT_COMPRESSION);
    out.resize(bound);
}

// With Numpress, `type` and `bigEndian` play no part, since that encoding fixes its own layout.
std::string decodeValues(const std::vector<unsigned char>& bytes, const ArrayEncoding& encoding,
                         std::vector<double>& values) {
    if (encoding.numpress != Numpress::kNone) {
        using namespace ms::numpress::MSNumpress;
        values.clear();
        if (bytes.empty()) return {};
        try {
            // The library reads a little beyond what it decodes on damaged input; padding
            // the bytes keeps that inside the buffer.
            std::vector<unsigned char> padded(bytes);
            // The decoders are still given the unpadded length, so the zeros are not taken for
            // values.
            padded.insert(padded.end(), 16, 0);
            switch (encoding.numpress) {
                case Numpress::kLinear:
                    if (bytes.size() < 8) return "the Numpress data are too short";
                    // Room for the densest case, one value per half byte. The decoder runs before
                    // the outer resize, which then cuts the vector to the count it returned.
                    values.resize(bytes.size() * 2);
                    values.resize(decodeLinear(padded.data(), bytes.size(), values.data()));
                    break;
                case Numpress::kPositiveInteger:
                    values.resize(bytes.size() * 2);
                    values.resize(decodePic(padded.data(), bytes.size(), values.data()));
                    break;
                default:
                    if (bytes.size() < 8) return "the Numpress data are too short";
                    // After an 8-byte scaling factor each value takes two bytes, so this is ample:
                    // 20 bytes get room for 10 values and hold 6.
                    values.resize(bytes.size() / 2);
                    values.resize(decodeSlof(padded.data(), bytes.size(), values.data()));
                    break;
            }
        } catch (...) {
            // Every exception ends here, a failed allocation included, and `values` may then hold
            // unfinished contents.
            return "the Numpress data are damaged";
        }
        return {};
    }
    const std::size_t size = valueSize(encoding.type);
    if (bytes.size() % size != 0) return "the byte count is not a multiple of the value size";
    const std::size_t n = bytes.size() / size;
    // Most arrays land in fresh memory (each spectrum keeps its own); having the kernel populate
    // it in one call costs far less than a fault for every page the conversion touches.
    if (values.capacity() < n) reservePopulated(values, n);
    values.resize(n);
    switch (encoding.type) {
        case ValueType::kFloat32:
            convert<float>(bytes.data(), n, encoding.bigEndian, values.data());
            break;
        case ValueType::kFloat64:
            convert<double>(bytes.data(), n, encoding.bigEndian, values.data());
            break;
        case ValueType::kInt32:
            convert<std::int32_t>(bytes.data(), n, encoding.bigEndian, values.data());
            break;
        case ValueType::kInt64:
            convert<std::int64_t>(bytes.data(), n, encoding.bigEndian, values.data());
            break;
        case ValueType::kInt16:
            convert<std::int16_t>(bytes.data(), n, encoding.bigEndian, values.data());
            break;
    }
    return {};
}

std::string decodeArray(std::string_view base64, const ArrayEncoding& encoding,
                        std::vector<double>& values, std::vector<unsigned char>& scratch,
                        std::vector<unsigned char>& inflated) {
    if (!decodeBase64(base64, scratch)) return "bad base64 data";
    if (!encoding.zlib) return decodeValues(scratch, encoding, values);
    // An empty array is valid even when zlib is stated, whereas inflateZlib would refuse zero
    // bytes as a cut stream.
    if (scratch.empty()) {
        values.clear();
        return {};
    }
    if (!inflateZlib(scratch.data(), scratch.size(), inflated)) return "damaged zlib data";
    return decodeValues(inflated, encoding, values);
}

}  // namespace veltrane
