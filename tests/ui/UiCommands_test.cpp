#include "ui/UiCommands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>
#include <QToolBar>

#include "../document/DocFixture.h"
#include "QtApplication.h"
#include "document/CVeltraneDoc.h"
#include "ui/DocumentWindow.h"
#include "ui/HeatMapView.h"
#include "ui/MainWindow.h"
#include "ui/MenuLayout.h"
#include "ui/ToolbarIcons.h"

namespace veltrane {
namespace {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApplication();
        ASSERT_TRUE(settings.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        frame = std::make_unique<MainWindow>();
        frame->resize(1000, 700);
        frame->show();
    }
    QMenu* menu(QMenu* parent, const QString& title) {
        const QList<QAction*> actions = parent ? parent->actions() : frame->menuBar()->actions();
        for (QAction* a : actions)
            if (a->menu() && a->text().remove(QLatin1Char('&')) == title) return a->menu();
        return nullptr;
    }

    QTemporaryDir settings{test::scratchTemplate()};
    std::unique_ptr<MainWindow> frame;
};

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
    frame->onCommand(kCmdViewHeatMap);
    EXPECT_TRUE(HeatMapView::shown(child->view()));
    EXPECT_TRUE(frame->action(kCmdViewHeatMap)->isChecked());
    EXPECT_FALSE(frame->action(kCmdViewLine)->isChecked());
    frame->onCommand(kCmdViewLine);
    EXPECT_FALSE(HeatMapView::shown(child->view()));
    EXPECT_FALSE(frame->action(kCmdViewHeatMap)->isChecked());

    frame->onCommand(kCmdViewSpectra);
    auto* dock = frame->findChild<QDockWidget*>(QStringLiteral("spectraDock"));
    ASSERT_NE(dock, nullptr);
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(frame->action(kCmdViewSpectra)->isChecked());
}

TEST(MenuTexts, PromptsAreFreeOfTyposAndUnbalancedParentheses) {
    for (int id = 0; id < 60000; ++id) {
        const CommandPrompt p = commandPrompt(id);
        for (const QString& text : {p.prompt, p.tooltip}) {
            EXPECT_FALSE(text.contains(QLatin1String("Generage"))) << id;
            EXPECT_EQ(text.count(QLatin1Char('(')), text.count(QLatin1Char(')')))
                << id << " " << text.toStdString();
        }
    }
}

TEST(ToolbarIcons, AreDrawnForDevicePixelRatioTwo) {
    test::qtApplication();
    for (const int id : {int(kCmdFileOpen), int(kCmdViewStacked), int(kCmdPickPeaks)})
        EXPECT_TRUE(toolbarIcon(id).availableSizes().contains(QSize(32, 30))) << id;
}

}  // namespace
}  // namespace veltrane
