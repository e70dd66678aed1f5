#pragma once

// Folder browser used by the folder import and the export into separate files.

#include <QString>

#include "ui/ModalRunner.h"

namespace veltrane {

// Flags the callers pass, kept so the browser can honour the ones that mean something here.
inline constexpr unsigned kBifStatusText = 0x0004;
inline constexpr unsigned kBifNewDialogStyle = 0x0040;
inline constexpr unsigned kBifNoNewFolderButton = 0x0200;
inline constexpr unsigned kBifShareable = 0x8000;

class FolderPicker {
public:
    // An empty initial folder starts the browser at its default place.
    FolderPicker(QString title, QString initialFolder, unsigned flags);

    // Shows the browser modally over the active window. Returns 1 when a folder with a local
    // path was chosen (see path()), 2 when the chosen item has no local path, -1 when cancelled.
    // `runner` stands in for the person (see ModalRunner.h).
    int run(const ModalRunner& runner = {});
    [[nodiscard]] QString path() const { return path_; }

private:
    QString title_;
    QString initialFolder_;
    unsigned flags_;
    QString path_;
};

}  // namespace veltrane
