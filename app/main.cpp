/*
 * Enters the Qt event loop unless start-up fails or already reports being done.
 */
#include <QApplication>

#include "ui/Application.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    veltrane::Application theApp;
    // mid(1) drops the program name.
    if (!theApp.initInstance(QApplication::arguments().mid(1))) return 1;
    if (theApp.done()) return 0;
    return QApplication::exec();
}
