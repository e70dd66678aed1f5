/*
 * Tests findCorrelationShift, which finds the lag that best lines up a stretch of a spectrum with
 * the same stretch of a reference. Random data are compared with directCorrelation, a plain double
 * sum that serves as the yardstick; moved spikes give lags that can be worked out by hand. The
 * later tests cover degenerate ranges, a reference transform computed beforehand, and how the work
 * area is made, reused and grown. A positive lag means that the reference feature lies to the
 * right of the spectrum's.
 */
#include "align/CorrelationShift.h"

#include <gtest/gtest.h>

#include <random>

#include "AlignFixtures.h"

namespace veltrane {
namespace {

using testing::fillSet;

// The smallest power of two that is not below len: 10 gives 16, 16 stays 16 and 1025 gives 2048.
std::size_t transformLength(std::size_t len) {
    std::size_t n = 1;
    while (n < len) n *= 2;
    return n;
}

// The circular cross-correlation written out: c[k] = sum_m a[(m + k) mod N] s[m] on the
// zero-padded stretches, and the lag search in the order 0, -1, +1, -2, ...
struct Direct {
    // Indexed by circular lag: with N = 16, index 3 is lag 3 and index 15 is lag -1.
    std::vector<double> c;
    int lag = 0;
};
// N follows from s alone, so a must not be longer than the padded length; the callers pass
// stretches of equal length. The double loop takes N * N steps, about 4 million for the longest
// case of 1025 points.
Direct directCorrelation(const std::vector<double>& s, const std::vector<double>& a, int maxShift) {
    const std::size_t n = transformLength(s.size());
    std::vector<double> sp(n, 0.0), ap(n, 0.0);
    std::copy(s.begin(), s.end(), sp.begin());
    std::copy(a.begin(), a.end(), ap.begin());
    Direct d;
    d.c.assign(n, 0.0);
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t m = 0; m < n; ++m) d.c[k] += ap[(m + k) % n] * sp[m];
    const int ni = static_cast<int>(n);
    // Each step looks at one index from the front and one from the back, so N / 2 steps already
    // cover the whole array.
    const int m = std::min(maxShift, ni / 2);
    double best = -1.0;
    int pos = 0;
    // Step i tests lag i and then lag -(i + 1), so m steps reach from -m to m - 1: a maxShift of 3
    // allows -3 but only +2. The strict comparison keeps the earlier lag when two are equal.
    for (int i = 0; i < m; ++i) {
        // Random data have no near-ties, so the rounding margin of the production code does not
        // matter here.
        if (d.c[static_cast<std::size_t>(i)] > best) best = d.c[static_cast<std::size_t>(pos = i)];
        if (d.c[static_cast<std::size_t>(ni - 1 - i)] > best)
            best = d.c[static_cast<std::size_t>(pos = ni - 1 - i)];
    }
    // The upper half of the array holds the negative lags: with N = 16, index 15 becomes -1 and
    // index 8 becomes -8.
    d.lag = pos < ni / 2 ? pos : pos - ni;
    return d;
}

TEST(CorrelationShift, MatchesADirectCircularCorrelationOnRandomData) {
    std::mt19937 rng(7);
    struct Case {
        int length;
        int maxShift;
    };
    // Lengths below, at and above powers of two; shifts below and above N/2.
    for (const Case c : {Case{10, 20}, Case{16, 5}, Case{1000, 20}, Case{1025, 40}, Case{3, 2},
                         Case{1, 4}, Case{200, 300}}) {
        SCOPED_TRACE(c.length);
        // Seven random values on either side of the stretch would change the result if the
        // function read outside the range it is given.
        const int pad = 7;
        auto spec = testing::randomValues(rng, c.length + 2 * pad, -1.0, 1.0);
        auto ref = testing::randomValues(rng, c.length + 2 * pad, -1.0, 1.0);
        SpectrumSet set;
        fillSet(set, {spec}, ref);
        const std::vector<double> s(spec.begin() + pad, spec.end() - pad);
        const std::vector<double> a(ref.begin() + pad, ref.end() - pad);
        const Direct d = directCorrelation(s, a, c.maxShift);

        EXPECT_EQ(findCorrelationShift(set, 0, pad, pad + c.length, c.maxShift), d.lag);
        // Region 1 holds the correlation over exactly N points afterwards.
        const std::size_t region = fftRegionLength(set);
        ASSERT_EQ(d.c.size(), transformLength(static_cast<std::size_t>(c.length)));
        // The tolerance grows with the number of terms summed: 1000 points allow 1e-6.
        for (std::size_t k = 0; k < d.c.size(); ++k)
            EXPECT_NEAR(set.fftWork[region + k], d.c[k], 1e-9 * c.length) << "k=" << k;
    }
}

TEST(CorrelationShift, FindsTheLagOfAMovedSpikeWithinMaxShift) {
    struct Case {
        int specAt;
        int refAt;
        int length;
        int maxShift;
        int expected;
    };
    // The expected lag is refAt - specAt where the search reaches it: 13 - 10 = 3 needs a maxShift
    // of 4, and with 3 the result is 0. In the row with 2 and 10 at N = 16, the distance of 8
    // wraps round to -8.
    const Case cases[] = {
        {10, 13, 32, 4, 3},   {10, 13, 32, 20, 3},  {10, 13, 32, 3, 0},   {13, 10, 32, 4, -3},
        {13, 10, 32, 3, -3},  {13, 9, 32, 3, 0},  // negative lags reach -maxShift
        {10, 10, 32, 20, 0},  {2, 10, 16, 20, -8},  // only -8..+7 at N = 16
        {2, 9, 16, 20, 7},    {5, 5, 10, 1, 0},     {20, 25, 1025, 6, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.specAt << "->" << c.refAt << " shift " << c.maxShift);
        std::vector<double> spec(static_cast<std::size_t>(c.length), 0.0);
        std::vector<double> ref(spec.size(), 0.0);
        spec[static_cast<std::size_t>(c.specAt)] = 5.0;
        ref[static_cast<std::size_t>(c.refAt)] = 5.0;
        SpectrumSet set;
        fillSet(set, {spec}, ref);
        EXPECT_EQ(findCorrelationShift(set, 0, 0, c.length, c.maxShift), c.expected);
    }
}

// All spikes have height 1, so each listed one correlates equally. Reference spikes at 9 and 6
// stand for lags +1 and -2, and +1 is tried first.
TEST(CorrelationShift, PrefersLagsInTheOrderZeroMinusOnePlusOne) {
    struct Case {
        std::vector<int> refSpikes;  // spectrum spike at 8
        int expected;
    };
    // Equal correlation at several lags: the earlier one in 0, -1, +1, -2, +2 wins.
    const Case cases[] = {{{7, 9}, -1}, {{9, 6}, 1}, {{6, 10}, -2}, {{8, 7, 9}, 0}};
    for (const Case& c : cases) {
        std::vector<double> spec(16, 0.0), ref(16, 0.0);
        spec[8] = 1.0;
        for (int i : c.refSpikes) ref[static_cast<std::size_t>(i)] = 1.0;
        SpectrumSet set;
        fillSet(set, {spec}, ref);
        EXPECT_EQ(findCorrelationShift(set, 0, 0, 16, 20), c.expected);
    }
}

// Bad ranges and a missing spectrum give the same 0 as a perfect match, so a caller cannot tell
// them apart by the result.
TEST(CorrelationShift, GivesZeroForDegenerateStretches) {
    SpectrumSet set;
    std::vector<double> wave(64);
    for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = std::sin(0.3 * static_cast<double>(i));
    fillSet(set, {std::vector<double>(64, 0.0), wave}, wave);
    EXPECT_EQ(findCorrelationShift(set, 0, 0, 64, 20), 0);   // all zeros
    EXPECT_EQ(findCorrelationShift(set, 1, 5, 50, 20), 0);   // identical stretches
    EXPECT_EQ(findCorrelationShift(set, 1, 30, 30, 20), 0);  // empty
    EXPECT_EQ(findCorrelationShift(set, 1, 40, 20, 20), 0);  // reversed
    EXPECT_EQ(findCorrelationShift(set, 1, 0, 65, 20), 0);   // past the data
    EXPECT_EQ(findCorrelationShift(set, 2, 0, 64, 20), 0);   // no such spectrum
}

TEST(CorrelationShift, ASharedReferenceTransformGivesTheSameCorrelationToTheBit) {
    std::mt19937 rng(3);
    for (const int length : {10, 1000, 3000}) {
        SCOPED_TRACE(length);
        // The 20 extra values leave room for a stretch that starts at 7 and for the shifted start
        // at 8 further down.
        const auto ref = testing::randomValues(rng, length + 20, 0.0, 5.0);
        const auto spec = testing::randomValues(rng, length + 20, 0.0, 5.0);
        const ReferenceTransform known = transformReference(ref, 7, 7 + length);
        ASSERT_FALSE(known.bins.empty());
        std::vector<double> plain, shared;
        const int lag = findCorrelationShift(spec, ref, 7, 7 + length, 20, plain);
        EXPECT_EQ(findCorrelationShift(spec, ref, 7, 7 + length, 20, shared, &known), lag);
        const std::size_t n = transformLength(static_cast<std::size_t>(length));
        const auto correlation = [n](const std::vector<double>& work) {
            const auto begin = work.begin() + static_cast<std::ptrdiff_t>(fftRegionLength(work));
            return std::vector<double>(begin, begin + static_cast<std::ptrdiff_t>(n));
        };
        // Compared with == and no tolerance: the shared transform must lead to exactly the same
        // numbers.
        EXPECT_TRUE(correlation(plain) == correlation(shared));
        // A transform of another stretch is not used.
        EXPECT_EQ(findCorrelationShift(spec, ref, 8, 7 + length, 20, shared, &known),
                  findCorrelationShift(spec, ref, 8, 7 + length, 20, plain));
        // Both work areas were written again by the calls above. The stretch is one point shorter
        // now, but 9, 999 and 2999 points still pad to the same N, so the same slice can be
        // compared.
        EXPECT_TRUE(correlation(plain) == correlation(shared));
    }
    // The stretch 2 to 9 runs past the five values, which yields a transform without bins.
    EXPECT_TRUE(transformReference(std::vector<double>(5, 1.0), 2, 9).bins.empty());
}

// A set that is never aligned holds no work area (a small import used to zero-fill 4 MB);
// the first correlation makes the standard one, which later short stretches reuse.
TEST(CorrelationShift, TheWorkAreaIsMadeOnFirstUse) {
    std::vector<double> spec(3000, 0.0), ref(3000, 0.0);
    spec[1000] = 5.0;
    ref[1003] = 5.0;
    SpectrumSet set;
    EXPECT_TRUE(set.fftWork.empty());
    fillSet(set, {spec}, ref);
    EXPECT_EQ(findCorrelationShift(set, 0, 0, 3000, 20), 3);
    EXPECT_EQ(fftRegionLength(set), kFftWorkLength);
    // An unchanged address after the next call shows that the area was not allocated again. The
    // stretch 500 to 1500 still contains both spikes.
    const double* area = set.fftWork.data();
    EXPECT_EQ(findCorrelationShift(set, 0, 500, 1500, 20), 3);
    EXPECT_EQ(set.fftWork.data(), area);
}

TEST(CorrelationShift, GrowsTheWorkAreaForStretchesBeyondItsCapacity) {
    const int length = static_cast<int>(kFftWorkLength) + 5000;
    std::vector<double> spec(static_cast<std::size_t>(length), 0.0), ref(spec.size(), 0.0);
    // Spikes of varying height every 997 points, each repeated 4 points later in the reference.
    // The check drops a copy that would fall past the end. The first 2000 points hold three
    // complete pairs, at 0, 997 and 1994, enough for the short stretch at the end.
    for (int i = 0; i < length; i += 997) {
        spec[static_cast<std::size_t>(i)] = 1.0 + (i % 7);
        if (i + 4 < length) ref[static_cast<std::size_t>(i + 4)] = 1.0 + (i % 7);
    }
    SpectrumSet set;
    fillSet(set, {spec}, ref);
    EXPECT_EQ(findCorrelationShift(set, 0, 0, length, 20), 4);
    EXPECT_GE(fftRegionLength(set), 2 * kFftWorkLength);
    // Shorter stretches keep working in the grown area.
    EXPECT_EQ(findCorrelationShift(set, 0, 0, 2000, 20), 4);
}

}  // namespace
}  // namespace veltrane
