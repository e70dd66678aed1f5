#include "ui/CVeltraneApp.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include "ui/CMainFrame.h"
#include "ui/ToolbarIcons.h"

namespace veltrane {

CVeltraneApp::CVeltraneApp() = default;

CVeltraneApp::~CVeltraneApp() = default;

void CVeltraneApp::setApplicationNames() {
    QCoreApplication::setOrganizationName(QStringLiteral("Nordvik Lab"));
    QCoreApplication::setApplicationName(QStringLiteral("Veltrane"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.4.1.1"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Veltrane"));
}

bool CVeltraneApp::initInstance(const QStringList& arguments) {
    setApplicationNames();
    QGuiApplication::setWindowIcon(applicationIcon());
    frame_ = std::make_unique<CMainFrame>();
    // Shown before the command line is carried out, so that a document opened from it lays
    // its panels out for the window's real width.
    // Sized to the screen as well, for window systems that do not maximize (no window manager).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        frame_->setGeometry(screen->availableGeometry());
    frame_->showMaximized();

    // The first argument that is not an option names the file; Qt has already taken its own.
    QString file;
    for (const QString& a : arguments) {
        if (a.startsWith(QLatin1Char('-'))) continue;
        file = a;
        break;
    }
    if (file.isEmpty())
        frame_->newDocument();
    else if (!frame_->openDocumentFile(file))
        return false;
    return true;
}

}  // namespace veltrane
