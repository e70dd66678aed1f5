#pragma once

// Start-up of the desktop program: settings, the main window, and the command line.

#include <QObject>
#include <QStringList>

#include <memory>

namespace veltrane {

class CMainFrame;

class CVeltraneApp : public QObject {
    Q_OBJECT
public:
    CVeltraneApp();
    ~CVeltraneApp() override;
    CVeltraneApp(const CVeltraneApp&) = delete;
    CVeltraneApp& operator=(const CVeltraneApp&) = delete;

    // Names the application and its settings store, creates the main window, carries out the
    // command line (arguments after the program name: none = a new empty document, a file =
    // open it as a project) and shows the window maximized. False when the command line could
    // not be carried out; the program then ends.
    bool initInstance(const QStringList& arguments);

    [[nodiscard]] CMainFrame* mainFrame() const { return frame_.get(); }

    // Sets the names QSettings and the window titles use.
    static void setApplicationNames();

private:
    std::unique_ptr<CMainFrame> frame_;
};

}  // namespace veltrane
