#pragma once

// The widget tests need one QApplication for the whole run; gtest_main owns main(), so it is
// made on first use and kept until the process ends.

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdlib>

namespace veltrane::test {

// The folder that stands in for the user's configuration, data and cache folders during the
// run: settings, recent files and the file dialogs' history land here, never in ~/.config.
inline const QString& settingsFolder() {
    static QTemporaryDir* folder = new QTemporaryDir;
    static const QString path = folder->path();
    return path;
}

inline QApplication& qtApplication() {
    static QApplication* app = [] {
        // Headless by default; an explicit QT_QPA_PLATFORM still wins.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        const QByteArray root = settingsFolder().toLocal8Bit();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            setenv(name, (root + '/' + name).constData(), 1);
        for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
            for (const auto scope : {QSettings::UserScope, QSettings::SystemScope})
                QSettings::setPath(format, scope, settingsFolder());
        static int argc = 1;
        static char name[] = "test_ui";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

}  // namespace veltrane::test
