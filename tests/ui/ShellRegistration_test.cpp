/*
 * Checks how the program makes itself known to a Linux desktop, and how it reads the command lines
 * a desktop starts it with. The Registration fixture fills one ShellRegistration record that
 * points into a temporary folder; its tests hand the record to writeShellRegistration and then
 * look at the files on disk as well as at the returned flags. A RegistrationResult with such flags
 * also tells refreshDesktopDatabases what changed, which is watched through small scripts placed
 * on PATH. Environment variables change for the whole process, so the old values are kept and put
 * back.
 */
#include "ui/ShellRegistration.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include "QtApplication.h"
#include "ui/Application.h"
#include "ui/ToolbarIcons.h"

namespace veltrane {
namespace {

TEST(DesktopExec, QuotesAndEscapesAsTheEntryFormatAsks) {
    struct Case {
        const char* path;
        const char* written;
    };
    // Two layers of escaping add up. Inside quotes a double quote, backquote, dollar sign or
    // backslash gets a backslash in front, and the entry file's own string rule then doubles the
    // backslashes: one backslash in the path becomes two and ends as four. A newline or tab passes
    // through the second layer alone and becomes \n or \t. A percent sign is doubled with or
    // without quotes, because a single one would start a field code such as %f.
    const Case cases[] = {
        {"/usr/bin/veltrane", "/usr/bin/veltrane"},
        {"/opt/My Apps/veltrane", "\"/opt/My Apps/veltrane\""},
        {"/opt/100%/veltrane", "/opt/100%%/veltrane"},
        {"/opt/50% off/veltrane", "\"/opt/50%% off/veltrane\""},
        {"/opt/say \"hi\"/veltrane", "\"/opt/say \\\\\"hi\\\\\"/veltrane\""},
        {"/opt/back\\slash/veltrane", "\"/opt/back\\\\\\\\slash/veltrane\""},
        {"/opt/$HOME`x`/veltrane", "\"/opt/\\\\$HOME\\\\`x\\\\`/veltrane\""},
        {"/opt/it's;(a)/veltrane", "\"/opt/it's;(a)/veltrane\""},
        {"/opt/two\nlines/veltrane", "\"/opt/two\\nlines/veltrane\""},
        {"/opt/tab\there/veltrane", "\"/opt/tab\\there/veltrane\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktopExecArgument(QString::fromUtf8(c.path)), QString::fromUtf8(c.written))
            << c.path;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty, so the content checks of the callers fail with
    // a plain message.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Registration : public ::testing::Test {
protected:
    // The share folder is not created here, so the code under test has to make it. The space in
    // the executable path forces quotes in the Exec lines, and the ratio 1.0 asks for icons of 32
    // by 32 real pixels, matching the size in the icon folder's name.
    void SetUp() override {
        test::qtApplication();
        ASSERT_TRUE(home.isValid());
        r.dataHome = home.filePath(QStringLiteral("share"));
        r.executable = QStringLiteral("/opt/Vel trane/veltrane");
        r.appIcon = applicationIcon().pixmap(QSize(32, 32), 1.0).toImage();
        r.docIcon = documentIcon().pixmap(QSize(32, 32), 1.0).toImage();
    }
    QString at(const char* relative) const { return r.dataHome + QLatin1Char('/') + relative; }

    QTemporaryDir home{test::scratchTemplate()};
    ShellRegistration r;
};

TEST_F(Registration, WritesTypeEntryAndIconsOnceAndAfterwardsOnlyWhatDiffers) {
    RegistrationResult first = writeShellRegistration(r);
    EXPECT_FALSE(first.failed);
    EXPECT_TRUE(first.mimeChanged && first.desktopChanged && first.iconsChanged);

    // Kept whole, because the repaired file is compared with it byte for byte further down.
    const QByteArray mime = readAll(at("mime/packages/veltrane.xml"));
    EXPECT_TRUE(mime.contains("<mime-type type=\"application/x-veltrane-document\">"));
    EXPECT_TRUE(mime.contains("<glob pattern=\"*.vtn\"/>"));
    EXPECT_TRUE(mime.contains("<comment>Veltrane Files</comment>"));
    const QByteArray entry = readAll(at("applications/veltrane.desktop"));
    // The newlines around a text pin it to a complete line. Without the one in front, a longer key
    // that ends in the same letters would match too.
    for (const char* line :
         {"[Desktop Entry]\n", "\nName=Veltrane\n", "\nExec=\"/opt/Vel trane/veltrane\" %f\n",
          "\nMimeType=application/x-veltrane-document;\n", "\nIcon=veltrane\n",
          "\nActions=Print;\n", "\n[Desktop Action Print]\n",
          "\nExec=\"/opt/Vel trane/veltrane\" --print %f\n"})
        EXPECT_TRUE(entry.contains(line)) << line;
    const QImage icon(at("icons/hicolor/32x32/apps/veltrane.png"));
    EXPECT_EQ(icon.size(), QSize(32, 32));
    // QImage compares the pixel format as well, and a PNG may load in another format than the
    // pixmap gave, so both sides are converted first.
    EXPECT_EQ(icon.convertToFormat(QImage::Format_ARGB32),
              r.appIcon.convertToFormat(QImage::Format_ARGB32));
    EXPECT_FALSE(
        QImage(at("icons/hicolor/32x32/mimetypes/application-x-veltrane-document.png")).isNull());

    // A normal start finds everything in place and writes nothing.
    const QDateTime written = QFileInfo(at("applications/veltrane.desktop")).lastModified();
    const RegistrationResult again = writeShellRegistration(r);
    EXPECT_FALSE(again.anyChanged() || again.failed);
    // The time stamp backs up the flags: a rewrite with the same content would still change it.
    EXPECT_EQ(QFileInfo(at("applications/veltrane.desktop")).lastModified(), written);

    // The program moved, and someone broke the type file: just those two are rewritten.
    r.executable = QStringLiteral("/usr/local/bin/veltrane");
    {
        // Leaving the inner block closes and flushes the file, so the next call reads the broken
        // content.
        QFile f(at("mime/packages/veltrane.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<mime-info/>");
    }
    const RegistrationResult moved = writeShellRegistration(r);
    EXPECT_TRUE(moved.mimeChanged && moved.desktopChanged);
    EXPECT_FALSE(moved.iconsChanged || moved.failed);
    EXPECT_EQ(readAll(at("mime/packages/veltrane.xml")), mime);
    // The new path has no space, so the quotes must be gone along with the old folder.
    EXPECT_TRUE(readAll(at("applications/veltrane.desktop"))
                    .contains("\nExec=/usr/local/bin/veltrane --print %f\n"));
    // Atomic writes leave no temporary files behind.
    EXPECT_EQ(QDir(at("applications")).entryList(QDir::Files),
              QStringList{QStringLiteral("veltrane.desktop")});
}

TEST_F(Registration, AFolderThatCannotBeWrittenOnlyReportsIt) {
    // A plain file where the data folder should be: nothing below it can be created.
    QFile blocker(home.filePath(QStringLiteral("share")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const RegistrationResult result = writeShellRegistration(r);
    EXPECT_TRUE(result.failed);
    // The flags are what refreshDesktopDatabases is given, so a failed write must not look like a
    // change.
    EXPECT_FALSE(result.anyChanged());
}

TEST_F(Registration, RefreshStartsTheToolsOnTheChangedFoldersWithoutAShell) {
    // Stand-ins for the two tools, earlier on PATH, each recording the arguments it got.
    const QString bin = home.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    for (const char* tool : {"update-mime-database", "update-desktop-database"}) {
        const QString path = bin + QLatin1Char('/') + QLatin1String(tool);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script ends each argument with a bar. A folder passed whole gives a single bar at
        // the very end, while a split at the space would show one right after "my".
        f.write(
            QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" > \"%1.args\"\n").arg(path).toUtf8());
        f.close();
        // Without the execute bit the script could not be started by its name.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QByteArray oldPath = qgetenv("PATH");
    // PATH is searched from left to right, so the scripts win over installed tools of the same
    // name.
    qputenv("PATH", bin.toUtf8() + ':' + oldPath);

    // A data folder whose name a shell would split.
    const QString dataHome = home.filePath(QStringLiteral("my share;$x"));
    RegistrationResult changes;
    changes.mimeChanged = true;
    refreshDesktopDatabases(dataHome, changes);
    // A fresh result drops mimeChanged, so the second call reports the desktop entry alone.
    changes = RegistrationResult{};
    changes.desktopChanged = true;
    refreshDesktopDatabases(dataHome, changes);
    // PATH is back before the wait below, so the tools have to be looked up during the two calls.
    qputenv("PATH", oldPath);

    // The scripts may still be running when refreshDesktopDatabases returns, so their output is
    // polled for up to ten seconds. The shell creates the file before printf fills it, hence the
    // extra pause. After a timeout the text is empty and the comparison fails.
    auto waitFor = [](const QString& path) {
        QDeadlineTimer deadline(10000);
        while (!QFileInfo::exists(path) && !deadline.hasExpired()) QThread::msleep(20);
        QThread::msleep(50);  // let the writer finish the line
        return readAll(path);
    };
    EXPECT_EQ(waitFor(bin + QStringLiteral("/update-mime-database.args")),
              (dataHome + QStringLiteral("/mime|")).toUtf8());
    EXPECT_EQ(waitFor(bin + QStringLiteral("/update-desktop-database.args")),
              (dataHome + QStringLiteral("/applications|")).toUtf8());
}

TEST_F(Registration, StartingFromATestExecutableRegistersNothing) {
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing; the restoring code below keeps the two apart.
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", r.dataHome.toUtf8());
    {
        Application app;
        ASSERT_TRUE(app.initInstance({}));
    }
    if (old.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", old);
    // SetUp did not create this folder, so its existence would show that the start wrote
    // something.
    EXPECT_FALSE(QFileInfo::exists(r.dataHome));
}

TEST(ShellCommandLine, ReadsOpenPrintAndItsOptions) {
    struct Case {
        QStringList args;
        ShellCommand::Kind kind;
        QString file;
        QString pdf;
        bool noRegister;
        bool valid;
    };
    // Unknown options are skipped and the first plain word becomes the file, so b.vtn is ignored.
    // The word after --print is the file even when it starts with a dash. --pdf turns the command
    // into a print without --print, but a print with no project is not valid.
    const Case cases[] = {
        {{}, ShellCommand::New, "", "", false, true},
        {{"a.vtn"}, ShellCommand::Open, "a.vtn", "", false, true},
        {{"--unknown", "a.vtn", "b.vtn"}, ShellCommand::Open, "a.vtn", "", false, true},
        {{"--print", "a.vtn"}, ShellCommand::Print, "a.vtn", "", false, true},
        {{"/p", "/home/x/a.vtn"}, ShellCommand::Print, "/home/x/a.vtn", "", false, true},
        {{"-p", "a.vtn", "--pdf", "o.pdf", "--no-register"},
         ShellCommand::Print,
         "a.vtn",
         "o.pdf",
         true,
         true},
        {{"--print", "-odd name.vtn"}, ShellCommand::Print, "-odd name.vtn", "", false, true},
        {{"--print"}, ShellCommand::New, "", "", false, false},
        // The PDF's project may come after it, or before it without --print.
        {{"--pdf", "o.pdf", "a.vtn"}, ShellCommand::Print, "a.vtn", "o.pdf", false, true},
        {{"a.vtn", "--pdf", "o.pdf"}, ShellCommand::Print, "a.vtn", "o.pdf", false, true},
        {{"--pdf", "o.pdf"}, ShellCommand::New, "", "", false, false},
    };
    for (const Case& c : cases) {
        const ShellCommand got = parseShellCommand(c.args);
        const std::string what = c.args.join(' ').toStdString();
        EXPECT_EQ(got.valid, c.valid) << what;
        // For a line that is not valid the remaining columns are fillers, so they are not
        // compared.
        if (!c.valid) continue;
        EXPECT_EQ(got.kind, c.kind) << what;
        EXPECT_EQ(got.file, c.file) << what;
        EXPECT_EQ(got.pdf, c.pdf) << what;
        EXPECT_EQ(got.noRegister, c.noRegister) << what;
    }
}

}  // namespace
}  // namespace veltrane
