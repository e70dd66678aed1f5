// The tests' own surroundings: they must leave the person's configuration alone, and the
// scripts that build the release tree must agree on how it is configured.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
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
