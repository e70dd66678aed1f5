/*
 * Drives the Qt side of the user interface through its modal windows without anyone at the screen.
 * Each window test scripts a Person, hands its runner to a QtDocUser or a FolderPicker, and then
 * calls the method under test. That call passes its window back to the runner, where the next
 * queued act reads it and closes it, so everything happens synchronously inside the call. The
 * tests share one QApplication, and with it one cursor stack and one clipboard, so a test has to
 * leave the cursor as it found it.
 */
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
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "QtApplication.h"
#include "document/dialogs/ScaleParams.h"
#include "ui/FolderPicker.h"
#include "ui/forms/ParamForm.h"

namespace veltrane {
namespace {

// Plays the person at the screen: each modal window the user shows is given, in order, to the
// next act, which reads it and presses its buttons as a person would; what exec() would return
// is the window's result then. A window no act is left for fails the test and is cancelled.
class Person {
public:
    using Act = std::function<void(QDialog&)>;
    Person() = default;
    explicit Person(std::initializer_list<Act> acts) : acts_(acts) {}
    void then(Act act) { acts_.push_back(std::move(act)); }
    // The returned function holds a pointer to this Person, not a copy of its acts. The Person
    // must therefore stay alive and in place while a runner is in use, and acts added with then()
    // after the runner was handed over are still found.
    [[nodiscard]] ModalRunner runner() {
        return [this](QDialog& window) {
            ++shown;
            if (acts_.empty()) {
                ADD_FAILURE() << "unexpected window " << window.windowTitle().toStdString();
                return static_cast<int>(QDialog::Rejected);
            }
            // The act leaves the queue before it runs, so if it makes a second window open, that
            // window gets the following act and not this one again.
            const Act act = std::move(acts_.front());
            acts_.pop_front();
            act(window);
            // The window is never executed here, so the result is what the act's accept(),
            // reject() or button click set. An act that returns early leaves it at QDialog's
            // initial value, which is Rejected.
            return window.result();
        };
    }
    [[nodiscard]] bool done() const { return acts_.empty(); }
    int shown = 0;

private:
    std::deque<Act> acts_;
};

// click() runs the connected slots before it returns, so a caller can check the form's result on
// the next line. The form must have a button with the object name "ok", because the pointer is
// used unchecked.
void pressOk(QDialog& form) { form.findChild<QPushButton*>(QStringLiteral("ok"))->click(); }

TEST(QtFilter, TurnsPipeSeparatedPairsIntoQtFilters) {
    struct Case {
        const char* in;
        const char* out;
    };
    // In "Text (*.txt)|*.txt;*.dat||" the bracketed part of the description gives way to the
    // pattern part, whose semicolons become spaces: "Text (*.txt *.dat)". Pairs are joined with
    // ";;", "*.*" becomes "*", and a description without a pattern yields nothing.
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
    // The cursor stack belongs to the shared application, so a cursor left over from an earlier
    // test would spoil the checks below.
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    {
        QtDocUser user;
        user.beginWaitCursor();
        user.beginWaitCursor();
        user.endWaitCursor();
        // Two begins and one end leave one wait open, so the cursor must still be there; the
        // second end removes it.
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        user.endWaitCursor();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);

        // An unmatched end must not pop a cursor set by someone else.
        QApplication::setOverrideCursor(Qt::CrossCursor);
        user.endWaitCursor();
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
        // Takes the foreign cursor off again, so that the last check of the test sees what the
        // QtDocUser itself leaves behind.
        QApplication::restoreOverrideCursor();

        // A user that goes away in the middle of a command leaves the normal cursor.
        WaitCursor outer(user);
        // This begin has no matching end. At the closing brace outer goes first, while user still
        // exists, and the destruction of user has to clear what remains.
        user.beginWaitCursor();
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(QtDocUser, DialogShowsWithoutTheWaitCursorAndGetsItBack) {
    test::qtApplication();
    QtDocUser user;
    ScaleParams dlg;
    const WaitCursor wait(user);
    // A marker that is neither null nor a real cursor, and is never dereferenced. If the act did
    // not run, during would keep this value and the null check would fail.
    const QCursor* during = reinterpret_cast<const QCursor*>(1);
    Person person{[&during](QDialog& form) {
        during = QApplication::overrideCursor();
        pressOk(form);
    }};
    user.setModalRunner(person.runner());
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
    bool stayedOpen = false;
    // Type an out-of-range factor, read the warning, correct the value, OK.
    Person person{[&](QDialog& window) {
        auto* form = qobject_cast<ParamForm*>(&window);
        // Inside an act, a failed ASSERT leaves just the lambda, not the test. The window then
        // counts as rejected and the checks after runDialog() still run.
        ASSERT_NE(form, nullptr);
        // Collects the form's warnings in a list, so the test can check both their text and their
        // number.
        form->showMessage = [&shown](const QString& text) { shown.push_back(text); };
        auto* factor = form->findChild<QLineEdit*>(QStringLiteral("factor"));
        factor->setText(QStringLiteral("200"));
        pressOk(*form);
        stayedOpen = form->result() != QDialog::Accepted;
        factor->setText(QStringLiteral("2"));
        pressOk(*form);
    }};
    user.setModalRunner(person.runner());
    EXPECT_TRUE(user.runDialog(dlg));
    EXPECT_TRUE(stayedOpen);
    // Exactly one message: the OK with 200 gave it, and the OK with 2 passed silently.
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
    Person person{[](QDialog& form) { form.reject(); }};
    user.setModalRunner(person.runner());
    EXPECT_FALSE(user.runDialog(dlg));
    EXPECT_EQ(person.shown, 1);
}

TEST(QtDocUser, MessagesAndQuestionsCarryTheApplicationTitle) {
    test::qtApplication();
    QtDocUser user;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Both copies of this act write to the same title and icon, so the checks after each message()
    // see the values of the latest box.
    const auto record = [&](QDialog& w) {
        auto* box = qobject_cast<QMessageBox*>(&w);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    };
    Person person{record, record};
    user.setModalRunner(person.runner());
    user.message("Window too large", MessageKind::Error);
    EXPECT_EQ(title, QStringLiteral("Veltrane"));
    EXPECT_EQ(icon, QMessageBox::Critical);
    user.message("Done", MessageKind::Notice);
    EXPECT_EQ(icon, QMessageBox::Information);

    struct Case {
        QMessageBox::StandardButton press;
        Answer answer;
    };
    for (const Case c : {Case{QMessageBox::Yes, Answer::Yes}, Case{QMessageBox::No, Answer::No},
                         Case{QMessageBox::Cancel, Answer::Cancel}}) {
        // Emptied in each round, so that a title left from the previous box cannot satisfy the
        // check.
        title.clear();
        // Capturing c by reference is fine because ask() runs the act within the same pass of the
        // loop.
        person.then([&](QDialog& w) {
            auto* box = qobject_cast<QMessageBox*>(&w);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            // button() returns null for a button the box does not have, so the three rounds also
            // rely on Yes, No and Cancel all being offered.
            box->button(c.press)->click();
        });
        EXPECT_EQ(user.ask("Save changes?"), c.answer);
        EXPECT_EQ(title, QStringLiteral("Veltrane"));
    }
    EXPECT_TRUE(person.done());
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
    Person person;
    // The runner is set once, while the queue is still empty; the acts for saving and for opening
    // are added later, each just before its call.
    user.setModalRunner(person.runner());
    person.then([&](QDialog& window) {
        auto* dialog = qobject_cast<QFileDialog*>(&window);
        ASSERT_NE(dialog, nullptr);
        filters = dialog->nameFilters();
        confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        // Moves the dialog into the scratch folder, so the bare name typed below refers to a place
        // where no peaks.csv exists and no overwrite question comes up.
        dialog->setDirectory(dir.path());
        // selectFile() leaves the name field alone while it has the focus, which depends on
        // when the dialog became active: the name is typed into the field itself.
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(QStringLiteral("peaks"));
        window.accept();  // QFileDialog's own accept() is protected
    });
    const auto path = user.saveFile(spec);
    ASSERT_TRUE(path.has_value());
    // "peaks" was typed without an extension, so ".csv" comes from the dialog's default extension.
    EXPECT_EQ(QFileInfo(QString::fromStdString(*path)).fileName(), QStringLiteral("peaks.csv"));
    EXPECT_EQ(filters,
              QStringList({QStringLiteral("CSV Files (*.csv)"), QStringLiteral("All Files (*)")}));
    EXPECT_TRUE(confirmsOverwrite);

    person.then([](QDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(user.openFile(spec), std::nullopt);
    EXPECT_TRUE(person.done());
}

TEST(QtDocUser, ClipboardGetsTheText) {
    test::qtApplication();
    QtDocUser user;
    user.setClipboardText("1\t2\r\n3\t4\r\n");
    // Tabs and CR LF line ends must arrive unchanged.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("1\t2\r\n3\t4\r\n"));
}

TEST(FolderPicker, CancelGivesMinusOne) {
    test::qtApplication();
    FolderPicker dialog(QStringLiteral("Select Folder for import..."), QString(), 0x240);
    QString title;
    Person person{[&title](QDialog& w) {
        title = w.windowTitle();
        w.reject();
    }};
    // run() reports -1 for a cancelled window and 1 for an accepted one, as the next test shows.
    EXPECT_EQ(dialog.run(person.runner()), -1);
    EXPECT_EQ(title, QStringLiteral("Select Folder for import..."));
    EXPECT_TRUE(dialog.path().isEmpty());
}

TEST(FolderPicker, OkOnTheInitialFolderChoosesIt) {
    test::qtApplication();
    QTemporaryDir root{test::scratchTemplate()};
    ASSERT_TRUE(root.isValid());
    // The folder has to exist: canonicalPath() is empty for a missing one, and two empty paths
    // would compare as equal below.
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("spectra")));
    const QString initial = QDir(root.path()).filePath(QStringLiteral("spectra"));
    FolderPicker dialog(QStringLiteral("Select Folder for export..."), initial, 0x8040);
    Person person{[](QDialog& w) { w.accept(); }};
    EXPECT_EQ(dialog.run(person.runner()), 1);
    // Compared in canonical form, so that a temporary folder reached through a symbolic link does
    // not make equal folders look different.
    EXPECT_EQ(QDir(dialog.path()).canonicalPath(), QDir(initial).canonicalPath());

    QtDocUser user;
    person.then([](QDialog& w) { w.reject(); });
    user.setModalRunner(person.runner());
    // Cancelling gives no path even though an initial folder was passed in, so the initial folder
    // is not mistaken for a choice.
    EXPECT_EQ(user.pickFolder("Select Folder for export...", initial.toStdString()), std::nullopt);
}

}  // namespace
}  // namespace veltrane
