/*
 * Converts intensities between data values and the positions they are drawn at, and builds the
 * axis titles and ticks that go with the scale in use. One choice for the whole program, held in
 * `current`, serves the overloads without a scale argument and the tickers made without a fixed
 * scale; a caller that passes its own scale does not depend on it. The ticker works both ways: it
 * turns the drawn range into data values, picks round ones, and maps them back to drawn positions.
 * The two conversions therefore have to stay inverses of each other.
 */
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
    // An infinity let through would make relativeFactor return 0 and flatten the spectrum.
    for (const double v : values)
        if (std::isfinite(v)) full = std::max(full, std::abs(v));
    return full;
}

double relativeFactor(double full) { return full > 0.0 ? 100.0 / full : 1.0; }

double shownIntensity(double y, IntensityScale scale) {
    switch (scale) {
        case IntensityScale::SquareRoot:
            return std::copysign(std::sqrt(std::abs(y)), y);
        case IntensityScale::Log:
            // Adding 1 keeps the logarithm at 0 or above, so the sign can be put back afterwards:
            // 99 is drawn at 2, -99 at -2 and 0 at 0.
            return std::copysign(std::log10(1.0 + std::abs(y)), y);
        case IntensityScale::Linear:
            break;
    }
    return y;
}

double dataIntensity(double shown, IntensityScale scale) {
    switch (scale) {
        case IntensityScale::SquareRoot:
            return std::copysign(shown * shown, shown);
        case IntensityScale::Log:
            return std::copysign(std::pow(10.0, std::abs(shown)) - 1.0, shown);
        case IntensityScale::Linear:
            break;
    }
    return shown;
}

double shownIntensity(double y) { return shownIntensity(y, current); }
double dataIntensity(double shown) { return dataIntensity(shown, current); }

QString intensityScaleNote(bool relative) { return intensityScaleNote(relative, current); }

QString intensityScaleNote(bool relative, IntensityScale scale) {
    QStringList notes;
    if (relative) notes << QStringLiteral("% of max");
    if (scale == IntensityScale::SquareRoot) notes << QStringLiteral("square root");
    if (scale == IntensityScale::Log) notes << QStringLiteral("log");
    return notes.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(notes.join(QStringLiteral(", ")));
}

QString fittedIntensityTitle(const QString& title, bool relative, IntensityScale scale,
                             const QFontMetricsF& font, double room) {
    QStringList brief;
    if (relative) brief << QStringLiteral("%");
    if (scale == IntensityScale::SquareRoot) brief << QStringLiteral("\u221A");
    if (scale == IntensityScale::Log) brief << QStringLiteral("log");
    const QString shortNote = brief.join(QStringLiteral(", "));
    QStringList choices{title + intensityScaleNote(relative, scale)};
    if (!shortNote.isEmpty()) choices << title + QStringLiteral(" (%1)").arg(shortNote) << shortNote;
    // The choices run from longest to shortest, so the first that fits says the most.
    for (const QString& choice : choices)
        if (font.horizontalAdvance(choice) <= room) return choice;
    return {};
}

IntensityScale IntensityTicker::scale() const { return fixed_.value_or(current); }

QVector<double> IntensityTicker::createTickVector(double tickStep, const QCPRange& range) {
    const IntensityScale s = scale();
    if (s == IntensityScale::Linear) return QCPAxisTicker::createTickVector(tickStep, range);
    const double lo = dataIntensity(range.lower, s);
    const double hi = dataIntensity(range.upper, s);
    QVector<double> ticks;
    if (s == IntensityScale::Log) {
        // 0 and the powers of ten (with their negatives) inside the range.
        if (lo <= 0.0 && hi >= 0.0) ticks.push_back(0.0);
        // With a drawn range of 0 to 2.5 the data end is about 315, so the ticks are 0, 1, 10 and
        // 100. The 1e18 bound ends the loop for an infinite range.
        for (double p = 1.0; p <= std::max(std::abs(lo), std::abs(hi)) && p < 1e18; p *= 10.0) {
            if (p >= lo && p <= hi) ticks.push_back(shownIntensity(p, s));
            if (-p >= lo && -p <= hi) ticks.push_back(shownIntensity(-p, s));
        }
        std::sort(ticks.begin(), ticks.end());
        // Too many for a low axis: every other one.
        while (ticks.size() > std::max(tickCount(), 2) + 2) {
            QVector<double> thinned;
            // With a tick count of 5, up to 7 ticks stay; the eight from 0 to 1e6 become 0, 10,
            // 1000 and 1e5.
            for (qsizetype i = 0; i < ticks.size(); i += 2) thinned.push_back(ticks[i]);
            ticks = thinned;
        }
        return ticks;
    }
    // Square root: round data values, placed where they are drawn.
    const double step = QCPAxisTicker::getTickStep(QCPRange(lo, hi));
    for (double v = std::ceil(lo / step) * step; v <= hi + step * 1e-9 && ticks.size() < 100;
         v += step)
        ticks.push_back(shownIntensity(v, s));
    return ticks;
}

QString IntensityTicker::getTickLabel(double tick, const QLocale&, QChar, int) {
    return compactTick(dataIntensity(tick, scale()));
}

}  // namespace veltrane
