/*
 * Reads decimal numbers from character ranges, independently of the locale. scanDecimal finds the
 * extent of a number and convert turns those bytes into a double, while signs are applied
 * separately. parseDecimal reads at a given position and ignores exponents; parseNumber first
 * searches for a number, then also takes an exponent.
 */
#include "data/NumberParser.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace veltrane {

namespace {

// Plain ASCII comparison, so neither the locale nor a negative char value matters.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Offsets count from the text pointer given to scanDecimal, so parseNumber must add its start k to
// them.
struct DecimalSpan {
    unsigned signEnd = 0;  // first byte after an optional sign
    unsigned end = 0;      // first byte after the fraction digits
    bool negative = false;
    bool anyDigit = false;
};

// The lexical part shared by both readers: sign, integer digits, optional point and fraction.
DecimalSpan scanDecimal(const char* text, unsigned length, unsigned position) {
    // A lone sign or point is still consumed, with anyDigit left false; a position at or past the
    // length gives an empty span ending there.
    DecimalSpan span;
    unsigned p = position;
    if (p < length && (text[p] == '-' || text[p] == '+')) {
        span.negative = text[p] == '-';
        ++p;
    }
    span.signEnd = p;
    while (p < length && isDigit(text[p])) {
        ++p;
        span.anyDigit = true;
    }
    if (p < length && text[p] == '.') {
        ++p;
        while (p < length && isDigit(text[p])) {
            ++p;
            span.anyDigit = true;
        }
    }
    span.end = p;
    return span;
}

// Correctly rounded value of [begin, end): digits, point and an optional integer exponent.
double convert(const char* begin, const char* end) {
    // The range must exclude the mantissa's sign, because from_chars rejects a leading plus.
    double value = 0.0;
    auto result = std::from_chars(begin, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone on overflow/underflow; follow strtod instead.
        bool tiny = true;
        for (const char* c = begin; c != end && *c != 'e' && *c != 'E'; ++c)
            if (*c >= '1' && *c <= '9') tiny = false;
        const char* e = begin;
        while (e != end && *e != 'e' && *e != 'E') ++e;
        // For example, 1e400 becomes HUGE_VAL and 1e-400 becomes 0.
        const bool negativeExponent = e != end && e + 1 != end && e[1] == '-';
        return (tiny || negativeExponent) ? 0.0 : HUGE_VAL;
    }
    return value;
}

double mantissaValue(const char* text, const DecimalSpan& span) {
    if (!span.anyDigit) return 0.0;
    const double v = convert(text + span.signEnd, text + span.end);
    return span.negative ? -v : v;
}

}  // namespace

// Does not throw when digits are missing: it returns 0 and moves past any sign or point. Reading
// "1.5e3" from 0 gives 1.5 and leaves position at 3, on the e.
double parseDecimal(const char* text, unsigned length, unsigned& position) {
    if (length == 0) return 0.0;
    const DecimalSpan span = scanDecimal(text, length, position);
    position = span.end;
    return mantissaValue(text, span);
}

double parseNumber(const char* text, unsigned length) {
    unsigned start = 0;
    unsigned stop = 0;
    return parseNumber(text, length, start, stop);
}

// Sets start to the number's first byte, sign included, and stop to one past its last. In
// "x=-1.5e3" the search stops at 2, the exponent ends 6 bytes later, and the result is -1500 with
// stop = 8.
double parseNumber(const char* text, unsigned length, unsigned& start, unsigned& stop) {
    unsigned k = 0;
    for (; k < length; ++k) {
        const char c = text[k];
        if (isDigit(c)) break;
        // A sign counts only when a number follows directly, so the hyphen in "a-b12" is skipped
        // and reading starts at the 1.
        if ((c == '+' || c == '-') && k + 1 < length) {
            if (isDigit(text[k + 1])) break;
            if (text[k + 1] == '.' && k + 2 < length && isDigit(text[k + 2])) break;
        }
        if (c == '.' && k + 1 < length && isDigit(text[k + 1])) break;
    }
    start = k;
    const char* const from = text + k;
    const unsigned remaining = length - k;

    const DecimalSpan mantissa = scanDecimal(from, remaining, 0);
    unsigned position = remaining == 0 ? 0 : mantissa.end;
    double result = remaining == 0 ? 0.0 : mantissaValue(from, mantissa);

    if (position < remaining && (from[position] == 'e' || from[position] == 'E')) {
        const DecimalSpan exponent = scanDecimal(from, remaining, position + 1);
        const unsigned afterExponent = exponent.end;
        const double e = mantissaValue(from, exponent);
        if (e != 0.0) {
            bool integral = true;
            // from_chars would stop at a point in the exponent and drop the rest, so "2e1.5" goes
            // through pow instead and gives about 63.2, not 20.
            for (unsigned p = exponent.signEnd; p < exponent.end; ++p)
                if (from[p] == '.') integral = false;
            if (integral && mantissa.anyDigit) {
                // Mantissa and exponent in one conversion, so the result is rounded once.
                const double v = convert(from + mantissa.signEnd, from + afterExponent);
                stop = k + afterExponent;
                return mantissa.negative ? -v : v;
            }
            stop = k + afterExponent;
            return result * std::pow(10.0, e);
        }
        position = afterExponent;
    }
    // Reached with 0 only when the search found no number; start then equals length and stop is
    // left unchanged.
    if (position == 0) throw InvalidConversionException{};
    stop = k + position;
    return result;
}

}  // namespace veltrane
