#include <set>

#include "DocFixture.h"
#include "document/CommandRegistry.h"
#include "document/commands/MouseCommands.h"

namespace veltrane::testing {
namespace {

// The mouse tools' commands, run by the view after a click or a band; on no menu and not
// registered (each records itself as the step line that does the same).
const std::vector<int> kMouseIds = {kCmdPickPeakAtX, kCmdRemovePeaksBand, kCmdCropBand,
                                    kCmdZoomBand};

using CommandTableTest = DocFixture;

// The table is the registrations and the mouse actions, nothing else: a command a menu, the
// toolbar or a key routes is one of them, and the framework's accelerators that no handler
// serves do not reach the document.
TEST_F(CommandTableTest, HoldsEveryRegisteredCommandAndTheMouseActionsAndNothingElse) {
    std::set<int> expected(kMouseIds.begin(), kMouseIds.end());
    for (const CommandRegistration& r : commandRegistry().all()) {
        const Command* c = doc.commands().find(r.id);
        ASSERT_NE(c, nullptr) << r.text;
        EXPECT_EQ(c->text, r.text);
        EXPECT_EQ(c->worksOnEmpty, r.worksOnEmpty) << r.text;
        EXPECT_EQ(c->framework, r.framework) << r.text;
        EXPECT_EQ(static_cast<bool>(c->check), static_cast<bool>(r.check)) << r.text;
        expected.insert(r.id);
    }
    const std::vector<int> ids = doc.commands().ids();
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()), expected);
    for (int id :
         {int(kCmdEditCut), int(kCmdEditPaste), int(kCmdNextPane), int(kCmdPrevPane), 12345})
        EXPECT_FALSE(doc.onCommand(id)) << id;
}

// Reading data needs no spectra; every command whose registration does not say it works on an
// empty set does nothing there at all: no view call, message, dialog or wait cursor.
TEST_F(CommandTableTest, EmptyDocumentIgnoresEveryCommandButThoseThatWorkWithoutSpectra) {
    for (int id : {kCmdImportFile, kCmdImportFolder, kCmdImportAverage, kCmdFileOpen})
        EXPECT_TRUE(doc.commands().find(id)->worksOnEmpty) << id;
    for (int id : doc.commands().ids()) {
        const Command* c = doc.commands().find(id);
        if (c->framework || c->worksOnEmpty) continue;
        const DocSettings before = doc.settings;
        EXPECT_TRUE(doc.onCommand(id));
        EXPECT_TRUE(view.calls.empty()) << id;
        EXPECT_TRUE(user.messages.empty()) << id;
        EXPECT_TRUE(user.dialogsShown.empty()) << id;
        EXPECT_EQ(user.waitBegins, 0) << id;
        EXPECT_EQ(doc.settings.showAverage, before.showAverage);
        EXPECT_EQ(doc.settings.lineGraph, before.lineGraph);
        EXPECT_EQ(doc.settings.relativeIntensities, before.relativeIntensities);
    }
    EXPECT_TRUE(doc.set.empty());
    EXPECT_FALSE(doc.isModified());
}

TEST_F(CommandTableTest, ToolTogglesWorkOnAnEmptyDocumentAndShowTheirCheckMarks) {
    struct Case {
        int id;
        // A pointer to member lets one loop read a different flag of the view in each case.
        bool ViewFlags::*flag;
    };
    const Case cases[] = {{kCmdTrack, &ViewFlags::trackMode},
                          {kCmdZoomIn, &ViewFlags::zoomMode},
                          {kCmdCrop, &ViewFlags::cropMode}};
    for (const Case& c : cases) {
        EXPECT_EQ(doc.checkState(c.id), CheckState::Unchecked) << c.id;
        doc.onCommand(c.id);
        EXPECT_TRUE(view.viewFlags.*c.flag) << c.id;
        EXPECT_EQ(doc.checkState(c.id), CheckState::Checked) << c.id;
        doc.onCommand(c.id);
        EXPECT_FALSE(view.viewFlags.*c.flag) << c.id;
    }
    doc.onCommand(kCmdFastDraw);
    EXPECT_TRUE(doc.settings.fastDraw);
    EXPECT_EQ(doc.checkState(kCmdFastDraw), CheckState::Checked);
    // Nothing is redrawn by a tool toggle; on an empty set Track reaches no panel.
    EXPECT_TRUE(view.calls.empty());
}

TEST_F(CommandTableTest, CheckRulesFollowTheirFlags) {
    load({1, 2, 3}, {{1, 2, 3}});
    struct Case {
        int id;
        // The flags live in two places, the document's settings and the view's flags, so each case
        // brings its own setter.
        std::function<void(bool)> set;
    };
    const Case cases[] = {
        {kCmdViewAverage, [&](bool v) { doc.settings.showAverage = v; }},
        {kCmdViewBaseline, [&](bool v) { doc.settings.showBaseline = v; }},
        {kCmdPlotPeaks, [&](bool v) { doc.settings.plotPeaks = v; }},
        {kCmdFastDraw, [&](bool v) { doc.settings.fastDraw = v; }},
        {kCmdManualPickPeak, [&](bool v) { view.viewFlags.manualPickMode = v; }},
        {kCmdManualRemovePeaks, [&](bool v) { view.viewFlags.manualRemoveMode = v; }},
        {kCmdTrack, [&](bool v) { view.viewFlags.trackMode = v; }},
        {kCmdZoomIn, [&](bool v) { view.viewFlags.zoomMode = v; }},
        {kCmdCrop, [&](bool v) { view.viewFlags.cropMode = v; }},
    };
    for (const Case& c : cases) {
        // The flag is written directly and no command runs, so the check state has to be read from
        // the flag at the time of asking, not remembered from the last command.
        c.set(true);
        EXPECT_EQ(doc.checkState(c.id), CheckState::Checked) << c.id;
        c.set(false);
        EXPECT_EQ(doc.checkState(c.id), CheckState::Unchecked) << c.id;
    }
    EXPECT_EQ(doc.checkState(kCmdNormalizeTic), CheckState::None);
    EXPECT_EQ(doc.checkState(kCmdViewToolbar), CheckState::Framework);
    EXPECT_EQ(doc.checkState(kCmdViewStatusBar), CheckState::Framework);
}

TEST_F(CommandTableTest, ExactlyOneViewModeCarriesTheCheckMark) {
    load({1, 2, 3}, {{1, 2, 3}});
    const int modes[] = {kCmdViewLine, kCmdViewBar, kCmdViewStacked, kCmdViewOverlapping};
    // Stacked and Line each appear twice in a row: choosing the current mode again must leave its
    // mark on, not toggle it off.
    const int script[] = {kCmdViewBar,         kCmdViewStacked, kCmdViewStacked, kCmdViewLine,
                          kCmdViewOverlapping, kCmdViewBar,     kCmdViewLine,    kCmdViewLine};
    auto checked = [&] {
        std::vector<int> out;
        for (int m : modes)
            if (doc.checkState(m) == CheckState::Checked) out.push_back(m);
        return out;
    };
    // A document starts in line mode before any view command has run.
    EXPECT_EQ(checked(), std::vector<int>{kCmdViewLine});
    for (int id : script) {
        doc.onCommand(id);
        EXPECT_EQ(checked(), std::vector<int>{id}) << id;
    }
}

TEST_F(CommandTableTest, AGroupReplacesAListedHandler) {
    load({1, 2, 3}, {{1, 2, 3}});
    CommandTable& table = doc.commands();
    constexpr int kNew = 4242;
    table.add({.id = kNew, .text = "New", .handler = [](CVeltraneDoc&) {}});
    int calls = 0;
    EXPECT_TRUE(table.setHandler(kNew, [&](CVeltraneDoc&) { ++calls; }));
    EXPECT_EQ(table.find(kNew)->text, "New");
    doc.onCommand(kNew);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(table.setHandler(99999, [](CVeltraneDoc&) {}));
}

}  // namespace
}  // namespace veltrane::testing
