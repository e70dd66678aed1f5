#pragma once

// The widget tests need one QApplication for the whole run; gtest_main owns main(), so it is
// made on first use and kept until the process ends.

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdlib>

namespace veltrane::test {

// The folder that stands in for the user's configuration, data and cache folders during the
// run: settings, recent files and the file dialogs' history land here, never in ~/.config.
// It is removed when the run ends (see qtApplication), with everything in it.
inline const QString& settingsFolder() {
    static QTemporaryDir* folder = [] {
        auto* made = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/test_ui-XXXXXX"));
        // Removed by the exit routine of qtApplication, after Qt's own settings were written.
        made->setAutoRemove(false);
        return made;
    }();
    static const QString path = folder->path();
    return path;
}

// The template of a test's own scratch folder: inside the run's folder, so that whatever Qt
// writes there late (a settings file synced after the test removed its folder) goes with the
// run's folder instead of staying in the system's temporary folder.
inline QString scratchTemplate() { return settingsFolder() + QStringLiteral("/scratch-XXXXXX"); }

inline QApplication& qtApplication() {
    static QApplication* app = [] {
        // Headless by default; an explicit QT_QPA_PLATFORM still wins.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        const QByteArray root = settingsFolder().toLocal8Bit();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            setenv(name, (root + '/' + name).constData(), 1);
        // Without one, Qt makes a runtime folder of its own in the temporary folder.
        setenv("XDG_RUNTIME_DIR", (root + "/XDG_RUNTIME_DIR").constData(), 0);
        for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
            for (const auto scope : {QSettings::UserScope, QSettings::SystemScope})
                QSettings::setPath(format, scope, settingsFolder());
        static int argc = 1;
        static char name[] = "test_ui";
        static char* argv[] = {name, nullptr};
        auto* made = new QApplication(argc, argv);
        // Registered after the application, so it runs after the settings Qt keeps for the
        // run (made later, destroyed earlier) were written out.
        std::atexit([] { QDir(settingsFolder()).removeRecursively(); });
        return made;
    }();
    return *app;
}

}  // namespace veltrane::test
