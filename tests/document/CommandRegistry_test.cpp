// The registrations of whole commands: complete at start-up, and each one's parts reaching
// every front end (the command table, the steps, the history); the log transform added the
// registered way.

#include "document/CommandRegistry.h"

#include <cmath>
#include <string>
#include <vector>

#include "DocFixture.h"
#include "document/dialogs/ScaleParams.h"

namespace veltrane::testing {
namespace {

// Any problem a registration of the program has is found here, before a user meets it.
TEST(CommandRegistry, EveryRegistrationIsComplete) {
    const CommandRegistry& registry = commandRegistry();
    // An empty registry would have no problems and skip the loop below, so the test would pass
    // without checking a thing.
    ASSERT_FALSE(registry.all().empty());
    EXPECT_EQ(registrationProblems(registry), std::vector<std::string>{});
    for (const CommandRegistration& r : registry.all()) {
        // A registration may have no step, for instance a command the framework serves; there is
        // then nothing to look up in the step table.
        if (r.step.name.empty()) continue;
        const StepSpec* step = findStep(r.step.name);
        ASSERT_NE(step, nullptr) << r.step.name;
        EXPECT_EQ(step->command, r.id);
        EXPECT_EQ(step->inHistory, r.recorded);
        EXPECT_EQ(step->savesUndoState, r.undo == UndoKind::Snapshot);
        EXPECT_EQ(step->stream, r.stream);
        // The dialog of the registration has to come first among the step's dialogs. Both are
        // factories, so each is called and the ids of the objects they make are compared.
        if (r.dialog) {
            ASSERT_FALSE(step->dialogs.empty());
            EXPECT_STREQ(step->dialogs.front()()->id(), r.dialog()->id());
        }
    }
    // One step per name over the whole step table, registered or not.
    std::vector<std::string> names;
    // The names are copied out to be sorted: adjacent_find sees only neighbours, so two equal
    // names are found only once sorting has put them side by side.
    for (const StepSpec& s : stepTable()) names.push_back(s.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

// Each rule of the check, on a registration that breaks it.
TEST(CommandRegistry, AnIncompleteRegistrationIsNamed) {
    // The sound registration each case starts from. It has to pass every rule by itself, or a case
    // would report more than the one problem it makes.
    const auto complete = [] {
        CommandRegistration r;
        r.id = 4242;
        r.text = "&Test";
        r.menu = {.after = kCmdScale};
        r.prompt = "Tests";
        r.tooltip = "Test";
        r.handler = [](CVeltraneDoc&) {};
        r.step = {.name = "test", .help = "Test", .command = 4242};
        return r;
    };
    struct Case {
        const char* problem;
        void (*breakIt)(CommandRegistration&);
    };
    // Each entry breaks one rule and no other, since the loop below expects exactly one problem.
    // Where a change would trip a second rule, the entry also fills in what that rule asks for.
    const Case cases[] = {
        {"no handler", [](CommandRegistration& r) { r.handler = nullptr; }},
        {"no menu text", [](CommandRegistration& r) { r.text.clear(); }},
        {"no status-bar prompt", [](CommandRegistration& r) { r.prompt.clear(); }},
        {"no place on a menu or the toolbar", [](CommandRegistration& r) { r.menu = {}; }},
        {"no step for its history line", [](CommandRegistration& r) { r.step = {}; }},
        {"no step help", [](CommandRegistration& r) { r.step.help.clear(); }},
        {"no help heading for its dialog",
         [](CommandRegistration& r) { r.dialog = dialogFactory<ScaleParams>(); }},
        {"no help heading for its dialog",
         [](CommandRegistration& r) { r.shownDialogs = {dialogFactory<ScaleParams>()}; }},
        {"positional width is no field of its dialog",
         [](CommandRegistration& r) {
             // The heading is given because the step now has a dialog; without one the missing
             // heading could be reported beside the unknown field.
             r.helpHeading = "Scale";
             r.step.dialogs = {dialogFactory<ScaleParams>()};
             r.step.positionals = {"width"};
         }},
        {"a path, and not whether it reads or writes it",
         [](CommandRegistration& r) {
             r.step.path = "path";
             r.step.pathHelp = "Table to write";
         }},
        {"reads or writes a path, and names none",
         [](CommandRegistration& r) { r.path = StepPath::WritesFile; }},
        {"a path option, and no command line's own step",
         [](CommandRegistration& r) {
             r.path = StepPath::WritesFolder;
             r.pathOption = "--dir";
         }},
        {"icon longer than three letters", [](CommandRegistration& r) { r.icon = "Logs"; }},
        {"a place the menu or the toolbar does not have",
         [](CommandRegistration& r) { r.toolbar = {.afterPopup = "&Tools"}; }},
        {"a place the menu or the toolbar does not have",
         [](CommandRegistration& r) { r.menu = {.after = kCmdScale, .last = true}; }},
        {"a step, and the command line's own step",
         [](CommandRegistration& r) { r.commandLineStep = "test-own"; }},
        {"a handler, and served by the framework",
         [](CommandRegistration& r) { r.framework = true; }},
        {"a prompt or tooltip, and noPrompt", [](CommandRegistration& r) { r.noPrompt = true; }},
        {"a place without a document that names no item there",
         [](CommandRegistration& r) { r.placeWithoutDocument = {.popup = "&File"}; }},
        {"no menu place for the bar without a document",
         [](CommandRegistration& r) {
             // The toolbar place keeps the rule that asks for some menu or toolbar place
             // satisfied, so only the missing menu place for the bar without a document is left to
             // report.
             r.menu = {};
             r.toolbar = {.after = kCmdScale};
             r.withoutDocument = true;
         }},
    };
    {
        // The counterpart of the cases: both sound forms together give no problem, so the check
        // does not simply object to everything.
        CommandRegistry fine;
        fine.add(complete());
        // The framework's command needs no handler, step, tooltip or menu: its key reaches it.
        fine.add({.id = 4243,
                  .prompt = "Helps",
                  .keys = {"F1"},
                  .framework = true});
        EXPECT_EQ(registrationProblems(fine), std::vector<std::string>{});
    }
    for (const Case& c : cases) {
        // A fresh registry for each case, as every case uses id 4242 and step "test" and would
        // otherwise be reported as a duplicate too.
        CommandRegistry registry;
        CommandRegistration r = complete();
        c.breakIt(r);
        registry.add(r);
        const std::vector<std::string> problems = registrationProblems(registry);
        ASSERT_EQ(problems.size(), 1u) << c.problem;
        EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
    }
    // One repeated registration breaks two rules, the id's and the step name's, and the problems
    // are expected in that order.
    CommandRegistry twice;
    twice.add(complete());
    twice.add(complete());
    const std::vector<std::string> problems = registrationProblems(twice);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("id registered twice"), std::string::npos);
    EXPECT_NE(problems[1].find("step test registered twice"), std::string::npos);
}

// A registered check rule reaches the document's check state; running a command whose item is
// unchecked checks it (a switch and a mode of the radio group alike).
class RegisteredCheck : public DocFixture {};

TEST_F(RegisteredCheck, MarksTheItemAndFollowsTheCommand) {
    loadThreePeakSet([](double, int) { return 5.0; });
    user.acceptDialog();
    doc.onCommand(kCmdPickPeaks);
    ASSERT_FALSE(doc.set.spectra.front().peaks.empty());
    for (const CommandRegistration& r : commandRegistry().all()) {
        // Read anew for each registration, because the commands run earlier in the loop change the
        // state of later items, as when one mode replaces another.
        const CheckState state = doc.checkState(r.id);
        if (!r.check) {
            EXPECT_EQ(state, r.frameworkCheck ? CheckState::Framework : CheckState::None)
                << r.text;
            continue;
        }
        ASSERT_NE(state, CheckState::None) << r.text;
        // Running a switch that is already on would turn it off, so an item found checked is left
        // alone.
        if (state == CheckState::Checked) continue;
        // The answer has to be queued before the command runs, since the command asks for its
        // dialog while it runs.
        if (r.dialog) user.acceptDialog();
        doc.onCommand(r.id);
        EXPECT_EQ(doc.checkState(r.id), CheckState::Checked) << r.text;
    }
    // A switch goes off again; a mode of the radio group gives way to another.
    doc.onCommand(kCmdPlotPeaks);
    // This relies on the loop having left the switch on: one more run turns it off.
    EXPECT_EQ(doc.checkState(kCmdPlotPeaks), CheckState::Unchecked);
    doc.onCommand(kCmdViewLine);
    EXPECT_EQ(doc.checkState(kCmdViewLine), CheckState::Checked);
    EXPECT_EQ(doc.checkState(kCmdViewOverlapping), CheckState::Unchecked);
}

class LogCommand : public DocFixture {
protected:
    void SetUp() override {
        // With offset 1 the values become 1, 2, 4 and 8, 16, 32, whose base 2 logarithms are whole
        // numbers.
        load({1, 2, 3}, {{0, 1, 3}, {7, 15, 31}});
        doc.set.computeMeanSpectrum();
    }
    // Found by its step name, so the tests need no id constant. The result is dereferenced while
    // the fixture is built, so the step must be registered.
    const CommandRegistration& log = *commandRegistry().findStep("log");
};

TEST_F(LogCommand, TakesTheLogarithmOfEveryValuePlusTheOffsetAndUndoes) {
    const std::vector<double> before = values(1);
    user.fillFields("logDlg", {{"base", "2"}, {"offset", "1"}});
    doc.onCommand(log.id);
    expectNear(values(0), {0, 1, 2});
    expectNear(values(1), {3, 4, 5});
    // The average is transformed as a curve of its own, not averaged again from the new spectra:
    // the means 3.5, 8 and 17 plus 1 give 4.5, 9 and 18. Averaging the logarithms would give 1.5
    // for the first point, not about 2.17.
    expectNear(doc.set.average.intensities, {std::log2(4.5), std::log2(9), std::log2(18)});
    EXPECT_TRUE(user.messages.empty());

    // The history line is the recipe line that does it again.
    ASSERT_FALSE(doc.history.entries().empty());
    const HistoryEntry& entry = doc.history.entries().back();
    EXPECT_EQ(entry.step, "log");
    EXPECT_EQ(entry.arguments, (std::vector<std::string>{"--base", "2", "--offset", "1"}));

    doc.onCommand(kCmdUndoProcess);
    // Compared exactly, without a tolerance: undo has to bring back the very values, not ones
    // worked out backwards from the logarithms.
    EXPECT_EQ(values(1), before);

    user.fillFields("logDlg", {{"base", "10"}, {"offset", "3"}});
    doc.onCommand(log.id);
    // Starts from the restored 7, 15, 31, so the offset of 3 gives 10, 18 and 34.
    expectNear(values(1), {1, std::log10(18), std::log10(34)});
    user.fillFields("logDlg", {{"base", "e"}, {"offset", "0"}});
    doc.onCommand(log.id);
    // No undo came between, so this run works on the last result, whose first value is 1. Offset 0
    // is accepted here because every value is above zero by now.
    EXPECT_NEAR(values(1)[0], std::log(1.0), 1e-12);
}

TEST_F(LogCommand, AValueAtOrBelowZeroAfterTheOffsetChangesNothing) {
    const std::vector<double> before = values(0);
    // The first spectrum starts with 0, which has no logarithm unless the offset lifts it.
    user.fillFields("logDlg", {{"offset", "0"}});
    doc.onCommand(log.id);
    ASSERT_EQ(user.messageTexts().size(), 1u);
    EXPECT_NE(user.messageTexts()[0].find("the smallest is 0"), std::string::npos)
        << user.messageTexts()[0];
    EXPECT_EQ(values(0), before);
    // A refused command must leave no history line, since that line would stand for a step that
    // was not done.
    EXPECT_TRUE(doc.history.entries().empty());
}

}  // namespace
}  // namespace veltrane::testing
