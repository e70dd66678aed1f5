#pragma once

// The widget tests need one QApplication for the whole run; gtest_main owns main(), so it is
// made on first use and kept until the process ends.

#include <QApplication>

#include <cstdlib>

namespace veltrane::test {

inline QApplication& qtApplication() {
    static QApplication* app = [] {
        // Headless by default; an explicit QT_QPA_PLATFORM still wins.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "test_ui";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

}  // namespace veltrane::test
