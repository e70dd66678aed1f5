/*
 * Corrects the m/z scale of spectra from the known masses of calibrants: the error at the matched
 * peaks is fitted as a polynomial of m/z, and the data are re-sampled so that the shared axis
 * stays as it is. recalibrate runs the whole path: peakApexes locates peaks between the grid
 * points, matchCalibrants pairs them with calibrants, fitCorrection fits the error, keepsOrder
 * rejects a fit that folds the axis, and applyCorrection changes the spectra. The set is only read
 * until the failures have been judged, so a refusal leaves it untouched. The calibrants must be in
 * ascending order, as parseCalibrants returns them.
 */
#include "align/Recalibration.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <tuple>

#include <Eigen/Dense>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "data/Parallel.h"
#include "signal/NoiseEstimate.h"

namespace veltrane {

namespace {

// Returns a view into the caller's text. Stripping '\r' matters because parseCalibrants splits at
// '\n' alone, which leaves the '\r' of a Windows line end on the line.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Accepts the text only if the number uses all of it, so "12.5x" gives nullopt. std::from_chars
// ignores the locale and does not take a leading '+', hence the removal. It does read "inf" and
// "nan", which the caller has to reject.
std::optional<double> wholeNumber(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0.0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

// Six significant digits for messages and the report: 1234.5678 becomes "1234.57". Values that
// differ only beyond that look the same in the text.
std::string number(double v) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v,
                                         std::chars_format::general, 6);
    return ec == std::errc() ? std::string(buffer, end) : std::string("nan");
}

// Lowers only `a`, so `b` must already be lower case. The cast is needed because std::tolower is
// undefined for negative char values.
bool lowerEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}

// Takes a copy because it sorts. An even count gives the mean of the middle two: 5, 1, 3, 9 sorts
// to 1, 3, 5, 9 and gives 4.
double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Derived from the enumerator's numeric value, so renumbering or reordering the models changes how
// many terms are fitted and how many matches recalibrate demands.
int coefficientCount(CalibrationModel model) { return static_cast<int>(model) + 1; }

// Nearest axis index to x (the lower one on a tie).
int nearestIndex(std::span<const double> axis, double x) {
    // Needs an ascending axis; an x outside it goes to the first or last point. For the axis 10,
    // 11, 12 and x = 11.5 the bound is index 2, both distances are 0.5, and the tie gives index 1.
    const auto it = std::lower_bound(axis.begin(), axis.end(), x);
    if (it == axis.begin()) return 0;
    if (it == axis.end()) return static_cast<int>(axis.size()) - 1;
    const auto k = static_cast<int>(it - axis.begin());
    return (x - axis[static_cast<std::size_t>(k - 1)] <= axis[static_cast<std::size_t>(k)] - x)
               ? k - 1
               : k;
}

// A peak's data index under the correction: the axis point nearest its corrected m/z.
int movedIndex(std::span<const double> axis, const MzCorrection& c, int index) {
    // An index that names no axis point is passed through unchanged, which is why applyCorrection
    // tests the range again before it uses the result.
    if (index < 0 || static_cast<std::size_t>(index) >= axis.size()) return index;
    return nearestIndex(axis, c.corrected(axis[static_cast<std::size_t>(index)]));
}

// Works on absolute errors, so that +30 and -30 ppm do not cancel. It has to run again whenever
// afterPpm changes, since the medians and maxima are stored in the row.
void summarise(SpectrumRecalibration& row) {
    std::vector<double> before, after;
    for (const CalibrantMatch& m : row.matches) {
        before.push_back(std::abs(m.beforePpm));
        after.push_back(std::abs(m.afterPpm));
    }
    row.beforeMedian = median(before);
    row.beforeMax = before.empty() ? 0.0 : *std::max_element(before.begin(), before.end());
    row.afterMedian = median(after);
    row.afterMax = after.empty() ? 0.0 : *std::max_element(after.begin(), after.end());
}

// The corrected m/z of axis[0 .. n): the arithmetic of MzCorrection::corrected, term by term in
// the same order, so every position is the one it gives; with a known number of terms the
// loop runs several points at a time (the divisions are the cost of the re-sampling).
template <int Terms>
[[gnu::always_inline]] inline void positionsOf(const double* axis, std::size_t n,
                                               const MzCorrection& c, double* out) {
    // Local copies, because a store through `out` could otherwise alias the correction's own
    // doubles and force them to be read again for each point, which would hinder the vectorised
    // loop.
    const double centre = c.centre, scale = c.scale;
    double k[Terms];
    for (int t = 0; t < Terms; ++t) k[t] = c.coefficients[static_cast<std::size_t>(t)];
    for (std::size_t j = 0; j < n; ++j) {
        const double x = axis[j];
        const double u = (x - centre) / scale;
        double v = 0.0;
        // Horner's scheme from the highest term down; three terms give (k2 * u + k1) * u + k0.
        // Regrouping it would change the rounding against MzCorrection::error.
        for (int t = Terms - 1; t >= 0; --t) v = v * u + k[t];
        out[j] = x - v;
    }
}

// `values` re-sampled at the corrected positions of the first n axis points into out[0 .. n).
// The walk of the corrected positions (k, the lower end of the source interval, rises with j)
// settles each point as the plain loop would. Under a correction of a few hundred ppm the
// source index is j plus a shift that changes only a few times a spectrum: where the next
// kBlock points continue the shift of the walk's state, the walk would step once a point,
// and `block` does them together with the same arithmetic.
template <typename Block>
[[gnu::always_inline]] inline void resampleBody(const double* axis, const double* positions,
                                                std::size_t n, const double* values,
                                                double* out, Block block) {
    // Linear interpolation at axis[j] between the two corrected positions around it. With
    // positions 99.9 and 100.9 and values 10 and 20, the axis point 100 has t = 0.1 and gets 11.
    // Positions must ascend, because k does not go back.
    constexpr std::size_t kBlock = 4;
    const double first = positions[0], last = positions[n - 1];
    std::size_t k = 0;
    std::size_t j = 0;
    while (j < n) {
        // The block reads positions and values from k + 1 to k + 5, hence the bound on k. If point
        // 9 lay in interval 8, points 10 to 13 are tried against intervals 9 to 12; on success k
        // becomes 12 and j 14, the same state that single steps would reach.
        if (j + kBlock <= n && k + kBlock + 1 < n &&
            block(axis + j, positions + (k + 1), values + (k + 1), first, last, out + j)) {
            k += kBlock;
            j += kBlock;
            continue;
        }
        const double x = axis[j];
        // Axis points outside the corrected range take the end value instead of being
        // extrapolated. Handling them first also bounds the search below: x < last stops k + 1 at
        // n - 1 at the latest.
        if (x <= first) {
            out[j] = values[0];
        } else if (x >= last) {
            out[j] = values[n - 1];
        } else {
            while (positions[k + 1] <= x) ++k;
            const double lo = positions[k], hi = positions[k + 1];
            const double t = (x - lo) / (hi - lo);
            out[j] = values[k] + t * (values[k + 1] - values[k]);
        }
        ++j;
    }
}

void positionsPlain(const double* axis, std::size_t n, const MzCorrection& c, double* out) {
    // The term count becomes a compile-time constant here. The default branch handles an empty or
    // longer coefficient list one point at a time.
    switch (c.coefficients.size()) {
        case 1: positionsOf<1>(axis, n, c, out); return;
        case 2: positionsOf<2>(axis, n, c, out); return;
        case 3: positionsOf<3>(axis, n, c, out); return;
        case 4: positionsOf<4>(axis, n, c, out); return;
        default:
            for (std::size_t j = 0; j < n; ++j) out[j] = c.corrected(axis[j]);
    }
}

void resamplePlain(const double* axis, const double* positions, std::size_t n,
                   const double* values, double* out) {
    // Four points whose source intervals continue the walk: x[i] lies in [p[i], p[i + 1]).
    const auto block = [](const double* x, const double* p, const double* v, double first,
                          double last, double* o) {
        // All four points are tested before one is written. The half-open interval is the one on
        // which the single-step loop stops, so both ways interpolate between the same two points.
        for (int i = 0; i < 4; ++i)
            if (!(x[i] > first && x[i] < last && p[i] <= x[i] && x[i] < p[i + 1])) return false;
        for (int i = 0; i < 4; ++i) {
            const double t = (x[i] - p[i]) / (p[i + 1] - p[i]);
            o[i] = v[i] + t * (v[i + 1] - v[i]);
        }
        return true;
    };
    resampleBody(axis, positions, n, values, out, block);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELTRANE_RESAMPLE_AVX2 1
// Four points at a time where the processor has AVX2. Not FMA: a fused multiply-add rounds
// once where the plain code rounds twice, and the result must not depend on the processor.
__attribute__((target("avx2"))) void positionsWide(const double* axis, std::size_t n,
                                                   const MzCorrection& c, double* out) {
    // positionsOf is forced inline so that its loop is compiled with this function's AVX2 target;
    // called as a separate function it would keep the baseline instructions.
    switch (c.coefficients.size()) {
        case 1: positionsOf<1>(axis, n, c, out); return;
        case 2: positionsOf<2>(axis, n, c, out); return;
        case 3: positionsOf<3>(axis, n, c, out); return;
        case 4: positionsOf<4>(axis, n, c, out); return;
        default:
            for (std::size_t j = 0; j < n; ++j) out[j] = c.corrected(axis[j]);
    }
}

__attribute__((target("avx2"))) void resampleWide(const double* axis, const double* positions,
                                                  std::size_t n, const double* values,
                                                  double* out) {
    // The lambda needs the target attribute itself, because the intrinsics must sit in a function
    // whose own target includes AVX2.
    const auto block = [](const double* x, const double* p, const double* v, double first,
                          double last, double* o) __attribute__((target("avx2"))) {
        const __m256d vx = _mm256_loadu_pd(x);
        const __m256d lo = _mm256_loadu_pd(p), hi = _mm256_loadu_pd(p + 1);
        // The same four conditions as in resamplePlain. The ordered comparisons are false for NaN,
        // like the plain operators, so both versions accept the same blocks.
        const __m256d inside =
            _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(vx, _mm256_set1_pd(first), _CMP_GT_OQ),
                                        _mm256_cmp_pd(vx, _mm256_set1_pd(last), _CMP_LT_OQ)),
                          _mm256_and_pd(_mm256_cmp_pd(lo, vx, _CMP_LE_OQ),
                                        _mm256_cmp_pd(vx, hi, _CMP_LT_OQ)));
        // One mask bit per lane: a single point outside its interval sends the whole block back to
        // the single-step path.
        if (_mm256_movemask_pd(inside) != 0xF) return false;
        const __m256d t = _mm256_div_pd(_mm256_sub_pd(vx, lo), _mm256_sub_pd(hi, lo));
        const __m256d v0 = _mm256_loadu_pd(v), v1 = _mm256_loadu_pd(v + 1);
        // Multiplication and addition stay separate and in the order of the plain code, which
        // keeps the results identical to the bit.
        _mm256_storeu_pd(o, _mm256_add_pd(v0, _mm256_mul_pd(t, _mm256_sub_pd(v1, v0))));
        return true;
    };
    resampleBody(axis, positions, n, values, out, block);
}

// The processor is asked once. Initialisation of a local static is thread-safe, so workers may
// make the first call at the same time.
bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

void correctedPositions(const double* axis, std::size_t n, const MzCorrection& c, double* out) {
#ifdef VELTRANE_RESAMPLE_AVX2
    if (hasAvx2()) return positionsWide(axis, n, c, out);
#endif
    positionsPlain(axis, n, c, out);
}

void resampleAt(std::span<const double> axis, const double* positions, std::size_t n,
                const double* values, double* out) {
#ifdef VELTRANE_RESAMPLE_AVX2
    if (hasAvx2()) return resampleWide(axis.data(), positions, n, values, out);
#endif
    resamplePlain(axis.data(), positions, n, values, out);
}

// The checks of resampleCorrected: whether the correction can be applied to n points.
bool appliesTo(std::span<const double> axis, const MzCorrection& correction, std::size_t n) {
    // Callers must pass n >= 1, since n - 1 is an index here. keepsOrder accepts a single
    // coefficient without looking at its value, so the finiteness of both ends is tested
    // separately.
    if (!keepsOrder(correction, axis.front(), axis[n - 1])) return false;
    return std::isfinite(correction.corrected(axis[0])) &&
           std::isfinite(correction.corrected(axis[n - 1]));
}

// Re-samples `values` in place with the positions already computed; the result goes to
// `scratch` and the two are swapped when the sizes allow it (no copy back).
void resampleInPlace(std::span<const double> axis, const double* positions, std::size_t n,
                     std::vector<double>& values, std::vector<double>& scratch) {
    // After the swap `scratch` holds the old values' buffer, which serves the next spectrum
    // without a new allocation.
    if (values.size() == n) {
        scratch.resize(n);
        resampleAt(axis, positions, n, values.data(), scratch.data());
        values.swap(scratch);
        return;
    }
    // Here `values` is longer than the n points covered: only the first n are replaced and the
    // tail keeps its values. `values` must not be shorter than n.
    scratch.resize(values.size());
    resampleAt(axis, positions, n, values.data(), scratch.data());
    std::copy(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(n), values.begin());
}

// Applies the correction to one spectrum: intensities and baseline re-sampled (at positions
// computed once for both), peaks and hand-placed peaks moved to the axis points nearest their
// corrected m/z.
bool applyCorrection(Spectrum& s, std::span<const double> axis, const MzCorrection& c,
                     RecalibrationWork& work) {
    // Intensities may be shorter or longer than the axis; only the common part is re-sampled. With
    // no points at all the spectrum is left alone.
    const std::size_t n = std::min(axis.size(), s.intensities.size());
    if (n < 1) return false;
    bool placed = false;
    // Computes the positions at most once and for the whole axis, so that intensities and baseline
    // can share them even when the intensities cover fewer points.
    const auto place = [&] {
        if (placed) return;
        work.positions.resize(axis.size());
        correctedPositions(axis.data(), axis.size(), c, work.positions.data());
        placed = true;
    };
    if (n >= 2 && !c.coefficients.empty()) {
        // Leaves before anything has been written, so a correction that cannot be applied changes
        // neither data nor peaks.
        if (!appliesTo(axis, c, n)) return false;
        place();
        resampleInPlace(axis, work.positions.data(), n, s.intensities, work.values);
    }
    // A baseline of another length than the axis cannot be assigned to its points and is not
    // re-sampled.
    if (s.baseline.size() == axis.size() && axis.size() >= 2 && !c.coefficients.empty() &&
        appliesTo(axis, c, axis.size())) {
        place();
        resampleInPlace(axis, work.positions.data(), axis.size(), s.baseline, work.values);
    }
    // Must follow the re-sampling of the intensities, because a peak's height is read from the new
    // values at its new index.
    for (Peak& p : s.peaks) {
        p.index = movedIndex(axis, c, p.index);
        if (p.index >= 0 && static_cast<std::size_t>(p.index) < axis.size()) {
            p.x = axis[static_cast<std::size_t>(p.index)];
            p.height = s.intensities[static_cast<std::size_t>(p.index)];
        }
        p.leftExtent = movedIndex(axis, c, p.leftExtent);
        p.rightExtent = movedIndex(axis, c, p.rightExtent);
        // A modelled centre lies between grid points, so it takes the exact corrected m/z and is
        // not rounded to an axis point.
        if (p.modelled) p.centre = c.corrected(p.centre);
    }
    for (int& m : s.manualPeaks) m = movedIndex(axis, c, m);
    // The curve is dropped and not re-sampled; kept as it is, it would lie at the uncorrected
    // positions.
    s.modelCurve.clear();
    return true;
}

}  // namespace

// Returns either a sorted list without duplicates or an error with an empty list; no partial list
// leaves this function.
CalibrantParse parseCalibrants(std::string_view text) {
    CalibrantParse out;
    // Editors on Windows start a UTF-8 file with a byte order mark.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // Counts blank and comment lines too, so that the number in a message is the one an editor
    // shows.
    std::size_t lineNumber = 0;
    bool seenLine = false;
    while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        std::string_view line = trim(text.substr(0, eol));
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        ++lineNumber;
        if (line.empty() || line.front() == '#') continue;
        // The first cell ends at a comma or tab, or else at the first space; the rest names it.
        std::size_t cut = line.find_first_of(",\t");
        if (cut == std::string_view::npos) cut = line.find(' ');
        // For "1046.5 Peptide A" the cut is at the first space: the cell is "1046.5" and the name
        // "Peptide A". The line was trimmed before, so that space cannot stand in front of the
        // number.
        const std::string_view cell = trim(line.substr(0, cut));
        const std::string_view rest =
            cut == std::string_view::npos ? std::string_view() : trim(line.substr(cut + 1));
        // A heading is accepted only as the first line with content; "mz" further down is reported
        // as an invalid value.
        const bool first = !seenLine;
        seenLine = true;
        if (first && (lowerEquals(cell, "mz") || lowerEquals(cell, "m/z"))) continue;
        const std::optional<double> mz = wholeNumber(cell);
        if (!mz || !std::isfinite(*mz) || *mz <= 0.0) {
            out.error = "Calibrant list, line " + std::to_string(lineNumber) + ": \"" +
                        std::string(cell) + "\" is not an m/z value (a positive number).";
            out.calibrants.clear();
            return out;
        }
        out.calibrants.push_back({*mz, std::string(rest)});
    }
    // The duplicate check compares neighbours, and recalibrate takes the first and last entries as
    // the lowest and highest mass; both depend on this order.
    std::stable_sort(out.calibrants.begin(), out.calibrants.end(),
                     [](const Calibrant& a, const Calibrant& b) { return a.mz < b.mz; });
    for (std::size_t i = 1; i < out.calibrants.size(); ++i) {
        // Exact comparison of the parsed values: "1000" and "1000.0" are duplicates, 1000 and
        // 1000.0001 are not.
        if (out.calibrants[i].mz == out.calibrants[i - 1].mz) {
            out.error = "Calibrant list: m/z " + number(out.calibrants[i].mz) + " is listed twice.";
            out.calibrants.clear();
            return out;
        }
    }
    if (out.calibrants.empty()) out.error = "Calibrant list: no calibrant m/z found.";
    return out;
}

const char* modelName(CalibrationModel model) {
    switch (model) {
        case CalibrationModel::Linear: return "linear";
        case CalibrationModel::Quadratic: return "quadratic";
        case CalibrationModel::Cubic: return "cubic";
    }
    return "?";
}

const char* onFailName(OnFail onFail) {
    switch (onFail) {
        case OnFail::Keep: return "keep";
        case OnFail::Skip: return "skip";
        case OnFail::Remove: return "remove";
    }
    return "?";
}

// The error d(x) in m/z units, by Horner's scheme in u. With centre 2000, scale 1000 and
// coefficients 0.1 and 0.02, x = 2500 has u = 0.5 and an error of 0.11. Without coefficients the
// error is 0. positionsOf has to follow the same order of operations.
double MzCorrection::error(double x) const {
    const double u = (x - centre) / scale;
    double v = 0.0;
    for (auto it = coefficients.rbegin(); it != coefficients.rend(); ++it) v = v * u + *it;
    return v;
}

// Divides coefficient k by scale^k, which gives a polynomial in (x - centre) instead of u. With
// scale 1000, the coefficients 0.1 and 0.02 become 0.1 and 0.00002. The centre stays the same and
// is needed to use them.
std::vector<double> MzCorrection::perUnitCoefficients() const {
    std::vector<double> out(coefficients.size());
    double power = 1.0;
    for (std::size_t k = 0; k < coefficients.size(); ++k) {
        out[k] = coefficients[k] / power;
        power *= scale;
    }
    return out;
}

// Peak position between the grid points. Where a fit is impossible or not plausible the result
// falls back to an axis point; an index outside the data gives 0.
double refineApex(std::span<const double> axis, std::span<const double> values, int index) {
    const auto n = static_cast<int>(std::min(axis.size(), values.size()));
    if (index < 0 || index >= n) return 0.0;
    // Climb to the local maximum first: a detector may report a point on the flank.
    for (int guard = 0; guard < 8; ++guard) {
        const auto i = static_cast<std::size_t>(index);
        if (index + 1 < n && values[i + 1] > values[i])
            ++index;
        else if (index > 0 && values[i - 1] > values[i])
            --index;
        else
            break;
    }
    const auto i = static_cast<std::size_t>(index);
    // At the edge a neighbour is missing and no parabola can be fitted.
    if (index == 0 || index + 1 >= n) return axis[i];
    // The top of the peak: the same number of points on each side (at most kApexReach) that
    // stay above half the maximum. A Gaussian (a parabola in log intensity, weighted by the
    // squared intensity so the low points' noise does not dominate) fitted to them by least
    // squares is exact for a Gaussian peak and steadier than the parabola through three
    // points, whose vertex follows every kink of interpolated data.
    constexpr int kApexReach = 6;
    const double top = values[i];
    // The logarithm needs a positive maximum; written this way the test also turns NaN away.
    if (!(top > 0.0)) return axis[i];
    int reach = 1;
    // Both sides must stay above half the maximum for the window to grow, so one steep flank stops
    // it on both sides. The largest window has 13 points; the smallest has 3, without a
    // half-height test.
    while (reach < kApexReach && index - reach - 1 >= 0 && index + reach + 1 < n &&
           values[i - static_cast<std::size_t>(reach) - 1] > 0.5 * top &&
           values[i + static_cast<std::size_t>(reach) + 1] > 0.5 * top)
        ++reach;
    if (!(values[i - 1] > 0.0) || !(values[i + 1] > 0.0)) return axis[i];
    const double x1 = axis[i];
    // Dividing by the window's width keeps t between -1 and 1, so the powers up to t^4 in the
    // normal equations do not differ wildly in size.
    const double span = axis[i + static_cast<std::size_t>(reach)] -
                        axis[i - static_cast<std::size_t>(reach)];
    // Weighted normal equations of ln y = p0 + p1 t + p2 t^2 in t = (x - x1) / span.
    double s[5] = {0, 0, 0, 0, 0}, r[3] = {0, 0, 0};
    for (int j = -reach; j <= reach; ++j) {
        const auto at = static_cast<std::size_t>(index + j);
        const double y = values[at];
        if (!(y > 0.0)) continue;
        const double t = (axis[at] - x1) / span, w = y * y, ly = std::log(y);
        double power = w;
        for (int p = 0; p < 5; ++p) {
            // s[p] sums w * t^p and r[p] sums w * t^p * ln y; these five and three sums fill the
            // symmetric matrix and the right side below.
            s[p] += power;
            if (p < 3) r[p] += power * ly;
            power *= t;
        }
    }
    const Eigen::Matrix3d m{{s[0], s[1], s[2]}, {s[1], s[2], s[3]}, {s[2], s[3], s[4]}};
    const Eigen::Vector3d p = m.ldlt().solve(Eigen::Vector3d(r[0], r[1], r[2]));
    // Only a downward parabola has a maximum. The negated test also catches a NaN from the solver.
    if (!(p(2) < 0.0) || !std::isfinite(p(1))) return x1;
    // The vertex lies at t = -p1 / (2 * p2) and is scaled back to m/z. With p1 = 0.5, p2 = -5 and
    // a span of 0.4, t is 0.05 and the apex lies 0.02 above x1.
    const double vertex = x1 - p(1) / (2.0 * p(2)) * span;
    // A fit disturbed by noise may put the vertex far away; the apex may not leave the interval
    // between the two neighbouring points.
    return std::clamp(vertex, axis[i - 1], axis[i + 1]);
}

std::vector<double> peakApexes(std::span<const double> axis, std::span<const double> intensities,
                               std::span<const double> baseline, const RecalibrationPeaks& peaks) {
    // Uses throwaway buffers, for single calls; recalibrate passes one work area per worker to the
    // other overload instead.
    RecalibrationWork work;
    std::vector<double> apexes;
    peakApexes(axis, intensities, baseline, peaks, work, apexes);
    return apexes;
}

void peakApexes(std::span<const double> axis, std::span<const double> intensities,
                std::span<const double> baseline, const RecalibrationPeaks& peaks,
                RecalibrationWork& work, std::vector<double>& apexes) {
    std::vector<int> found;
    if (peaks.snr && peaks.snrOptions.noise == NoiseMethod::kMad) {
        // One level for the whole spectrum: no noise curve to fill and scan.
        found = snrPeakIndicesAtLevel(intensities, madNoise(intensities, work.scratch),
                                      peaks.snrOptions.halfWindow, peaks.snrOptions.snr);
    } else if (peaks.snr) {
        estimateNoise(intensities, peaks.snrOptions.noise, peaks.snrOptions.noiseHalfWindow,
                      work.noise, work.median, work.scratch);
        // With a noise curve the threshold can differ from point to point, so the curve has to be
        // estimated over the whole spectrum first.
        found = snrPeakIndices(intensities, work.noise, peaks.snrOptions.halfWindow,
                               peaks.snrOptions.snr);
    } else {
        // detectPeaks works on a Spectrum, so the arrays are copied into a temporary one and the
        // real spectrum's peak list is not touched. ownAxis must outlive the detection, because
        // the probe holds only a pointer to it.
        Spectrum probe;
        probe.intensities.assign(intensities.begin(), intensities.end());
        if (baseline.size() == intensities.size())
            probe.baseline.assign(baseline.begin(), baseline.end());
        const std::vector<double> ownAxis(axis.begin(), axis.end());
        probe.axis = &ownAxis;
        detectPeaks(probe, peaks.pick.window, peaks.pick.cutoff, peaks.pick.heightRatio);
        for (const Peak& p : probe.peaks) found.push_back(p.index);
    }
    apexes.clear();
    apexes.reserve(found.size());
    for (int i : found) apexes.push_back(refineApex(axis, intensities, i));
    // matchCalibrants searches the apexes by bisection and needs them sorted. Two detected points
    // that climbed to the same maximum give the same apex; without the removal, one peak could
    // serve two calibrants.
    std::sort(apexes.begin(), apexes.end());
    apexes.erase(std::unique(apexes.begin(), apexes.end()), apexes.end());
}

std::vector<CalibrantMatch> matchCalibrants(std::span<const Calibrant> calibrants,
                                            std::span<const double> apexes, double tolerance) {
    // Every (calibrant, apex) pair within the tolerance, closest first.
    std::vector<std::tuple<double, int, int>> pairs;
    for (std::size_t c = 0; c < calibrants.size(); ++c) {
        const double m = calibrants[c].mz;
        // The tolerance is relative: 0.002 at m/z 1500 reaches 3 to either side.
        const double reach = tolerance * m;
        auto it = std::lower_bound(apexes.begin(), apexes.end(), m - reach);
        for (; it != apexes.end() && *it <= m + reach; ++it)
            pairs.emplace_back(std::abs(*it - m) / m, static_cast<int>(c),
                               static_cast<int>(it - apexes.begin()));
    }
    // Equal distances are ordered by calibrant and then by apex index, which makes the result
    // definite.
    std::sort(pairs.begin(), pairs.end());
    std::vector<char> calibrantUsed(calibrants.size(), 0), apexUsed(apexes.size(), 0);
    std::vector<CalibrantMatch> out;
    for (const auto& [distance, c, a] : pairs) {
        // A calibrant and an apex are used once, and the closest pair takes both. With calibrants
        // 1000 and 1001 and a single apex at 1000.8, the apex goes to 1001 (about 200 ppm away)
        // and 1000 (800 ppm away) stays unmatched.
        if (calibrantUsed[static_cast<std::size_t>(c)] || apexUsed[static_cast<std::size_t>(a)])
            continue;
        calibrantUsed[static_cast<std::size_t>(c)] = apexUsed[static_cast<std::size_t>(a)] = 1;
        const double m = calibrants[static_cast<std::size_t>(c)].mz;
        const double x = apexes[static_cast<std::size_t>(a)];
        // A peak at 1000.05 for the calibrant 1000 has an error of +50 ppm. The error after
        // correction stays 0 until recalibrate has chosen the correction.
        out.push_back({c, x, (x - m) / m * 1e6, 0.0});
    }
    // Back from order of distance to order of calibrants.
    std::sort(out.begin(), out.end(), [](const CalibrantMatch& l, const CalibrantMatch& r) {
        return l.calibrant < r.calibrant;
    });
    return out;
}

// Linear least squares for the coefficients of the error polynomial. `centre` and `scale` are
// stored with the result, since the coefficients mean nothing without them.
std::optional<MzCorrection> fitCorrection(std::span<const Calibrant> calibrants,
                                          std::span<const CalibrantMatch> matches,
                                          CalibrationModel model, double centre, double scale) {
    const int k = coefficientCount(model);
    const auto n = static_cast<Eigen::Index>(matches.size());
    // With exactly k matches the polynomial passes through all of them; the errors after
    // correction are then close to 0 and say nothing about the quality of the fit.
    if (n < k || !(scale > 0.0)) return std::nullopt;
    Eigen::MatrixXd a(n, k);
    Eigen::VectorXd b(n);
    for (Eigen::Index r = 0; r < n; ++r) {
        const CalibrantMatch& m = matches[static_cast<std::size_t>(r)];
        const double mz = calibrants[static_cast<std::size_t>(m.calibrant)].mz;
        // Rows weighted by 1e6 / m/z: the residuals minimised are the calibrants' ppm errors.
        const double w = 1e6 / mz;
        // The polynomial is a function of the measured position, not the true mass, because that
        // is the only position known when it is applied to the axis.
        const double u = (m.peakMz - centre) / scale;
        double power = 1.0;
        for (int c = 0; c < k; ++c) {
            a(r, c) = w * power;
            power *= u;
        }
        // For a peak at 1000.05 and the mass 1000 this is 1000 * 0.05 = 50, the error in ppm.
        b(r) = w * (m.peakMz - mz);
    }
    // Column pivoting reveals the rank. Too few distinct peak positions for the model leave it
    // below k, and the coefficients would then be arbitrary.
    const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(a);
    if (qr.rank() < k) return std::nullopt;
    const Eigen::VectorXd solution = qr.solve(b);
    MzCorrection out{centre, scale, {}};
    for (int c = 0; c < k; ++c) {
        if (!std::isfinite(solution(c))) return std::nullopt;
        out.coefficients.push_back(solution(c));
    }
    return out;
}

bool keepsOrder(const MzCorrection& c, double from, double to) {
    // d/dx (x - d(x)) = 1 - d'(u) / scale with u = (x - centre) / scale; d' is of degree <= 2,
    // so its largest value over the interval lies at an end or at its turning point.
    const std::vector<double>& k = c.coefficients;
    // A constant shift moves all points alike and cannot change their order.
    if (k.size() < 2) return true;
    const auto slope = [&](double u) {
        double v = 0.0;
        // Horner's scheme for the derivative; a cubic gives (3 * k3 * u + 2 * k2) * u + k1. The
        // loop ends at p = 1, so the unsigned index does not wrap.
        for (std::size_t p = k.size() - 1; p >= 1; --p) v = v * u + static_cast<double>(p) * k[p];
        return v / c.scale;
    };
    const double u0 = (from - c.centre) / c.scale, u1 = (to - c.centre) / c.scale;
    double largest = std::max(slope(u0), slope(u1));
    // Only a cubic has a derivative that bends; its turning point, where 2 * k2 + 6 * k3 * u = 0,
    // counts if it lies inside the interval.
    if (k.size() == 4 && k[3] != 0.0) {
        const double turn = -k[2] / (3.0 * k[3]);
        if (turn > std::min(u0, u1) && turn < std::max(u0, u1))
            largest = std::max(largest, slope(turn));
    }
    // Corrected positions rise as long as the slope stays below 1. With scale 500 a linear
    // coefficient of 0.5 gives 0.001 and passes, while 600 gives 1.2 and folds the axis. A
    // strongly negative slope only stretches it, so the smallest value does not matter.
    return std::isfinite(largest) && largest < 1.0;
}

bool resampleCorrected(std::span<const double> axis, const MzCorrection& correction,
                       std::vector<double>& values, std::vector<double>& scratch) {
    const std::size_t n = std::min(axis.size(), values.size());
    // A single point or an empty correction counts as success with nothing to do; only a lack of
    // points is a failure.
    if (n < 2 || correction.coefficients.empty()) return n >= 1;
    if (!appliesTo(axis, correction, n)) return false;
    std::vector<double> positions(n);
    correctedPositions(axis.data(), n, correction, positions.data());
    resampleInPlace(axis, positions.data(), n, values, scratch);
    return true;
}

// Returns an empty string when recalibration can go ahead, else the message for the user. It only
// reads the set, so it can be called beforehand as well.
std::string checkRecalibration(const SpectrumSet& set, const RecalibrationOptions& o) {
    // The negated comparison refuses NaN along with 0 and negative values.
    if (!(o.tolerance > 0.0) || !std::isfinite(o.tolerance))
        return "The tolerance must be above 0 (a fraction of the m/z, e.g. 0.002).";
    if (o.calibrants.empty()) return "Calibrant list: no calibrant m/z found.";
    if (o.minMatches < 0) return "The minimum number of matches cannot be negative.";
    if (o.from > 0 && o.perGroup)
        return "A correction from one spectrum applies to all spectra; it cannot be combined "
               "with one correction per group.";
    // `from` counts spectra from 1; 0 means that no single spectrum supplies the correction.
    if (o.from < 0 || o.from > static_cast<int>(set.spectra.size()))
        return "Spectrum " + std::to_string(o.from) + " is not in the set (1 to " +
               std::to_string(set.spectra.size()) + ").";
    if (set.xAxis.size() < 2) return "The spectra have too few points to recalibrate.";
    const double lo = set.xAxis.front(), hi = set.xAxis.back();
    std::string outside;
    int count = 0;
    for (const Calibrant& c : o.calibrants) {
        if (c.mz >= lo && c.mz <= hi) continue;
        // At most five calibrants are named but all are counted: seven outside the data give five
        // names and "and 2 more".
        if (++count <= 5) {
            outside += outside.empty() ? "" : ", ";
            outside += number(c.mz);
            if (!c.name.empty()) outside += " (" + c.name + ")";
        }
    }
    if (count > 0) {
        if (count > 5) outside += " and " + std::to_string(count - 5) + " more";
        return "Calibrants outside the data (m/z " + number(lo) + " to " + number(hi) +
               "): " + outside + ". Remove them from the list.";
    }
    return {};
}

RecalibrationResult recalibrate(SpectrumSet& set, const RecalibrationOptions& o,
                                std::span<const int> groups) {
    RecalibrationResult result;
    // An empty set returns a plain result, neither changed nor refused.
    if (set.empty()) return result;
    if (std::string problem = checkRecalibration(set, o); !problem.empty()) {
        result.refusal = std::move(problem);
        return result;
    }
    const std::vector<Calibrant>& cal = o.calibrants;
    const double lo = cal.front().mz, hi = cal.back().mz;
    // Maps the calibrant range to u from -1 to 1: masses from 1000 to 3000 give centre 2000 and
    // scale 1000. This keeps the powers in the fit of similar size. With a single calibrant the
    // range is 0, so the scale comes from the mass itself and cannot be 0.
    const double centre = 0.5 * (lo + hi);
    const double scale = hi > lo ? 0.5 * (hi - lo) : std::max(1.0, std::abs(centre));
    // minMatches can raise the requirement, but not lower it below the number of coefficients to
    // be determined.
    const int needed = std::max(o.minMatches, coefficientCount(o.model));
    const std::span<const double> axis(set.xAxis);
    const std::size_t count = set.spectra.size();

    // 1. Every spectrum's matches and own fit (only the calibration spectrum's with `from`,
    //    but the others' matches still show how the applied correction does at them).
    std::vector<SpectrumRecalibration> rows(count);
    std::vector<std::optional<MzCorrection>> own(count);
    // One work area per worker, used for peak finding here and for re-sampling in step 4.
    std::vector<RecalibrationWork> work(parallelWorkers(count));
    // One step per spectrum matched and one per spectrum re-sampled (or left as it is).
    ProgressScope progress(set.progress(), "Recalibrating", static_cast<int>(2 * count));
    {
        parallelFor(
            count,
            [&](std::size_t k, unsigned worker) {
                // A worker reads the set and writes only to the elements k of `rows` and `own`, so
                // no lock is needed.
                const Spectrum& s = set.spectra[k];
                SpectrumRecalibration& row = rows[k];
                row.number = static_cast<int>(k) + 1;
                row.name = s.name;
                // Spectra beyond the end of `groups` fall into group 0.
                row.group = k < groups.size() ? groups[k] : 0;
                std::vector<double> apexes;
                peakApexes(axis, s.intensities, s.baseline, o.peaks, work[worker], apexes);
                row.matches = matchCalibrants(cal, apexes, o.tolerance);
                if (static_cast<int>(row.matches.size()) < needed) {
                    row.problem = std::to_string(row.matches.size()) + " of " +
                                  std::to_string(cal.size()) + " calibrants matched; " +
                                  std::to_string(needed) + " needed";
                    return;
                }
                own[k] = fitCorrection(cal, row.matches, o.model, centre, scale);
                if (!own[k]) row.problem = "the matched calibrants do not determine the model";
            },
            [&progress](std::size_t finished) {
                for (std::size_t k = 0; k < finished; ++k) progress.step();
            });
    }

    // 2. The correction each spectrum gets.
    std::vector<std::optional<MzCorrection>> applied(count);
    std::vector<std::string> source(count);
    if (o.from > 0) {
        const auto f = static_cast<std::size_t>(o.from - 1);
        // Without the calibration spectrum's fit there is nothing to apply to the others, so this
        // refuses whatever onFail says.
        if (!own[f]) {
            result.refusal = "Spectrum " + std::to_string(o.from) + " (" + rows[f].name +
                             ") cannot be calibrated: " + rows[f].problem +
                             ". Nothing was changed.";
            result.rows = std::move(rows);
            return result;
        }
        for (std::size_t k = 0; k < count; ++k) {
            applied[k] = own[f];
            source[k] = "spectrum " + std::to_string(o.from);
        }
    } else if (o.perGroup) {
        // Averaging coefficients equals averaging the error curves, because all fits share centre
        // and scale; c0 of 0.10 and 0.14 give 0.12. Changing to a separate centre or scale per
        // spectrum would make these sums meaningless.
        std::map<int, std::pair<std::vector<double>, int>> sums;
        for (std::size_t k = 0; k < count; ++k) {
            if (!own[k]) continue;
            auto& [sum, members] = sums[rows[k].group];
            sum.resize(own[k]->coefficients.size(), 0.0);
            for (std::size_t c = 0; c < sum.size(); ++c) sum[c] += own[k]->coefficients[c];
            ++members;
        }
        for (std::size_t k = 0; k < count; ++k) {
            const auto it = sums.find(rows[k].group);
            // A group without a single successful fit stays uncorrected. In the other groups a
            // spectrum whose own fit failed still gets the mean.
            if (it == sums.end()) continue;
            MzCorrection mean{centre, scale, it->second.first};
            for (double& c : mean.coefficients) c /= it->second.second;
            applied[k] = mean;
            source[k] = "group mean";
        }
    } else {
        for (std::size_t k = 0; k < count; ++k) {
            applied[k] = own[k];
            if (own[k]) source[k] = "own fit";
        }
    }
    // A correction that would fold the axis is no correction.
    for (std::size_t k = 0; k < count; ++k) {
        if (!applied[k]) continue;
        // Tested over the whole axis and not just the calibrants' range, since the polynomial also
        // moves the points beyond them, where it can bend strongly. Group means and borrowed fits
        // pass through here too.
        if (!keepsOrder(*applied[k], axis.front(), axis.back()) ||
            !std::isfinite(applied[k]->corrected(axis.front())) ||
            !std::isfinite(applied[k]->corrected(axis.back()))) {
            applied[k].reset();
            rows[k].problem = "the correction would reverse the m/z order";
        }
    }
    for (std::size_t k = 0; k < count; ++k) {
        // `fitted` is about the spectrum's own fit. A row may be corrected by a group mean or
        // another spectrum while `fitted` is false and its problem text is still set.
        rows[k].fitted = own[k].has_value();
        if (!applied[k]) continue;
        rows[k].applied = *applied[k];
        rows[k].source = source[k];
        for (CalibrantMatch& m : rows[k].matches) {
            const double mz = cal[static_cast<std::size_t>(m.calibrant)].mz;
            // Computed by correcting the measured peak position; the peaks are not searched again
            // in the re-sampled data.
            m.afterPpm = (applied[k]->corrected(m.peakMz) - mz) / mz * 1e6;
        }
    }
    for (SpectrumRecalibration& row : rows) summarise(row);

    // 3. What the failures mean for the set.
    std::vector<std::size_t> failed;
    // What counts as failed is the lack of a correction to apply, not the lack of an own fit.
    for (std::size_t k = 0; k < count; ++k)
        if (!applied[k]) failed.push_back(k);
    const auto listFailed = [&] {
        std::string text;
        for (std::size_t i = 0; i < failed.size() && i < 5; ++i) {
            const SpectrumRecalibration& r = rows[failed[i]];
            text += "\nSpectrum " + std::to_string(r.number) +
                    (r.name.empty() ? "" : " (" + r.name + ")") + ": " + r.problem + ".";
        }
        if (failed.size() > 5) text += "\n... and " + std::to_string(failed.size() - 5) + " more.";
        return text;
    };
    // Keep refuses at the first failure. Skip and remove refuse only if no spectrum is left to
    // correct, so that remove cannot empty the set.
    if (!failed.empty() && (o.onFail == OnFail::Keep || failed.size() == count)) {
        result.refusal =
            (failed.size() == count ? std::string("No spectrum can be recalibrated.")
                                    : std::to_string(failed.size()) + " of " +
                                          std::to_string(count) +
                                          " spectra cannot be recalibrated.") +
            listFailed() + "\nNothing was changed" +
            (o.onFail == OnFail::Keep && failed.size() < count
                 ? " (choose skip or remove to recalibrate the others)."
                 : ".");
        // Set before the loop below, which gives "not applied" to the rows that still have no
        // outcome.
        for (std::size_t k : failed) rows[k].outcome = "kept";
        // Nothing was applied: the report shows no correction and no errors after one.
        for (SpectrumRecalibration& row : rows) {
            if (row.outcome.empty()) row.outcome = "not applied";
            row.applied = MzCorrection{};
            row.source.clear();
            for (CalibrantMatch& m : row.matches) m.afterPpm = 0.0;
            // The stored statistics were computed with the correction that has just been taken
            // back.
            summarise(row);
        }
        result.rows = std::move(rows);
        return result;
    }

    // 4. Apply: one snapshot, then every corrected spectrum in parallel.
    set.recordSnapshot(kProcessRecalibrate);
    parallelFor(
        count,
        [&](std::size_t k, unsigned worker) {
            // Failed spectra return at once but still count as finished, so the progress reaches
            // its full 2 * count steps.
            if (!applied[k]) return;
            applyCorrection(set.spectra[k], axis, *applied[k], work[worker]);
        },
        [&progress](std::size_t finished) {
            for (std::size_t k = 0; k < finished; ++k) progress.step();
        });
    std::size_t removed = 0;
    for (std::size_t k : failed) rows[k].outcome = o.onFail == OnFail::Remove ? "removed" : "skipped";
    for (SpectrumRecalibration& row : rows)
        if (row.outcome.empty()) row.outcome = "recalibrated";
    // Runs after the parallel pass, because moving spectra changes the indices that `applied` and
    // `failed` refer to.
    if (o.onFail == OnFail::Remove && !failed.empty()) {
        std::vector<Spectrum> kept;
        kept.reserve(count - failed.size());
        for (std::size_t k = 0; k < count; ++k)
            if (applied[k]) kept.push_back(std::move(set.spectra[k]));
        set.spectra = std::move(kept);
        // Positions must be consecutive from 0 again once spectra have dropped out. The report
        // rows keep the numbers from before the removal and still include the removed spectra.
        for (std::size_t k = 0; k < set.spectra.size(); ++k)
            set.spectra[k].position = static_cast<int>(k);
        set.rebindAxes();
        removed = failed.size();
    }
    result.changed = true;
    result.summary = "Recalibrated " + std::to_string(count - failed.size()) + " of " +
                     std::to_string(count) + " spectra (" + modelName(o.model) + ")";
    if (!failed.empty())
        result.summary += removed ? "; " + std::to_string(removed) + " removed"
                                  : "; " + std::to_string(failed.size()) + " left as they were";
    result.summary += ".";
    result.rows = std::move(rows);
    return result;
}

std::string recalibrationReport(const RecalibrationResult& result,
                                std::span<const Calibrant> calibrants, CalibrationModel model) {
    // Blanks replace commas and line breaks in free text, as one of them would shift the columns
    // that follow.
    const auto cell = [](std::string text) {
        // One line, one cell: the table has no quoting.
        for (char& ch : text)
            if (ch == ',' || ch == '\n' || ch == '\r') ch = ' ';
        return text;
    };
    // The 17 fixed columns; the rows below must write their cells in the same order. Two columns
    // per calibrant follow.
    std::string out =
        "Spectrum,Name,Group,Matched,Model,Source,Outcome,Problem,Centre,c0,c1,c2,c3,"
        "Before median ppm,Before max ppm,After median ppm,After max ppm";
    for (const Calibrant& c : calibrants) {
        const std::string label = cell(c.name.empty() ? number(c.mz) : c.name + " " + number(c.mz));
        out += "," + label + " before ppm," + label + " after ppm";
    }
    out += "\r\n";
    for (const SpectrumRecalibration& r : result.rows) {
        out += std::to_string(r.number) + "," + cell(r.name) + "," + std::to_string(r.group) +
               "," + std::to_string(r.matches.size()) + "," + modelName(model) + "," +
               cell(r.source) + "," + r.outcome + "," + cell(r.problem) + ",";
        // The report gives coefficients for (m/z - centre) in plain m/z units, so a reader needs
        // the centre but not the internal scale.
        const std::vector<double> coefficients = r.applied.perUnitCoefficients();
        out += r.applied.coefficients.empty() ? "" : number(r.applied.centre);
        // Writes four cells whatever the model; those beyond its degree stay blank and keep the
        // columns aligned.
        for (std::size_t k = 0; k < 4; ++k)
            out += "," + (k < coefficients.size() ? number(coefficients[k]) : std::string());
        const bool any = !r.matches.empty();
        // Without an applied correction the cells after it stay blank, since the stored zeros
        // would read as a perfect result.
        const bool after = any && !r.applied.coefficients.empty();
        out += "," + (any ? number(r.beforeMedian) : "") + "," + (any ? number(r.beforeMax) : "") +
               "," + (after ? number(r.afterMedian) : "") + "," + (after ? number(r.afterMax) : "");
        // Matches exist only for the calibrants found, so they are put in the calibrants' columns
        // first; a null entry becomes two blank cells.
        std::vector<const CalibrantMatch*> byCalibrant(calibrants.size(), nullptr);
        for (const CalibrantMatch& m : r.matches)
            if (static_cast<std::size_t>(m.calibrant) < byCalibrant.size())
                byCalibrant[static_cast<std::size_t>(m.calibrant)] = &m;
        for (const CalibrantMatch* m : byCalibrant) {
            out += "," + (m ? number(m->beforePpm) : "");
            out += "," + (m && after ? number(m->afterPpm) : "");
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace veltrane
