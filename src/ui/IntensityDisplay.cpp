#include "ui/IntensityDisplay.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "ui/TickFormat.h"

namespace veltrane {

namespace {

IntensityScale current = IntensityScale::Linear;

}  // namespace

IntensityScale intensityScale() { return current; }
void setIntensityScale(IntensityScale scale) { current = scale; }

double fullIntensity(std::span<const double> values) {
    double full = 0.0;
    for (const double v : values)
        if (std::isfinite(v)) full = std::max(full, std::abs(v));
    return full;
}

double relativeFactor(double full) { return full > 0.0 ? 100.0 / full : 1.0; }

double shownIntensity(double y) {
    switch (current) {
        case IntensityScale::SquareRoot:
            return std::copysign(std::sqrt(std::abs(y)), y);
        case IntensityScale::Log:
            return std::copysign(std::log10(1.0 + std::abs(y)), y);
        case IntensityScale::Linear:
            break;
    }
    return y;
}

double dataIntensity(double shown) {
    switch (current) {
        case IntensityScale::SquareRoot:
            return std::copysign(shown * shown, shown);
        case IntensityScale::Log:
            return std::copysign(std::pow(10.0, std::abs(shown)) - 1.0, shown);
        case IntensityScale::Linear:
            break;
    }
    return shown;
}

QString intensityScaleNote(bool relative) {
    QStringList notes;
    if (relative) notes << QStringLiteral("% of max");
    if (current == IntensityScale::SquareRoot) notes << QStringLiteral("square root");
    if (current == IntensityScale::Log) notes << QStringLiteral("log");
    return notes.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(notes.join(QStringLiteral(", ")));
}

QVector<double> IntensityTicker::createTickVector(double tickStep, const QCPRange& range) {
    if (current == IntensityScale::Linear) return QCPAxisTicker::createTickVector(tickStep, range);
    const double lo = dataIntensity(range.lower);
    const double hi = dataIntensity(range.upper);
    QVector<double> ticks;
    if (current == IntensityScale::Log) {
        // 0 and the powers of ten (with their negatives) inside the range.
        if (lo <= 0.0 && hi >= 0.0) ticks.push_back(0.0);
        for (double p = 1.0; p <= std::max(std::abs(lo), std::abs(hi)) && p < 1e18; p *= 10.0) {
            if (p >= lo && p <= hi) ticks.push_back(shownIntensity(p));
            if (-p >= lo && -p <= hi) ticks.push_back(shownIntensity(-p));
        }
        std::sort(ticks.begin(), ticks.end());
        // Too many for a low axis: every other one.
        while (ticks.size() > std::max(tickCount(), 2) + 2) {
            QVector<double> thinned;
            for (qsizetype i = 0; i < ticks.size(); i += 2) thinned.push_back(ticks[i]);
            ticks = thinned;
        }
        return ticks;
    }
    // Square root: round data values, placed where they are drawn.
    const double step = QCPAxisTicker::getTickStep(QCPRange(lo, hi));
    for (double v = std::ceil(lo / step) * step; v <= hi + step * 1e-9 && ticks.size() < 100;
         v += step)
        ticks.push_back(shownIntensity(v));
    return ticks;
}

QString IntensityTicker::getTickLabel(double tick, const QLocale&, QChar, int) {
    return compactTick(current == IntensityScale::Linear ? tick : dataIntensity(tick));
}

}  // namespace veltrane
