/*
 * Drives a real MainWindow by its command ids and checks what the history dock, the File menu and
 * the recipe form make of them. The fixture directs QSettings to a temporary folder before it
 * builds the window, then fetches the dock as a child of it. Tests fill documents with two small
 * spectra, run commands on them and read the outcome from the dock's table, the document's
 * settings or the recipe written. Where a command asks something, a scripted user answers, so the
 * answers have to be queued before the action starts.
 */
#include "ui/HistoryDock.h"

#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <functional>
#include <string>
#include <vector>

#include "../document/FakeUi.h"
#include "DesktopFixture.h"
#include "MenuPath.h"
#include "document/dialogs/RecipeChoiceParams.h"
#include "ui/DocumentWindow.h"
#include "ui/MainWindow.h"
#include "ui/Preferences.h"
#include "ui/UiCommands.h"

namespace veltrane {
namespace {

class HistoryDockTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApplication();
        ASSERT_TRUE(settings.isValid());
        // setPath only affects QSettings objects made afterwards, so both formats are redirected
        // before the window exists and can read a preference.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
        frame = std::make_unique<MainWindow>();
        frame->resize(1000, 700);
        // The window has to be shown: a dock in a hidden window reports isVisible() as false,
        // whatever its own state.
        frame->show();
        dock = frame->findChild<HistoryDock*>(QStringLiteral("historyDock"));
        ASSERT_NE(dock, nullptr);
    }
    // The changed documents would ask whether to save them as the window closes.
    void TearDown() override {
        for (QMdiSubWindow* w : frame->mdiArea()->subWindowList())
            if (auto* child = qobject_cast<DocumentWindow*>(w)) child->doc().setModified(false);
    }
    // Gives 50 points at x 1000 to 1049 in two spectra, all of them positive. Point 8, for
    // example, is x 1008 with the values 2 and 5.
    static void loadInto(DocumentWindow& child) {
        std::vector<double> x, a, b;
        for (int i = 0; i < 50; ++i) {
            x.push_back(1000.0 + i);
            a.push_back(1.0 + i % 7);
            b.push_back(2.0 + i % 5);
        }
        testing::loadRows(child.doc().set, x, {a, b});
    }
    // item() is null for a cell that was never filled, so assert the row count before reading a
    // row.
    QString cell(int row, int column) const { return dock->table()->item(row, column)->text(); }

    // Declared before the window, so it is destroyed after it and the settings folder outlasts the
    // window.
    QTemporaryDir settings{test::scratchTemplate()};
    std::unique_ptr<MainWindow> frame;
    HistoryDock* dock = nullptr;
};

TEST_F(HistoryDockTest, ListsTheActiveDocumentsEntriesAfterEveryCommandAndOnSwitching) {
    DocumentWindow* first = frame->newDocument();
    loadInto(*first);
    frame->onCommand(kCmdViewHistory);
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(frame->action(kCmdViewHistory)->isChecked());
    // Rows put straight into the set are not a command, so they leave no entry.
    EXPECT_EQ(dock->table()->rowCount(), 0);

    frame->onCommand(kCmdRelativeIntensities);
    frame->onCommand(kCmdRemoveNegative);
    ASSERT_EQ(dock->table()->rowCount(), 2);
    EXPECT_EQ(cell(0, HistoryDock::kStep), QStringLiteral("relative"));
    EXPECT_EQ(cell(1, HistoryDock::kStep), QStringLiteral("remove-negative"));
    EXPECT_EQ(cell(1, HistoryDock::kSpectra), QStringLiteral("2"));
    EXPECT_EQ(cell(1, HistoryDock::kPoints), QStringLiteral("50"));
    frame->onCommand(kCmdUndoProcess);
    EXPECT_EQ(dock->table()->rowCount(), 1);

    // The new document has run no command and empties the table; going back to the first shows its
    // one remaining entry again.
    DocumentWindow* second = frame->newDocument();
    frame->mdiArea()->setActiveSubWindow(second);
    EXPECT_EQ(dock->table()->rowCount(), 0);
    frame->mdiArea()->setActiveSubWindow(first);
    EXPECT_EQ(dock->table()->rowCount(), 1);

    // The command toggles: the same id that opened the dock now hides it.
    frame->onCommand(kCmdViewHistory);
    EXPECT_FALSE(dock->isVisible());
}

TEST_F(HistoryDockTest, RecipeCommandsSitInTheFileMenuAndTheSidecarSettingReachesTheDocument) {
    DocumentWindow* child = frame->newDocument();
    loadInto(*child);
    QMenu* file = test::menuAt(frame->menuBar(), {QStringLiteral("File")});
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->actions().contains(frame->action(kCmdSaveRecipe)));
    EXPECT_TRUE(file->actions().contains(frame->action(kCmdApplyRecipe)));

    EXPECT_FALSE(Preferences::historySidecar());
    frame->onCommand(kCmdRelativeIntensities);
    EXPECT_FALSE(child->doc().settings.historySidecar);
    // The document already exists when the preference changes, so the new value has to reach it
    // with a later command and not only at its creation.
    Preferences::setHistorySidecar(true);
    frame->onCommand(kCmdRemoveNegative);
    EXPECT_TRUE(child->doc().settings.historySidecar);

    // "Digits in tables": 6 by default, stored by the dialog, in the document before a command.
    EXPECT_EQ(Preferences::tableDigits(), 6);
    PreferencesDialog dialog;
    EXPECT_EQ(dialog.tableDigitsBox()->value(), 6);
    // Zero is shown as a word in the box but stored as the number 0.
    dialog.tableDigitsBox()->setValue(0);
    EXPECT_EQ(dialog.tableDigitsBox()->text(), QStringLiteral("full"));
    dialog.accept();
    EXPECT_EQ(Preferences::tableDigits(), 0);
    frame->onCommand(kCmdRelativeIntensities);
    EXPECT_EQ(child->doc().settings.tableDigits, 0);
}

// Save as Recipe opens its own form (the choice of import and export steps), then the file
// picker; both places that offer it write the same recipe. The script's answer goes through the
// real form, so a dialog with no form fails here as it would in front of the person.
TEST_F(HistoryDockTest, SaveAsRecipeRunsThroughItsFormFromTheDockAndTheFileMenu) {
    testing::FakeUser user;
    frame->setDocumentScript(&user);
    DocumentWindow* child = frame->newDocument();
    loadInto(*child);
    frame->onCommand(kCmdViewHistory);
    frame->onCommand(kCmdRelativeIntensities);
    frame->onCommand(kCmdRemoveNegative);
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());

    // Runs one save from start to finish and returns the text of the file. It expects exactly one
    // form, no message and no queued answer left over.
    const auto saveThrough = [&](const std::function<void()>& start, const QString& name,
                                 bool tickImports) {
        // The script keeps its records between runs; without clearing them the second run would
        // also see the first one's dialog.
        user.dialogsShown.clear();
        user.messages.clear();
        user.fillDialog<RecipeChoiceParams>(
            [tickImports](RecipeChoiceParams& d) { d.imports = tickImports; });
        user.queuePath(out.filePath(name).toStdString());
        start();
        EXPECT_EQ(user.dialogsShown, std::vector<std::string>{RecipeChoiceParams::kId});
        EXPECT_TRUE(user.scriptUsedUp());
        EXPECT_EQ(user.messageTexts(), std::vector<std::string>{});
        QFile written(out.filePath(name));
        EXPECT_TRUE(written.open(QIODevice::ReadOnly)) << name.toStdString();
        return QString::fromUtf8(written.readAll());
    };

    auto* button = dock->findChild<QPushButton*>(QStringLiteral("saveRecipe"));
    ASSERT_NE(button, nullptr);
    const QString fromDock = saveThrough([&] { button->click(); }, "dock.txt", false);
    // The line breaks around the names make sure that both steps are whole lines, next to each
    // other and in the order they ran.
    EXPECT_TRUE(fromDock.contains(QStringLiteral("\nrelative\nremove-negative\n")))
        << fromDock.toStdString();
    const QString fromMenu =
        saveThrough([&] { frame->action(kCmdSaveRecipe)->trigger(); }, "menu.txt", true);
    // The two runs differ in the imports choice, yet the text is the same: the rows came from
    // loadInto and not from an import.
    EXPECT_EQ(fromMenu, fromDock);
}

}  // namespace
}  // namespace veltrane
