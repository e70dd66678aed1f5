/*
 * Holds the tables that describe commands against the window built from them. The command id links
 * the two: the registry and the layouts list ids, frame->action(id) gives the QAction, and the
 * menus and the toolbar are searched for that same pointer. The MainWindowTest cases build a real
 * window with its settings in a scratch folder and open a document before they look at the menus.
 * The layout and prompt tests read the tables directly and need no window.
 */
#include "ui/UiCommands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>
#include <QToolBar>
#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "../document/DocFixture.h"
#include "MenuPath.h"
#include "QtApplication.h"
#include "document/CVeltraneDoc.h"
#include "document/CommandRegistry.h"
#include "document/commands/MouseCommands.h"
#include "ui/DocumentWindow.h"
#include "ui/HeatMapView.h"
#include "ui/MainWindow.h"
#include "ui/MenuLayout.h"
#include "ui/ToolbarIcons.h"
#include "ui/forms/DialogForms.h"

namespace veltrane {
namespace {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApplication();
        ASSERT_TRUE(settings.isValid());
        // Has to come before the window is built, because setPath() does not affect QSettings
        // objects that already exist.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        frame = std::make_unique<MainWindow>();
        frame->resize(1000, 700);
        frame->show();
    }
    // A null parent means the menu bar itself, otherwise the sub-menus of the given menu are
    // searched.
    QMenu* menu(QMenu* parent, const QString& title) {
        return test::subMenu(parent ? parent->actions() : frame->menuBar()->actions(), title);
    }

    // Declared before frame so that the window is destroyed first, while the settings folder still
    // exists.
    QTemporaryDir settings{test::scratchTemplate()};
    std::unique_ptr<MainWindow> frame;
};

// Every registered command reaches the desktop from its registration alone: its action with
// text, prompt and tooltip, its menu item at its place, its toolbar button, and a form for its
// dialog built from the dialog's description.
TEST_F(MainWindowTest, RegisteredCommandsSitWhereTheirRegistrationsSay) {
    frame->newDocument();
    // Every menu's actions, in order, sub-menus flattened where they stand.
    std::vector<QAction*> items;
    std::map<QAction*, QMenu*> menuOf;
    // A sub-menu's own action is entered in menuOf but not in items, where its contents stand
    // instead: A, [B, C], D becomes A, B, C, D. Neighbours in items can thus belong to different
    // menus, and checks among siblings go through menuOf. It is a std::function because the lambda
    // calls itself.
    const std::function<void(QMenu*)> walk = [&](QMenu* m) {
        for (QAction* a : m->actions()) {
            menuOf[a] = m;
            if (a->menu())
                walk(a->menu());
            else
                items.push_back(a);
        }
    };
    for (QAction* top : frame->menuBar()->actions())
        if (top->menu()) walk(top->menu());
    // Gives items.end() for an action that is on no menu.
    const auto at = [&](QAction* a) { return std::find(items.begin(), items.end(), a); };
    const QList<QAction*> buttons =
        frame->findChild<QToolBar*>(QStringLiteral("toolBar"))->actions();
    for (const CommandRegistration& r : commandRegistry().all()) {
        if (r.id == kCmdRecentFile) {
            // The list of recent files stands there, between its separators, before Exit.
            QMenu* file = menu(nullptr, QStringLiteral("File"));
            ASSERT_NE(file, nullptr);
            const QList<QAction*> lines = file->actions();
            // The expected lines around the anchor are separator, anchor, the command's text,
            // separator, and the action that follows. The two bounds are asserted before
            // lines[anchor - 1] and lines[anchor + 3] are read.
            qsizetype anchor = -1;
            for (qsizetype k = 0; k < lines.size(); ++k)
                if (lines[k]->objectName() == QLatin1String("recentFiles")) anchor = k;
            ASSERT_GT(anchor, 0);
            EXPECT_TRUE(lines[anchor - 1]->isSeparator());
            ASSERT_LT(anchor + 3, lines.size());
            // No file opened yet: the list shows the command's text, disabled.
            EXPECT_EQ(lines[anchor + 1]->text(), QString::fromStdString(r.text));
            EXPECT_TRUE(lines[anchor + 2]->isSeparator());
            EXPECT_EQ(lines[anchor + 3], frame->action(r.menu.before));
            continue;
        }
        // The mouse tools' commands have no action: the views run them.
        if (isMouseCommand(r.id)) continue;
        QAction* a = frame->action(r.id);
        ASSERT_NE(a, nullptr) << r.text;
        EXPECT_EQ(a->text(), QString::fromStdString(r.text));
        EXPECT_EQ(a->statusTip(), QString::fromStdString(r.prompt));
        // Without a tip of its own, an item shows its text.
        EXPECT_EQ(a->toolTip(), r.noPrompt ? a->text().remove(QLatin1Char('&'))
                                           : QString::fromStdString(r.tooltip));
        QStringList keys;
        for (const std::string& k : r.keys) keys << QString::fromStdString(k);
        // Compares number, order and keys of the shortcuts in one string. PortableText keeps the
        // key names the same on each platform.
        EXPECT_EQ(QKeySequence::listToString(a->shortcuts(), QKeySequence::PortableText),
                  keys.join(QLatin1String("; ")))
            << r.text;
        // Works both ways: a command with a menu place must be found, and one without must not be.
        EXPECT_EQ(at(a) != items.end(), !r.menu.none()) << r.text;
        // Right after its anchor, or after other registered commands placed there too.
        const auto registered = [&](QAction* b) {
            for (const CommandRegistration& o : commandRegistry().all())
                if (frame->action(o.id) == b) return true;
            return false;
        };
        // The separators it asks for, its anchor beyond the one before it.
        if (r.menu.separatorBefore && !r.menu.none()) {
            EXPECT_TRUE((*(at(a) - 1))->isSeparator()) << r.text;
        }
        if (r.menu.separatorAfter) {
            ASSERT_NE(at(a) + 1, items.end()) << r.text;
            EXPECT_TRUE((*(at(a) + 1))->isSeparator()) << r.text;
        }
        if (r.menu.after) {
            // Starts at the item before a, or two back if a separator was asked for, and walks
            // back over other registered commands. With X, P, a, where P is registered after X as
            // well, it starts at P and stops at X. The anchor is tested before registered()
            // because it may be a registered command itself, and the walk would otherwise run past
            // it.
            auto before = at(a) - (r.menu.separatorBefore ? 2 : 1);
            while (before != items.begin() && *before != frame->action(r.menu.after) &&
                   registered(*before))
                --before;
            EXPECT_EQ(*before, frame->action(r.menu.after)) << r.text;
        }
        if (r.menu.before) {
            // Requires just that the anchor comes later, not directly next, since other items may
            // stand between.
            EXPECT_GE(at(frame->action(r.menu.before)) - at(a), 1) << r.text;
        }
        // Beside a sub-menu: the next thing in its own menu that is not registered as well (or
        // a separator) is that sub-menu.
        if (*r.menu.beforePopup || *r.menu.afterPopup) {
            const bool after = *r.menu.afterPopup != 0;
            const QList<QAction*> siblings = menuOf[a]->actions();
            qsizetype k = siblings.indexOf(a);
            // Steps before it tests, as a itself is registered. An item placed after a sub-menu
            // looks backwards for it, one placed before looks forwards. The loop can run off
            // either end, which the assertion below catches before siblings[k] is read.
            do {
                k += after ? -1 : 1;
            } while (k >= 0 && k < siblings.size() &&
                     (registered(siblings[k]) || siblings[k]->isSeparator()));
            ASSERT_TRUE(k >= 0 && k < siblings.size()) << r.text;
            ASSERT_NE(siblings[k]->menu(), nullptr) << r.text;
            EXPECT_EQ(siblings[k]->menu()->title(),
                      QString::fromUtf8(after ? r.menu.afterPopup : r.menu.beforePopup))
                << r.text;
        }
        EXPECT_EQ(buttons.contains(a), !r.toolbar.none()) << r.text;
        if (r.toolbar.first) {
            EXPECT_EQ(buttons.indexOf(a), 0) << r.text;
        }
        // After the desktop's own buttons: only registered ones follow it.
        if (r.toolbar.last) {
            for (qsizetype k = buttons.indexOf(a) + 1; k < buttons.size(); ++k)
                EXPECT_TRUE(registered(buttons[k]) || buttons[k]->isSeparator())
                    << r.text << " " << buttons[k]->text().toStdString();
        }
        if (r.toolbar.after) {
            // Unlike in the menus, registered neighbours are not skipped: the anchor must be the
            // direct neighbour. For a button at 5 with a separator before it, the separator is at
            // 4 and the anchor at 3.
            const qsizetype anchor = buttons.indexOf(a) - (r.toolbar.separatorBefore ? 2 : 1);
            ASSERT_GE(anchor, 0) << r.text;
            EXPECT_EQ(buttons[anchor], frame->action(r.toolbar.after)) << r.text;
            if (r.toolbar.separatorBefore) {
                EXPECT_TRUE(buttons[anchor + 1]->isSeparator()) << r.text;
            }
        }
        if (r.dialog) {
            const std::unique_ptr<ParamDialog> dlg = r.dialog();
            // The form is built on the dialog and is declared after it, so it is destroyed first.
            const std::unique_ptr<ParamForm> form = createParamForm(*dlg);
            qsizetype radios = 0;
            for (const FieldInfo& f : dlg->fieldInfos()) {
                // A choice appears as one radio button per option and is not looked up by name,
                // while other kinds need a widget under the field's name. Choices of 3 and 2
                // options make 5 radio buttons in the whole form, no more and no fewer.
                if (f.kind == FieldKind::Choice)
                    radios += static_cast<qsizetype>(f.choices.size());
                else
                    EXPECT_NE(form->fieldWidget(f.name.c_str()), nullptr) << r.text << f.name;
            }
            EXPECT_EQ(form->findChildren<QRadioButton*>().size(), radios) << r.text;
        }
    }
}

TEST_F(MainWindowTest, TheNewCommandsSitInTheMenusAndTheToolbar) {
    DocumentWindow* child = frame->newDocument();
    ASSERT_NE(child, nullptr);
    QMenu* file = menu(nullptr, QStringLiteral("File"));
    QMenu* view = menu(nullptr, QStringLiteral("View"));
    ASSERT_TRUE(file && view);
    EXPECT_TRUE(file->actions().contains(frame->action(kCmdExportFigure)));
    EXPECT_TRUE(view->actions().contains(frame->action(kCmdViewSpectra)));
    EXPECT_TRUE(view->actions().contains(frame->action(kCmdPreferences)));
    QMenu* viewAs = menu(view, QStringLiteral("View As"));
    ASSERT_NE(viewAs, nullptr);
    EXPECT_TRUE(viewAs->actions().contains(frame->action(kCmdViewHeatMap)));
    auto* toolbar = frame->findChild<QToolBar*>(QStringLiteral("toolBar"));
    EXPECT_TRUE(toolbar->actions().contains(frame->action(kCmdViewHeatMap)));
    EXPECT_TRUE(frame->action(kCmdViewHeatMap)->icon().availableSizes().contains(QSize(32, 30)));
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
}

TEST_F(MainWindowTest, HeatMapIsAViewModeThatTheOtherModesReplace) {
    DocumentWindow* child = frame->newDocument();
    testing::loadRows(child->doc().set, {1.0, 2.0, 3.0}, {{1, 5, 1}, {2, 1, 2}});
    // The view modes exclude each other, so the check mark of the mode left behind is tested along
    // with the view itself.
    frame->onCommand(kCmdViewHeatMap);
    EXPECT_TRUE(HeatMapView::shown(child->view()));
    EXPECT_TRUE(frame->action(kCmdViewHeatMap)->isChecked());
    EXPECT_FALSE(frame->action(kCmdViewLine)->isChecked());
    frame->onCommand(kCmdViewLine);
    EXPECT_FALSE(HeatMapView::shown(child->view()));
    EXPECT_FALSE(frame->action(kCmdViewHeatMap)->isChecked());

    frame->onCommand(kCmdViewSpectra);
    // Looked up by its object name after the command has run, and asserted before it is used.
    auto* dock = frame->findChild<QDockWidget*>(QStringLiteral("spectraDock"));
    ASSERT_NE(dock, nullptr);
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(frame->action(kCmdViewSpectra)->isChecked());
}

// Every menu item and button names a command the document or the desktop runs, once: a line
// of a layout, or an anchor, that outlived its command would leave a dead item.
TEST(MenuLayout, EveryItemAndButtonIsACommandOnce) {
    CommandTable table;
    registerAllCommands(table);
    // A command may be run by the document, which has it in the table, or by the desktop, which
    // isUiCommand() knows.
    const auto runs = [&](int id) { return table.find(id) != nullptr || isUiCommand(id); };
    for (const std::span<const MenuLine> bar : {emptyMenuLayout(), documentMenuLayout()}) {
        // Made anew for each bar: the same command may stand on both bars, but once on either.
        std::set<int> seen;
        for (const MenuLine& line : bar) {
            if (line.kind != MenuLine::Item) continue;
            EXPECT_TRUE(runs(line.id)) << line.id;
            EXPECT_TRUE(seen.insert(line.id).second) << "twice on a menu bar: " << line.id;
        }
    }
    std::set<int> buttons;
    for (const int id : toolbarLayout()) {
        // 0 is not a command and may occur repeatedly, so it is left out of the check for
        // duplicates.
        if (id == 0) continue;
        EXPECT_TRUE(runs(id)) << id;
        EXPECT_TRUE(buttons.insert(id).second) << "twice on the toolbar: " << id;
    }
}

TEST(MenuTexts, PromptsAreFreeOfTyposAndUnbalancedParentheses) {
    // Goes through a range of ids and not a list, so a prompt is checked without being named here.
    // An id with empty texts passes both checks.
    for (int id = 0; id < 60000; ++id) {
        const CommandPrompt p = commandPrompt(id);
        for (const QString& text : {p.prompt, p.tooltip}) {
            EXPECT_FALSE(text.contains(QLatin1String("Generage"))) << id;
            // Compares the counts of opening and closing parentheses, not their order.
            EXPECT_EQ(text.count(QLatin1Char('(')), text.count(QLatin1Char(')')))
                << id << " " << text.toStdString();
        }
    }
}

TEST(ToolbarIcons, AreDrawnForDevicePixelRatioTwo) {
    test::qtApplication();
    // 32 by 30 pixels is a 16 by 15 icon at twice the resolution. The casts give the ids in the
    // list one common type.
    for (const int id : {int(kCmdFileOpen), int(kCmdViewStacked), int(kCmdPickPeaks)})
        EXPECT_TRUE(toolbarIcon(id).availableSizes().contains(QSize(32, 30))) << id;
}

}  // namespace
}  // namespace veltrane
