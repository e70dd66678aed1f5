#pragma once

// Moving a stretch of intensities sideways while every spectrum keeps its length.
//
// The alignment methods define their moves as sequences of single-point inserts and removals.
// These functions give exactly the same result as those sequences, but each whole move costs
// O(stretch length + points moved): a stretch is rewritten in place instead of shifting the
// tail of the spectrum once per point.

#include <span>
#include <vector>

#include "data/Spectrum.h"

namespace veltrane {

// Moves [start, end) by `lag` points. lag < 0: |lag| times remove the point at start and insert
// at end a copy of the point then at end-1 (the right neighbour is repeated). lag > 0: |lag|
// times insert at start a copy of the point at start and remove the point at end (the first
// point is repeated). Points outside [start, end] never change. When end is the last index + 1
// a leftward move repeats the last point. Does nothing on a range outside the values.
void shiftStretch(std::span<double> values, int start, int end, int lag);

// The same move applied to a spectrum's intensities.
void shiftSegment(Spectrum& spectrum, int start, int end, int lag);

// One segment move that hands points on to the next segment. lag < 0 or 0: as shiftStretch,
// and the carry list is emptied. lag > 0: lag times insert at b the last value of `carry`
// (taking it off) or, when the list is empty, a copy of the point at b; then take the point at
// index c (the segment's former last point) out into a new list. The new list (in the order of
// removal) replaces `carry`. Requires b < c <= values.size() (at c = size a leftward move
// repeats the last point);
// otherwise nothing moves and the carry list is emptied.
void moveSegmentCarrying(std::span<double> values, int b, int c, int lag,
                         std::vector<double>& carry);
// The same, building the new carry list in `spare` (whose contents are lost) so that a caller
// moving many segments reuses two lists instead of allocating one per segment.
void moveSegmentCarrying(std::span<double> values, int b, int c, int lag,
                         std::vector<double>& carry, std::vector<double>& spare);

// A peak-matching move towards higher indices for a peak at index p that belongs at q (> p).
// For step c = 0, 1, ... while p + c < q and p + c < size: insert the last carry value (taken
// off the list) at index leftValley - 1 when the list is not empty, otherwise fill[c] at index
// leftValley + c; then remove the value at index rightValley - 1 and put it at the front of a
// new list, which finally replaces `carry`. Indices that would fall before the first point
// (a left valley at 0 with a carried value, a right valley at 0) are bounded to index 0, and
// ones past the last point to the last point. `fill` must hold at least q - p values.
void moveStretchRight(std::span<double> values, int leftValley, int rightValley, int p, int q,
                      std::span<const double> fill, std::vector<double>& carry);

// A peak-matching move towards lower indices for a peak at p that belongs at q (< p). For step
// c = 0, 1, ... while p - c > q and leftValley < size: remove the value at leftValley, then
// insert fill[c] at rightValley (bounded to the data like moveStretchRight). `fill` must hold
// at least p - q values.
void moveStretchLeft(std::span<double> values, int leftValley, int rightValley, int p, int q,
                     std::span<const double> fill);

}  // namespace veltrane
