/*
 * Paints toolbar glyphs and window icons with QPainter at run time, without loading image files.
 * toolbarIcon makes one pixmap per scale and passes a painter to draw, which picks the glyph by
 * command id and composes it from small helpers such as page, arrow and spectrumLine. The helpers
 * leave their pen, brush or font set on the painter, so a case that draws more after them either
 * sets its own or relies on theirs. Ids without a case in draw fall back to the letters in the
 * command registry, and without letters the icon is empty.
 */
#include "ui/ToolbarIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "document/CommandIds.h"
#include "document/CommandRegistry.h"

namespace veltrane {

namespace {

constexpr int kW = 16;
constexpr int kH = 15;

const QColor kInk(30, 30, 30);
const QColor kBlue(20, 70, 190);
const QColor kRed(200, 30, 30);
const QColor kGreen(20, 140, 60);
const QColor kPaper(255, 255, 240);
const QColor kFolder(230, 190, 70);

// Leaves the ink pen and the paper brush set; kCmdExportSeparate draws its second sheet with them.
void page(QPainter& p) {
    p.setPen(kInk);
    p.setBrush(kPaper);
    p.drawRect(3, 1, 9, 12);
}

void folder(QPainter& p) {
    p.setPen(kInk);
    p.setBrush(kFolder);
    p.drawRect(1, 4, 13, 9);
    p.drawRect(1, 2, 5, 2);
}

// An arrow from (x0,y) to (x1,y) with its head at x1.
void arrow(QPainter& p, int x0, int x1, int y, const QColor& c) {
    p.setPen(QPen(c, 2));
    p.drawLine(x0, y, x1, y);
    // The strokes of the head run back from the tip, against the direction of the arrow: from 0 to
    // 8 the offset is -3 and they end at x 5, from 8 to 2 it is +3 and they also end at x 5.
    const int d = x1 > x0 ? -3 : 3;
    p.drawLine(x1, y, x1 + d, y - 3);
    p.drawLine(x1, y, x1 + d, y + 3);
}

void spectrumLine(QPainter& p, const QColor& c, int dy = 0) {
    p.setPen(QPen(c, 1));
    // dy moves the whole trace, downwards when positive: the main tip is at y 4 + dy and the ends
    // at 12 + dy. The 7 passed to drawPolyline is the length of this list and must change with it.
    const QPoint pts[] = {{1, 12 + dy}, {4, 11 + dy},  {6, 4 + dy},  {8, 11 + dy},
                          {10, 8 + dy}, {12, 11 + dy}, {14, 12 + dy}};
    p.drawPolyline(pts, 7);
}

void peak(QPainter& p, const QColor& c) {
    QPainterPath path;
    // Two mirrored curves meet at the tip (8, 2), with the feet at y 13. The brush is cleared
    // below because drawPath would fill the shape with one left by an earlier helper, as bars does
    // in kCmdModelPeaks.
    path.moveTo(1, 13);
    path.cubicTo(6, 13, 6, 2, 8, 2);
    path.cubicTo(10, 2, 10, 13, 15, 13);
    p.setPen(QPen(c, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void bars(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const int h[] = {4, 9, 6, 11, 3};
    // The bars stand on y 13: for i = 3 the height of 11 puts the top at y 2 and the left edge at
    // x 10.
    for (int i = 0; i < 5; ++i) p.drawRect(1 + 3 * i, 13 - h[i], 2, h[i]);
}

void text(QPainter& p, const QString& s, const QColor& c) {
    QFont f = p.font();
    // Longer strings get a smaller font to fit the width: "?" is 12 pixels, "Av" 9 and "TIC" 7.
    f.setPixelSize(s.size() > 2 ? 7 : s.size() > 1 ? 9 : 12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(c);
    p.drawText(QRect(0, 0, kW, kH), Qt::AlignCenter, s);
}

void cross(QPainter& p, int x, int y) {
    p.setPen(QPen(kRed, 2));
    p.drawLine(x - 3, y - 3, x + 3, y + 3);
    p.drawLine(x - 3, y + 3, x + 3, y - 3);
}

void magnifier(QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(210, 230, 255));
    p.drawEllipse(1, 1, 9, 9);
    p.setPen(QPen(kInk, 2));
    p.drawLine(9, 9, 14, 14);
}

// Returns false for an id without a case; nothing has been painted then, so toolbarIcon can put
// letters on the still transparent pixmap. Changes of pen, brush and translation are not undone
// here, since each painter draws one glyph and is then ended.
bool draw(QPainter& p, int id) {
    switch (id) {
        case kCmdFileNew:
            page(p);
            break;
        case kCmdFileOpen:
            folder(p);
            break;
        case kCmdFileSave:
            p.setPen(kInk);
            p.setBrush(kBlue);
            p.drawRect(1, 1, 13, 12);
            p.setBrush(Qt::white);
            p.drawRect(4, 1, 7, 5);
            break;
        case kCmdImportFile:
            page(p);
            arrow(p, 0, 8, 8, kGreen);
            break;
        case kCmdImportFolder:
            folder(p);
            arrow(p, 3, 11, 9, kGreen);
            break;
        case kCmdImportAverage:
            text(p, QStringLiteral("A"), kInk);
            arrow(p, 0, 5, 12, kGreen);
            break;
        case kCmdExportSingle:
            page(p);
            arrow(p, 7, 15, 8, kRed);
            break;
        case kCmdExportSeparate:
            page(p);
            p.drawRect(1, 3, 9, 11);
            arrow(p, 7, 15, 9, kRed);
            break;
        case kCmdExportAverage:
            text(p, QStringLiteral("A"), kInk);
            arrow(p, 10, 15, 12, kRed);
            break;
        case kCmdViewLine:
            spectrumLine(p, kBlue);
            break;
        case kCmdViewBar:
            bars(p, kBlue);
            break;
        case kCmdViewStacked:
            spectrumLine(p, kBlue, -7);
            spectrumLine(p, kRed, -3);
            spectrumLine(p, kGreen, 1);
            break;
        case kCmdViewOverlapping:
            spectrumLine(p, kBlue);
            p.translate(2, 1);
            spectrumLine(p, kRed);
            break;
        case kCmdViewBaseline:
            spectrumLine(p, kBlue);
            p.setPen(QPen(kRed, 1, Qt::DashLine));
            p.drawLine(1, 13, 14, 11);
            break;
        case kCmdTrack:
            p.setPen(QPen(kInk, 1));
            p.drawLine(7, 0, 7, 14);
            p.drawLine(0, 7, 15, 7);
            p.drawEllipse(4, 4, 6, 6);
            break;
        case kCmdZoomIn:
            magnifier(p);
            p.setPen(QPen(kInk, 1));
            p.drawLine(3, 5, 8, 5);
            p.drawLine(5, 3, 5, 8);
            break;
        case kCmdUndoZoom:
            magnifier(p);
            p.setPen(QPen(kRed, 1));
            p.drawLine(3, 5, 8, 5);
            break;
        case kCmdUndoAllZoom:
            p.setPen(QPen(kInk, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(1, 1, 13, 12);
            // Both arrows start near the middle and point outwards, to x 13 and x 2.
            arrow(p, 7, 13, 7, kBlue);
            arrow(p, 8, 2, 7, kBlue);
            break;
        case kCmdCrop:
            p.setPen(QPen(kInk, 2));
            p.drawLine(4, 0, 4, 11);
            p.drawLine(4, 11, 15, 11);
            p.drawLine(0, 4, 11, 4);
            p.drawLine(11, 4, 11, 15);
            break;
        case kCmdRemoveSpectrum:
            spectrumLine(p, kBlue);
            cross(p, 11, 4);
            break;
        case kCmdPickPeaks:
            peak(p, kBlue);
            p.setPen(Qt::NoPen);
            p.setBrush(kRed);
            p.drawPolygon(QPolygon({{5, 0}, {11, 0}, {8, 3}}));
            break;
        case kCmdManualPickPeak:
            peak(p, kBlue);
            p.setPen(QPen(kRed, 1));
            p.drawLine(12, 1, 12, 7);
            p.drawLine(9, 4, 15, 4);
            break;
        case kCmdRemovePeaks:
            peak(p, kBlue);
            cross(p, 11, 4);
            break;
        case kCmdManualRemovePeaks:
            peak(p, kBlue);
            p.setPen(QPen(kRed, 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(4, 1, 8, 12);
            break;
        case kCmdPlotPeaks:
            p.setPen(QPen(kBlue, 2));
            p.drawLine(4, 13, 4, 5);
            p.drawLine(8, 13, 8, 2);
            p.drawLine(12, 13, 12, 8);
            break;
        case kCmdModelPeaks:
            bars(p, QColor(170, 190, 230));
            peak(p, kRed);
            break;
        case kCmdNormalizeTic:
            text(p, QStringLiteral("TIC"), kBlue);
            break;
        case kCmdRelativeIntensities:
            text(p, QStringLiteral("%"), kBlue);
            break;
        case kCmdSubtractBaseline:
            spectrumLine(p, kBlue, -2);
            p.setPen(QPen(kRed, 2));
            p.drawLine(3, 13, 12, 13);
            break;
        case kCmdScale:
            text(p, QStringLiteral("x\u207F"), kBlue);
            break;
        case kCmdSmooth: {
            QPainterPath path;
            path.moveTo(0, 9);
            path.cubicTo(4, 1, 8, 15, 15, 5);
            p.setPen(QPen(kBlue, 1.5));
            p.drawPath(path);
            break;
        }
        case kCmdDenoise:
            text(p, QStringLiteral("W"), kGreen);
            break;
        case kCmdBinSpectra:
            p.setPen(kInk);
            p.setBrush(QColor(170, 190, 230));
            // Steps of rising height on y 13: i = 2 gives x 8 and height 9. The term i / 2 is 1
            // from there on and opens a gap in the middle.
            for (int i = 0; i < 4; ++i)
                p.drawRect(1 + 3 * i + i / 2, 13 - 3 * (i + 1), 3, 3 * (i + 1));
            break;
        case kCmdAlignChoice:
            spectrumLine(p, kBlue, -5);
            spectrumLine(p, kRed, 1);
            p.setPen(QPen(kInk, 1));
            p.drawLine(6, 0, 6, 14);
            break;
        case kCmdGenerateAverage:
            text(p, QStringLiteral("Av"), kBlue);
            break;
        case kCmdAppAbout:
            text(p, QStringLiteral("?"), kBlue);
            break;
        case kCmdContextHelp:
            p.setPen(QPen(kInk, 1));
            p.setBrush(Qt::white);
            p.drawPolygon(QPolygon({{1, 1}, {1, 11}, {4, 8}, {7, 13}}));
            p.translate(4, 0);
            text(p, QStringLiteral("?"), kBlue);
            break;
        default:
            return false;
    }
    return true;
}

}  // namespace

QIcon toolbarIcon(int id) {
    // Drawn once per device pixel ratio, so that the glyphs stay crisp on a HiDPI screen.
    QIcon icon;
    for (const int scale : {1, 2}) {
        QPixmap pix(kW * scale, kH * scale);
        // With the ratio set, the painter works in 16 by 15 units at both scales; at scale 2 these
        // cover 32 by 30 pixels.
        pix.setDevicePixelRatio(scale);
        pix.fill(Qt::transparent);
        QPainter p(&pix);
        p.setRenderHint(QPainter::Antialiasing, true);
        if (!draw(p, id)) {
            // A registered command names its glyph: a few letters, drawn as "Av" is.
            const CommandRegistration* r = commandRegistry().find(id);
            // This is found on the first pass, so no half-filled icon can come out.
            if (!r || r->icon.empty()) return {};
            text(p, QString::fromStdString(r->icon), kBlue);
        }
        // The painting has to be over before the icon takes the pixmap.
        p.end();
        icon.addPixmap(pix);
    }
    return icon;
}

QIcon applicationIcon() {
    QPixmap pix(32, 32);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(20, 40, 90), 1));
    p.setBrush(QColor(235, 242, 255));
    p.drawRoundedRect(1, 1, 30, 30, 5, 5);
    // From here on one unit is two pixels, so the 16-unit helpers fill the 32-pixel square; the
    // frame above was drawn in pixels. The later shift by (1, -4) is scaled too: 2 pixels right
    // and 8 up.
    p.scale(2.0, 2.0);
    spectrumLine(p, kBlue);
    p.translate(1, -4);
    spectrumLine(p, kRed);
    p.end();
    return QIcon(pix);
}

QIcon documentIcon() {
    QPixmap pix(32, 32);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(2.0, 2.0);
    page(p);
    // Lifts the trace onto the sheet: its ends go from y 12 to 9 and its tip from 4 to 1, the
    // sheet's top edge.
    p.translate(0, -3);
    spectrumLine(p, kBlue);
    p.end();
    return QIcon(pix);
}

}  // namespace veltrane
