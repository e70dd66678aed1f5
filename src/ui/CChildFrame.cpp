#include "ui/CChildFrame.h"

#include <utility>

#include "ui/CVeltraneView.h"
#include "ui/ToolbarIcons.h"

namespace veltrane {

CChildFrame::CChildFrame(std::shared_ptr<VeltraneDocument> document, QWidget* parent)
    : QMdiSubWindow(parent), document_(std::move(document)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(documentIcon());
    view_ = new CVeltraneView(document_->doc, this);
    setWidget(view_);
    setWindowTitle(document_->title);
}

CChildFrame::~CChildFrame() {
    // The view unregisters from the document, which may go with this frame: view first.
    delete view_;
    view_ = nullptr;
}

void CChildFrame::setWindowNumber(int number, int count) {
    setWindowTitle(count > 1 ? QStringLiteral("%1:%2").arg(document_->title).arg(number)
                             : document_->title);
}

}  // namespace veltrane
