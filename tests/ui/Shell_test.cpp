/*
 * Drives the program's main window, its status bar progress and its printing through real Qt
 * widgets, with scripted answers in place of a person. The StatusProgress tests nest progress
 * operations on a bare status bar and cancel them. The Shell tests send commands through menus,
 * toolbar, drops and command line, and compare what the document holds with what the windows show.
 * DirectPrint builds on Shell and prints into PDF files through the one shared PrintSetup, which
 * has to be reset around each test. Closed windows are deleted later, so the tests send the
 * deferred deletions themselves before they count windows.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolBar>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../document/FakeUi.h"
#include "MenuPath.h"
#include "NoModalWindows.h"
#include "QtApplication.h"
#include "data/SpectrumSet.h"
#include "document/CommandIds.h"
#include "io/ProjectFile.h"
#include "support/SetBuilder.h"
#include "ui/Application.h"
#include "ui/CombinedGraph.h"
#include "ui/DocumentWindow.h"
#include "ui/MainWindow.h"
#include "ui/MenuLayout.h"
#include "ui/PanelsView.h"
#include "ui/PlotWidget.h"
#include "ui/PrintSetup.h"
#include "ui/SpectrumPanel.h"
#include "ui/StatusPane.h"
#include "ui/StatusProgressBar.h"

namespace veltrane {
namespace {

// ---- Progress bar in the status bar's message pane -------------------------------------

class StatusProgress : public ::testing::Test {
protected:
    // Builds just enough of a status bar for the progress bar to work in. The progress bar is
    // handed the status bar alone, so the label carries the object name kMessagePaneName to be
    // recognised by. Nothing lays out a plain QWidget's child, hence the fixed sizes; the window
    // is shown and its events processed so that visibility and geometry are real when a test reads
    // them.
    void SetUp() override {
        test::qtApplication();
        window = std::make_unique<QWidget>();
        status = new QStatusBar(window.get());
        pane = new QLabel(QString::fromLatin1(kIdlePrompt), status);
        pane->setObjectName(QLatin1String(kMessagePaneName));
        status->addWidget(pane, 1);
        status->addPermanentWidget(new QLabel(QStringLiteral("CAP"), status));
        status->setGeometry(0, 0, 600, 24);
        window->resize(600, 24);
        window->show();
        QCoreApplication::processEvents();
    }

    // Owns the status bar, which in turn owns the label, through Qt's parent links; the two raw
    // pointers below must not be deleted.
    std::unique_ptr<QWidget> window;
    QStatusBar* status = nullptr;
    QLabel* pane = nullptr;
};

TEST_F(StatusProgress, StepsShowTheCaptionAndClearRestoresTheIdlePrompt) {
    StatusProgressBar progress(status);
    progress.create("Loading from file", 10);
    ASSERT_NE(progress.bar(), nullptr);
    EXPECT_TRUE(progress.bar()->isVisible());
    EXPECT_EQ(pane->text(), QStringLiteral("Loading from file"));
    EXPECT_EQ(progress.bar()->maximum(), 10);
    // A step adds one, so three of them leave the bar at 3 of 10.
    for (int i = 0; i < 3; ++i) progress.step();
    EXPECT_EQ(progress.bar()->value(), 3);
    progress.setCaption("Picking peaks");
    EXPECT_EQ(pane->text(), QStringLiteral("Picking peaks"));

    progress.clear();
    // The widget outlives clear() and is merely hidden, so bar() can still be used here.
    EXPECT_FALSE(progress.bar()->isVisible());
    EXPECT_EQ(pane->text(), QStringLiteral("For Help, press F1"));
}

TEST_F(StatusProgress, BarSitsRightOfItsCaptionAndAnEmptyCaptionStartsAtThePaneEdge) {
    StatusProgressBar progress(status);
    progress.create("", 5);
    const QRect paneRect = pane->geometry();
    EXPECT_EQ(progress.bar()->geometry().left(), paneRect.left());
    // Without this clear the next create would count as an inner operation on top of the first.
    progress.clear();

    const QString caption = QStringLiteral("Aligning peaks");
    progress.create(caption.toStdString(), 5);
    const QFontMetrics fm(status->font());
    // The gap is four blanks of the status bar's font, so the expected place follows whatever font
    // the machine has. An empty caption gets no gap.
    const int offset = fm.horizontalAdvance(caption) + 4 * fm.horizontalAdvance(QLatin1Char(' '));
    EXPECT_EQ(progress.bar()->geometry().left(), paneRect.left() + offset);
    progress.clear();
}

TEST(StatusProgressLayout, BarTakesAFifthOfThePaneRightOfTheCaption) {
    struct Case {
        QRect pane;
        int captionWidth, spaceWidth;
        QRect expected;
    };
    // In the second case the caption and four blanks take 100 + 4 * 4 = 116 pixels, so the bar
    // starts at 3 + 116 = 119. Of the 600 pixels 484 are left, and a fifth of that, 96.8, is
    // rounded to 97. The bar keeps 2 pixels free above and below, so 20 becomes 16. In the third
    // case nothing is left, so the width stops at 0 instead of turning negative, and a pane only 9
    // high is used in full height.
    const Case cases[] = {
        {QRect(0, 0, 600, 20), 0, 4, QRect(0, 2, 120, 16)},
        {QRect(3, 2, 600, 20), 100, 4, QRect(119, 4, 97, 16)},  // 484 wide after the caption
        {QRect(0, 0, 100, 9), 200, 4, QRect(216, 0, 0, 9)},     // caption wider than the pane
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusProgressBar::barRect(c.pane, c.captionWidth, c.spaceWidth), c.expected)
            << c.captionWidth;
}

// Operations nest like a stack: create covers the running one and clear brings it back with its
// caption, range and position. Here the outer bar returns at 2 of 10, and the idle prompt appears
// only after the second clear.
TEST_F(StatusProgress, InnerBarCoversTheOuterOneUntilCleared) {
    StatusProgressBar progress(status);
    progress.create("Aligning peaks", 10);
    progress.step();
    progress.step();
    progress.create("Drawing spectra", 4);
    EXPECT_EQ(pane->text(), QStringLiteral("Drawing spectra"));
    EXPECT_EQ(progress.bar()->maximum(), 4);
    progress.clear();
    EXPECT_TRUE(progress.bar()->isVisible());
    EXPECT_EQ(pane->text(), QStringLiteral("Aligning peaks"));
    EXPECT_EQ(progress.bar()->maximum(), 10);
    EXPECT_EQ(progress.bar()->value(), 2);
    progress.clear();
    EXPECT_FALSE(progress.bar()->isVisible());
    EXPECT_EQ(pane->text(), QStringLiteral("For Help, press F1"));
}

TEST_F(StatusProgress, CancelAndEscStopTheOperationAtItsNextStepButLetARedrawFinish) {
    StatusProgressBar progress(status);
    // An ordinary button in the same window, used to see whether input gets through while an
    // operation runs.
    auto* elsewhere = new QPushButton(QStringLiteral("elsewhere"), window.get());
    elsewhere->setGeometry(0, 0, 40, 20);
    elsewhere->show();
    int clicks = 0;
    QObject::connect(elsewhere, &QPushButton::clicked, [&clicks] { ++clicks; });
    // A step lets pending events through at most every few tens of milliseconds.
    const auto stepAfterAPause = [](ProgressScope& scope) {
        // Long enough that the following step does let events through; a step made sooner could
        // skip them and the checks would prove nothing.
        QThread::msleep(40);
        scope.step();
    };
    {
        ProgressScope scope(progress, "Aligning peaks", 10);
        ASSERT_NE(progress.cancelButton(), nullptr);
        EXPECT_TRUE(progress.cancelButton()->isVisible());
        // Input other than Cancel waits: a click elsewhere during a step is dropped.
        QTest::mouseClick(elsewhere, Qt::LeftButton);
        // The direct click goes straight to the button and is counted, which shows that the
        // counter works. A count that stays at 1 after the step below therefore means that the
        // posted click was dropped.
        EXPECT_EQ(clicks, 1);
        // Posted events wait in the queue until something processes them, here the next step. The
        // press and the release together would make one click.
        QCoreApplication::postEvent(
            elsewhere, new QMouseEvent(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5),
                                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(
            elsewhere, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5),
                                       Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        stepAfterAPause(scope);
        EXPECT_EQ(clicks, 1);
        // The click merely records the request; it is the next step that stops the operation by
        // throwing.
        progress.cancelButton()->click();
        EXPECT_THROW(scope.step(), OperationCancelled);
    }
    // The scope ended after the exception, and leaving it cleared the bar, the button and the
    // caption.
    EXPECT_FALSE(progress.bar()->isVisible());
    EXPECT_FALSE(progress.cancelButton()->isVisible());
    EXPECT_EQ(pane->text(), QStringLiteral("For Help, press F1"));

    // Lives to the end of the test, so the redraw below runs as an inner operation of it.
    ProgressScope outer(progress, "Aligning peaks", 10);
    {
        ProgressScope redraw(progress, "Drawing spectra", 3);
        // Esc is sent to the window and not to a part of the progress display, as it would arrive
        // when the focus is elsewhere.
        QCoreApplication::postEvent(
            window.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        EXPECT_NO_THROW(stepAfterAPause(redraw));  // the panels are drawn to the end
    }
    // The redraw let the request pass without using it up, so it is still there for the outer
    // operation.
    EXPECT_THROW(outer.step(), OperationCancelled);
    EXPECT_NO_THROW(outer.step());  // one request, one stop
}

// A null status bar is allowed: code that reports progress can run without a window and needs no
// check of its own.
TEST(StatusProgressWithoutStatusBar, EveryCallDoesNothing) {
    test::qtApplication();
    StatusProgressBar progress(nullptr);
    progress.create("Loading from file", 3);
    progress.step();
    progress.setCaption("x");
    progress.clear();
    EXPECT_EQ(progress.bar(), nullptr);
}

// ---- Main window -------------------------------------------------------------------------

// A small project written with the core's project writer, with an average when asked.
void writeProject(const std::string& path, bool withAverage = false) {
    // Two spectra of six points with their highest value at the third point, 9 in the first and 10
    // in the second. Later tests rely on the count, on the name "sample2" and on that maximum of
    // 10.
    SpectrumSet set;
    testing::fillSet(set, {.axis = testing::evenAxis(6, 1000.0),
                           .spectra = {{1, 3, 9, 4, 2, 1}, {1, 3, 10, 4, 2, 1}},
                           .names = testing::numberedNames(2, "sample"),
                           .average = {}});
    // The average is computed before saving, so that the file itself holds it.
    if (withAverage) set.computeMeanSpectrum();
    ASSERT_TRUE(saveProject(set, path));
}

// Gives the main window tests a fresh folder with one valid project and a settings store of their
// own. Without that store, a recent file list left by one test would show up in the next.
class Shell : public ::testing::Test {
protected:
    // The settings path has to be set before a test creates a window, because QSettings::setPath
    // does not reach QSettings objects that already exist.
    void SetUp() override {
        test::qtApplication();
        ASSERT_TRUE(folder.isValid());
        // Recent files go to a settings store of this test only.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
        Application::setApplicationNames();
        project = folder.filePath(QStringLiteral("cohort.vtn"));
        writeProject(project.toStdString());
    }

    // A .vtn file that is not a project.
    QString writeBrokenProject() {
        // The name has the right ending, so the failure comes from reading the content. The file
        // is closed when the function returns, before a test opens it.
        const QString bad = folder.filePath(QStringLiteral("broken.vtn"));
        QFile f(bad);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a project");
        return bad;
    }

    static QMenu* menuAt(QMenuBar* bar, const QStringList& path) { return test::menuAt(bar, path); }

    static QStringList menuTitles(QMenuBar* bar) {
        QStringList out;
        for (QAction* a : bar->actions()) out << a->text();
        return out;
    }

    QTemporaryDir folder{test::scratchTemplate()};
    QString project;
};

// The bar without a document is derived from the registrations (the commands that need no
// document, in the document bar's order, Close moved beside Exit); this is what it must show.
TEST_F(Shell, MenuBarWithoutADocumentHoldsTheCommandsThatNeedNone) {
    MainWindow frame;
    QStringList lines;
    // Writes each top menu as one line of text, with a dash for a separator, so that a single
    // comparison covers texts, order and grouping.
    for (QAction* top : frame.menuBar()->actions()) {
        QStringList items;
        for (QAction* a : top->menu()->actions()) {
            if (!a->isVisible()) continue;  // the anchor of the recent files
            items << (a->isSeparator() ? QStringLiteral("-") : a->text());
            if (!a->isSeparator()) {
                // With no document the commands shown must all be usable; the Recent File entry is
                // the exception, since an empty list leaves it nothing to open.
                EXPECT_TRUE(a->isEnabled() || a->text() == QLatin1String("Recent File"))
                    << a->text().toStdString();
            }
        }
        lines << top->text() + QStringLiteral(": ") + items.join(QStringLiteral(", "));
    }
    EXPECT_EQ(lines.join(QLatin1Char('\n')).toStdString(),
              "&File: &New, &Open..., -, P&rint Setup..., -, Recent File, -, &Close, E&xit\n"
              "&View: &Toolbar, &Status Bar, -, Pr&eferences...\n"
              "&Help: &Help Topics, -, &About Veltrane...");
}

TEST_F(Shell, MenuBarSwitchesWithTheDocumentWindowAndCarriesTextsAndKeys) {
    MainWindow frame;
    EXPECT_EQ(menuTitles(frame.menuBar()), (QStringList{"&File", "&View", "&Help"}));
    frame.newDocument();
    EXPECT_EQ(menuTitles(frame.menuBar()),
              (QStringList{"&File", "&Edit", "&View", "&Spectrum", "&Processing", "&Tools",
                           "&Window", "&Help"}));

    // One row says where a command sits, which texts it shows and which keys start it. The key
    // lists are compared in order, so the main key comes first, and the blank at the end of a text
    // counts.
    struct Case {
        QStringList menu;
        int id;
        QString text;
        QList<QKeySequence> keys;
    };
    const Case cases[] = {
        {{"&File"}, kCmdFileNew, "&New", {QKeySequence("Ctrl+N")}},
        {{"&File"}, kCmdFileSave, "&Save", {QKeySequence("Ctrl+S")}},
        {{"&File", "Import"}, kCmdImportFolder, "F&older", {}},
        {{"&File", "Export"}, kCmdExportPeakArea, "Peak A&rea", {}},
        {{"&Edit"},
         kCmdUndoProcess,
         "&Undo Process ",
         {QKeySequence("Ctrl+Z"), QKeySequence("Alt+Backspace")}},
        {{"&Edit"}, kCmdUndoZoom, "Undo &Zoom ", {QKeySequence("Alt+Z")}},
        {{"&Edit"}, kCmdEditCopy, "&Copy", {QKeySequence("Ctrl+C"), QKeySequence("Ctrl+Ins")}},
        {{"&View", "View As"}, kCmdViewOverlapping, "&Overlapping graph", {}},
        {{"&Processing", "Spectra alignment"}, kCmdAlignRafft, "RAFFT correlation method...", {}},
        {{"&Help"}, kCmdAppAbout, "&About Veltrane...", {}},
    };
    for (const Case& c : cases) {
        QMenu* menu = menuAt(frame.menuBar(), c.menu);
        ASSERT_NE(menu, nullptr) << c.menu.join('>').toStdString();
        QAction* a = frame.action(c.id);
        ASSERT_NE(a, nullptr) << c.id;
        // The action found by its id must be the very object in the menu, not a second one with
        // the same text; otherwise a state set through the id would not show there.
        EXPECT_TRUE(menu->actions().contains(a)) << c.id;
        EXPECT_EQ(a->text(), c.text) << c.id;
        EXPECT_EQ(a->shortcuts(), c.keys) << c.id;
    }
    EXPECT_EQ(frame.action(kCmdZoomIn)->statusTip(), QStringLiteral("Activate zoom in tool"));
    EXPECT_EQ(frame.action(kCmdUndoAllZoom)->statusTip(), QStringLiteral("Revert to full range"));
    EXPECT_EQ(frame.action(kCmdImportFile)->toolTip(), QStringLiteral("Import single file"));
    EXPECT_EQ(frame.action(kCmdAlignChoice)->toolTip(), QStringLiteral("Choose an alignment method"));

    frame.activeChild()->close();
    // close() leaves the deletion of the window for later, and processEvents alone does not carry
    // it out here, so it is sent by hand. The event pass after it lets the main window take
    // notice.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(menuTitles(frame.menuBar()), (QStringList{"&File", "&View", "&Help"}));
}

TEST_F(Shell, CheckMarksFollowTheDocumentWhenAMenuOpens) {
    MainWindow frame;
    frame.newDocument();
    QMenu* view = menuAt(frame.menuBar(), {"&View"});
    QMenu* viewAs = menuAt(frame.menuBar(), {"&View", "View As"});
    ASSERT_TRUE(view && viewAs);
    QAction* fast = frame.action(kCmdFastDraw);
    // Stands for opening the menu, without a popup that would have to be closed again.
    emit view->aboutToShow();
    ASSERT_TRUE(fast->isCheckable());
    EXPECT_FALSE(fast->isChecked());

    frame.activeChild()->doc().onCommand(kCmdFastDraw);  // toggled behind the menu's back
    emit view->aboutToShow();
    EXPECT_TRUE(fast->isChecked());

    // A submenu has a signal of its own, so it is announced separately from its parent.
    emit viewAs->aboutToShow();
    EXPECT_TRUE(frame.action(kCmdViewLine)->isChecked());
    // The four ways of viewing exclude one another: with the line view checked the others must be
    // clear.
    for (int id : {kCmdViewBar, kCmdViewStacked, kCmdViewOverlapping})
        EXPECT_FALSE(frame.action(id)->isChecked()) << id;
    // A command that acts once has no state to show, so it gets no check mark.
    EXPECT_FALSE(frame.action(kCmdAutoScale)->isCheckable());
}

TEST_F(Shell, NewWindowSharesTheDocumentUntilItsLastWindowCloses) {
    MainWindow frame;
    frame.show();
    DocumentWindow* first = frame.newDocument();
    frame.onCommand(kCmdWindowNew);
    ASSERT_EQ(frame.childFrames().size(), 2);
    DocumentWindow* second = frame.activeChild();
    ASSERT_NE(second, first);
    // The addresses are compared: both windows must show one document and not two equal ones.
    EXPECT_EQ(&second->doc(), &first->doc());
    // The window number after the colon appears while a document has several windows; it is gone
    // below, once a single one is left.
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Veltrane1:1"));
    EXPECT_EQ(second->windowTitle(), QStringLiteral("Veltrane1:2"));

    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    ASSERT_EQ(frame.childFrames().size(), 1);
    EXPECT_EQ(second->windowTitle(), QStringLiteral("Veltrane1"));
    second->doc().onCommand(kCmdFastDraw);  // the document outlived its first window
    EXPECT_TRUE(second->doc().settings.fastDraw);
    // The closed window must have taken its view off the document's list, or the document would go
    // on updating a view that no longer exists.
    EXPECT_EQ(second->doc().views().size(), 1u);
}

TEST_F(Shell, ClosingTheLastWindowOfAChangedDocumentAsksFirst) {
    MainWindow frame;
    frame.show();
    test::NoModalWindows noBox;
    testing::FakeUser user;
    // Questions of the documents now go to the script, which gives the queued answers in turn and
    // records what it was asked.
    frame.setDocumentScript(&user);
    DocumentWindow* child = frame.openDocumentFile(project);
    ASSERT_NE(child, nullptr);
    // With two windows on one document, closing the first must not ask, since the document stays
    // open in the other.
    frame.onCommand(kCmdWindowNew);
    child->doc().onCommand(kCmdRelativeIntensities);
    ASSERT_TRUE(child->doc().isModified());

    // The window closing main window closes each; the document's last window asks.
    user.queueAnswer(Answer::Cancel);
    // Cancel in the one question refuses the closing of the whole main window.
    EXPECT_FALSE(frame.close());
    // Comparing the entire list also shows that the first window closed without a question.
    EXPECT_EQ(user.questions, std::vector<std::string>{"Save changes to cohort.vtn?"});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(frame.childFrames().size(), 1);  // the first window went, the last one stayed

    user.queueAnswer(Answer::Yes);  // saved to its project file, then closed
    EXPECT_TRUE(frame.childFrames().front()->close());
    EXPECT_EQ(user.questions.size(), 2u);
    // No queued answer may be left over; one would mean that a question was not asked.
    EXPECT_TRUE(user.scriptUsedUp());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.childFrames().isEmpty());
    // Read back from disk into an empty set, so the check sees what was saved and not what the
    // window held.
    SpectrumSet reread;
    ASSERT_TRUE(openProject(reread, project.toStdString()));
    // The relative intensities scale the highest value to 1. The project was written with a
    // maximum of 10 in this spectrum, so reading 1.0 shows that the changed data reached the file.
    EXPECT_DOUBLE_EQ(*std::max_element(reread.spectra[1].intensities.begin(),
                                       reread.spectra[1].intensities.end()),
                     1.0);
}

// With no document, File > Open is the shell's own picker; a script that answers the documents
// answers it too instead of a file dialog waiting on the screen.
TEST_F(Shell, FileOpenWithNoDocumentAsksTheDocumentsScriptForTheProject) {
    MainWindow frame;
    frame.show();
    const test::NoModalWindows noBox;
    testing::FakeUser user;
    frame.setDocumentScript(&user);
    ASSERT_TRUE(frame.childFrames().isEmpty());

    user.queuePath(std::nullopt);  // Cancel
    frame.onCommand(kCmdFileOpen);
    EXPECT_TRUE(frame.childFrames().isEmpty());

    user.queuePath(project.toStdString());
    frame.onCommand(kCmdFileOpen);
    ASSERT_EQ(frame.childFrames().size(), 1);
    EXPECT_EQ(frame.childFrames().front()->windowTitle(), QStringLiteral("cohort.vtn"));
    // The cancelled attempt counts as well: both asked the script once, and the second entry
    // belongs to the one that opened the project.
    ASSERT_EQ(user.fileDialogs.size(), 2u);
    EXPECT_EQ(user.fileDialogs[1].title, "Select File to Open");
    EXPECT_EQ(user.fileDialogs[1].filter, "VTN Files (*.vtn)|*.vtn||");
    // No real box came up beside the script, which would have blocked the run.
    EXPECT_TRUE(noBox.shown.empty());
}

TEST_F(Shell, ToolbarButtonsRouteTheirIdToTheActiveDocument) {
    MainWindow frame;
    // Wide enough for the buttons, because a QToolBar hides those it has no room for, and a hidden
    // one could not be clicked by a person.
    frame.resize(1400, 600);
    frame.show();
    DocumentWindow* child = frame.openDocumentFile(project);
    ASSERT_NE(child, nullptr);
    std::vector<int> received;
    const int ids[] = {kCmdImportFile, kCmdViewBar, kCmdSmooth, kCmdAlignChoice, kCmdFileSave};
    // The recorders replace the real handlers, so no dialog opens and no data changes. The id is
    // captured by value, as the loop variable is gone when a button is pressed.
    for (int id : ids)
        child->doc().commands().setHandler(
            id, [&received, id](CVeltraneDoc&) { received.push_back(id); });
    auto* toolbar = frame.findChild<QToolBar*>(QStringLiteral("toolBar"));
    ASSERT_NE(toolbar, nullptr);
    for (int id : ids) {
        QWidget* button = toolbar->widgetForAction(frame.action(id));
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Comparing the whole list covers the order and also that no click ran a command twice.
    EXPECT_EQ(received, std::vector<int>(std::begin(ids), std::end(ids)));

    // A tool mode toggled from its button shows as pressed.
    QTest::mouseClick(toolbar->widgetForAction(frame.action(kCmdTrack)), Qt::LeftButton);
    EXPECT_TRUE(child->doc().viewFlags().trackMode);
    EXPECT_TRUE(frame.action(kCmdTrack)->isChecked());
}

TEST_F(Shell, CommandLineWithAProjectOpensItInAMaximizedWindow) {
    {
        // Each start has its own block, so one Application is gone before the next is created.
        Application app;
        ASSERT_TRUE(app.initInstance({project}));
        MainWindow* frame = app.mainFrame();
        ASSERT_EQ(frame->childFrames().size(), 1);
        DocumentWindow* child = frame->childFrames().front();
        EXPECT_TRUE(child->isMaximized());
        EXPECT_EQ(child->windowTitle(), QStringLiteral("cohort.vtn"));
        ASSERT_EQ(child->doc().set.spectra.size(), 2u);
        EXPECT_EQ(child->doc().set.spectra[1].name, "sample2");
        // The document keeps the path as it was given, while the list of recent files holds the
        // canonical one, with links resolved, so that one project has one entry.
        EXPECT_EQ(child->doc().settings.projectPath, project.toStdString());
        EXPECT_TRUE(frame->documentMenuShown());
        EXPECT_EQ(frame->recentFiles().value(0), QFileInfo(project).canonicalFilePath());
    }
    {
        Application app;
        ASSERT_TRUE(app.initInstance({}));
        // Started without a file, the program opens one new and empty document, numbered from 1.
        ASSERT_EQ(app.mainFrame()->childFrames().size(), 1);
        EXPECT_EQ(app.mainFrame()->childFrames().front()->windowTitle(),
                  QStringLiteral("Veltrane1"));
        EXPECT_TRUE(app.mainFrame()->childFrames().front()->doc().set.empty());
    }
    {
        const QString bad = writeBrokenProject();
        Application app;
        test::NoModalWindows noBox;
        testing::FakeUser user;
        // Set before initInstance, because the error is reported while that call is still running.
        app.setDocumentScript(&user);
        // A file that cannot be read fails the start and leaves no window behind, and the fault is
        // told exactly once.
        EXPECT_FALSE(app.initInstance({bad}));
        EXPECT_TRUE(app.mainFrame()->childFrames().isEmpty());
        ASSERT_EQ(user.messages.size(), 1u);
        EXPECT_EQ(user.messages[0].kind, MessageKind::Error);
        EXPECT_NE(user.messages[0].text.find("Error reading file"), std::string::npos)
            << user.messages[0].text;
    }
}

TEST_F(Shell, RecentFileEntryOfANewSessionReopensTheProject) {
    {
        MainWindow frame;
        // The entry is stored in this session, whose window is destroyed at the end of the block.
        ASSERT_NE(frame.openDocumentFile(project), nullptr);
    }
    MainWindow frame;  // reads the list the first session stored
    QMenu* file = menuAt(frame.menuBar(), {"&File"});
    ASSERT_NE(file, nullptr);
    // The opening of the menu is announced before the entries are read, as it would be for a
    // person.
    emit file->aboutToShow();
    QAction* entry = nullptr;
    for (QAction* a : file->actions())
        if (a->text() == QStringLiteral("&1 cohort.vtn")) entry = a;
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->statusTip(), QStringLiteral("Open this document"));
    entry->trigger();
    ASSERT_EQ(frame.childFrames().size(), 1);
    EXPECT_EQ(frame.childFrames().front()->doc().set.spectra.size(), 2u);
}

TEST_F(Shell, DroppedProjectOpensOnceAndAgainActivatesItsWindow) {
    MainWindow frame;
    frame.resize(900, 600);
    frame.show();
    // Sends the two events a drag ends with. A window has to accept the enter event before Qt
    // would deliver a drop, so that is checked first. Both events just point at the mime data,
    // which therefore has to live until the function ends.
    auto drop = [&frame](const QString& path) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&frame, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&frame, &event);
    };
    drop(project);
    ASSERT_EQ(frame.childFrames().size(), 1);
    EXPECT_EQ(frame.activeChild()->doc().set.spectra.size(), 2u);
    // Puts another window in front, so that the second drop has something to change: the project's
    // window must become the active one again.
    frame.newDocument();
    drop(project);
    // The count is the new document plus the one project window; a project opened twice would make
    // it 3.
    EXPECT_EQ(frame.childFrames().size(), 2);
    EXPECT_EQ(frame.activeChild()->windowTitle(), QStringLiteral("cohort.vtn"));
}

TEST_F(Shell, ProjectOpenedByPathShowsTheAverageItHolds) {
    const QString withAverage = folder.filePath(QStringLiteral("average.vtn"));
    writeProject(withAverage.toStdString(), true);
    MainWindow frame;
    frame.resize(900, 600);
    frame.show();
    DocumentWindow* child = frame.openDocumentFile(withAverage);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->doc().set.hasAverage());
    // The file held an average, so opening it also turns on the setting that shows it, without a
    // command from the user.
    EXPECT_TRUE(child->doc().settings.showAverage);
    ASSERT_NE(child->view().averagePanel, nullptr);
    EXPECT_TRUE(child->view().averagePanel->isVisible());
    emit menuAt(frame.menuBar(), {"&View"})->aboutToShow();
    EXPECT_TRUE(frame.action(kCmdViewAverage)->isChecked());
}

TEST_F(Shell, TitleNamesTheProjectOnceAndMarksChangesAsTheyHappen) {
    MainWindow frame;
    frame.resize(900, 600);
    frame.show();
    DocumentWindow* child = frame.openDocumentFile(project);
    ASSERT_NE(child, nullptr);
    // A maximized window matters here, because Qt adds such a child's title to that of the main
    // window, and the project's name could then appear twice.
    ASSERT_TRUE(child->isMaximized());
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Veltrane - cohort.vtn"));
    child->doc().onCommand(kCmdRelativeIntensities);
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Veltrane - cohort.vtn *"));
    EXPECT_EQ(child->windowTitle(), QStringLiteral("cohort.vtn *"));

    // A tool that switches itself off after one use releases its button at once: the document
    // tells the window, nothing polls.
    frame.onCommand(kCmdManualPickPeak);
    EXPECT_TRUE(frame.action(kCmdManualPickPeak)->isChecked());
    // The middle between the two edges of the plot, in pixels, is a place inside the graph
    // whatever the window's size.
    const PlotWidget& g = *child->view().panel(0)->graph;
    child->view().manualPickAt((g.plotLeftPixel() + g.plotRightPixel()) / 2);
    EXPECT_FALSE(frame.action(kCmdManualPickPeak)->isChecked());
    // The pick must have had its effect; a button released without a peak would not count as used.
    EXPECT_FALSE(child->doc().set.spectra[0].peaks.empty());
}

TEST_F(Shell, CommandCancelledFromTheStatusBarLeavesTheDataAsBefore) {
    MainWindow frame;
    frame.resize(900, 600);
    frame.show();
    DocumentWindow* child = frame.openDocumentFile(project);
    ASSERT_NE(child, nullptr);
    CVeltraneDoc& doc = child->doc();
    // A copy and not a reference, since the command below changes the values in place.
    const std::vector<double> before = doc.set.spectra[1].intensities;
    bool ranOn = false;
    // A long operation: it changes the data, then the person presses Cancel during its steps.
    doc.commands().setHandler(kCmdSmooth, [&frame, &ranOn](CVeltraneDoc& d) {
        // Recorded before the values are touched, so that there is an earlier state to go back to
        // after the cancel.
        d.set.recordSnapshot(kProcessSmooth);
        for (Spectrum& s : d.set.spectra)
            for (double& v : s.intensities) v *= 2.0;
        ProgressScope bar(d.set.progress(), "Smoothing", 3);
        // Pressed from inside the handler, so the request is already waiting when the next step
        // looks for it. That step throws, and the line after it must not be reached.
        frame.progressBar().cancelButton()->click();
        bar.step();
        ranOn = true;
    });
    // The cancel has to end inside onCommand: an exception that came out of this call would fail
    // the test.
    frame.onCommand(kCmdSmooth);
    EXPECT_FALSE(ranOn);
    // The handler had already doubled the values, for example 10 to 20, so equality shows that
    // they were put back and not merely left alone.
    EXPECT_EQ(doc.set.spectra[1].intensities, before);
    EXPECT_FALSE(frame.progressBar().bar()->isVisible());
    // A cancelled command counts as no change, so closing the document would not ask to save.
    EXPECT_FALSE(doc.isModified());
}

// ---- Printing from the command line and the kept printer setup ---------------------------

// The page size of a PDF written by the print, in points (width, height); empty if none.
QSizeF pdfPageSize(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray pdf = f.readAll();
    if (!pdf.startsWith("%PDF")) return {};
    // Searches the raw bytes for the first page box, for example "/MediaBox [0 0 842 595]", which
    // gives 842 wide and 595 high. The bytes are read as Latin-1 because that turns every byte
    // into one character and cannot fail on binary parts.
    const QRegularExpression box(QStringLiteral(R"(/MediaBox\s*\[\s*0\s+0\s+([\d.]+)\s+([\d.]+))"));
    const QRegularExpressionMatch m = box.match(QString::fromLatin1(pdf));
    if (!m.hasMatch()) return {};
    return {m.captured(1).toDouble(), m.captured(2).toDouble()};
}

// Adds a PDF path and a clean printer setup to the Shell fixture, so that printing can be checked
// without a printer.
class DirectPrint : public Shell {
protected:
    // The base part runs first, because it creates the Qt application and the folder used here.
    // The setup is shared by the whole process, so it is reset here and again in TearDown;
    // otherwise a portrait page or an output file would reach the next test.
    void SetUp() override {
        Shell::SetUp();
        PrintSetup::shared().reset();
        pdf = folder.filePath(QStringLiteral("page.pdf"));
    }
    void TearDown() override { PrintSetup::shared().reset(); }

    // The kept setup prints into `pdf`, as a chosen "print to file" would.
    void printIntoPdf() {
        // Changes the shared printer itself, so the choice holds for later prints too, until the
        // next reset.
        QPrinter& p = PrintSetup::shared().printer();
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
    }
    static void closeDeferred() {
        // A window closed by a print is still a child of the main window until its deferred
        // deletion has run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    QString pdf;
};

TEST_F(DirectPrint, CommandLinePrintWritesOneLandscapePageClosesTheDocumentAndEnds) {
    Application app;
    ASSERT_TRUE(
        app.initInstance({QStringLiteral("--print"), project, QStringLiteral("--pdf"), pdf}));
    // A start that was just a print leaves nothing to stay open for, and done() tells the caller
    // so.
    EXPECT_TRUE(app.done());
    const QSizeF page = pdfPageSize(pdf);
    ASSERT_FALSE(page.isEmpty()) << "no PDF page written";
    // Landscape is what a fresh setup gives; the test asked for no orientation.
    EXPECT_GT(page.width(), page.height());
    // A rough check that something was drawn, as an almost empty PDF would be smaller.
    EXPECT_GT(QFileInfo(pdf).size(), 1000);
    // Laid out for the window's size although kept off the screen: the printed graph had the
    // whole document window, not the few pixels of a widget that was never shown.
    EXPECT_TRUE(app.mainFrame()->testAttribute(Qt::WA_DontShowOnScreen));
    const QList<CombinedGraph*> graphs = app.mainFrame()->findChildren<CombinedGraph*>();
    ASSERT_EQ(graphs.size(), 1);
    EXPECT_GT(graphs.front()->graph->width(), app.mainFrame()->width() / 2);
    EXPECT_GT(graphs.front()->graph->height(), app.mainFrame()->height() / 2);
    closeDeferred();
    EXPECT_TRUE(app.mainFrame()->childFrames().isEmpty());
}

TEST_F(DirectPrint, PageSetupChangesReachTheNextPrintAndTheMenuPrintKeepsItsFlow) {
    MainWindow frame;
    frame.show();
    // Checked here without a document and again below with one, because the page setup belongs to
    // the program and not to a document.
    EXPECT_TRUE(frame.action(kCmdPrintSetup)->isEnabled());
    DocumentWindow* child = frame.openDocumentFile(project);
    ASSERT_NE(child, nullptr);
    frame.refreshCommandStates();
    EXPECT_TRUE(frame.action(kCmdPrintSetup)->isEnabled());

    // What the page setup dialog leaves behind when portrait is chosen.
    printIntoPdf();
    PrintSetup::shared().printer().setPageOrientation(QPageLayout::Portrait);
    // Runs the ordinary menu command inside a direct print, so the page comes from the kept setup
    // and no print dialog asks. The result tells whether the print worked.
    ASSERT_TRUE(PrintSetup::shared().printDirect([&frame] { frame.onCommand(kCmdFilePrint); }));
    const QSizeF page = pdfPageSize(pdf);
    ASSERT_FALSE(page.isEmpty());
    EXPECT_LT(page.width(), page.height());
    // The print built the combined graph only for the moment: the line panels are back.
    EXPECT_FALSE(child->doc().viewFlags().combinedMode);
    // The direct mode must end with the call, or the next print from the menu would skip its
    // dialog.
    EXPECT_FALSE(PrintSetup::shared().printingDirect());

    // The same setup in a later print of the session, through the command line's path.
    QFile::remove(pdf);
    Application app;
    // No --pdf is given, so the output file and the portrait page have to come from the setup kept
    // above.
    ASSERT_TRUE(app.initInstance({QStringLiteral("/p"), project}));
    // With no PDF written both sides are -1, so this also fails when nothing was printed.
    EXPECT_LT(pdfPageSize(pdf).width(), pdfPageSize(pdf).height());
}

TEST_F(DirectPrint, NoPrinterABrokenFileOrAnUnwritablePageEndWithFailure) {
    {
        // Qt's stand-in when no printer is installed: PDF output with no file to write.
        PrintSetup::shared().printer().setOutputFormat(QPrinter::PdfFormat);
        PrintSetup::shared().printer().setOutputFileName(QString());
        Application app;
        // With nowhere to print to, the start has to report failure instead of opening a dialog,
        // and the project it opened must be closed again.
        EXPECT_FALSE(app.initInstance({QStringLiteral("--print"), project}));
        EXPECT_TRUE(app.mainFrame()->childFrames().isEmpty());
    }
    {
        // With no one at the screen the fault goes to standard error: no modal box waits.
        const QString bad = writeBrokenProject();
        Application app;
        const test::NoModalWindows noBox;
        const QString said = folder.filePath(QStringLiteral("stderr.txt"));
        // Flushed before standard error is switched, so that text still in the buffer does not
        // land in the file.
        std::fflush(stderr);
        // Keeps a second handle on the real standard error, which is needed to put it back
        // afterwards.
        const int saved = ::dup(2);
        const int into = ::open(QFile::encodeName(said).constData(), O_WRONLY | O_CREAT, 0644);
        ::dup2(into, 2);
        // The result is stored and checked later: a failure message written now would go into the
        // file, and leaving the test here would keep standard error redirected.
        const bool printed =
            app.initInstance({QStringLiteral("--print"), bad, QStringLiteral("--pdf"), pdf});
        // Flushed once more, so that the message is in the file before the switch back.
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        ::close(into);
        EXPECT_FALSE(printed);
        EXPECT_TRUE(noBox.shown.empty());
        QFile text(said);
        ASSERT_TRUE(text.open(QIODevice::ReadOnly));
        const QString written = QString::fromLocal8Bit(text.readAll());
        EXPECT_TRUE(written.contains(QStringLiteral("veltrane: Error reading file")))
            << written.toStdString();
        // The project failed to load, so not even an empty PDF may be left behind.
        EXPECT_FALSE(QFileInfo::exists(pdf));
    }
    {
        // A PDF that cannot be created (its folder is missing) is a failed print, not a success.
        Application app;
        // The folder named here does not exist, and the print is not expected to create it.
        const QString nowhere = folder.filePath(QStringLiteral("missing/page.pdf"));
        EXPECT_FALSE(app.initInstance(
            {QStringLiteral("--print"), project, QStringLiteral("--pdf"), nowhere}));
        EXPECT_FALSE(QFileInfo::exists(nowhere));
    }
}

}  // namespace
}  // namespace veltrane
