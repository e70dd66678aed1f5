#include <QApplication>

#include "ui/CVeltraneApp.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    veltrane::CVeltraneApp theApp;
    if (!theApp.initInstance(QApplication::arguments().mid(1))) return 1;
    if (theApp.done()) return 0;
    return QApplication::exec();
}
