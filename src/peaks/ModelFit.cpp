// Least-squares fitting of peak clusters: the from-scratch fit of the average and the refit of
// a spectrum from the average's models.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "peaks/Levmar.h"
#include "peaks/ModelFitFunction.h"
#include "peaks/ModelShapes.h"
#include "peaks/PeakModel.h"

namespace veltrane {
namespace {

// Every peak takes four consecutive parameters, so peak k starts at p[4 * k]. The symmetric shapes
// order them area, mix, centre, width; the log-normal orders them area, centre, width, shape.
// storeFit, the boxes and the acceptance tests all index by this layout and must change together.
constexpr int kParamsPerPeak = 4;
constexpr double kStartMix = 0.69314718;  // m with exp(-|m|) = 0.5, an even pseudo-Voigt mix
// A lone peak has four parameters, so six points still meet runFit's demand for at least as many
// residuals as parameters.
constexpr int kMinFitExtent = 6;

// Fills data from the index range [left, right) of the spectrum, thinned to about 100 to 199
// points and narrowed to kMaxFitExtent points around its middle. Returns false when the range
// is shorter than kMinFitExtent points.
bool collectClusterData(const Spectrum& spectrum, int left, int right, ClusterData& data) {
    const std::vector<double>& axis = *spectrum.axis;
    // The baseline is indexed over the same range without a check of its own, so callers first
    // make sure it is at least as long as the intensities.
    const int size = static_cast<int>(std::min(spectrum.intensities.size(), axis.size()));
    left = std::max(left, 0);
    right = std::min(right, size);
    int n = right - left;
    if (n > kMaxFitExtent) {
        // Both ends move in by half the excess, and truncation keeps the length exact: an excess
        // of 5 gives e = 2.5, which moves left up by 2 and right down by 3.
        const double e = (n - kMaxFitExtent) / 2.0;
        left = static_cast<int>(left + e);
        right = static_cast<int>(right - e);
        n = kMaxFitExtent;
    }
    if (n < kMinFitExtent) return false;
    // Integer division sets the thinning: 199 points keep step 1 and all stay, 200 points get step
    // 2 and leave 100, 250 points leave 125.
    const int step = n > 100 ? n / 100 : 1;

    data.xs.clear();
    data.ys.clear();
    for (int i = left; i < right; i += step) {
        const double v = spectrum.intensities[static_cast<std::size_t>(i)];
        const double b = spectrum.baseline[static_cast<std::size_t>(i)];
        const double above = v - b;
        data.xs.push_back(axis[static_cast<std::size_t>(i)]);
        // A point with a negative signal, or one below the baseline, counts as zero, so the fit
        // never sees negative data.
        data.ys.push_back(v < 0.0 || above < 0.0 ? 0.0 : above);
    }
    return true;
}

// The returned function holds a reference to `model`, which must outlive it. A later call with the
// same model sets that model up anew and so also changes what an earlier function computes; build
// one, use it, then build the next.
LevmarFunction clusterFunction(ModelFitFunction& model, bool logNormal, int typeCode,
                               std::size_t peaks) {
    model.begin(logNormal, typeCode, peaks);
    return [&model](std::span<const double> p, std::span<double> hx) { model(p, hx); };
}

// Three parallel lists with one entry per parameter, peaks back to back in the order of the fit's
// parameter vector. clear() keeps the capacity, so one Box serves many clusters without allocating
// again.
struct Box {
    std::vector<double> start, lower, upper;
    void clear() {
        start.clear();
        lower.clear();
        upper.clear();
    }
    void add(std::initializer_list<double> s, std::initializer_list<double> l,
             std::initializer_list<double> u) {
        start.insert(start.end(), s);
        lower.insert(lower.end(), l);
        upper.insert(upper.end(), u);
    }
};

// Centre bounds of the symmetric shapes: a relative band around x, its ends swapped where x
// is not positive so that the lower end stays below the upper.
void centreBand(double x, double rel, bool swapAtZero, double& lo, double& hi) {
    // With rel = 0.0005, x = 1000 gives 999.5 to 1000.5, and x = -100 gives -100.05 to -99.95
    // thanks to the swap; unswapped, the bounds would be reversed and runFit would reject them. At
    // x = 0 both ends are 0, and runFit then holds the centre fixed.
    const bool swap = swapAtZero ? x <= 0.0 : x < 0.0;
    lo = x * (swap ? 1.0 + rel : 1.0 - rel);
    hi = x * (swap ? 1.0 - rel : 1.0 + rel);
}

double baselineAt(const Spectrum& spectrum, int index) {
    // An index outside the baseline yields 0, so the peak's height then counts in full.
    if (index < 0 || static_cast<std::size_t>(index) >= spectrum.baseline.size()) return 0.0;
    return spectrum.baseline[static_cast<std::size_t>(index)];
}

// Negative, infinite and NaN estimates all become 0, which the callers read as "nothing to fit"
// when it happens to a cluster's first peak.
double startingArea(double value) { return std::isfinite(value) && value > 0.0 ? value : 0.0; }

// Writes the fitted parameters of one cluster into its peaks. A negative fitted width (the fit
// of codes 0 to 2 keeps its sign) flips the fitted curve; the peak reports the magnitude as its
// width and carries the sign in its amplitude, so that peakModelValue draws the fitted curve.
void storeFit(std::vector<Peak>& peaks, const std::vector<int>& cluster, std::span<const double> p,
              int typeCode) {
    for (std::size_t k = 0; k < cluster.size(); ++k) {
        Peak& peak = peaks[static_cast<std::size_t>(cluster[k])];
        const double* g = &p[k * kParamsPerPeak];
        peak.modelType = typeCode;
        if (typeCode == kModelLogNormal) {
            peak.amplitude = g[0];
            peak.centre = g[1];
            peak.width = g[2];
            // The unconstrained fit may return a negative shape parameter; the acceptance tests
            // look at its magnitude, and so does the stored value.
            peak.shape = std::abs(g[3]);
        } else {
            peak.amplitude = g[3] < 0.0 ? -g[0] : g[0];
            peak.centre = g[2];
            peak.width = std::abs(g[3]);
            // The stored shape runs from 0 (Gaussian) to 1 (Lorentzian). For the pseudo-Voigt it
            // is exp(-|m|), so the starting mix of 0.693 would be stored as 0.5; for the two pure
            // shapes the fitted mix is ignored.
            peak.shape = typeCode == kModelGaussian     ? 0.0
                         : typeCode == kModelLorentzian ? 1.0
                                                        : std::exp(-std::abs(g[1]));
        }
        peak.modelled = true;
    }
}

// Must run before the fits: the ordinal is the peak's position in the list, by which
// fitClusterShape finds the left neighbour and refitModelsFrom finds the source peak. Only an
// empty baseline is filled with zeros; one that is merely too short stays as it is, and the
// callers then give up.
void numberPeaksAndEnsureBaseline(Spectrum& spectrum) {
    for (std::size_t i = 0; i < spectrum.peaks.size(); ++i)
        spectrum.peaks[i].ordinal = static_cast<int>(i);
    if (spectrum.baseline.empty()) {
        const std::size_t n = spectrum.axis ? spectrum.axis->size() : spectrum.intensities.size();
        spectrum.baseline.assign(n, 0.0);
    }
}

// Ratio of a peak's starting area to height times width. A pseudo-Voigt 100 above the baseline and
// 2 wide starts at 100 * 2 * 1.2 = 240. The default branch serves the log-normal.
double areaFactor(int code) {
    switch (code) {
        case kModelGaussian:
            return 1.0;
        case kModelLorentzian:
            return 1.6;
        case kModelPseudoVoigt:
            return 1.2;
        default:
            return 0.75;
    }
}

// One shape of the from-scratch fit of one cluster; w0 are the (narrowed) starting widths.
// Returns the final sum of squared residuals, or NaN when the shape is not fitted (a zero
// starting area), in which case the peaks are left as they were.
double fitClusterShape(Spectrum& spectrum, const std::vector<int>& cluster,
                     const std::vector<double>& w0, int code, ModelFitFunction& model, Box& box,
                     std::vector<double>& p, LevmarWorkspace& lm) {
    const std::vector<double>& axis = *spectrum.axis;
    std::vector<Peak>& peaks = spectrum.peaks;
    box.clear();
    double f = areaFactor(code);
    double firstArea = 0.0;
    for (std::size_t k = 0; k < cluster.size(); ++k) {
        const Peak& peak = peaks[static_cast<std::size_t>(cluster[k])];
        const double x = peak.x;
        // The order of these three tests matters, since a later one overrides an earlier one: at x
        // = 5 a symmetric shape ends with 0.6, while the log-normal ends with 1.0.
        if (x < 300) f = 1.5;
        if (x < 10) f = 0.6;
        if (code == kModelLogNormal && x < 300) f = 1.0;
        const double h = peak.height;
        const double b = baselineAt(spectrum, peak.index);
        double r = w0[k];
        // Above x = 100 the starting width is at least 1, and the area estimate and the width
        // bounds follow the raised value.
        if (r < 1.0 && x > 100) r = 1.0;
        const double a0 = h < 0.0 ? 0.0 : startingArea((h - b) * r * f);
        if (k == 0) firstArea = a0;
        if (code != kModelLogNormal) {
            double lo = 0.0, hi = 0.0;
            centreBand(x, 0.00005, true, lo, hi);
            // The lower area bound is h - b unless the start is smaller, so the start never lies
            // below it: with h - b = 100 and f = 1.2, r = 2 gives a start of 240 in 100 to 1200,
            // and r = 0.5 a start of 60 in 60 to 300. The mix has no practical upper limit; its
            // floor of 0.01 keeps exp(-m) at or below about 0.99.
            box.add({a0, kStartMix, x, r}, {std::min(a0, h - b), 0.01, lo, 0.1 * r},
                    {5 * a0, std::numeric_limits<double>::max(), hi, 3 * r});
        } else {
            // The inner max comes before the cast because a negative extent would turn into a huge
            // unsigned value and clamp to the last point instead of the first.
            const std::size_t left = std::clamp<std::size_t>(
                static_cast<std::size_t>(std::max(peak.leftExtent, 0)), 0, axis.size() - 1);
            // The log-normal's centre parameter starts to the left of the apex x: at 990 for x =
            // 1000, or halfway to the cluster edge when x is below 100.
            const double c0 = x < 100 ? (x + axis[left]) / 2.0 : 0.99 * x;
            double cl = 0.0;
            // The left neighbour's apex limits how far the centre may move, and the min keeps that
            // limit from passing the start. Without a neighbour the limit is 1% below the start,
            // 980.1 for c0 = 990.
            if (peak.ordinal > 0 && static_cast<std::size_t>(peak.ordinal) <= peaks.size())
                cl = std::min(c0, peaks[static_cast<std::size_t>(peak.ordinal - 1)].x);
            else
                cl = c0 > 0 ? 0.99 * c0 : 1.01 * c0;
            // The centre may rise by 1% but not past the apex: c0 = 990 with x = 1000 gives 999.9.
            // For c0 at or below zero the factors change places so that the bounds stay ordered.
            const double cu = c0 > 0 ? std::min(1.01 * c0, x) : 0.99 * c0;
            box.add({a0, c0, r, 1.0}, {0.5 * a0, cl, 0.1 * r, 0.6}, {5 * a0, cu, 5 * r, 6.0});
        }
    }
    // Only the first peak decides this. NaN, unlike any real error, tells fitClusterBestShape to
    // pass over the shape.
    if (firstArea == 0.0) return std::numeric_limits<double>::quiet_NaN();

    const LevmarFunction func =
        clusterFunction(model, code == kModelLogNormal, code, cluster.size());
    const int n = static_cast<int>(model.data.ys.size());
    p.assign(box.start.begin(), box.start.end());
    LevmarInfo info;
    if (cluster.size() == 1) {
        // The empty measurement vector stands for zeros, so the values the model function writes
        // are taken as the residuals themselves.
        dlevmar_dif(func, p, {}, n, kLevmarUnconstrainedIterations, {}, &info, &lm);
        // A fit ended by the cap reports exactly the cap as its iteration count, so the strict
        // comparison rejects it. The upper area bound is 5 times the start, so an area of up to 25
        // times the start passes.
        const bool improved = info.finalError < info.initialError &&
                              info.iterations < kLevmarUnconstrainedIterations &&
                              p[0] <= 5 * box.upper[0];
        bool accepted = false;
        if (code == kModelLogNormal) {
            accepted = improved && p[2] >= 0 && p[2] < 1.5 * box.upper[2] && box.lower[1] <= p[1] &&
                       p[1] <= box.upper[1] && std::abs(p[3]) >= box.lower[3];
        } else {
            // The centre may leave its box by about half a percent: for x = 1000 anything from
            // about 994.95 to 1005.05 is accepted. A negative width is refused here.
            accepted = improved && p[3] >= 0 && p[2] <= 1.005 * box.upper[2] &&
                       p[2] >= 0.995 * box.lower[2];
        }
        // The free fit has overwritten p, so the bounded fit needs the start values again. It
        // takes the width before the raise to 1; if that lies below 0.1 * r, runFit moves it to
        // the bound. Its result is stored without a further test.
        if (!accepted) {
            p.assign(box.start.begin(), box.start.end());
            if (code != kModelLogNormal) p[3] = w0[0];
            dlevmar_bc_dif(func, p, {}, n, box.lower, box.upper, kLevmarBoundedIterations, {},
                           &info, &lm);
        }
    } else {
        // Overlapping peaks could trade area and position freely, so a cluster of several goes
        // straight to the bounded fit.
        dlevmar_bc_dif(func, p, {}, n, box.lower, box.upper, kLevmarBoundedIterations, {}, &info,
                       &lm);
    }
    storeFit(peaks, cluster, p, code);
    return info.finalError;
}

// Auto: every shape is fitted from the same start, and the cluster keeps the one with the
// smallest error among those whose every peak passes the plausibility test (the smallest error
// of all fitted shapes when none passes). All shapes are fitted over the same data points, so
// their errors compare.
void fitClusterBestShape(Spectrum& spectrum, const std::vector<int>& cluster,
                         const std::vector<double>& w0, std::span<const int> codes,
                         ModelFitScratch::Work& work);

}  // namespace

// Buffers reused from cluster to cluster and from call to call. A fit writes into them, so
// concurrent fits need a scratch each. sourceCopy has two users, fitClusterBestShape and
// refitModelsFrom, which never run within one another.
struct ModelFitScratch::Work {
    ModelFitFunction model;
    Box box;
    std::vector<double> p;
    std::vector<double> w0;
    std::vector<int> cluster;
    std::vector<Peak> sourceCopy;
    LevmarWorkspace lm;

    Work() {
        // collectClusterData never yields more than kMaxFitExtent points, so these vectors do not
        // grow again.
        model.data.xs.reserve(kMaxFitExtent);
        model.data.ys.reserve(kMaxFitExtent);
    }
};

// Work is a complete type only from here on, which is why the constructor, destructor and moves
// are defined in this file.
ModelFitScratch::ModelFitScratch() : work(std::make_unique<Work>()) {}
ModelFitScratch::~ModelFitScratch() = default;
ModelFitScratch::ModelFitScratch(ModelFitScratch&&) noexcept = default;
ModelFitScratch& ModelFitScratch::operator=(ModelFitScratch&&) noexcept = default;

// Gives the very points a fit over this range would use. The outputs are emptied first, so they
// stay empty on failure. The spectrum is const, so an empty baseline is not filled with zeros as
// in fitClusterModels but makes the call fail when there are intensities.
bool clusterFitPoints(const Spectrum& spectrum, int left, int right, std::vector<double>& xs,
                      std::vector<double>& ys) {
    xs.clear();
    ys.clear();
    if (spectrum.axis == nullptr || spectrum.baseline.size() < spectrum.intensities.size())
        return false;
    ClusterData data;
    if (!collectClusterData(spectrum, left, right, data)) return false;
    xs = std::move(data.xs);
    ys = std::move(data.ys);
    return true;
}

void fitClusterModels(Spectrum& spectrum, int modelType, double upperX, double lowerX) {
    ModelFitScratch scratch;
    fitClusterModels(spectrum, modelType, scratch, upperX, lowerX);
}

void fitClusterModels(Spectrum& spectrum, int modelType, ModelFitScratch& scratch, double upperX,
                      double lowerX) {
    if (spectrum.axis == nullptr || spectrum.axis->empty()) return;
    numberPeaksAndEnsureBaseline(spectrum);
    if (!groupPeaks(spectrum)) return;
    if (spectrum.baseline.size() < spectrum.intensities.size()) return;

    static constexpr int kAllCodes[] = {kModelGaussian, kModelLorentzian, kModelPseudoVoigt,
                                        kModelLogNormal};
    const int single[] = {modelType};
    const std::span<const int> codes =
        modelType == kModelAuto ? std::span<const int>(kAllCodes) : std::span<const int>(single);

    ModelFitScratch::Work& work = *scratch.work;
    std::vector<double>& w0 = work.w0;
    std::size_t g = 0;
    const auto& groups = spectrum.peakGroups;
    // Clusters are picked by the x of their first peak, in [lowerX, upperX). Skipping here and
    // breaking out below both rely on the groups being in ascending x.
    while (g < groups.size() &&
           spectrum.peaks[static_cast<std::size_t>(groups[g].front())].x < lowerX)
        ++g;
    for (; g < groups.size(); ++g) {
        const std::vector<int>& cluster = groups[g];
        if (!(spectrum.peaks[static_cast<std::size_t>(cluster.front())].x < upperX)) break;
        // Neighbours share the signal, so each starts narrower than its lone estimate.
        const double narrow = cluster.size() == 2 ? 0.8 : cluster.size() >= 3 ? 0.9 : 1.0;
        w0.clear();
        for (int i : cluster) {
            Peak& peak = spectrum.peaks[static_cast<std::size_t>(i)];
            // The narrowed width goes into the peak as well as into w0: a width of 2 becomes 1.6
            // in a pair and 1.8 in a larger cluster. It stays there if the cluster is then
            // skipped.
            peak.width *= narrow;
            w0.push_back(peak.width);
        }
        const int left = spectrum.peaks[static_cast<std::size_t>(cluster.front())].leftExtent;
        const int right = spectrum.peaks[static_cast<std::size_t>(cluster.back())].rightExtent;
        // The points are collected once per cluster, before any shape is tried, and the model
        // function reads them from work.model.data.
        if (!collectClusterData(spectrum, left, right, work.model.data)) continue;
        if (codes.size() == 1)
            fitClusterShape(spectrum, cluster, w0, codes.front(), work.model, work.box, work.p,
                            work.lm);
        else
            fitClusterBestShape(spectrum, cluster, w0, codes, work);
    }
}

namespace {

void fitClusterBestShape(Spectrum& spectrum, const std::vector<int>& cluster,
                         const std::vector<double>& w0, std::span<const int> codes,
                         ModelFitScratch::Work& work) {
    std::vector<Peak>& peaks = spectrum.peaks;
    std::vector<Peak>& before = work.sourceCopy;
    before.clear();
    for (int i : cluster) before.push_back(peaks[static_cast<std::size_t>(i)]);
    std::vector<Peak> best;
    double bestError = 0.0;
    bool bestPlausible = false;
    for (int code : codes) {
        // storeFit overwrote the peaks for the previous shape, so each shape begins from the saved
        // state.
        for (std::size_t k = 0; k < cluster.size(); ++k)
            peaks[static_cast<std::size_t>(cluster[k])] = before[k];
        const double error =
            fitClusterShape(spectrum, cluster, w0, code, work.model, work.box, work.p, work.lm);
        if (std::isnan(error)) continue;
        // Judges the parameters that storeFit has just written into the peaks, so it has to follow
        // the fit.
        const bool plausible = std::all_of(cluster.begin(), cluster.end(), [&](int i) {
            return isModelPlausible(spectrum, peaks[static_cast<std::size_t>(i)], code);
        });
        // A plausible shape beats any implausible one; among equals the smaller error wins, and
        // of equal errors the earlier shape.
        const bool better = best.empty() || (plausible && !bestPlausible) ||
                            (plausible == bestPlausible && error < bestError);
        // For example, an implausible fit with error 10 gives way to a plausible one with error
        // 50, and a later implausible one with error 5 does not win the place back.
        if (!better) continue;
        best.clear();
        for (int i : cluster) best.push_back(peaks[static_cast<std::size_t>(i)]);
        bestError = error;
        bestPlausible = plausible;
    }
    // When no shape could be fitted, the peaks return to their state before the call.
    const std::vector<Peak>& keep = best.empty() ? before : best;
    for (std::size_t k = 0; k < cluster.size(); ++k)
        peaks[static_cast<std::size_t>(cluster[k])] = keep[k];
}

}  // namespace

void refitModelsFrom(const Spectrum& source, Spectrum& target) {
    ModelFitScratch scratch;
    refitModelsFrom(source, target, scratch);
}

void refitModelsFrom(const Spectrum& source, Spectrum& target, ModelFitScratch& scratch) {
    if (target.axis == nullptr || target.axis->empty()) return;
    ModelFitScratch::Work& work = *scratch.work;
    // The source may be the target itself; its models are then read from a copy.
    const std::vector<Peak>* sourceList = &source.peaks;
    // storeFit changes the target's peaks cluster by cluster; without the copy, the starting
    // values would be read from a list that is being rewritten.
    if (&source == &target) {
        work.sourceCopy.assign(source.peaks.begin(), source.peaks.end());
        sourceList = &work.sourceCopy;
    }
    const std::vector<Peak>& sourcePeaks = *sourceList;
    numberPeaksAndEnsureBaseline(target);
    if (!groupPeaks(target)) return;
    if (target.baseline.size() < target.intensities.size()) return;

    ClusterData& data = work.model.data;
    Box& box = work.box;
    std::vector<int>& cluster = work.cluster;
    std::vector<double>& p = work.p;
    std::vector<Peak>& peaks = target.peaks;
    for (const std::vector<int>& group : target.peakGroups) {
        // A peak without a partner in the source has no model to start from.
        cluster.clear();
        for (int i : group) {
            Peak& t = peaks[static_cast<std::size_t>(i)];
            // Peaks pair up by position: target peak i takes its start from source peak i,
            // whatever their x values.
            if (static_cast<std::size_t>(t.ordinal) < sourcePeaks.size()) {
                cluster.push_back(i);
            } else {
                t.modelled = false;
                t.amplitude = 0.0;
            }
        }
        if (cluster.empty()) continue;

        const Peak& firstSource = sourcePeaks[static_cast<std::size_t>(
            peaks[static_cast<std::size_t>(cluster.front())].ordinal)];
        const Peak& lastSource = sourcePeaks[static_cast<std::size_t>(
            peaks[static_cast<std::size_t>(cluster.back())].ordinal)];
        const bool logNormal = firstSource.modelType == kModelLogNormal;
        // The shape's mix comes from the last peak's type; a cluster mixing the log-normal with
        // the symmetric shapes takes the first peak's family throughout, and every peak reports
        // the shape that was actually fitted.
        int code = logNormal ? kModelLogNormal : lastSource.modelType;
        // This happens, for instance, when the last peak is log-normal but the first is
        // pseudo-Voigt: the cluster is then fitted as pseudo-Voigt.
        if (!logNormal && (code < kModelGaussian || code > kModelPseudoVoigt))
            code = firstSource.modelType;

        box.clear();
        double firstArea = 0.0;
        for (std::size_t k = 0; k < cluster.size(); ++k) {
            Peak& t = peaks[static_cast<std::size_t>(cluster[k])];
            const Peak& u = sourcePeaks[static_cast<std::size_t>(t.ordinal)];
            // The fit range below is read from these extents, so the target is fitted over the
            // source's index range.
            t.leftExtent = u.leftExtent;
            t.rightExtent = u.rightExtent;
            const double w = std::abs(u.width);
            const double kk = u.shape;
            // The source area is scaled by the height ratio: area 200 at height 50 becomes 100 at
            // height 25. A source height of 0 makes the product infinite or NaN, which
            // startingArea turns into 0.
            const double ratio = t.height / u.height;
            const double x = t.x;
            const double a0 = t.height < 0.0 ? 0.0 : startingArea(u.amplitude * ratio);
            if (k == 0) firstArea = a0;
            if (!logNormal) {
                double lo = 0.0, hi = 0.0;
                centreBand(x, 0.0005, false, lo, hi);
                // A lone peak may widen to 8 times the source width, a clustered one only to 3
                // times, since it could otherwise swallow its neighbours' signal.
                const double wideUpper = cluster.size() == 1 ? 8 * w : 3 * w;
                // The mix starts even again rather than from the source's shape.
                box.add({a0, kStartMix, x, w}, {0.5 * a0, 0.001, lo, 0.5 * w},
                        {10 * a0, 6.0, hi, wideUpper});
            } else {
                const double c0 = x - w;
                const double cl = c0 > 0 ? 0.99 * c0 : 1.01 * c0;
                const double cu = c0 > 0 ? std::min(1.01 * c0, x) : 0.99 * c0;
                // The shape stays near the source's, with a floor of 0.6: kk = 1 allows 0.9 to 2,
                // and kk = 0.6 allows 0.6 to 1.2.
                box.add({a0, c0, w, kk}, {0.5 * a0, cl, 0.1 * w, std::max(0.9 * kk, 0.6)},
                        {5 * a0, cu, 4 * w, 2 * kk});
            }
        }
        if (firstArea == 0.0) continue;
        const int left = peaks[static_cast<std::size_t>(cluster.front())].leftExtent;
        const int right = peaks[static_cast<std::size_t>(cluster.back())].rightExtent;
        if (!collectClusterData(target, left, right, data)) continue;

        const LevmarFunction func = clusterFunction(work.model, logNormal, code, cluster.size());
        const int n = static_cast<int>(data.ys.size());
        p.assign(box.start.begin(), box.start.end());
        LevmarInfo info;
        bool accepted = false;
        if (cluster.size() == 1) {
            dlevmar_dif(func, p, {}, n, kLevmarUnconstrainedIterations, {}, &info, &work.lm);
            // The centre is parameter 1 for the log-normal and 2 for the symmetric shapes. Unlike
            // the from-scratch fit, no margin beyond the box is allowed.
            const bool centreInside = box.lower[logNormal ? 1 : 2] <= p[logNormal ? 1 : 2] &&
                                      p[logNormal ? 1 : 2] <= box.upper[logNormal ? 1 : 2];
            accepted = info.finalError < info.initialError &&
                       info.iterations < kLevmarUnconstrainedIterations &&
                       p[0] <= 5 * box.upper[0] && centreInside;
            if (logNormal)
                accepted = accepted && p[2] < 1.5 * box.upper[2] && std::abs(p[3]) >= box.lower[3];
        }
        if (!accepted) {
            p = box.start;
            dlevmar_bc_dif(func, p, {}, n, box.lower, box.upper, kLevmarBoundedIterations, {},
                           &info, &work.lm);
        }
        storeFit(peaks, cluster, p, code);
        // The error belongs to the whole cluster, so its peaks all report the same value.
        // Plausibility is judged peak by peak and replaces the `modelled` flag storeFit has set; a
        // peak that fails keeps its other fitted values but loses its amplitude.
        for (int i : cluster) {
            Peak& t = peaks[static_cast<std::size_t>(i)];
            t.fitError = info.finalError;
            t.modelled = isModelPlausible(target, t, code);
            if (!t.modelled) t.amplitude = 0.0;
        }
    }
}

}  // namespace veltrane
