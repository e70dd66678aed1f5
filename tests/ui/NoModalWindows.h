#pragma once

// While alive, a modal window that reaches the screen fails the test and is closed again. A
// test that scripts the document's user expects every question to reach the script; a box
// shown instead would be one the program asks past it, and would wait for a person who never
// comes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QString>
#include <vector>

#include "QtApplication.h"

namespace veltrane::test {

class NoModalWindows final : public QObject {
public:
    // A fixture member is made before the fixture's SetUp: the application may not exist yet
    // (a test run alone crashed here).
    NoModalWindows() { qtApplication().installEventFilter(this); }
    ~NoModalWindows() override { qApp->removeEventFilter(this); }
    NoModalWindows(const NoModalWindows&) = delete;
    NoModalWindows& operator=(const NoModalWindows&) = delete;

    // The titles (and a box's text) of the windows that showed.
    std::vector<QString> shown;

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (event->type() == QEvent::Show && dialog != nullptr && dialog->isModal()) {
            QString what = dialog->windowTitle();
            if (auto* box = qobject_cast<QMessageBox*>(dialog))
                what += QStringLiteral(": ") + box->text();
            shown.push_back(what);
            ADD_FAILURE() << "a modal window showed: " << what.toStdString();
            // Closed once its event loop runs, so the test goes on instead of hanging.
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        }
        return false;
    }
};

}  // namespace veltrane::test
