#include "ui/FolderPicker.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QUrl>
#include <utility>

namespace veltrane {

FolderPicker::FolderPicker(QString title, QString initialFolder, unsigned flags)
    : title_(std::move(title)), initialFolder_(std::move(initialFolder)), flags_(flags) {}

int FolderPicker::run(const ModalRunner& runner) {
    QWidget* owner = QApplication::activeModalWidget();
    if (owner == nullptr) owner = QApplication::activeWindow();
    QFileDialog dialog(owner, title_);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // Qt's own browser: it honours the options below on every desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // A read-only view offers no "New Folder".
    dialog.setOption(QFileDialog::ReadOnly, (flags_ & kBifNoNewFolderButton) != 0);
    if (!initialFolder_.isEmpty()) {
        QDir initial(initialFolder_);
        // Open the parent and select the folder itself, so OK right away returns it.
        if (initial.exists()) {
            QDir parent = initial;
            if (parent.cdUp()) {
                dialog.setDirectory(parent);
                dialog.selectFile(initial.absolutePath());
            } else {
                dialog.setDirectory(initial);
            }
        }
    }
    if (runModal(runner, dialog) != QDialog::Accepted) return -1;
    path_.clear();
    const QList<QUrl> chosen = dialog.selectedUrls();
    if (chosen.isEmpty() || !chosen.front().isLocalFile()) return 2;
    path_ = QDir::toNativeSeparators(chosen.front().toLocalFile());
    return path_.isEmpty() ? 2 : 1;
}

}  // namespace veltrane
