/*
 * Adds figure export, heat map, intensity scales, two docks and preferences to the main window,
 * around one table of commands. installUiExtras sets up icons, docks and event filters on a frame
 * that already has its actions, status bar and MDI area. runUiCommand then carries out a command
 * by id, while beforeDocumentCommand copies preferences into the active document and
 * afterDocumentCommand brings the views and docks up to date with it. refreshUiCommandStates
 * derives ticks and enabled states from what is shown instead of storing them.
 * decorateCombinedGraph styles curves that are already drawn, so it has to follow whatever redraws
 * them.
 */
#include "ui/UiCommands.h"

#include <qcustomplot.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QMdiArea>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <algorithm>

#include "document/CVeltraneDoc.h"
#include "ui/CombinedGraph.h"
#include "ui/DocumentWindow.h"
#include "ui/FigureExportDialog.h"
#include "ui/FormatTicker.h"
#include "ui/HeatMapView.h"
#include "ui/NameElision.h"
#include "ui/IntensityDisplay.h"
#include "ui/HistoryDock.h"
#include "ui/LineStyles.h"
#include "ui/MainWindow.h"
#include "ui/Palette.h"
#include "ui/PanelsView.h"
#include "ui/PeakLabelLayout.h"
#include "ui/PlotWidget.h"
#include "ui/Preferences.h"
#include "ui/SpectraDock.h"
#include "ui/SpectrumPanel.h"
#include "ui/SpectrumVisibility.h"
#include "ui/ViewNavigation.h"

namespace veltrane {

namespace {

// A new row also needs a case in runUiCommand, or choosing it does nothing, and one in uiIcon if
// it is to have a picture. The array has static storage, so the span returned by uiCommands()
// stays valid for the whole run.
constexpr UiCommand kUiCommands[] = {
    {kCmdExportFigure, "Export &Figure...",
     "Export the current panel, the visible panels, the combined graph or the heat map as PNG, "
     "SVG or PDF",
     "Export figure"},
    {kCmdViewHeatMap, "&Heat map", "View all spectra as a heat map: rows of spectra, m/z across",
     "View as heat map"},
    {kCmdViewSpectra, "S&pectra", "Show or hide the list of spectra", "Spectra"},
    {kCmdViewHistory, "H&istory", "Show or hide the processing history of the data", "History"},
    {kCmdPreferences, "Pr&eferences...", "Change the settings kept between runs", "Preferences"},
    {kCmdIntensityLinear, "&Linear", "Show intensities as they are", "Linear intensity scale"},
    {kCmdIntensitySqrt, "S&quare root",
     "Show the square root of the intensities (display only: the data are unchanged)",
     "Square-root intensity scale"},
    {kCmdIntensityLog, "L&og", "Show the intensities on a log scale (display only: the data are "
                               "unchanged)",
     "Log intensity scale"},
};

// Legend entries of the combined graph beyond this cover the curves; the rest are counted.
constexpr int kLegendEntries = 12;

// Looks the dock up by object name at each call rather than keeping a pointer. The result is null
// when the frame has no such dock, so callers test it.
SpectraDock* dockOf(MainWindow& frame) {
    return frame.findChild<SpectraDock*>(QStringLiteral("spectraDock"));
}

HistoryDock* historyDockOf(MainWindow& frame) {
    return frame.findChild<HistoryDock*>(QStringLiteral("historyDock"));
}

// Handed to installViewNavigation as a callback. Null when the window is not a MainWindow or has
// no active document window.
PanelsView* activeView(QMainWindow& window) {
    auto* frame = qobject_cast<MainWindow*>(&window);
    DocumentWindow* child = frame ? frame->activeChild() : nullptr;
    return child ? &child->view() : nullptr;
}

// The modes that take the place of the heat map: beforeDocumentCommand hides it for these ids, and
// refreshUiCommandStates unticks the same four while it is shown.
bool isViewMode(int id) {
    return id == kCmdViewLine || id == kCmdViewBar || id == kCmdViewStacked ||
           id == kCmdViewOverlapping;
}

// Drawn at 1x and 2x so the buttons stay crisp on a HiDPI screen.
QIcon drawnIcon(void (*draw)(QPainter&)) {
    QIcon icon;
    for (const int scale : {1, 2}) {
        QPixmap pix(16 * scale, 15 * scale);
        // With the ratio set, the drawing function works in 16 by 15 units at both scales and need
        // not know which one it is painting.
        pix.setDevicePixelRatio(scale);
        pix.fill(Qt::transparent);
        QPainter p(&pix);
        p.setRenderHint(QPainter::Antialiasing, true);
        draw(p);
        p.end();
        icon.addPixmap(pix);
    }
    return icon;
}

void drawHeatMapIcon(QPainter& p) {
    const QColor cells[3][4] = {
        {QColor(0x44, 0x01, 0x54), QColor(0x21, 0x91, 0x8C), QColor(0xFD, 0xE7, 0x25),
         QColor(0x3B, 0x52, 0x8B)},
        {QColor(0x3B, 0x52, 0x8B), QColor(0x5E, 0xC9, 0x62), QColor(0x21, 0x91, 0x8C),
         QColor(0x44, 0x01, 0x54)},
        {QColor(0x44, 0x01, 0x54), QColor(0x21, 0x91, 0x8C), QColor(0xFD, 0xE7, 0x25),
         QColor(0x3B, 0x52, 0x8B)},
    };
    p.setPen(Qt::NoPen);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            p.setBrush(cells[r][c]);
            // Four cells of 3.25 make 13.0 and three of 3.8 make 11.4, exactly the size of the
            // frame. The frame is drawn last, so that its line lies over the edges of the cells.
            p.drawRect(QRectF(1.5 + 3.25 * c, 2.0 + 3.8 * r, 3.25, 3.8));
        }
    p.setPen(QPen(QColor(30, 30, 30), 0.8));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(1.5, 2.0, 13.0, 11.4));
}

void drawFigureIcon(QPainter& p) {
    p.setPen(QPen(QColor(30, 30, 30), 1.0));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 1.5, 13, 12));
    p.setPen(QPen(QColor(0x00, 0x72, 0xB2), 1.2));
    const QPointF pts[] = {{3, 11}, {5.5, 10}, {7, 4}, {8.5, 10}, {10.5, 8}, {13, 11}};
    p.drawPolyline(pts, 6);
}

void drawSpectraIcon(QPainter& p) {
    for (int r = 0; r < 4; ++r) {
        p.setPen(Qt::NoPen);
        // The swatches use the palette of the combined graph, so the button shows the colours of
        // the first four spectra there.
        p.setBrush(seriesColor(r));
        p.drawRect(QRectF(1.5, 2 + 3.2 * r, 2.5, 2.5));
        p.setPen(QPen(QColor(40, 40, 40), 1.0));
        p.drawLine(QPointF(5.5, 3.2 + 3.2 * r), QPointF(14.5, 3.2 + 3.2 * r));
    }
}

// The scale's name as the button's picture.
void drawScaleIcon(QPainter& p, const QString& text) {
    QFont f = p.font();
    f.setPixelSize(8);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x1F, 0x3A, 0x68));
    p.drawText(QRectF(0, 0, 16, 15), Qt::AlignCenter, text);
}
void drawLinearIcon(QPainter& p) { drawScaleIcon(p, QStringLiteral("lin")); }
void drawSqrtIcon(QPainter& p) { drawScaleIcon(p, QStringLiteral("\u221A")); }
void drawLogIcon(QPainter& p) { drawScaleIcon(p, QStringLiteral("log")); }

// History and Preferences have no drawing and get an empty icon.
QIcon uiIcon(int id) {
    switch (id) {
        case kCmdIntensityLinear:
            return drawnIcon(drawLinearIcon);
        case kCmdIntensitySqrt:
            return drawnIcon(drawSqrtIcon);
        case kCmdIntensityLog:
            return drawnIcon(drawLogIcon);
        case kCmdViewHeatMap:
            return drawnIcon(drawHeatMapIcon);
        case kCmdExportFigure:
            return drawnIcon(drawFigureIcon);
        case kCmdViewSpectra:
            return drawnIcon(drawSpectraIcon);
        default:
            return {};
    }
}

// The docks beside the panels take at most half the window's width. A layout kept from a
// wider window, or one restored at a device pixel ratio of 2 (half the logical width on the
// same screen), left a dock dragged wide three quarters of the window and the panels a few
// pixels each. Checked when the window is shown or resized, not while a dock is dragged.
class DockShare final : public QObject {
public:
    explicit DockShare(MainWindow& frame) : QObject(&frame), frame_(&frame) {}

    // Shrinks the docks in proportion when together they are wider than half the frame. With a
    // frame of 1000 and docks of 600 and 300, the room is 500 and the total 900, so they become
    // 333 and 166. Docks within the limit are left alone.
    static void keepPanelsHalf(MainWindow& frame) {
        QList<QDockWidget*> docks;
        QList<int> widths;
        int total = 0;
        for (QDockWidget* dock : frame.findChildren<QDockWidget*>()) {
            const Qt::DockWidgetArea area = frame.dockWidgetArea(dock);
            // Floating docks and those at the top or bottom take no width from the panels, so they
            // do not count.
            if (!dock->isVisible() || dock->isFloating() ||
                (area != Qt::LeftDockWidgetArea && area != Qt::RightDockWidgetArea))
                continue;
            docks.push_back(dock);
            widths.push_back(dock->width());
            total += dock->width();
        }
        const int room = frame.width() / 2;
        // Past this test the total is greater than zero, which the division below needs. The lower
        // limit of 1 there keeps a very narrow dock from being asked for a width of zero.
        if (docks.isEmpty() || total <= room) return;
        for (int& w : widths) w = std::max(1, w * room / total);
        frame.resizeDocks(docks, widths, Qt::Horizontal);
    }

protected:
    // Only watches: returning false lets the frame handle its own event as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == frame_ && (event->type() == QEvent::Show || event->type() == QEvent::Resize))
            // Once the layout has taken the new size.
            QTimer::singleShot(0, this, [this] {
                // The call comes later, from the event loop, when the frame may be gone; the
                // QPointer is null then. With this object as the timer's context, the call is also
                // dropped if the filter itself has been destroyed.
                if (frame_) keepPanelsHalf(*frame_);
            });
        return false;
    }

private:
    QPointer<MainWindow> frame_;
};

// A right click beside a panel's graph (on its caption) or on the heat map offers the figure
// export; in the graph itself a right click stays the zoom step back.
class ContextMenuFilter final : public QObject {
public:
    explicit ContextMenuFilter(MainWindow& frame) : QObject(&frame), frame_(&frame) {}

protected:
    // Installed on the application, so it sees the events of all objects; the cheap test of the
    // type comes first. Widgets of other windows, such as dialogs, are let through untouched.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ContextMenu || !frame_) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != frame_) return false;
        const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        // Stays at this value when the click is on the heat map, which has no panel index of its
        // own.
        int panel = kCombinedGraph;
        bool offer = false;
        // The event may reach a child widget first, so the parents are searched upwards until a
        // panel or the heat map turns up. Without either, the event goes on unhandled.
        for (QObject* o = widget; o; o = o->parent()) {
            if (auto* p = qobject_cast<SpectrumPanel*>(o)) {
                // Inside the graph the right press already stepped the zoom back.
                const QPoint at = p->mapFromGlobal(menuEvent->globalPos());
                // Only a mouse click inside the graph is left out. A menu asked for with the
                // keyboard is offered there too, since no right press has changed the zoom.
                if (menuEvent->reason() == QContextMenuEvent::Mouse &&
                    p->graph->geometry().contains(at))
                    return false;
                panel = p->index;
                offer = true;
                break;
            }
            if (qobject_cast<HeatMapView*>(o)) {
                offer = true;
                break;
            }
        }
        if (!offer) return false;
        QMenu menu;
        QAction* exportAction =
            menu.addAction(uiIcon(kCmdExportFigure), QStringLiteral("Export Figure..."));
        menu.addAction(frame_->action(kCmdUndoZoom));
        menu.addAction(frame_->action(kCmdUndoAllZoom));
        // exec() returns the chosen action, or null when the menu is dismissed. Only the export is
        // started here: the two zoom entries are the frame's own actions and are triggered by the
        // menu itself. The event counts as handled in either case.
        if (menu.exec(menuEvent->globalPos()) == exportAction) exportFigureFrom(*frame_, panel);
        return true;
    }

private:
    QPointer<MainWindow> frame_;
};

}  // namespace

std::span<const UiCommand> uiCommands() { return kUiCommands; }

bool isUiCommand(int id) {
    return std::any_of(std::begin(kUiCommands), std::end(kUiCommands),
                       [id](const UiCommand& c) { return c.id == id; });
}

// Meant to run once per frame, because each call would add two more docks and two more event
// filters. The docks and filters are children of the frame and are deleted with it.
void installUiExtras(MainWindow& frame) {
    // Changing the style makes Qt polish the widgets again, so it is skipped when Fusion is
    // already in use.
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const UiCommand& c : kUiCommands)
        if (QAction* a = frame.action(c.id)) a->setIcon(uiIcon(c.id));

    auto* dock = new SpectraDock(&frame);
    frame.addDockWidget(Qt::RightDockWidgetArea, dock);
    dock->hide();
    // Both signals also come while the main window is being destroyed, when it may no longer
    // be used as one; qobject_cast then answers null instead of a half-destroyed window.
    QObject* window = &frame;
    // The dock is the context object, so the connection ends with it and the lambda cannot run
    // with a dangling dock pointer.
    QObject::connect(frame.mdiArea(), &QMdiArea::subWindowActivated, dock, [window, dock] {
        if (auto* alive = qobject_cast<MainWindow*>(window)) dock->setFrame(alive->activeChild());
    });
    // This signal also comes when the user closes the dock with its own button, which no menu
    // command reports; without it the tick in the menu would stay.
    QObject::connect(dock, &QDockWidget::visibilityChanged, &frame, [window] {
        if (auto* alive = qobject_cast<MainWindow*>(window)) refreshUiCommandStates(*alive);
    });
    // The history dock gets a callback that sends command ids through the frame's onCommand, so it
    // needs no pointer to the frame for that.
    auto* history = new HistoryDock(
        [window](int id) {
            if (auto* alive = qobject_cast<MainWindow*>(window)) alive->onCommand(id);
        },
        &frame);
    frame.addDockWidget(Qt::RightDockWidgetArea, history);
    history->hide();
    QObject::connect(frame.mdiArea(), &QMdiArea::subWindowActivated, history, [window, history] {
        if (auto* alive = qobject_cast<MainWindow*>(window))
            history->setFrame(alive->activeChild());
    });
    QObject::connect(history, &QDockWidget::visibilityChanged, &frame, [window] {
        if (auto* alive = qobject_cast<MainWindow*>(window)) refreshUiCommandStates(*alive);
    });

    installViewNavigation(frame, activeView);
    qApp->installEventFilter(new ContextMenuFilter(frame));
    setPeakLabelThinning(Preferences::thinPeakLabels());
    // Comes after both docks have been added and hidden, so that the restored layout has docks to
    // place and is not overruled by the hide() calls above.
    Preferences::restoreWindow(frame);
    frame.installEventFilter(new DockShare(frame));
    if (QWidget* readout = frame.statusBar()->findChild<QWidget*>(QStringLiteral("cursorReadout")))
        readout->setVisible(Preferences::cursorReadout());
}

void saveUiLayout(MainWindow& frame) { Preferences::saveWindow(frame); }

// Shared by the menu command and the context menu; panel is a panel's index or kCombinedGraph.
// Without an active document window or with an empty set it returns without a message.
void exportFigureFrom(MainWindow& frame, int panel) {
    DocumentWindow* child = frame.activeChild();
    if (!child || child->doc().set.empty()) return;
    FigureExportDialog dialog(child->view(), panel, &frame);
    dialog.exec();
}

void runUiCommand(MainWindow& frame, int id) {
    // Null when no document window is open. The cases below either test it or pass it on to a dock
    // as it is.
    DocumentWindow* child = frame.activeChild();
    switch (id) {
        case kCmdExportFigure:
            exportFigureFrom(frame, kCombinedGraph);
            break;
        case kCmdViewHeatMap:
            if (child && !child->doc().set.empty()) HeatMapView::show(child->view());
            break;
        case kCmdIntensityLinear:
        case kCmdIntensitySqrt:
        case kCmdIntensityLog:
            // The scale is not tied to a window, so the loop below goes through all document
            // windows and not just the active one. Writing each graph's own intensityScaled value
            // back changes no flag; it makes the graph take up the new scale.
            setIntensityScale(id == kCmdIntensityLog    ? IntensityScale::Log
                              : id == kCmdIntensitySqrt ? IntensityScale::SquareRoot
                                                        : IntensityScale::Linear);
            // Every window draws again in the new scale; zoom and data stay as they are.
            for (DocumentWindow* c : frame.childFrames()) {
                // Each graph's axis, ticks and title follow the scale first; the points are
                // then handed over again.
                for (PlotWidget* g : c->findChildren<PlotWidget*>())
                    g->setIntensityScaled(g->intensityScaled());
                CVeltraneDoc& doc = c->doc();
                // The axes of an empty document have been set by now; there are no curves to draw
                // again.
                if (doc.set.empty()) continue;
                PanelsView& v = c->view();
                const bool combined = v.flags().combinedMode;
                if (combined) {
                    // The drawing comes first: the decoration counts the graphs and sets pens on
                    // those it finds.
                    v.drawCombinedGraph(doc.settings.fastDraw);
                    decorateCombinedGraph(*c);
                } else {
                    // Bar mode and peak labels are put back after the panels have been redrawn, in
                    // this order.
                    v.redrawPanels(false, doc.settings.fastDraw);
                    doc.reapplyBarMode();
                    v.labelPeaks();
                }
                if (HeatMapView::shown(v)) HeatMapView::of(v)->refresh();
                doc.updateAllViews();
            }
            refreshUiCommandStates(frame);
            break;
        case kCmdViewSpectra:
            if (SpectraDock* dock = dockOf(frame)) {
                // The dock gets the active window before it is shown, because
                // refreshUiCommandStates passes it on only to visible docks.
                dock->setFrame(child);
                dock->setVisible(!dock->isVisible());
            }
            break;
        case kCmdViewHistory:
            if (HistoryDock* history = historyDockOf(frame)) {
                history->setFrame(child);
                history->setVisible(!history->isVisible());
            }
            break;
        case kCmdPreferences: {
            PreferencesDialog dialog(&frame);
            // Label thinning and the cursor readout take effect here. The history sidecar and the
            // table digits reach a document in beforeDocumentCommand, so they count from its next
            // command on.
            if (dialog.exec() == QDialog::Accepted) {
                setPeakLabelThinning(Preferences::thinPeakLabels());
                if (QWidget* r =
                        frame.statusBar()->findChild<QWidget*>(QStringLiteral("cursorReadout")))
                    r->setVisible(Preferences::cursorReadout());
            }
            break;
        }
        default:
            break;
    }
}

void beforeDocumentCommand(MainWindow& frame, int id) {
    DocumentWindow* child = frame.activeChild();
    if (child && isViewMode(id)) HeatMapView::hide(child->view());
    // The setting reaches the document as the command line's --history-sidecar does, before
    // every command, so an opened project's settings cannot turn it off.
    if (child) {
        child->doc().settings.historySidecar = Preferences::historySidecar();
        child->doc().settings.tableDigits = Preferences::tableDigits();
    }
}

// Run on the state a command has left behind: the active window can be another one or none, and
// its set can have become empty. The combined graph is decorated again in case the command has
// redrawn it.
void afterDocumentCommand(MainWindow& frame) {
    DocumentWindow* child = frame.activeChild();
    if (child) {
        PanelsView& view = child->view();
        if (view.flags().combinedMode) decorateCombinedGraph(*child);
        if (HeatMapView::shown(view)) {
            // An empty set leaves the heat map no rows, so it is hidden rather than refreshed.
            if (child->doc().set.empty())
                HeatMapView::hide(view);
            else
                HeatMapView::of(view)->refresh();
        }
    }
    if (SpectraDock* dock = dockOf(frame)) dock->setFrame(child);
    if (HistoryDock* history = historyDockOf(frame)) history->setFrame(child);
}

void refreshUiCommandStates(MainWindow& frame) {
    DocumentWindow* child = frame.activeChild();
    const bool heatMap = child && HeatMapView::shown(child->view());
    if (QAction* a = frame.action(kCmdViewHeatMap)) {
        a->setEnabled(child != nullptr);
        // Made checkable first, since an action that is not checkable shows no tick.
        a->setCheckable(true);
        a->setChecked(heatMap);
    }
    if (QAction* a = frame.action(kCmdExportFigure)) a->setEnabled(child != nullptr);
    for (const auto& [id, scale] : {std::pair{kCmdIntensityLinear, IntensityScale::Linear},
                                    std::pair{kCmdIntensitySqrt, IntensityScale::SquareRoot},
                                    std::pair{kCmdIntensityLog, IntensityScale::Log}})
        if (QAction* a = frame.action(id)) {
            a->setEnabled(child != nullptr);
            a->setCheckable(true);
            // The three scales behave like radio buttons: comparing each with the current scale
            // leaves exactly one ticked.
            a->setChecked(intensityScale() == scale);
        }
    if (heatMap)
        for (const int id : {kCmdViewLine, kCmdViewBar, kCmdViewStacked, kCmdViewOverlapping})
            if (QAction* a = frame.action(id)) a->setChecked(false);
    SpectraDock* dock = dockOf(frame);
    if (QAction* a = frame.action(kCmdViewSpectra)) {
        a->setCheckable(true);
        a->setChecked(dock && dock->isVisible());
    }
    // A hidden dock is not updated here; the command that opens it hands it the active window
    // first.
    if (dock && dock->isVisible()) dock->setFrame(child);
    HistoryDock* history = historyDockOf(frame);
    if (QAction* a = frame.action(kCmdViewHistory)) {
        a->setCheckable(true);
        a->setChecked(history && history->isVisible());
    }
    if (history && history->isVisible()) history->setFrame(child);
}

// Colours the curves and builds the legend of the combined graph. It can run again on the same
// graph: it takes out what an earlier call put into the legend and starts over. It returns early
// without a combined graph, or when the number of graphs does not fit the expected layout.
void decorateCombinedGraph(DocumentWindow& child) {
    PanelsView& view = child.view();
    if (!view.combinedGraph) return;
    const CVeltraneDoc& doc = child.doc();
    const SpectrumSet& set = doc.set;
    PlotWidget& graph = *view.combinedGraph->graph;
    QCustomPlot& plot = *graph.plot();
    int n = static_cast<int>(set.spectra.size());
    // Also the offset of the first spectrum: with an average, graph 0 is the average and spectrum
    // i is graph i + 1.
    const int a = set.hasAverage() && doc.settings.showAverage ? 1 : 0;
    // One element per spectrum (plus the average, plus the baseline of a single spectrum, plus
    // the noise curve last while the noise is shown): any other layout is not one this can
    // colour element by element.
    const int curves = a + n + (n == 1 ? 1 : 0);
    const bool noise = plot.graphCount() == curves + 1 && doc.settings.methods.showNoise;
    if (plot.graphCount() != curves && !noise) return;
    const bool stacked = doc.settings.stackedGraph;
    const std::vector<char>& hidden = SpectrumVisibility::of(view).hiddenFlags(n);
    // clearItems() removes the entries of curves but not the text elements, such as the note or
    // the "... more" line of an earlier call. Those are removed one by one, and simplify() then
    // closes the empty rows.
    plot.legend->clearItems();
    for (int i = plot.legend->elementCount() - 1; i >= 0; --i)
        if (qobject_cast<QCPTextElement*>(plot.legend->elementAt(i))) plot.legend->removeAt(i);
    plot.legend->simplify();
    plot.legend->setVisible(true);
    // Beside the plot, in a column of its own: inside it, the legend covered the top curves.
    if (QCPLayoutInset* inset = plot.axisRect()->insetLayout();
        inset->elements(false).contains(plot.legend)) {
        // Happens once per plot: afterwards the legend is in the outer layout and the test above
        // fails. take() releases the legend from the inset without deleting it, and the tiny
        // stretch factor leaves the spare width to the plot.
        inset->take(plot.legend);
        inset->simplify();
        plot.plotLayout()->addElement(0, 1, plot.legend);
        plot.plotLayout()->setColumnStretchFactor(1, 0.001);
        plot.legend->setMargins(QMargins(4, 4, 4, 4));
    }
    plot.legend->setBrush(Qt::NoBrush);
    plot.legend->setBorderPen(Qt::NoPen);
    QFont legendFont = plot.legend->font();
    legendFont.setPointSizeF(8.0);
    plot.legend->setFont(legendFont);
    int listed = 0;
    int shown = 0;
    const int every = view.stackedEvery();
    if (graph.hasBackdrop() || every > 1) {
        // The spectra are one picture (or a sample of them): the hidden ones are left out of
        // it, and the legend says what is shown instead of naming curves one by one.
        view.refreshDensity();
        for (int i = 0; i < n; ++i) shown += hidden[static_cast<std::size_t>(i)] ? 0 : 1;
        QString says =
            view.stackedPerRow()
                ? QStringLiteral("%1 spectra stacked, each scaled to its own maximum\n"
                                 "(View As > Heat map shows them as rows)")
                      .arg(shown)
                : QStringLiteral("%1 spectra: the darker, the more spectra cross there").arg(shown);
        // With every = 10 the text reads "every 10th is drawn (1, 11, 21, ...)", numbers counted
        // from 1 as on the y axis.
        if (every > 1)
            says = QStringLiteral("%1 spectra stacked: too many for a trace each, so every\n"
                                  "%2th is drawn (1, %3, %4, ...) over the room of %2,\n"
                                  "each scaled to its own maximum.\n"
                                  "View As > Heat map shows all %1 as rows.")
                       .arg(shown)
                       .arg(every)
                       .arg(1 + every)
                       .arg(1 + 2 * every);
        auto* note = new QCPTextElement(&plot, says);
        note->setFont(legendFont);
        note->setTextColor(QColor(0x1F, 0x3A, 0x68));
        note->setLayer(plot.legend->layer());  // on the legend's layer, not under its box
        plot.legend->addElement(note);
        // The scale of the shades right under what they mean.
        if (auto* scale = plot.findChild<QCPColorScale*>(QString::fromLatin1(kDensityScaleName));
            scale && plot.legend->take(scale)) {
            // Taking the colour scale out and adding it again moves it below the new note;
            // simplify() closes the row it left.
            plot.legend->simplify();
            plot.legend->addElement(scale);
        }
        // With both at zero, the loop over the spectra, the "... more" line and the baseline pen
        // further down are all skipped. The average and the noise curve are still styled.
        shown = 0;
        n = 0;  // no curve of its own per spectrum
    }
    const SharedAffixes affixes = sharedAffixes(set.spectra);
    for (int i = 0; i < n; ++i) {
        QCPGraph* g = plot.graph(a + i);
        const QColor colour = seriesColor(i);
        const int lineType = set.spectra[static_cast<std::size_t>(i)].lineType;
        const bool dots = !stacked && lineCurveStyle(lineType) == kCurveDots;
        // Past the palette's colours the same colour comes again: a dash pattern tells those
        // curves apart, unless the spectrum has a line type of its own.
        Qt::PenStyle style = stacked || dots ? Qt::SolidLine : linePenStyle(lineType);
        if (!stacked && lineType == 0) {
            // The first kPaletteSize spectra are solid, the next as many dashed, then dotted, and
            // after that solid again.
            const int round = (i / kPaletteSize) % 3;
            style = round == 1 ? Qt::DashLine : round == 2 ? Qt::DotLine : Qt::SolidLine;
        }
        g->setPen(QPen(colour, 1.0, style));
        if (dots) g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, colour, colour, 3));
        // Hidden curves get their pen too, but are neither counted nor listed. The number in a
        // name is the position in the set, so hiding a spectrum does not renumber the others.
        g->setVisible(!hidden[static_cast<std::size_t>(i)]);
        if (!g->visible()) continue;
        ++shown;
        if (listed < kLegendEntries) {
            // The part of the name that tells it from the others, as in the Spectra dock.
            g->setName(QStringLiteral("%1. %2").arg(i + 1).arg(
                distinctName(set.spectra[static_cast<std::size_t>(i)].name, affixes)));
            g->addToLegend();
            ++listed;
        }
    }
    // With 30 visible spectra, 12 are named and this line reads "... and 18 more".
    if (shown > listed) {
        auto* more =
            new QCPTextElement(&plot, QStringLiteral("... and %1 more").arg(shown - listed));
        more->setFont(legendFont);
        more->setTextColor(QColor(0x50, 0x50, 0x50));
        more->setLayer(plot.legend->layer());
        plot.legend->addElement(more);
    }
    // Many stacked spectra, each on its own scale: the y axis names the spectra of the bands.
    QCPAxis* yAxis = plot.yAxis;
    if (view.stackedPerRow()) {
        // Taken from the set again, because n may have been set to 0 above.
        const int count = static_cast<int>(set.spectra.size());
        // The smallest round step with count / s at 12 or less: for 100 spectra 1, 2 and 5 give
        // 100, 50 and 20, and 10 gives 10, so the labels are 1, 11, 21 up to 91.
        int step = 1;
        for (const int s : {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000})
            if (count / s <= 12) {
                step = s;
                break;
            }
        auto ticker = QSharedPointer<QCPAxisTickerText>::create();
        // When one trace stands for several spectra, the tick goes to the base of the last one in
        // that group; min() keeps the index inside the set for a short last group. With
        // stackedEvery() at 1 it is spectrum i itself.
        for (int i = 0; i < count; i += step)
            ticker->addTick(view.stackedBandBase(std::min(i + view.stackedEvery(), count) - 1),
                            QString::number(i + 1));
        yAxis->setTicker(ticker);
        yAxis->setLabel(QStringLiteral("Spectrum (each scaled to its own maximum)"));
    } else if (qSharedPointerDynamicCast<QCPAxisTickerText>(yAxis->ticker())) {
        // Only the ticker with spectrum numbers from an earlier stacked drawing is replaced;
        // another kind of ticker is kept.
        yAxis->setTicker(QSharedPointer<QCPAxisTicker>(new CompactTicker));
    }
    if (a == 1) {
        QCPGraph* avg = plot.graph(0);
        avg->setPen(QPen(averageColor(), stacked ? 2.0 : 2.5));
        avg->addToLegend();
    }
    // The baseline follows the single spectrum: graph 1, or graph 2 when there is an average.
    if (n == 1) plot.graph(a + 1)->setPen(QPen(QColor(0xD5, 0x5E, 0x00), 1.0));  // baseline
    if (noise) {
        // The noise curve is the last graph, and noise is true only when there is exactly one
        // graph more than curves.
        QCPGraph* level = plot.graph(curves);
        level->setPen(QPen(QColor(0xE6, 0x78, 0x00), 1.5, Qt::DashLine));
        level->setName(QStringLiteral("Noise"));
        level->addToLegend();
    }
    // Queued, so that several requests before the next pass of the event loop end in one repaint.
    plot.replot(QCustomPlot::rpQueuedReplot);
}

}  // namespace veltrane
