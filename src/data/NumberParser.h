#pragma once

namespace veltrane {

// Thrown by parseNumber when a cell holds no number at all.
class InvalidConversionException {};

// Reads a signed decimal (sign, digits, optional "." and fraction digits) starting at
// `position` and leaves `position` on the first byte not consumed. Never throws; no digits
// give 0. Bytes, no locale: the decimal separator is always ".".
double parseDecimal(const char* text, unsigned length, unsigned& position);

// Finds the first number inside a cell, skipping anything before it and ignoring anything
// after it, with an optional decimal exponent ("e"/"E", which may even carry a fraction).
// Mantissas and integer exponents are converted with correct rounding, so every digit of a
// long x value counts. Throws InvalidConversionException when the cell holds no number.
double parseNumber(const char* text, unsigned length);

// parseNumber, also telling where in the cell the number it read lies: [start, stop). A cell
// the number fills has start 0 and stop `length`; anything else had bytes the number skipped.
double parseNumber(const char* text, unsigned length, unsigned& start, unsigned& stop);

}  // namespace veltrane
