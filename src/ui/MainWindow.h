#pragma once

// The main window: the document windows in an MDI area, the menu bar (one for no document and
// one for a document window), the toolbar, the status bar with its message pane and the lock
// indicators, the recent-file list, and dropped project files.

#include <QMainWindow>
#include <QStringList>
#include <map>
#include <memory>

#include "ui/StatusProgressBar.h"

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;

namespace veltrane {

class DocumentWindow;
class CommandTable;
class IDocUser;
struct VeltraneDocument;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Routes a command: the shell's own ones here, every other one to the active document.
    void onCommand(int id);

    // A new empty document in a maximized window.
    DocumentWindow* newDocument();
    // Opens a project file in a new document window (or activates the window that already
    // shows it). On failure the document has shown its message and is discarded: nullptr;
    // `cancelled` then tells whether the person stopped the reading (the file is no worse).
    DocumentWindow* openDocumentFile(const QString& path, bool* cancelled = nullptr);

    // Every document, open now or opened later, has its requests answered by `script` instead
    // of the person (see QtDocUser::setScript); null gives them back to the person.
    void setDocumentScript(IDocUser* script);

    [[nodiscard]] DocumentWindow* activeChild() const;
    [[nodiscard]] QList<DocumentWindow*> childFrames() const;
    [[nodiscard]] QMdiArea* mdiArea() const { return mdi_; }
    [[nodiscard]] QAction* action(int id) const;
    [[nodiscard]] StatusProgressBar& progressBar() { return progress_; }
    [[nodiscard]] QStringList recentFiles() const { return recent_; }
    // Whether the menu bar is the one of a document window.
    [[nodiscard]] bool documentMenuShown() const { return documentMenu_; }

    // Check marks and pressed buttons from the active document.
    void refreshCommandStates();
    // "Veltrane - name.vtn *": the active document window's title, or "Veltrane".
    void updateTitle();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createActions();
    void createToolBar();
    void createStatusBar();
    void buildMenuBar(bool documentMenu);
    void fillRecentFiles(QMenu* menu);
    void addRecentFile(const QString& path);
    void removeRecentFile(const QString& path);
    void loadRecentFiles();
    void saveRecentFiles() const;
    void onSubWindowActivated(QMdiSubWindow* window);
    void openWithDialog();
    void newWindowForActive();
    DocumentWindow* addChild(const std::shared_ptr<VeltraneDocument>& document);
    void afterChildClosed(const VeltraneDocument* document);
    void renumberWindows(const VeltraneDocument* document);
    void updateIndicators();
    void documentStateChanged(const VeltraneDocument* document);

    QMdiArea* mdi_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QLabel* messagePane_ = nullptr;
    QLabel* indicators_[3] = {nullptr, nullptr, nullptr};
    bool locks_[3] = {false, false, false};
    std::unique_ptr<CommandTable> texts_;
    std::map<int, QAction*> actions_;
    QStringList recent_;
    bool documentMenu_ = false;
    int untitledCount_ = 0;
    QString wantedTitle_;
    StatusProgressBar progress_;
    IDocUser* script_ = nullptr;
};

}  // namespace veltrane
