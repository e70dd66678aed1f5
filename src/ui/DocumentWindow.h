#pragma once

// The window of one document: the document with its user side, and one view of it. A document
// may show in several windows (New Window); they share it, and it goes when the last one closes.

#include <QMdiSubWindow>
#include <QString>
#include <memory>

#include "document/CVeltraneDoc.h"
#include "ui/QtDocUser.h"

namespace veltrane {

class PanelsView;

// One document and the dialogs, messages and pickers it shows.
struct VeltraneDocument {
    explicit VeltraneDocument(QWidget* parentWindow) : user(parentWindow), doc(user) {}
    QtDocUser user;
    CVeltraneDoc doc;
    QString title;  // "Veltrane1" for a new document, the file name for an opened one
    QString path;   // the file it was opened from by path (the framework's open), or empty
};

class DocumentWindow : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit DocumentWindow(std::shared_ptr<VeltraneDocument> document, QWidget* parent = nullptr);
    ~DocumentWindow() override;
    DocumentWindow(const DocumentWindow&) = delete;
    DocumentWindow& operator=(const DocumentWindow&) = delete;

    [[nodiscard]] CVeltraneDoc& doc() { return document_->doc; }
    [[nodiscard]] PanelsView& view() { return *view_; }
    [[nodiscard]] const std::shared_ptr<VeltraneDocument>& document() const { return document_; }

    // "title", or "title:n" when the document shows in more than one window.
    void setWindowNumber(int number, int count);
    // The title from the document as it is now: its project file's name once it has one (else
    // the name it was made with), the window number, and " *" while it holds unsaved changes.
    void refreshTitle();

    // Asks whether to save the document's changes when this is its last window: Yes saves
    // (Save, or Save As for a document with no project file yet), No drops them. False when
    // the person cancelled or the save did not happen: the window then stays open.
    bool canClose();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    [[nodiscard]] bool otherWindowsShowTheDocument() const;
    // The project file's name once the document has one, else the name it was made with.
    [[nodiscard]] QString promptName() const;

    std::shared_ptr<VeltraneDocument> document_;
    PanelsView* view_ = nullptr;
    bool closing_ = false;  // accepted a close; goes once control returns to the event loop
    int windowNumber_ = 1;
    int windowCount_ = 1;
};

}  // namespace veltrane
