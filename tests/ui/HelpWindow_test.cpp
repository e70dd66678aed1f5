#include "ui/HelpWindow.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QUrl>
#include <cstdlib>
#include <string>
#include <vector>

#include "QtApplication.h"
#include "document/CommandIds.h"
#include "document/CommandRegistry.h"
#include "ui/MainWindow.h"

namespace veltrane {
namespace {

// Looks at the shared window alone when no parent is given. Otherwise the windows among the
// parent's children are searched at any depth, so a manual opened without that parent is not found
// and the result is null.
HelpWindow* visibleHelpWindow(QWidget* under = nullptr) {
    const QList<HelpWindow*> all =
        under ? under->findChildren<HelpWindow*>() : QList<HelpWindow*>{&HelpWindow::shared()};
    for (HelpWindow* w : all)
        if (w->isVisible()) return w;
    return nullptr;
}

TEST(Help, HelpTopicsOpensTheContentsPageOfTheBuiltInManual) {
    test::qtApplication();
    // The shared window outlives a test. Left open by an earlier one, it would make the check
    // below pass even if the command did nothing.
    HelpWindow::shared().hide();
    MainWindow frame;
    frame.onCommand(kCmdHelpTopics);
    HelpWindow* help = visibleHelpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->currentPage(), QStringLiteral("index.md"));
    // The page is the manual itself, rendered, not an empty browser.
    EXPECT_TRUE(help->browser()->toPlainText().contains(QStringLiteral("Veltrane user manual")));
    HelpWindow::shared().hide();
}

TEST(Help, EveryMappedDialogOpensAHeadingThatExistsInTheManual) {
    test::qtApplication();
    // Every registered command's dialogs, and the dialogs whose topic no registration gives (one
    // two commands share, the spectrum properties, the desktop's own).
    std::vector<std::string> ids = {"dlgCrop", "sampProp", "figureExport", "preferences"};
    for (const CommandRegistration& r : commandRegistry().all()) {
        if (r.dialog) ids.emplace_back(r.dialog()->id());
        for (DialogFactory make : r.shownDialogs) ids.emplace_back(make()->id());
    }
    HelpWindow help;
    for (const std::string& id : ids) {
        const HelpTopic topic = helpTopicForDialog(QString::fromStdString(id));
        help.open(topic);
        EXPECT_EQ(help.currentPage(), topic.page) << id;
        EXPECT_FALSE(topic.heading.isEmpty()) << id;
        // A heading renamed in the manual would leave F1 at the top of the page.
        EXPECT_EQ(help.currentHeading(), topic.heading) << id;
    }
    // Every registered command names its topic; its dialog's F1 opens it.
    for (const CommandRegistration& r : commandRegistry().all()) {
        if (r.helpHeading.empty()) continue;
        help.open({QString::fromStdString(r.helpPage), QString::fromStdString(r.helpHeading)});
        EXPECT_EQ(help.currentHeading().toStdString(), r.helpHeading)
            << r.text << ": no such heading on " << r.helpPage;
    }
    EXPECT_EQ(helpTopicForDialog(QStringLiteral("logDlg")).heading, QStringLiteral("Log"));
    EXPECT_EQ(helpTopicForDialog(QStringLiteral("resCompDlg")).heading,
              QStringLiteral("Compare spectra"));
    EXPECT_EQ(helpTopicForDialog(QStringLiteral("noSuchDlg")).page, QStringLiteral("index.md"));
}

// The results a command shows after it ran: F1 there opens the command's own topic, not the
// manual's contents page.
TEST(Help, F1InAResultsDialogOpensItsCommandsTopic) {
    test::qtApplication();
    const struct {
        const char* dialogId;
        const char* page;
        const char* heading;
    } cases[] = {
        {"peakStatsResultsDlg", "cohort.md", "Peak statistics"},
        {"pcaResultsDlg", "cohort.md", "PCA"},
        {"recalResultsDlg", "commands.md", "Recalibrate"},
        {"resCompDlg", "commands.md", "Compare spectra"},
    };
    for (const auto& c : cases) {
        const HelpTopic topic = helpTopicForDialog(QString::fromLatin1(c.dialogId));
        EXPECT_EQ(topic.page.toStdString(), c.page) << c.dialogId;
        EXPECT_EQ(topic.heading.toStdString(), c.heading) << c.dialogId;
    }
}

TEST(Help, LinksBetweenPagesReachTheHeadingTheyName) {
    test::qtApplication();
    HelpWindow help;
    help.open({QStringLiteral("views.md"), {}});
    help.followLink(QUrl(QStringLiteral("commands.md#sample-properties")));
    EXPECT_EQ(help.currentPage(), QStringLiteral("commands.md"));
    EXPECT_EQ(help.currentHeading(), QStringLiteral("Sample properties"));
    // A link that is only a fragment is looked up in the open page, so this step depends on
    // commands.md having been loaded by the link above.
    help.followLink(QUrl(QStringLiteral("#axis-reconciliation")));
    EXPECT_EQ(help.currentHeading(), QStringLiteral("Axis reconciliation"));
    EXPECT_EQ(headingSlug(QStringLiteral("Open, Save, Save As")),
              QStringLiteral("open-save-save-as"));
}

// Where the heading asked for stands in the view, in pixels from its top.
int headingTop(const HelpWindow& help) {
    // The layout gives the top in document coordinates; taking off the scroll position turns it
    // into a place in the view. A heading at 1500 with the bar at 1490 stands 10 pixels down.
    QTextBrowser* b = help.browser();
    for (QTextBlock block = b->document()->begin(); block.isValid(); block = block.next())
        if (block.blockFormat().headingLevel() > 0 &&
            block.text().trimmed() == help.currentHeading())
            return static_cast<int>(
                       b->document()->documentLayout()->blockBoundingRect(block).top()) -
                   b->verticalScrollBar()->value();
    return -1;
}

// A window opened at a heading before it is shown, then sized, still has the heading at the top:
// the page is laid out anew for every width. Once the person scrolls, the view stays put.
TEST(Help, TheHeadingStaysAtTheTopWhenTheWindowIsShownAndSized) {
    test::qtApplication();
    HelpWindow help;
    help.open({QStringLiteral("commands.md"), QStringLiteral("Pick peaks")});
    help.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
    help.resize(900, 800);
    QTest::qWait(200);
    EXPECT_LE(std::abs(headingTop(help)), 12);
    help.resize(500, 600);
    QTest::qWait(200);
    EXPECT_LE(std::abs(headingTop(help)), 12);

    QScrollBar* bar = help.browser()->verticalScrollBar();
    // triggerAction() emits actionTriggered(), as a person's scrolling does; a plain setValue()
    // would not.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    const int scrolled = bar->value();

    help.resize(520, 600);
    QTest::qWait(200);
    // Guards the comparison below: a bar that had not moved would stay at 0 and prove nothing.
    EXPECT_GT(scrolled, 0);
    EXPECT_EQ(bar->value(), scrolled);
}

TEST(Help, F1InADialogOpensThatDialogsPageAboveTheDialog) {
    test::qtApplication();
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("smoothDlg"));
    auto* edit = new QLineEdit(&dialog);
    installDialogHelp();
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_F1);
    // Searching under the dialog shows that the manual is its child, which keeps it in front of
    // the dialog.
    HelpWindow* help = visibleHelpWindow(&dialog);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->currentPage(), QStringLiteral("commands.md"));
    EXPECT_EQ(help->currentHeading(), QStringLiteral("Smooth"));
    // The page is scrolled so that the heading is in sight.
    const QRect cursor = help->browser()->cursorRect();
    EXPECT_TRUE(help->browser()->viewport()->rect().contains(cursor.center()));
}

TEST(Help, OnlyMessagesThatReferToTheHelpfileGetAManualButton) {
    test::qtApplication();
    QMessageBox plain(QMessageBox::Critical, QStringLiteral("Veltrane"),
                      QStringLiteral("Error reading file"), QMessageBox::Ok);
    EXPECT_FALSE(addManualButton(plain, plain.text()));
    EXPECT_EQ(plain.findChild<QPushButton*>(QStringLiteral("manual")), nullptr);

    QMessageBox refers(
        QMessageBox::Critical, QStringLiteral("Veltrane"),
        QStringLiteral("File format not recognised - refer to helpfile for file format"),
        QMessageBox::Ok);
    ASSERT_TRUE(addManualButton(refers, refers.text()));
    refers.show();
    auto* button = refers.findChild<QPushButton*>(QStringLiteral("manual"));
    ASSERT_NE(button, nullptr);
    // Clicking a button of a message box normally closes the box, which the check after this rules
    // out for the manual's button.
    button->click();
    // The box stays for its OK; the manual opens at the formats page beside it.
    EXPECT_TRUE(refers.isVisible());
    HelpWindow* help = visibleHelpWindow(&refers);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->currentPage(), QStringLiteral("formats.md"));
}

}  // namespace
}  // namespace veltrane
