/*
 * Ties the document windows, menus, toolbar, status bar and recent files together and routes each
 * command to the part that runs it. Every action's trigger ends in onCommand, which hands the id
 * to the UI commands, the active document or the shell's own switch, and then refreshes the
 * enabled and checked states. Documents are shared by their windows and report changes through a
 * listener that leads to documentStateChanged; closed windows are followed up by a queued call to
 * afterChildClosed. The menu bar has two layouts, swapped when the first document window becomes
 * active and when the last one is gone. The actions have to exist before the toolbar and the
 * menus, which look them up by id.
 */
#include "ui/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QMimeData>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>
#include <optional>
#include <string>

#include "document/CommandIds.h"
#include "document/CommandRegistry.h"
#include "document/CommandTable.h"
#include "document/IDocUser.h"
#include "document/commands/FileCommands.h"
#include "document/commands/MouseCommands.h"
#include "ui/AboutBox.h"
#include "ui/DocumentWindow.h"
#include "ui/HelpWindow.h"
#include "ui/MenuLayout.h"
#include "ui/PanelsView.h"
#include "ui/PrintSetup.h"
#include "ui/StatusPane.h"
#include "ui/ToolbarIcons.h"
#include "ui/UiCommands.h"

namespace veltrane {

namespace {

constexpr int kRecentFileCount = 4;
constexpr const char* kRecentGroup = "Recent File List";

// Commands the shell serves whether or not a document window is active: the framework's.
bool isShellCommand(int id) {
    const CommandRegistration* r = commandRegistry().find(id);
    return r && r->framework;
}

// Commands that run without a document window: the shell's, and Open, which the shell then
// asks for itself.
bool runsWithoutDocument(int id) {
    const CommandRegistration* r = commandRegistry().find(id);
    return r && (r->framework || r->withoutDocument);
}

// Commands whose check mark the framework sets (Toolbar, Status Bar).
bool frameworkChecks(int id) {
    const CommandRegistration* r = commandRegistry().find(id);
    return r && r->frameworkCheck;
}

// An existing file gets its canonical path, so two spellings or a link to it compare equal. Qt
// returns an empty canonical path for a file that does not exist; the absolute path then stands
// in, so that a missing file can still be looked up in the recent list.
QString canonical(const QString& path) {
    const QFileInfo info(path);
    const QString c = info.canonicalFilePath();
    return c.isEmpty() ? info.absoluteFilePath() : c;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), texts_(std::make_unique<CommandTable>()), progress_(statusBar()) {
    // wantedTitle_ is still empty at this point, so changeEvent lets this title through without
    // comparing it.
    setWindowTitle(QStringLiteral("Veltrane"));
    setWindowIcon(applicationIcon());
    // The table has to be filled before createActions walks its ids.
    registerAllCommands(*texts_);

    mdi_ = new QMdiArea(this);
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdi_);
    connect(mdi_, &QMdiArea::subWindowActivated, this, &MainWindow::onSubWindowActivated);

    createActions();
    createToolBar();
    createStatusBar();
    loadRecentFiles();
    buildMenuBar(false);
    installUiExtras(*this);
    setAcceptDrops(true);
    // Installed after createStatusBar because the filter writes to the lock key panes made there.
    qApp->installEventFilter(this);
    installDialogHelp();
    refreshCommandStates();
}

// The application filter comes off first, so events raised while the documents are deleted no
// longer pass through this window's filter. subWindowList returns a list of its own, which the
// deletions do not disturb. Calls to afterChildClosed that they queue are dropped together with
// this object.
MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    // Documents point at this window's progress bar: they go before it does.
    for (QMdiSubWindow* w : mdi_->subWindowList()) delete w;
}

// ---- Actions, menus, toolbar, status bar -------------------------------------------------

void MainWindow::createActions() {
    for (const int id : texts_->ids()) {
        // Recent files get no action of their own here: fillRecentFiles makes one per path.
        if (id == kCmdRecentFile) continue;
        const Command* c = texts_->find(id);
        // The mouse tools' commands are run by the view, never by a menu or a key.
        if (isMouseCommand(id)) continue;
        QString text = c ? QString::fromStdString(c->text) : QString();
        auto* a = new QAction(text, this);
        const CommandPrompt prompt = commandPrompt(id);
        a->setStatusTip(prompt.prompt);
        if (!prompt.tooltip.isEmpty()) a->setToolTip(prompt.tooltip);
        const QList<QKeySequence> keys = commandKeys(id);
        if (!keys.isEmpty()) {
            a->setShortcuts(keys);
            a->setShortcutContext(Qt::WindowShortcut);
            addAction(a);  // the keys work whichever menu bar is shown
        }
        a->setIcon(toolbarIcon(id));
        a->setIconVisibleInMenu(false);
        connect(a, &QAction::triggered, this, [this, id] { onCommand(id); });
        actions_[id] = a;
    }
    // The UI commands share the map with the table's commands, so toolbar and menu lookups find
    // both in the same way.
    for (const UiCommand& c : uiCommands()) {
        auto* a = new QAction(QString::fromUtf8(c.text), this);
        a->setStatusTip(QString::fromUtf8(c.prompt));
        a->setToolTip(QString::fromUtf8(c.tooltip));
        a->setIconVisibleInMenu(false);
        // The lambda runs long after the loop's reference has gone, so it keeps the plain number.
        const int id = c.id;
        connect(a, &QAction::triggered, this, [this, id] { onCommand(id); });
        actions_[id] = a;
    }
}

// Null for an id that got no action, such as the recent file and mouse commands; the toolbar and
// the menus leave such an entry out.
QAction* MainWindow::action(int id) const {
    const auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

void MainWindow::createToolBar() {
    toolBar_ = new QToolBar(QStringLiteral("Standard"), this);
    toolBar_->setObjectName(QStringLiteral("toolBar"));
    toolBar_->setIconSize(QSize(16, 15));
    toolBar_->setMovable(true);
    toolBar_->setFloatable(true);
    toolBar_->setAllowedAreas(Qt::AllToolBarAreas);
    for (const int id : toolbarLayout()) {
        if (id == 0)
            toolBar_->addSeparator();
        else if (QAction* a = action(id))
            toolBar_->addAction(a);
    }
    addToolBar(Qt::TopToolBarArea, toolBar_);
    // The bar can also be hidden without the command, for instance from the main window's context
    // menu; its check mark has to follow then too.
    connect(toolBar_, &QToolBar::visibilityChanged, this, [this] { refreshCommandStates(); });
}

void MainWindow::createStatusBar() {
    QStatusBar* bar = statusBar();
    messagePane_ = new QLabel(QString::fromLatin1(kIdlePrompt), bar);
    messagePane_->setObjectName(QLatin1String(kMessagePaneName));
    // A label's minimum width otherwise follows its text, and a long prompt would keep the window
    // from being made narrower.
    messagePane_->setMinimumWidth(1);
    bar->addWidget(messagePane_, 1);
    const char* names[3] = {"CAP", "NUM", "SCRL"};
    for (int i = 0; i < 3; ++i) {
        auto* l = new QLabel(QString::fromLatin1(names[i]), bar);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setAlignment(Qt::AlignCenter);
        // Sized for the longest name, so the panes keep their width when updateIndicators empties
        // them.
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("SCRL")) + 12);
        bar->addPermanentWidget(l);
        indicators_[i] = l;
    }
    updateIndicators();
}

void MainWindow::updateIndicators() {
    // Off shows an empty pane, as the lock lights are read from the keys pressed in this window.
    const char* names[3] = {"CAP", "NUM", "SCRL"};
    for (int i = 0; i < 3; ++i)
        indicators_[i]->setText(locks_[i] ? QString::fromLatin1(names[i]) : QString());
}

// Walks a flat list of lines and keeps the open popups on a stack, the innermost last. Items and
// separators go into the top one, so the layout has to open a popup before its first item and
// close each one it opened.
void MainWindow::buildMenuBar(bool documentMenu) {
    documentMenu_ = documentMenu;
    QMenuBar* bar = menuBar();
    // The actions belong to the main window and not to a menu, so they outlive the clearing and
    // can be put into the new menus.
    bar->clear();
    std::vector<QMenu*> stack;
    for (const MenuLine& line : documentMenu ? documentMenuLayout() : emptyMenuLayout()) {
        switch (line.kind) {
            case MenuLine::Popup: {
                QMenu* m = stack.empty() ? bar->addMenu(QString::fromUtf8(line.text))
                                         : stack.back()->addMenu(QString::fromUtf8(line.text));
                connect(m, &QMenu::aboutToShow, this, [this] { refreshCommandStates(); });
                stack.push_back(m);
                break;
            }
            case MenuLine::EndPopup:
                stack.pop_back();
                break;
            case MenuLine::Separator:
                stack.back()->addSeparator();
                break;
            case MenuLine::Item:
                if (QAction* a = action(line.id)) stack.back()->addAction(a);
                break;
            case MenuLine::RecentFiles: {
                // The entries follow the list of files: rebuilt each time the menu opens.
                QMenu* m = stack.back();
                // An invisible separator marks the place of the list. fillRecentFiles finds it by
                // its object name, so the two names have to stay the same.
                QAction* anchor = m->addSeparator();
                anchor->setVisible(false);
                anchor->setObjectName(QStringLiteral("recentFiles"));
                connect(m, &QMenu::aboutToShow, this, [this, m] { fillRecentFiles(m); });
                fillRecentFiles(m);
                break;
            }
        }
    }
    // The window list is attached to the menu whose text is exactly "&Window"; a layout that words
    // it differently gets no list.
    QMenu* windowMenu = nullptr;
    for (QAction* a : bar->actions())
        if (a->menu() && a->text() == QLatin1String("&Window")) windowMenu = a->menu();
    if (windowMenu) {
        // The open windows follow the window commands, the active one checked.
        connect(windowMenu, &QMenu::aboutToShow, this, [this, windowMenu] {
            // Only entries carrying the property are removed, so the fixed window commands stay.
            // actions() returns a copy, which allows deleting while looping.
            for (QAction* a : windowMenu->actions())
                if (a->property("windowEntry").toBool()) delete a;
            const QList<QMdiSubWindow*> windows = mdi_->subWindowList();
            if (windows.isEmpty()) return;
            QAction* sep = windowMenu->addSeparator();
            sep->setProperty("windowEntry", true);
            int n = 0;
            for (QMdiSubWindow* w : windows) {
                QAction* a =
                    windowMenu->addAction(QStringLiteral("&%1 %2").arg(++n).arg(w->windowTitle()));
                a->setProperty("windowEntry", true);
                a->setCheckable(true);
                a->setChecked(w == mdi_->activeSubWindow());
                connect(a, &QAction::triggered, this, [this, w] { mdi_->setActiveSubWindow(w); });
            }
        });
    }
}

// Removes the entries of the last call and inserts new ones right behind the marker. It runs once
// when the menu is built and again each time the menu opens, so it has to be repeatable.
void MainWindow::fillRecentFiles(QMenu* menu) {
    QAction* anchor = nullptr;
    for (QAction* a : menu->actions()) {
        if (a->property("recentEntry").toBool())
            delete a;
        else if (a->objectName() == QLatin1String("recentFiles"))
            anchor = a;
    }
    if (!anchor) return;
    // Read again after the deletions, since the old entries are no longer in the menu and the
    // positions have shifted.
    const QList<QAction*> all = menu->actions();
    const qsizetype at = all.indexOf(anchor);
    // Inserting each entry before this same action keeps them in list order. Null means the marker
    // comes last, and insertAction then appends.
    QAction* before = at + 1 < all.size() ? all[at + 1] : nullptr;
    if (recent_.isEmpty()) {
        auto* a = new QAction(QStringLiteral("Recent File"), menu);
        a->setEnabled(false);
        a->setProperty("recentEntry", true);
        menu->insertAction(before, a);
        return;
    }
    for (int i = 0; i < recent_.size(); ++i) {
        const QString path = recent_[i];
        auto* a =
            new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(path).fileName()), menu);
        a->setProperty("recentEntry", true);
        a->setStatusTip(commandPrompt(kCmdRecentFile).prompt);
        a->setToolTip(path);
        connect(a, &QAction::triggered, this, [this, path] { openDocumentFile(path); });
        menu->insertAction(before, a);
    }
}

// ---- Recent files -----------------------------------------------------------------------

void MainWindow::loadRecentFiles() {
    QSettings settings;
    settings.beginGroup(QLatin1String(kRecentGroup));
    recent_.clear();
    // The keys count from 1 and empty ones are skipped, so gaps close up: with only File1 and
    // File3 stored, the list holds two files, and the next save writes them as File1 and File2.
    for (int i = 1; i <= kRecentFileCount; ++i) {
        const QString p = settings.value(QStringLiteral("File%1").arg(i)).toString();
        if (!p.isEmpty()) recent_.push_back(p);
    }
}

void MainWindow::saveRecentFiles() const {
    QSettings settings;
    settings.beginGroup(QLatin1String(kRecentGroup));
    for (int i = 1; i <= kRecentFileCount; ++i) {
        const QString key = QStringLiteral("File%1").arg(i);
        // Keys past the end of the list are removed, or a shortened list would bring old files
        // back at the next start. With two files, File3 and File4 go.
        if (i <= recent_.size())
            settings.setValue(key, recent_[i - 1]);
        else
            settings.remove(key);
    }
}

// Moves the file to the front, whether it is new or already listed: from a, b, c, d, adding c
// gives c, a, b, d, while adding e gives e, a, b, c and drops d.
void MainWindow::addRecentFile(const QString& path) {
    const QString p = canonical(path);
    recent_.removeAll(p);
    recent_.push_front(p);
    while (recent_.size() > kRecentFileCount) recent_.pop_back();
    saveRecentFiles();
}

void MainWindow::removeRecentFile(const QString& path) {
    if (recent_.removeAll(canonical(path)) > 0) saveRecentFiles();
}

// ---- Documents ----------------------------------------------------------------------------

DocumentWindow* MainWindow::activeChild() const {
    return qobject_cast<DocumentWindow*>(mdi_->activeSubWindow());
}

// The list is the caller's own, so windows may be closed while looping over it, as closeEvent
// does.
QList<DocumentWindow*> MainWindow::childFrames() const {
    QList<DocumentWindow*> out;
    for (QMdiSubWindow* w : mdi_->subWindowList())
        if (auto* c = qobject_cast<DocumentWindow*>(w)) out.push_back(c);
    return out;
}

// Serves new documents, opened ones and further windows on a document already shown. The listener
// holds the bare address, used only to compare: a shared pointer there would have the document
// keep itself alive. For a further window the listener is simply set again to the same thing.
DocumentWindow* MainWindow::addChild(const std::shared_ptr<VeltraneDocument>& document) {
    auto* child = new DocumentWindow(document);
    mdi_->addSubWindow(child);
    // Commands and mouse tools tell the window what changed: check marks, tool buttons, title.
    document->doc.setStateListener([this, raw = document.get()] { documentStateChanged(raw); });
    // The MDI area forgets a window only after it is gone: look at the windows left then.
    const std::weak_ptr<VeltraneDocument> weak = document;
    // A weak pointer lets the document go with its last window. If it is gone by the time the
    // queued call runs, afterChildClosed gets null and skips the renumbering; otherwise the
    // temporary from lock() keeps it alive throughout the call.
    connect(child, &QObject::destroyed, this, [this, weak] {
        QMetaObject::invokeMethod(
            this, [this, weak] { afterChildClosed(weak.lock().get()); }, Qt::QueuedConnection);
    });
    child->showMaximized();
    mdi_->setActiveSubWindow(child);
    return child;
}

void MainWindow::afterChildClosed(const VeltraneDocument* document) {
    if (document) renumberWindows(document);
    // The rest is for the moment the last window has gone: onSubWindowActivated only ever switches
    // to the document menu, so the way back to the short one is here.
    if (!mdi_->subWindowList().isEmpty()) return;
    buildMenuBar(false);
    updateTitle();
    refreshCommandStates();
}

void MainWindow::updateTitle() {
    const DocumentWindow* active = activeChild();
    // Stored before setWindowTitle, because that call triggers changeEvent, which compares the
    // two. The other way round, changeEvent would put the old title back.
    wantedTitle_ = active ? QStringLiteral("Veltrane - %1").arg(active->windowTitle())
                          : QStringLiteral("Veltrane");
    setWindowTitle(wantedTitle_);
}

// Handles every window showing the document, since several may share it, and then brings the main
// title and the command states up to date.
void MainWindow::documentStateChanged(const VeltraneDocument* document) {
    for (DocumentWindow* c : childFrames()) {
        if (c->document().get() != document) continue;
        // Saved under a new name (Save As, or Save of a new document): the document now lives
        // in that file, for Recent files and for opening the file again.
        VeltraneDocument& d = *c->document();
        const QString saved = QFile::decodeName(d.doc.settings.projectPath.c_str());
        // The first window's pass copies the new path into the shared document, so for its other
        // windows the two are equal and the file enters the recent list once.
        if (!saved.isEmpty() && saved != d.path) {
            d.path = saved;
            addRecentFile(saved);
        }
        c->refreshTitle();
    }
    updateTitle();
    refreshCommandStates();
}

void MainWindow::changeEvent(QEvent* event) {
    // A maximized document window writes its own title into the main window's ("Veltrane -
    // x - [x]"); the main window shows the document's name once.
    if (event->type() == QEvent::WindowTitleChange && !wantedTitle_.isEmpty() &&
        windowTitle() != wantedTitle_)
        setWindowTitle(wantedTitle_);
    // Setting the title above raises this event a second time; the titles are equal then, so it
    // goes no deeper.
    QMainWindow::changeEvent(event);
}

void MainWindow::renumberWindows(const VeltraneDocument* document) {
    QList<DocumentWindow*> same;
    for (DocumentWindow* c : childFrames())
        if (c->document().get() == document) same.push_back(c);
    // Numbers run from 1 without gaps: when the first of three windows closes, the other two
    // become 1 of 2 and 2 of 2.
    for (int i = 0; i < same.size(); ++i) same[i]->setWindowNumber(i + 1, int(same.size()));
    updateTitle();
}

DocumentWindow* MainWindow::newDocument() {
    auto document = std::make_shared<VeltraneDocument>(this);
    document->user.setScript(script_);
    // The count is not lowered when a document closes, so the name of a closed one is not handed
    // out again.
    document->title = QStringLiteral("Veltrane%1").arg(++untitledCount_);
    document->doc.set.setProgressBar(&progress_);
    return addChild(document);
}

// Kept for documents made later and passed on to those already open. The pointer is not owned
// here, so the script has to live as long as it is set. With null, openWithDialog goes back to the
// file dialog.
void MainWindow::setDocumentScript(IDocUser* script) {
    script_ = script;
    for (DocumentWindow* c : childFrames()) c->document()->user.setScript(script);
}

// Returns the document's window, or null when the file could not be opened or the reading was
// stopped; `cancelled` tells these two apart. A file that is already open is brought to the front
// and not read a second time.
DocumentWindow* MainWindow::openDocumentFile(const QString& path, bool* cancelled) {
    if (cancelled) *cancelled = false;
    const QString wanted = canonical(path);
    for (DocumentWindow* c : childFrames()) {
        if (!c->document()->path.isEmpty() && canonical(c->document()->path) == wanted) {
            mdi_->setActiveSubWindow(c);
            return c;
        }
    }
    auto document = std::make_shared<VeltraneDocument>(this);
    document->user.setScript(script_);
    document->title = QFileInfo(path).fileName();
    document->path = path;
    document->doc.set.setProgressBar(&progress_);
    // The window and its state listener are in place before the reading starts, so a change
    // reported during it already finds its window.
    DocumentWindow* child = addChild(document);
    const ProjectOpen opened = openProjectByPath(document->doc, QFile::encodeName(path).toStdString());
    if (opened != ProjectOpen::kOpened) {
        // Only the window is deleted; the local shared pointer holds the document until the
        // return. The menu bar is not switched here but in the queued afterChildClosed, if no
        // window is left.
        delete child;
        // A stopped reading says nothing against the file: it stays in the list.
        if (opened == ProjectOpen::kCancelled) {
            if (cancelled) *cancelled = true;
        } else {
            removeRecentFile(path);
        }
        updateTitle();
        refreshCommandStates();
        return nullptr;
    }
    addRecentFile(path);
    documentStateChanged(document.get());
    return child;
}

void MainWindow::onSubWindowActivated(QMdiSubWindow* window) {
    auto* child = qobject_cast<DocumentWindow*>(window);
    // Rebuilt only when the short menu is showing, so moving between documents keeps the menus. A
    // null window, sent when none is active, leaves the menu bar alone.
    if (child && !documentMenu_) buildMenuBar(true);
    updateTitle();
    refreshCommandStates();
}

void MainWindow::newWindowForActive() {
    DocumentWindow* active = activeChild();
    if (!active) return;
    // Both windows hold the same document, so a command in one acts on the data the other shows.
    const std::shared_ptr<VeltraneDocument> document = active->document();
    DocumentWindow* child = addChild(document);
    renumberWindows(document.get());
    // A second view starts from the data as it is now.
    PanelsView& v = child->view();
    const bool fast = document->doc.settings.fastDraw;
    v.redrawPanels(true, fast);
    v.drawCombinedGraph(fast);
    v.labelPeaks();
    v.layoutPanels(v.windowWidth() - 20);
}

void MainWindow::openWithDialog() {
    // With no document yet, the shell asks for the file itself; a script answering the
    // documents answers this picker too, so no box waits on a person who is not there.
    if (script_) {
        const std::optional<std::string> chosen =
            script_->openFile({.title = "Select File to Open",
                               .filter = "VTN Files (*.vtn)|*.vtn||",
                               .defaultExtension = "vtn",
                               .initialName = {},
                               .overwritePrompt = false});
        // No value and an empty name both count as a cancelled picker.
        if (chosen && !chosen->empty())
            openDocumentFile(QFile::decodeName(QByteArray::fromStdString(*chosen)));
        return;
    }
    QFileDialog dialog(this, QStringLiteral("Select File to Open"), QString(),
                       QStringLiteral("VTN Files (*.vtn)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(QStringLiteral("vtn"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().front();
    if (!path.isEmpty()) openDocumentFile(path);
}

// ---- Commands ---------------------------------------------------------------------------

void MainWindow::onCommand(int id) {
    // Three routes, tried in this order: UI commands, document commands, and the shell's commands
    // in the switch below. A document command without an active document does nothing, except
    // Open, which then asks for a file. Each route ends by refreshing the states, as a command may
    // have changed what is enabled or checked.
    DocumentWindow* child = activeChild();
    if (isUiCommand(id)) {
        runUiCommand(*this, id);
        refreshCommandStates();
        return;
    }
    if (!isShellCommand(id)) {
        if (child) {
            // The parent window is set and the preparation done before the command runs, because
            // the command may finish all its work, dialogs included, inside onCommand.
            child->document()->user.setParentWindow(this);
            beforeDocumentCommand(*this, id);
            child->doc().onCommand(id);
            afterDocumentCommand(*this);
        } else if (id == kCmdFileOpen) {
            openWithDialog();
        }
        refreshCommandStates();
        return;
    }
    switch (id) {
        case kCmdFileNew:
            newDocument();
            break;
        case kCmdFileClose:
            if (child) child->close();
            break;
        case kCmdAppExit:
            // Goes through closeEvent, so Exit asks about unsaved documents just as closing the
            // window does.
            close();
            break;
        case kCmdViewToolbar:
            toolBar_->setVisible(!toolBar_->isVisible());
            break;
        case kCmdViewStatusBar:
            statusBar()->setVisible(!statusBar()->isVisible());
            break;
        case kCmdWindowNew:
            newWindowForActive();
            break;
        case kCmdWindowCascade:
            mdi_->cascadeSubWindows();
            break;
        case kCmdWindowTile:
            mdi_->tileSubWindows();
            break;
        case kCmdWindowArrange:
            // Minimized windows line up along the bottom; a re-tile of the icons does that.
            for (QMdiSubWindow* w : mdi_->subWindowList())
                if (w->isMinimized()) w->showMinimized();
            break;
        case kCmdAppAbout:
            showAboutBox(this);
            break;
        case kCmdPrintSetup:
            PrintSetup::shared().showPageSetup(this);
            break;
        case kCmdHelpTopics:
        case kCmdHelp:
        case kCmdContextHelp:
            // No modal parent is given, so this shows the one shared help window and not a new
            // one.
            HelpWindow::showTopic({QStringLiteral("index.md"), {}});
            break;
        default:
            break;
    }
    refreshCommandStates();
}

void MainWindow::refreshCommandStates() {
    DocumentWindow* child = activeChild();
    for (const auto& [id, a] : actions_) {
        if (frameworkChecks(id)) {
            a->setCheckable(true);
            // Qt flips a checkable action on the click itself; setting the mark from the real
            // visibility corrects it whenever the two differ.
            a->setChecked(id == kCmdViewToolbar ? toolBar_->isVisible() : statusBar()->isVisible());
            continue;
        }
        if (isUiCommand(id)) continue;  // always there, never checked
        // Without a document only the shell's commands and those registered to run without one,
        // such as Open, stay enabled.
        a->setEnabled(child || runsWithoutDocument(id));
        // A command with no check state, or any command while no document is active, becomes a
        // plain item without a mark.
        const CheckState state = child ? child->doc().checkState(id) : CheckState::None;
        const bool checkable = state == CheckState::Checked || state == CheckState::Unchecked;
        a->setCheckable(checkable);
        if (checkable) a->setChecked(state == CheckState::Checked);
    }
    refreshUiCommandStates(*this);
}

// ---- Closing, dropped files and lock keys -------------------------------------------------

void MainWindow::closeEvent(QCloseEvent* event) {
    // Each document with changes asks once; a cancel keeps the program running.
    for (DocumentWindow* c : childFrames()) {
        // A refused close stops the whole exit. Windows closed earlier in the loop stay closed: if
        // the second of three refuses, the first is gone and the third is not asked.
        if (!c->close()) {
            event->ignore();
            return;
        }
    }
    // Reached only once every document has agreed to close, so a cancelled exit saves no layout.
    saveUiLayout(*this);
    QMainWindow::closeEvent(event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Takes any drag that carries URLs; dropEvent later opens the local files among them and
    // passes over the rest.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    for (const QUrl& url : urls)
        if (url.isLocalFile()) openDocumentFile(url.toLocalFile());
}

// Sits on the application and so sees the key presses of all its widgets. It only watches: nothing
// is swallowed here, and the event goes on to the base class.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A held key repeats its press, and each repeat would flip the pane again.
        if (!key->isAutoRepeat()) {
            int lock = -1;
            if (key->key() == Qt::Key_CapsLock) lock = 0;
            if (key->key() == Qt::Key_NumLock) lock = 1;
            if (key->key() == Qt::Key_ScrollLock) lock = 2;
            // One press can pass through the filter several times, for the window, the focused
            // widget and its parents. Counting it only at the focused widget flips the state once;
            // two passes would cancel each other out.
            if (lock >= 0 && watched == QApplication::focusWidget()) {
                // The state is flipped and not read from the keyboard: the first press shows CAP,
                // the second empties the pane.
                locks_[lock] = !locks_[lock];
                updateIndicators();
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace veltrane
