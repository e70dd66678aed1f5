// The tests' own surroundings: they must leave the person's configuration alone, and the
// scripts that build the release tree must agree on how it is configured.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include "QtApplication.h"

namespace veltrane {
namespace {

TEST(TestEnvironment, SettingsAndDialogHistoryStayOutOfTheUsersConfiguration) {
    test::qtApplication();
    const QString home = QDir::homePath();
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Other tests point the settings at folders of their own; none of them is the home's.
    const auto outsideHome = [&home](const QString& path) {
        return !path.startsWith(home + QStringLiteral("/."));
    };
    EXPECT_TRUE(config.startsWith(test::settingsFolder())) << config.toStdString();
    // Qt's own file dialogs keep their history in the "QtProject" settings.
    const QSettings dialogs(QSettings::UserScope, QStringLiteral("QtProject"));
    EXPECT_TRUE(outsideHome(dialogs.fileName())) << dialogs.fileName().toStdString();
    const QSettings program(QStringLiteral("Nordvik Lab"), QStringLiteral("Veltrane"));
    EXPECT_TRUE(outsideHome(program.fileName())) << program.fileName().toStdString();
}

// A run of tests that write settings, open file dialogs and make scratch folders (the main
// window's tests do all three) leaves nothing in the temporary folder.
TEST(TestEnvironment, ARunLeavesNothingInTheTemporaryFolder) {
    test::qtApplication();
    if (qEnvironmentVariableIsSet("VELTRANE_INNER_RUN")) GTEST_SKIP() << "the inner run";
    QTemporaryDir temp(test::scratchTemplate());
    ASSERT_TRUE(temp.isValid());
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temp.path());
    env.insert(QStringLiteral("VELTRANE_INNER_RUN"), QStringLiteral("1"));
    run.setProcessEnvironment(env);
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=MainWindowTest.*:Shell.*:HistoryDock*:TestEnvironment.*"),
               QStringLiteral("--gtest_brief=1")});
    ASSERT_TRUE(run.waitForFinished(120000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardOutput().toStdString();
    const QStringList left =
        QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(QStringLiteral(", ")).toStdString();
}

// The arguments a script passes to setup.sh for build/release.
QString releaseSetupArguments(const QString& script) {
    QFile f(QStringLiteral(VELTRANE_SOURCE_DIR "/scripts/") + script);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("<unreadable>");
    const QRegularExpression line(QStringLiteral(R"(scripts/setup\.sh build/release([^\n]*))"));
    const QRegularExpressionMatch m = line.match(QString::fromUtf8(f.readAll()));
    return m.hasMatch() ? m.captured(1).trimmed() : QStringLiteral("<no setup of build/release>");
}

TEST(TestEnvironment, RunAndTestScriptsConfigureTheReleaseTreeAlike) {
    EXPECT_EQ(releaseSetupArguments(QStringLiteral("run.sh")),
              releaseSetupArguments(QStringLiteral("test.sh")));
}

}  // namespace
}  // namespace veltrane
