#pragma once

// The History dock: the processing history of the active document, one row per entry (time,
// the step with its arguments or the menu text of a command without one, the files read or
// written, the spectra and points after it), with buttons that run Save as Recipe... and
// Apply Recipe... as the File menu does. It only reads the document; it follows the active
// window and every command.

#include <QDockWidget>
#include <QPointer>
#include <cstddef>
#include <functional>

class QPushButton;
class QTableWidget;

namespace veltrane {

class DocumentWindow;

class HistoryDock final : public QDockWidget {
    Q_OBJECT

public:
    enum Column { kTime = 0, kStep, kSpectra, kPoints, kFiles, kColumnCount };

    // `runCommand` runs a document command on the active window, as the menu does.
    explicit HistoryDock(std::function<void(int)> runCommand, QWidget* parent = nullptr);

    // The document window whose history is listed (null: none).
    void setFrame(DocumentWindow* frame);
    // Re-reads the entries when they changed since the last look.
    void refresh();

    [[nodiscard]] QTableWidget* table() const { return table_; }
    [[nodiscard]] QPushButton* saveButton() const { return save_; }
    [[nodiscard]] QPushButton* applyButton() const { return apply_; }

private:
    void fill();

    std::function<void(int)> runCommand_;
    QPointer<DocumentWindow> frame_;
    // The address frame_ was set from (see SpectraDock: the old frame may be half destroyed).
    const void* frameKey_ = nullptr;
    std::size_t revision_ = 0;
    QTableWidget* table_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* apply_ = nullptr;
};

}  // namespace veltrane
