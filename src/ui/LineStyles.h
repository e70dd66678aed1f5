#pragma once

// The line types a spectrum may have in the overlapping graph (LineType of the Sample
// properties), as every drawing of the graph and the dialog's previews show them.

#include <QIcon>
#include <QSize>
#include <Qt>

namespace veltrane {

// The pen of a line type; dots are drawn as a dotted line where a figure has no marks.
[[nodiscard]] Qt::PenStyle linePenStyle(int lineType);
// The curve style (CurveStyle of PlotWidget) of a line type.
[[nodiscard]] int lineCurveStyle(int lineType);
// A short black line drawn in the line type, for the dialog's list.
[[nodiscard]] QIcon lineTypeIcon(int lineType, QSize size = QSize(48, 12));

}  // namespace veltrane
