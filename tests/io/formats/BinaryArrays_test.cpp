/*
 * Checks the way from the text of a binary array to doubles: base64 is decoded, the bytes are
 * inflated if zlib is set, and the result is read as plain numbers or as one of the numpress
 * forms. The base64 and zlib steps are first tested alone, then through decodeArray, which returns
 * an empty string on success and the fault as text otherwise. Its callers hand in the scratch
 * buffers and reuse them from call to call, so results must not depend on what a buffer held
 * before.
 */
#include "io/formats/BinaryArrays.h"

#include <gtest/gtest.h>

#include <utility>

#include <MSNumpress.hpp>

#include "FormatFixtures.h"

namespace veltrane {
namespace {

// The marker keeps a refusal apart from a valid empty result, since the empty text decodes
// successfully to no bytes.
std::string decoded(std::string_view text) {
    std::vector<unsigned char> out;
    if (!decodeBase64(text, out)) return "<bad>";
    return std::string(out.begin(), out.end());
}

TEST(Base64, DecodesTheStandardVectorsWithAndWithoutPaddingOrLineBreaks) {
    // RFC 4648, section 10.
    EXPECT_EQ(decoded(""), "");
    // Z is 25 and g is 32, in bits 011001 100000: the first eight give 0x66, which is "f", and the
    // four left over are dropped.
    EXPECT_EQ(decoded("Zg=="), "f");
    EXPECT_EQ(decoded("Zm8="), "fo");
    EXPECT_EQ(decoded("Zm9v"), "foo");
    EXPECT_EQ(decoded("Zm9vYg=="), "foob");
    EXPECT_EQ(decoded("Zm9vYmE="), "fooba");
    EXPECT_EQ(decoded("Zm9vYmFy"), "foobar");
    // Without padding the length alone tells the end: seven characters are one full group of three
    // bytes and three characters that carry two more.
    EXPECT_EQ(decoded("Zm9vYmE"), "fooba");
    EXPECT_EQ(decoded("Zm9v\r\n  YmFy\n"), "foobar");
}

TEST(Base64, RejectsForeignCharactersDataAfterPaddingAndALoneLastCharacter) {
    EXPECT_EQ(decoded("Zm9v!mFy"), "<bad>");
    EXPECT_EQ(decoded("Zg==Zm9v"), "<bad>");
    // The fifth character carries only six bits, too few for a byte, so it cannot be a shortened
    // last group.
    EXPECT_EQ(decoded("Zm9vY"), "<bad>");
}

TEST(Base64, EncodingReadsBack) {
    for (const std::string text : {"", "f", "fo", "foo", "foob", "\xff\x00\x10 binary"}) {
        std::string b64;
        encodeBase64(reinterpret_cast<const unsigned char*>(text.data()), text.size(), b64);
        EXPECT_EQ(decoded(b64), text);
    }
    // Reading back what was encoded would also succeed if both directions shared the same wrong
    // alphabet, so one result is compared with a known text.
    std::string b64;
    encodeBase64(reinterpret_cast<const unsigned char*>("foobar"), 6, b64);
    EXPECT_EQ(b64, "Zm9vYmFy");
}

TEST(DecodeArray, EveryValueTypeInBothByteOrdersWithAndWithoutZlib) {
    // All five are whole numbers that a float and a 32-bit integer hold exactly, so the results
    // can be compared for equality. The negative one checks the sign, and 70000 needs more than
    // two bytes, so a wrong byte order shows.
    const std::vector<double> values{-3, 0, 1, 250, 70000};
    struct Case {
        ValueType type;
        bool big;
        std::string bytes;
    };
    const Case cases[] = {
        {ValueType::kFloat32, false, testing::packValues<float>(values)},
        {ValueType::kFloat32, true, testing::packValues<float>(values, true)},
        {ValueType::kFloat64, false, testing::packValues<double>(values)},
        {ValueType::kFloat64, true, testing::packValues<double>(values, true)},
        {ValueType::kInt32, false, testing::packValues<std::int32_t>(values)},
        {ValueType::kInt32, true, testing::packValues<std::int32_t>(values, true)},
        {ValueType::kInt64, false, testing::packValues<std::int64_t>(values)},
    };
    std::vector<unsigned char> scratch, inflated;
    for (const Case& c : cases) {
        for (bool zlib : {false, true}) {
            ArrayEncoding e{
                .type = c.type, .zlib = zlib, .numpress = Numpress::kNone, .bigEndian = c.big};
            std::vector<double> out;
            // Packing runs in the reverse order of decoding: zlib first, then base64 around it.
            const std::string text = testing::base64(zlib ? testing::zlibPacked(c.bytes) : c.bytes);
            EXPECT_EQ(decodeArray(text, e, out, scratch, inflated), "");
            EXPECT_EQ(out, values)
                << "type " << static_cast<int>(c.type) << " big " << c.big << " zlib " << zlib;
        }
    }
}

TEST(DecodeArray, NamesTheFaultOfDamagedData) {
    std::vector<unsigned char> scratch, inflated;
    std::vector<double> out;
    const ArrayEncoding plain{};
    const ArrayEncoding zlib{.type = ValueType::kFloat64, .zlib = true};
    EXPECT_EQ(decodeArray("AAA*", plain, out, scratch, inflated), "bad base64 data");
    // Seven bytes are no whole number of doubles.
    EXPECT_EQ(decodeArray(testing::base64("1234567"), plain, out, scratch, inflated),
              "the byte count is not a multiple of the value size");
    std::string packed = testing::zlibPacked(testing::packValues<double>({1, 2, 3, 4}));
    // Half the stream is cut off before base64 is applied, so the text itself stays valid and the
    // fault can only be found while inflating.
    packed.resize(packed.size() / 2);
    EXPECT_EQ(decodeArray(testing::base64(packed), zlib, out, scratch, inflated),
              "damaged zlib data");
}

// Whatever does the inflating, a zlib stream reads back whole however far it expands (the
// output grows until it holds it), with bytes after its end ignored, and a stream that is cut
// short, damaged or empty is refused; a buffer that served before serves again.
TEST(InflateZlib, ReadsStreamsOfAnyRatioAndRefusesDamagedOnes) {
    std::string varied;
    // The product stays below 792 million and fits an int; a loop bound much above 271,000 would
    // overflow it.
    for (int k = 0; k < 100000; ++k) varied += static_cast<char>((k * 7919) % 251);
    const std::string zeros(3000000, '\0');  // expands about a thousandfold
    std::vector<unsigned char> packed, out;
    // The long text stands between two runs of the short one, so the shared output buffer must
    // grow to 3,000,000 bytes and then report 100,000 again. as_const gives all three pointers the
    // same type, without which the list's element type could not be deduced.
    for (const std::string* original : {&std::as_const(varied), &zeros, &std::as_const(varied)}) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(original->data());
        deflateZlib(bytes, original->size(), packed);
        ASSERT_TRUE(inflateZlib(packed.data(), packed.size(), out));
        EXPECT_EQ(std::string(out.begin(), out.end()), *original);
        std::vector<unsigned char> trailing = packed;
        trailing.insert(trailing.end(), {1, 2, 3});
        ASSERT_TRUE(inflateZlib(trailing.data(), trailing.size(), out));
        EXPECT_EQ(out.size(), original->size());
    }
    deflateZlib(reinterpret_cast<const unsigned char*>(varied.data()), varied.size(), packed);
    std::vector<unsigned char> cut(packed.begin(), packed.begin() + packed.size() / 2);
    EXPECT_FALSE(inflateZlib(cut.data(), cut.size(), out));
    std::vector<unsigned char> badCheck = packed;
    // A zlib stream ends with this checksum, so flipping its last byte leaves the compressed data
    // intact: everything inflates, and only comparing the checksum can reveal the damage.
    badCheck.back() ^= 0xFF;  // the Adler-32 of the data
    EXPECT_FALSE(inflateZlib(badCheck.data(), badCheck.size(), out));
    // The pointer is valid and real data lies behind it, so the refusal must rest on the length of
    // zero.
    EXPECT_FALSE(inflateZlib(packed.data(), 0, out));
}

TEST(DecodeArray, NumpressEncodingsDecodeToWithinTheirPrecision) {
    using namespace ms::numpress::MSNumpress;
    const std::vector<double> mz{1000.0, 1000.5, 1001.25, 1002.0, 1003.125};
    std::vector<unsigned char> bytes;
    // The linear form stores values as integers scaled by this fixed point, so they come back
    // rounded; hence the tolerance below instead of equality.
    encodeLinear(mz, bytes, optimalLinearFixedPoint(mz.data(), mz.size()));
    std::vector<unsigned char> scratch, inflated;
    std::vector<double> out;
    const std::string raw(bytes.begin(), bytes.end());
    // Numpress bytes may be wrapped in zlib as well, so decodeArray has to inflate before it
    // undoes numpress.
    for (bool zlib : {false, true}) {
        const ArrayEncoding e{
            .type = ValueType::kFloat64, .zlib = zlib, .numpress = Numpress::kLinear};
        ASSERT_EQ(decodeArray(testing::base64(zlib ? testing::zlibPacked(raw) : raw), e, out,
                              scratch, inflated),
                  "");
        // A wrong count must end the test here, as the loop indexes out by the size of mz.
        ASSERT_EQ(out.size(), mz.size());
        for (std::size_t i = 0; i < mz.size(); ++i) EXPECT_NEAR(out[i], mz[i], 1e-6);
    }
    const std::vector<double> counts{0, 5, 17, 123456};
    // This form rounds to whole numbers, and the counts are whole already, so they must come back
    // exactly. The declared type is kFloat32, but the bytes are in numpress's own form and cannot
    // be read as floats.
    encodePic(counts, bytes);
    const ArrayEncoding pic{.type = ValueType::kFloat32, .numpress = Numpress::kPositiveInteger};
    ASSERT_EQ(decodeArray(testing::base64(std::string(bytes.begin(), bytes.end())), pic, out,
                          scratch, inflated),
              "");
    EXPECT_EQ(out, counts);
    const std::vector<double> heights{1.0, 10.0, 1000.0};
    // Slof keeps a scaled logarithm in 16 bits, so its error grows with the value. The tolerance
    // follows it: 0.001 for a height of 1, but 1 for a height of 1000.
    encodeSlof(heights, bytes, optimalSlofFixedPoint(heights.data(), heights.size()));
    const ArrayEncoding slof{.type = ValueType::kFloat32, .numpress = Numpress::kShortLoggedFloat};
    ASSERT_EQ(decodeArray(testing::base64(std::string(bytes.begin(), bytes.end())), slof, out,
                          scratch, inflated),
              "");
    ASSERT_EQ(out.size(), heights.size());
    for (std::size_t i = 0; i < heights.size(); ++i)
        EXPECT_NEAR(out[i], heights[i], heights[i] * 1e-3);
}

}  // namespace
}  // namespace veltrane
