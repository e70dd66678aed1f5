// Puts the desktop program into one of the states the screenshots show, then waits to be
// photographed (bench/desktop_screenshots.sh takes the pictures under Xvfb):
//   desktop-tour PROJECT.vtn panels|overlapping|heatmap|heatmap-band|dock|help|properties|
//   properties-list
// (heatmap-band: the heat map with the zoom tool armed and a band dragged from 30 % to 45 % of
// its width, held before the release; heatmap-zoomed: the same band released)
//   desktop-tour --svg-to-png IN.svg OUT.png   (renders a figure to look at it)

#include <qcustomplot.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "document/CVeltraneDoc.h"
#include "document/commands/SampleProperties.h"
#include "ui/Application.h"
#include "ui/DocumentWindow.h"
#include "ui/HeatMapView.h"
#include "ui/HelpWindow.h"
#include "ui/MainWindow.h"
#include "ui/PanelsView.h"
#include "ui/SpectraDock.h"
#include "ui/UiCommands.h"

using namespace veltrane;

namespace {

int svgToPng(const char* in, const char* out) {
    QSvgRenderer svg(QString::fromLocal8Bit(in));
    if (!svg.isValid()) return 1;
    QImage image(svg.defaultSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    svg.render(&painter);
    painter.end();
    return image.save(QString::fromLocal8Bit(out)) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Application::setApplicationNames();
    if (argc == 4 && std::strcmp(argv[1], "--svg-to-png") == 0) return svgToPng(argv[2], argv[3]);
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: desktop-tour PROJECT.vtn "
                     "panels|overlapping|heatmap|dock|help|properties|noise\n");
        return 2;
    }
    MainWindow frame;
    frame.resize(1600, 1000);
    frame.showMaximized();
    // TOUR_SIZE=WxH: a window of that logical size instead (a small screen, or one at a device
    // pixel ratio of 2).
    if (const QStringList size = QString::fromLocal8Bit(qgetenv("TOUR_SIZE")).split(QLatin1Char('x'));
        size.size() == 2) {
        frame.showNormal();
        frame.resize(size[0].toInt(), size[1].toInt());
    }
    DocumentWindow* child = frame.openDocumentFile(QString::fromLocal8Bit(argv[1]));
    if (!child) return 1;
    // Steps may be chained with commas; "@Text" triggers the action of that menu text ("&"s
    // left out), e.g. "overlapping,@Relative intensity,@Log".
    const QStringList steps = QString::fromLocal8Bit(argv[2]).split(QLatin1Char(','));
    const QString step = steps.front();
    QTimer::singleShot(700, &frame, [&] {
        for (const QString& extra : steps.mid(1)) {
            if (!extra.startsWith(QLatin1Char('@'))) continue;
            for (QAction* a : frame.findChildren<QAction*>())
                if (a->text().remove(QLatin1Char('&')).trimmed() == extra.mid(1)) {
                    a->trigger();
                    break;
                }
        }
    });
    // TOUR_GRAB=FILE.png: the window is photographed by itself after TOUR_GRAB_MS (default
    // 3000) and the program ends, for screenshots that do not depend on a window manager.
    if (const QByteArray grab = qgetenv("TOUR_GRAB"); !grab.isEmpty()) {
        const int ms = qEnvironmentVariableIsSet("TOUR_GRAB_MS")
                           ? qEnvironmentVariableIntValue("TOUR_GRAB_MS")
                           : 3000;
        QTimer::singleShot(ms, &frame, [&frame, grab] {
            frame.grab().save(QString::fromLocal8Bit(grab));
            // Closed as a person closes it, so that its layout is kept for the next run.
            frame.close();
            QApplication::quit();
        });
    }
    QTimer::singleShot(500, &frame, [&] {
        if (step == QLatin1String("overlapping")) {
            frame.onCommand(kCmdViewOverlapping);
        } else if (step == QLatin1String("heatmap")) {
            frame.onCommand(kCmdViewHeatMap);
        } else if (step.startsWith(QLatin1String("heatmap-"))) {
            frame.onCommand(kCmdViewHeatMap);
            frame.onCommand(kCmdZoomIn);
            // Once the map has its size on screen.
            QTimer::singleShot(500, &frame, [&] {
                auto* map = child->view().viewport()->findChild<HeatMapView*>();
                if (!map) return;
                QWidget* plot = map->plot();
                const int y = plot->height() / 2;
                const auto send = [plot, y](QEvent::Type type, int x, Qt::MouseButtons buttons) {
                    const QPointF at(x, y);
                    QMouseEvent e(type, at, plot->mapToGlobal(at), Qt::LeftButton, buttons, {});
                    QApplication::sendEvent(plot, &e);
                };
                const int from = plot->width() * 30 / 100;
                const int to = plot->width() * 45 / 100;
                send(QEvent::MouseButtonPress, from, Qt::LeftButton);
                send(QEvent::MouseMove, to, Qt::LeftButton);
                if (step == QLatin1String("heatmap-zoomed"))
                    send(QEvent::MouseButtonRelease, to, {});
            });
        } else if (step.startsWith(QLatin1String("dock"))) {
            frame.onCommand(kCmdViewSpectra);
            // dock-wide: the dock dragged to 600 pixels wide, as a person may leave it.
            if (auto* dock = frame.findChild<SpectraDock*>(QStringLiteral("spectraDock"));
                dock && step == QLatin1String("dock-wide"))
                frame.resizeDocks({dock}, {600}, Qt::Horizontal);
            if (auto* dock = frame.findChild<SpectraDock*>(QStringLiteral("spectraDock"))) {
                dock->table()->selectRow(3);
                dock->table()->setFocus();
            }
        } else if (step.startsWith(QLatin1String("properties"))) {
            // The dialog of the second spectrum's panel button, held open to be photographed;
            // properties-list opens its list of line types too.
            if (step == QLatin1String("properties-list")) {
                QTimer::singleShot(800, &frame, [] {
                    QWidget* form = QApplication::activeModalWidget();
                    if (auto* list = form ? form->findChild<QComboBox*>(QStringLiteral("line-type"))
                                          : nullptr)
                        list->showPopup();
                });
            }
            runSampleProperties(child->doc(), 1);
        } else if (step == QLatin1String("noise")) {
            // View > Noise with the dialog's defaults, as a person pressing OK.
            QTimer::singleShot(300, &frame, [] {
                if (auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                    form->accept();
            });
            frame.onCommand(kCmdViewNoise);
        } else if (step == QLatin1String("help")) {
            HelpWindow::showTopic({QStringLiteral("commands.md"), QStringLiteral("Pick peaks")})
                ->setGeometry(200, 80, 900, 800);
        }
    });
    return app.exec();
}
