#include "ui/LineStyles.h"

#include <QPainter>
#include <QPen>
#include <QPixmap>

#include "document/dialogs/SamplePropertiesParams.h"
#include "ui/PlotWidget.h"

namespace veltrane {

Qt::PenStyle linePenStyle(int lineType) {
    switch (lineType) {
        case kLineSolid:
            return Qt::SolidLine;
        case kLineDashes:
            return Qt::DashLine;
        case kLineDashDot:
            return Qt::DashDotLine;
        case kLineDashDotDot:
            return Qt::DashDotDotLine;
        default:
            // Older files may hold any other non-zero number: they always meant dots.
            return Qt::DotLine;
    }
}

int lineCurveStyle(int lineType) {
    switch (lineType) {
        case kLineSolid:
            return kCurveLine;
        case kLineDashes:
            return kCurveDashes;
        case kLineDashDot:
            return kCurveDashDot;
        case kLineDashDotDot:
            return kCurveDashDotDot;
        default:
            return kCurveDots;
    }
}

QIcon lineTypeIcon(int lineType, QSize size) {
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    // Two pixels wide: one-pixel dots are hard to tell from dashes at this size.
    QPen pen(Qt::black, 2.0, linePenStyle(lineType), Qt::FlatCap);
    p.setPen(pen);
    const int y = size.height() / 2;
    p.drawLine(1, y, size.width() - 1, y);
    p.end();
    return QIcon(picture);
}

}  // namespace veltrane
