#include "ui/DocumentWindow.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <utility>

#include "ui/PanelsView.h"
#include "ui/ToolbarIcons.h"

namespace veltrane {

DocumentWindow::DocumentWindow(std::shared_ptr<VeltraneDocument> document, QWidget* parent)
    : QMdiSubWindow(parent), document_(std::move(document)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(documentIcon());
    view_ = new PanelsView(document_->doc, this);
    setWidget(view_);
    refreshTitle();
}

DocumentWindow::~DocumentWindow() {
    // The view unregisters from the document, which may go with this frame: view first.
    delete view_;
    view_ = nullptr;
}

void DocumentWindow::setWindowNumber(int number, int count) {
    windowNumber_ = number;
    windowCount_ = count;
    refreshTitle();
}

QString DocumentWindow::promptName() const {
    // Once saved under a name (Save As included), the document is known by its project file.
    const std::string& project = document_->doc.settings.projectPath;
    return project.empty() ? document_->title
                           : QFileInfo(QFile::decodeName(project.c_str())).fileName();
}

void DocumentWindow::refreshTitle() {
    QString title = promptName();
    if (windowCount_ > 1) title += QStringLiteral(":%1").arg(windowNumber_);
    if (document_->doc.isModified()) title += QStringLiteral(" *");
    setWindowTitle(title);
}

bool DocumentWindow::otherWindowsShowTheDocument() const {
    const QMdiArea* area = mdiArea();
    if (!area) return false;
    for (QMdiSubWindow* w : area->subWindowList()) {
        const auto* other = qobject_cast<const DocumentWindow*>(w);
        if (other && other != this && !other->closing_ && other->document_ == document_)
            return true;
    }
    return false;
}

bool DocumentWindow::canClose() {
    CVeltraneDoc& d = document_->doc;
    // Other windows of the document keep it, and with it the changes.
    if (otherWindowsShowTheDocument() || !d.isModified()) return true;
    // Asked through the document's user side, which a test's script may answer.
    const Answer answer = document_->user.ask(
        QStringLiteral("Save changes to %1?").arg(promptName()).toStdString());
    if (answer == Answer::No) return true;
    if (answer != Answer::Yes) return false;
    d.onCommand(d.settings.projectPath.empty() ? kCmdFileSaveAs : kCmdFileSave);
    return !d.isModified();
}

void DocumentWindow::closeEvent(QCloseEvent* event) {
    if (!canClose()) {
        event->ignore();
        return;
    }
    closing_ = true;
    QMdiSubWindow::closeEvent(event);
}

}  // namespace veltrane
