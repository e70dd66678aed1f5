/*
 * Checks printf formats for axis labels and turns tick values into text. formatTick hands its
 * format straight to asprintf with one double, so a format has to pass isDoubleFormat first.
 * compactTick needs no format and picks a unit suffix by size.
 */
#include "ui/TickFormat.h"

#include <cstring>

namespace veltrane {

bool isDoubleFormat(const QString& format) {
    // Scanning the UTF-8 bytes is safe: no byte of a multi-byte character is an ASCII '%'.
    const QByteArray bytes = format.toUtf8();
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    int conversions = 0;
    while (p < end) {
        if (*p++ != '%') continue;
        if (p < end && *p == '%') {
            ++p;
            continue;
        }
        while (p < end && std::strchr("-+ #0'", *p) != nullptr) ++p;
        int digits = 0;
        while (p < end && *p >= '0' && *p <= '9') ++p, ++digits;
        if (digits > 2) return false;
        if (p < end && *p == '.') {
            ++p;
            digits = 0;
            while (p < end && *p >= '0' && *p <= '9') ++p, ++digits;
            if (digits > 2) return false;
        }
        if (p < end && *p == 'l') ++p;
        if (p >= end || std::strchr("fFeEgGaA", *p) == nullptr) return false;
        ++p;
        ++conversions;
    }
    // Text such as "100%%" counts none and "%f %f" counts two; both are refused.
    return conversions == 1;
}

QString compactTick(double value) {
    const double size = value < 0 ? -value : value;
    if (size < 1e-12) return QStringLiteral("0");
    struct Unit {
        double scale;
        const char* suffix;
    };
    // Largest unit first: the loop takes the first scale that the value reaches.
    static constexpr Unit kUnits[] = {{1e12, "T"}, {1e9, "G"}, {1e6, "M"}, {1e3, "k"}};
    for (const Unit& u : kUnits) {
        if (size >= u.scale) {
            // Three significant digits at most: 1.25k, 12.5k, 125k.
            QString text = QString::number(value / u.scale, 'g', 3);
            // Rounding can reach four digits: 999900 / 1e3 is 999.9, which 'g' writes as "1e+03";
            // it becomes "1000k" instead.
            if (text.contains(QLatin1Char('e'))) text = QString::number(value / u.scale, 'f', 0);
            return text + QLatin1String(u.suffix);
        }
    }
    return QString::number(value, 'g', 3);
}

QString formatTick(const QString& format, double value) {
    QString text = QString::asprintf(format.toUtf8().constData(), value);
    // A tick computed as -1e-14 must not read "-0.0".
    if (text.startsWith(u'-')) {
        // The scan ends at a nonzero digit or at other text: "-0.0 %" loses its minus, "-0.05"
        // keeps it.
        bool allZero = true;
        for (qsizetype i = 1; i < text.size() && allZero; ++i) {
            const QChar c = text[i];
            if (c.isDigit())
                allZero = c == u'0';
            else if (c != u'.' && c != u',')
                break;
        }
        if (allZero && text.size() > 1 && text[1] == u'0') text.remove(0, 1);
    }
    return text;
}

}  // namespace veltrane
