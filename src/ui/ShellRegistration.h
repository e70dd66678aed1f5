#pragma once

// The project file type in the desktop: a shared-mime-info package for *.vtn, a desktop entry
// that opens and prints such files with this program, and the icons they name, all under the
// person's XDG data folder. Files are rewritten only when their content differs, so a normal
// start writes nothing; the desktop's databases are refreshed only after a change.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace veltrane {

inline constexpr const char* kProjectMimeType = "application/x-veltrane-document";

struct ShellRegistration {
    QString dataHome;    // the XDG data folder; mime/, applications/ and icons/ go under it
    QString executable;  // absolute path of the program the desktop starts
    QImage appIcon;      // written as the entry's icon (PNG)
    QImage docIcon;      // written as the file type's icon (PNG)
};

// What a registration changed on disk (each flag: that file was missing or different and has
// been written). `failed` when a file could not be written; the rest may still have been.
struct RegistrationResult {
    bool mimeChanged = false;
    bool desktopChanged = false;
    bool iconsChanged = false;
    bool failed = false;
    [[nodiscard]] bool anyChanged() const { return mimeChanged || desktopChanged || iconsChanged; }
};

// One argument of an Exec line: quoted when it holds a reserved character, with the escapes
// the desktop entry format asks for (", `, $ and \ inside quotes, % doubled, and the string
// escapes for backslash and control characters applied on top).
QString desktopExecArgument(const QString& argument);

// The file contents, as written.
QByteArray mimePackageText();
QByteArray desktopEntryText(const QString& executable);

// Writes what is missing or different, each file atomically. Never throws; a folder that
// cannot be written only sets `failed`.
RegistrationResult writeShellRegistration(const ShellRegistration& registration);

// Starts update-mime-database and update-desktop-database on the folders that changed, when
// the tools are installed; does not wait for them.
void refreshDesktopDatabases(const QString& dataHome, const RegistrationResult& changes);

// The registration the program does at start-up: this executable, the person's data folder and
// the program's icons; then the refresh. Silent on every failure.
void registerProjectFileType();

}  // namespace veltrane
