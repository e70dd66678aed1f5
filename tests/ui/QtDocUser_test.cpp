#include "ui/QtDocUser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QtApplication.h"
#include "document/dialogs/ScaleParams.h"
#include "ui/FolderPicker.h"

namespace veltrane {
namespace {

// Acts on the next modal window once it is up; the call that shows it runs meanwhile.
void onNextModal(std::function<void(QWidget*)> act, QWidget* notThis = nullptr) {
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act), notThis, tries] {
        QWidget* modal = QApplication::activeModalWidget();
        if ((modal == nullptr || modal == notThis) && ++*tries < 500) return;
        timer->stop();
        timer->deleteLater();
        if (modal != nullptr && modal != notThis) act(modal);
    });
    timer->start(10);
}

// Acts on the next file dialog shown, and again while that dialog stays open: a file dialog
// still reading its folder may not take the first accept, and a test must not hang on it.
// Only that one dialog is acted on; after 30 s it is rejected.
void onNextFileDialog(std::function<void(QFileDialog*)> act) {
    auto* timer = new QTimer;
    auto target = std::make_shared<QPointer<QFileDialog>>();
    auto tries = std::make_shared<int>(0);
    auto seen = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act), target, tries, seen] {
        const auto stop = [timer] {
            timer->stop();
            timer->deleteLater();
        };
        if (!*seen) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) *target = d;
            *seen = !target->isNull();
            if (!*seen && ++*tries >= 3000) stop();
            return;
        }
        QFileDialog* dialog = target->data();
        if (dialog == nullptr || !dialog->isVisible()) return stop();
        if (++*tries >= 3000) {
            dialog->reject();
            return stop();
        }
        act(dialog);
    });
    timer->start(10);
}

TEST(QtFilter, TurnsPipeSeparatedPairsIntoQtFilters) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"CSV Files (*.csv)|*.csv||", "CSV Files (*.csv)"},
        {"VTN Files (*.vtn)|*.vtn", "VTN Files (*.vtn)"},
        {"CSV Files (*.csv)|*.csv|TAB delimited Files (*.txt)|*.txt|All Files (*.*)|*.*||",
         "CSV Files (*.csv);;TAB delimited Files (*.txt);;All Files (*)"},
        // The list ends at the first empty entry, whatever follows it.
        {"CSV Files (*.csv)|*.csv||All Files (*.*)|*.*||", "CSV Files (*.csv)"},
        // Patterns come from the pattern part, also when the description shows none or others.
        {"Spectra|*.txt;*.csv||", "Spectra (*.txt *.csv)"},
        {"Text (*.txt)|*.txt;*.dat||", "Text (*.txt *.dat)"},
        {"", ""},
        {"Lonely description", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toQtFilter(c.in), QString::fromLatin1(c.out)) << c.in;
    }
}

TEST(QtDocUser, WaitCursorNestsAndEndsBalanced) {
    test::qtApplication();
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    {
        QtDocUser user;
        user.beginWaitCursor();
        user.beginWaitCursor();
        user.endWaitCursor();
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        user.endWaitCursor();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);

        // An unmatched end must not pop a cursor set by someone else.
        QApplication::setOverrideCursor(Qt::CrossCursor);
        user.endWaitCursor();
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
        QApplication::restoreOverrideCursor();

        // A user that goes away in the middle of a command leaves the normal cursor.
        WaitCursor outer(user);
        user.beginWaitCursor();
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(QtDocUser, DialogShowsWithoutTheWaitCursorAndGetsItBack) {
    test::qtApplication();
    QtDocUser user;
    ScaleParams dlg;
    const WaitCursor wait(user);
    const QCursor* during = reinterpret_cast<const QCursor*>(1);
    onNextModal([&during](QWidget* form) {
        during = QApplication::overrideCursor();
        form->findChild<QPushButton*>(QStringLiteral("ok"))->click();
    });
    EXPECT_TRUE(user.runDialog(dlg));
    EXPECT_EQ(during, nullptr);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
}

TEST(QtDocUser, RunDialogStaysOpenOnAnInvalidValueAndReturnsTheCorrectedOne) {
    test::qtApplication();
    QtDocUser user;
    ScaleParams dlg;
    std::vector<QString> shown;
    QWidget* form = nullptr;
    const auto pressOk = [&form] { form->findChild<QPushButton*>(QStringLiteral("ok"))->click(); };
    // Type an out-of-range factor, read the warning, close it, correct the value, OK.
    onNextModal([&](QWidget* f) {
        form = f;
        f->findChild<QLineEdit*>(QStringLiteral("factor"))->setText(QStringLiteral("200"));
        onNextModal(
            [&](QWidget* box) {
                shown.push_back(static_cast<QMessageBox*>(box)->text());
                static_cast<QMessageBox*>(box)->accept();
                QTimer::singleShot(0, [&] {
                    form->findChild<QLineEdit*>(QStringLiteral("factor"))
                        ->setText(QStringLiteral("2"));
                    pressOk();
                });
            },
            f);
        pressOk();
    });
    EXPECT_TRUE(user.runDialog(dlg));
    ASSERT_EQ(shown.size(), 1u);
    // The standard text first, then the field it is about.
    EXPECT_EQ(shown.front(),
              QStringLiteral("Enter a number between 1e-11 and 100.\n(Scaling factor)"));
    EXPECT_EQ(dlg.factor, 2.0);
}

TEST(QtDocUser, CancelledDialogReturnsFalse) {
    test::qtApplication();
    QtDocUser user;
    ScaleParams dlg;
    onNextModal([](QWidget* form) { static_cast<QDialog*>(form)->reject(); });
    EXPECT_FALSE(user.runDialog(dlg));
}

TEST(QtDocUser, MessagesAndQuestionsCarryTheApplicationTitle) {
    test::qtApplication();
    QtDocUser user;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    const auto record = [&](QWidget* w) {
        auto* box = static_cast<QMessageBox*>(w);
        title = box->windowTitle();
        icon = box->icon();
        box->accept();
    };
    onNextModal(record);
    user.message("Window too large", MessageKind::Error);
    EXPECT_EQ(title, QStringLiteral("Veltrane"));
    EXPECT_EQ(icon, QMessageBox::Critical);
    onNextModal(record);
    user.message("Done", MessageKind::Notice);
    EXPECT_EQ(icon, QMessageBox::Information);

    struct Case {
        QMessageBox::StandardButton press;
        Answer answer;
    };
    for (const Case c : {Case{QMessageBox::Yes, Answer::Yes}, Case{QMessageBox::No, Answer::No},
                         Case{QMessageBox::Cancel, Answer::Cancel}}) {
        onNextModal([&](QWidget* w) {
            auto* box = static_cast<QMessageBox*>(w);
            title = box->windowTitle();
            box->button(c.press)->click();
        });
        EXPECT_EQ(user.ask("Save changes?"), c.answer);
        EXPECT_EQ(title, QStringLiteral("Veltrane"));
    }
}

TEST(QtDocUser, SaveFileOffersTheFiltersAndAddsTheDefaultExtension) {
    test::qtApplication();
    QTemporaryDir dir{test::scratchTemplate()};
    ASSERT_TRUE(dir.isValid());
    QtDocUser user;
    const FileDialogSpec spec{.title = "Export peaks",
                              .filter = "CSV Files (*.csv)|*.csv|All Files (*.*)|*.*||",
                              .defaultExtension = "csv",
                              .initialName = "*.csv",
                              .overwritePrompt = true};
    QStringList filters;
    bool confirmsOverwrite = false;
    onNextFileDialog([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        dialog->setDirectory(dir.path());
        // selectFile() leaves the name field alone while it has the focus, which depends on
        // when the dialog became active: the name is typed into the field itself.
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(QStringLiteral("peaks"));
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog's own accept() is protected
    });
    const auto path = user.saveFile(spec);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(QFileInfo(QString::fromStdString(*path)).fileName(), QStringLiteral("peaks.csv"));
    EXPECT_EQ(filters,
              QStringList({QStringLiteral("CSV Files (*.csv)"), QStringLiteral("All Files (*)")}));
    EXPECT_TRUE(confirmsOverwrite);

    onNextFileDialog([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(user.openFile(spec), std::nullopt);
}

TEST(QtDocUser, ClipboardGetsTheText) {
    test::qtApplication();
    QtDocUser user;
    user.setClipboardText("1\t2\r\n3\t4\r\n");
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("1\t2\r\n3\t4\r\n"));
}

TEST(FolderPicker, CancelGivesMinusOne) {
    test::qtApplication();
    FolderPicker dialog(QStringLiteral("Select Folder for import..."), QString(), 0x240);
    QString title;
    onNextModal([&title](QWidget* w) {
        title = w->windowTitle();
        static_cast<QDialog*>(w)->reject();
    });
    EXPECT_EQ(dialog.run(), -1);
    EXPECT_EQ(title, QStringLiteral("Select Folder for import..."));
    EXPECT_TRUE(dialog.path().isEmpty());
}

TEST(FolderPicker, OkOnTheInitialFolderChoosesIt) {
    test::qtApplication();
    QTemporaryDir root{test::scratchTemplate()};
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("spectra")));
    const QString initial = QDir(root.path()).filePath(QStringLiteral("spectra"));
    FolderPicker dialog(QStringLiteral("Select Folder for export..."), initial, 0x8040);
    onNextModal([](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
    EXPECT_EQ(dialog.run(), 1);
    EXPECT_EQ(QDir(dialog.path()).canonicalPath(), QDir(initial).canonicalPath());

    QtDocUser user;
    onNextModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(user.pickFolder("Select Folder for export...", initial.toStdString()), std::nullopt);
}

}  // namespace
}  // namespace veltrane
