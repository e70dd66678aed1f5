/*
 * Generates the desktop integration files in memory and stores them under the data folder.
 * registerProjectFileType() fills a ShellRegistration, writeShellRegistration() passes each file
 * to writeIfDifferent(), and the flags it returns tell refreshDesktopDatabases() which tools to
 * start. The type name ties the files together: the MIME package declares it, the desktop entry
 * lists it and the document icon is named after it, so a change must reach all three.
 */
#include "ui/ShellRegistration.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include "ui/ToolbarIcons.h"

namespace veltrane {

namespace {

// Must equal the file name of the installed executable, or registerProjectFileType() returns
// without doing anything.
constexpr const char* kProgramName = "veltrane";

QString mimePackagePath(const QString& dataHome) {
    return dataHome + QStringLiteral("/mime/packages/veltrane.xml");
}

QString desktopEntryPath(const QString& dataHome) {
    return dataHome + QStringLiteral("/applications/veltrane.desktop");
}

// The size folder is taken from the image itself: a 32 by 32 image for "apps" named "veltrane"
// goes to icons/hicolor/32x32/apps/veltrane.png.
QString iconPath(const QString& dataHome, const QImage& image, const QString& context,
                 const QString& name) {
    return QStringLiteral("%1/icons/hicolor/%2x%3/%4/%5.png")
        .arg(dataHome)
        .arg(image.width())
        .arg(image.height())
        .arg(context, name);
}

QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Writes `data` to `path` unless the file already holds exactly that. False when it had to be
// written and could not be.
bool writeIfDifferent(const QString& path, const QByteArray& data, bool& changed) {
    {
        // The sizes are compared first, so a file of another length is not read at all. The
        // enclosing block closes the file before it is replaced.
        QFile existing(path);
        if (existing.open(QIODevice::ReadOnly) && existing.size() == data.size() &&
            existing.readAll() == data)
            return true;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    // QSaveFile collects the data in a temporary file that commit() moves into place, so a failure
    // on the way leaves the old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return false;
    // The flag is raised here but never cleared, which lets both icons share iconsChanged.
    changed = true;
    return true;
}

// Started detached, the tool keeps running after the local QProcess is gone. A tool that is
// missing or does not start is not reported.
void startQuietly(const char* tool, const QString& folder) {
    const QString program = QStandardPaths::findExecutable(QString::fromLatin1(tool));
    if (program.isEmpty()) return;
    QProcess process;
    process.setProgram(program);
    process.setArguments({folder});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.startDetached();
}

}  // namespace

// Two layers are applied, and a reader undoes them in reverse. For /opt/my $x/v the space and the
// dollar sign ask for quotes, the first loop gives "/opt/my \$x/v" inside the quotes, and the
// second doubles the backslash to "/opt/my \\$x/v".
QString desktopExecArgument(const QString& argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument must be written as "" or it would vanish from the command line.
    bool quote = argument.isEmpty();
    QString quoted;
    for (const QChar c : argument) {
        if (reserved.contains(c)) quote = true;
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // Each character that gets a backslash above is also in the reserved list, so an argument left
    // unquoted has gained none.
    if (quote)
        quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    else
        quoted = argument;
    // A percent sign starts a field code in an Exec line, so a literal one is doubled: 100%x
    // becomes 100%%x.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));

    // The string escapes of the file format come on top of the quoting.
    QString out;
    for (const QChar c : quoted) {
        switch (c.unicode()) {
            case '\\':
                out += QStringLiteral("\\\\");
                break;
            case '\n':
                out += QStringLiteral("\\n");
                break;
            case '\t':
                out += QStringLiteral("\\t");
                break;
            case '\r':
                out += QStringLiteral("\\r");
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The type is spelled out in this text and must stay equal to kProjectMimeType, which the desktop
// entry and the icon name use.
QByteArray mimePackageText() {
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"application/x-veltrane-document\">\n"
        "    <comment>Veltrane Files</comment>\n"
        "    <sub-class-of type=\"application/zip\"/>\n"
        "    <glob pattern=\"*.vtn\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n");
}

// Both values go into one arg() call, so a "%2" within the path is not mistaken for a placeholder.
// "%f" has no digit and stays for the desktop to replace with the file.
QByteArray desktopEntryText(const QString& executable) {
    const QString exec = desktopExecArgument(executable);
    const QString text = QStringLiteral(
                             "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Veltrane\n"
                             "Comment=Prepare, compare and align sets of spectra\n"
                             "Exec=%1 %f\n"
                             "Icon=veltrane\n"
                             "Terminal=false\n"
                             "Categories=Science;Chemistry;\n"
                             "MimeType=%2;\n"
                             "Actions=Print;\n"
                             "\n"
                             "[Desktop Action Print]\n"
                             "Name=Print\n"
                             "Exec=%1 --print %f\n")
                             .arg(exec, QString::fromLatin1(kProjectMimeType));
    return text.toUtf8();
}

RegistrationResult writeShellRegistration(const ShellRegistration& r) {
    RegistrationResult result;
    // With an empty folder the paths would begin at the file system root, as in /mime/packages.
    if (r.dataHome.isEmpty()) {
        result.failed = true;
        return result;
    }
    // A failure is noted and the next file is still tried.
    const auto write = [&result](const QString& path, const QByteArray& data, bool& changed) {
        if (!writeIfDifferent(path, data, changed)) result.failed = true;
    };
    write(mimePackagePath(r.dataHome), mimePackageText(), result.mimeChanged);
    write(desktopEntryPath(r.dataHome), desktopEntryText(r.executable), result.desktopChanged);
    if (!r.appIcon.isNull())
        write(iconPath(r.dataHome, r.appIcon, QStringLiteral("apps"), QStringLiteral("veltrane")),
              png(r.appIcon), result.iconsChanged);
    // Icon themes look up a type's icon by its name with the slash turned into a dash, here
    // application-x-veltrane-document. A null image is skipped and does not count as a failure.
    if (!r.docIcon.isNull())
        write(
            iconPath(
                r.dataHome, r.docIcon, QStringLiteral("mimetypes"),
                QString::fromLatin1(kProjectMimeType).replace(QLatin1Char('/'), QLatin1Char('-'))),
            png(r.docIcon), result.iconsChanged);
    return result;
}

void refreshDesktopDatabases(const QString& dataHome, const RegistrationResult& changes) {
    if (changes.mimeChanged)
        startQuietly("update-mime-database", dataHome + QStringLiteral("/mime"));
    if (changes.desktopChanged)
        startQuietly("update-desktop-database", dataHome + QStringLiteral("/applications"));
}

void registerProjectFileType() {
    // Only the desktop program itself goes into the desktop: a test or benchmark executable
    // that starts the application must never become the handler of project files.
    const QString executable = QCoreApplication::applicationFilePath();
    if (QFileInfo(executable).fileName() != QLatin1String(kProgramName)) return;
    ShellRegistration r;
    r.dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (r.dataHome.isEmpty()) return;
    r.executable = executable;
    // The ratio of 1.0 keeps the image at plain pixels on a scaled screen too, so the icon's size
    // folder does not depend on the display.
    r.appIcon = applicationIcon().pixmap(QSize(32, 32), 1.0).toImage();
    r.docIcon = documentIcon().pixmap(QSize(32, 32), 1.0).toImage();
    refreshDesktopDatabases(r.dataHome, writeShellRegistration(r));
}

}  // namespace veltrane
