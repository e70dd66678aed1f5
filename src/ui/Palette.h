#pragma once

// Colours of the spectra in the combined graphs, the heat map, figures and the Spectra dock: the
// Okabe-Ito set, which readers with the common colour-vision deficiencies can tell apart (its
// yellow is left out: it vanishes on white). The average is drawn in black, thicker.

#include <QColor>

namespace veltrane {

inline constexpr int kPaletteSize = 7;

[[nodiscard]] inline QColor seriesColor(int i) {
    static const QColor colours[kPaletteSize] = {
        QColor(0x00, 0x72, 0xB2),  // blue
        QColor(0xE6, 0x9F, 0x00),  // orange
        QColor(0x00, 0x9E, 0x73),  // bluish green
        QColor(0xD5, 0x5E, 0x00),  // vermillion
        QColor(0x56, 0xB4, 0xE9),  // sky blue
        QColor(0xCC, 0x79, 0xA7),  // reddish purple
        QColor(0x59, 0x59, 0x59),  // grey
    };
    const int k = i % kPaletteSize;
    return colours[k < 0 ? k + kPaletteSize : k];
}

[[nodiscard]] inline QColor averageColor() { return QColor(Qt::black); }

}  // namespace veltrane
