/*
 * Checks that the processing history stays in step with the data it describes. The first tests
 * build a History by hand, move it back with its two undo calls and turn it into text and recipes.
 * The HistoryFlow tests run document commands on files in a scratch folder and look at what was
 * appended, what a saved project brings back and what is written next to an exported table.
 * Answers for dialogs and file prompts are queued before the command that asks for them.
 */
#include "document/History.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "DocFixture.h"
#include "document/DocumentHistory.h"
#include "document/dialogs/SmoothParams.h"
#include "io/Export.h"
#include "io/ProjectFile.h"
#include "io/ZipArchive.h"
#include "support/FileBytes.h"
#include "support/ScratchFolder.h"

namespace veltrane::testing {
namespace {

namespace fs = std::filesystem;

HistoryEntry stepEntry(std::string step, std::vector<std::string> arguments = {}) {
    HistoryEntry e;
    e.step = std::move(step);
    e.arguments = std::move(arguments);
    return e;
}

std::vector<std::string> steps(const History& h) {
    std::vector<std::string> out;
    for (const HistoryEntry& e : h.entries())
        out.push_back(e.step.empty() ? "#" + e.command : e.step);
    return out;
}

using Steps = std::vector<std::string>;

TEST(History, UndoMovesTheEntriesWithTheData) {
    History h;
    // The first flag marks a process, before which the entries are kept for Undo Process; the
    // second marks a load, after which they are kept for Undo all. The average sets neither.
    h.append(stepEntry("import-file"), false, true);
    h.append(stepEntry("smooth"), true, false);
    h.append(stepEntry("average"), false, false);
    // Undo Process returns to the snapshot before smoothing; the average built after it goes too.
    h.undoProcess();
    EXPECT_EQ(steps(h), Steps({"import-file"}));
    // No process was appended since, so a second undo leaves the list alone.
    h.undoProcess();
    EXPECT_EQ(steps(h), Steps({"import-file"}));

    h.append(stepEntry("tic"), true, false);
    h.append(stepEntry("import-file"), false, true);
    // A second import is not undone by itself: Undo Process goes back before the last process.
    h.undoProcess();
    EXPECT_EQ(steps(h), Steps({"import-file"}));

    h.append(stepEntry("smooth"), true, false);
    // The entries kept for Undo Process are now import-file and smooth, the state just before
    // scaling.
    h.append(stepEntry("scale"), true, false);
    // Undo all returns to the state after the last load, even after Undo Process went before it.
    h.undoAll();
    EXPECT_EQ(steps(h), Steps({"import-file", "tic", "import-file"}));
    // Undo all leaves the snapshot: Undo Process then brings back the state before scaling.
    h.undoProcess();
    EXPECT_EQ(steps(h), Steps({"import-file", "smooth"}));
    // A new command replaces what was undone.
    h.append(stepEntry("denoise"), true, false);
    h.undoProcess();
    EXPECT_EQ(steps(h), Steps({"import-file", "smooth"}));
}

TEST(History, TextReadsBackAndRecipesLeaveOutFilesUnlessChosen) {
    History h;
    // The space in the path makes the text put it in quotes; labels.csv further down goes without.
    HistoryEntry import = stepEntry("import-file", {"data/my run.csv"});
    import.files = {"data/my run.csv"};
    import.spectra = 24;
    import.points = 5000;
    import.time = "2026-12-15T18:05:00Z";
    h.append(import, false, true);
    h.append(stepEntry("smooth", {"--width", "8"}), true, false);
    HistoryEntry merge;
    merge.command = "Merge with average spectrum";
    h.append(merge, false, false);
    h.append(stepEntry("export-single", {"out.csv"}), false, false);
    // A table about the spectra is read with the processing; the cohort's tables are written.
    h.append(stepEntry("classes", {"labels.csv"}), false, false);
    h.append(stepEntry("peak-stats", {"stats.csv"}), false, false);
    h.append(stepEntry("qc", {"qc.csv"}), false, false);

    // Whole entries are compared, so a file, count or time lost on the way through the text would
    // show here.
    EXPECT_EQ(History::parse(h.toText()), h.entries());
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // "starts with" check.
    EXPECT_EQ(
        h.toText().rfind(
            "# Veltrane processing history\n#@ 2026-12-15T18:05:00Z 24 5000 \"data/my run.csv\"\n"
            "import-file \"data/my run.csv\"\n",
            0),
        0u);
    const std::string plain = h.toRecipe({});
    // The recipe's first line is cut off before comparing. Without imports and exports, classes
    // stays although it names a file, and the merge, which has no step, becomes a remark.
    EXPECT_EQ(plain.substr(plain.find('\n') + 1),
              "smooth --width 8\n# not a command-line step: Merge with average spectrum\n"
              "classes labels.csv\n");
    const std::string all = h.toRecipe({.imports = true, .exports = true});
    EXPECT_NE(all.find("import-file \"data/my run.csv\"\n"), std::string::npos);
    EXPECT_NE(all.find("export-single out.csv\n"), std::string::npos);
    EXPECT_NE(all.find("peak-stats stats.csv\nqc qc.csv\n"), std::string::npos);
    EXPECT_EQ(h.processingSteps()[1], (std::pair<std::string, std::string>("smooth", "--width 8")));
}

class HistoryFlow : public DocFixture {
protected:
    ScratchFolder scratch;
    // Must stay below scratch: members are initialised in the order of their declaration, and this
    // one reads scratch.path().
    const fs::path folder = scratch.path();
    std::string file(const std::string& name) const { return (folder / name).string(); }

    // Imports a small table through the command, then smooths it.
    void importAndSmooth() {
        // The unnamed stream closes at the end of this statement, so the table is complete on disk
        // before the import reads it. Its 8 rows and 2 value columns give the counts checked
        // later.
        std::ofstream(file("in.csv"))
            << "x,A,B\n1,1,5\n2,4,3\n3,9,4\n4,2,8\n5,3,1\n6,7,2\n7,1,9\n8,5,5\n";
        user.queuePath(file("in.csv"));
        run(kCmdImportFile);
        user.fillDialog<SmoothParams>([](SmoothParams& d) { d.width = 3; });
        run(kCmdSmooth);
    }
};

TEST_F(HistoryFlow, CommandsThatChangeOrWriteDataAppendWhatTheyWereGiven) {
    importAndSmooth();
    run(kCmdViewBar);  // only shows things
    user.cancelDialog();
    run(kCmdSmooth);  // stopped short
    user.queuePath(file("out.csv"));
    run(kCmdExportSingle);

    const auto& e = doc.history.entries();
    // Five commands leave three entries: the bar view and the cancelled smoothing add none.
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].step, "import-file");
    EXPECT_EQ(e[0].arguments, std::vector<std::string>({file("in.csv")}));
    EXPECT_EQ(e[0].files, std::vector<std::string>({file("in.csv")}));
    EXPECT_EQ(e[0].spectra, 2u);
    EXPECT_EQ(e[0].points, 8u);
    // The clock's value cannot be known here, so only the length is checked: a time like
    // 2026-12-15T18:05:00Z has 20 characters.
    EXPECT_EQ(e[0].time.size(), 20u);
    EXPECT_EQ(e[1].step, "smooth");
    EXPECT_EQ(e[1].arguments, std::vector<std::string>({"--width", "3"}));
    EXPECT_EQ(e[2].step, "export-single");
    EXPECT_EQ(e[2].arguments, std::vector<std::string>({file("out.csv")}));

    // The export came after the smoothing, so its entry goes together with it.
    run(kCmdUndoProcess);
    EXPECT_EQ(steps(doc.history), Steps({"import-file"}));
}

TEST_F(HistoryFlow, ProjectKeepsItsHistoryAndTheDataEntryKeepsItsForm) {
    importAndSmooth();
    user.queuePath(file("p.vtn"));
    run(kCmdFileSaveAs);
    ASSERT_TRUE(user.messages.empty());
    // The data entry is what a project without history holds.
    ASSERT_TRUE(saveProject(doc.set, file("plain.vtn"), doc.axisTitles));
    const auto firstEntry = [](const std::string& archive) {
        std::string text;
        const auto entry = openFirstZipEntry(archive);
        EXPECT_NE(entry, nullptr);
        char buffer[4096];
        // Reads in pieces until nothing more comes. The test of entry is needed because EXPECT_NE
        // does not end the lambda, and a null entry would be used otherwise.
        for (std::ptrdiff_t n; entry && (n = entry->read(buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    };
    EXPECT_EQ(firstEntry(file("p.vtn")), firstEntry(file("plain.vtn")));

    FakeUser otherUser;
    CVeltraneDoc reopened(otherUser);
    otherUser.queuePath(file("p.vtn"));
    reopened.onCommand(kCmdFileOpen);
    // Import and smoothing come from the project and the opening is added behind them; the save
    // itself is not among them.
    ASSERT_EQ(reopened.history.entries().size(), 3u);
    EXPECT_EQ(reopened.history.entries()[0], doc.history.entries()[0]);
    EXPECT_EQ(reopened.history.entries()[1], doc.history.entries()[1]);
    EXPECT_EQ(reopened.history.entries()[2].step, "open");
    // Undo all returns to the opened project with its history.
    reopened.onCommand(kCmdUndoAllProcesses);
    // Opening counts as a load, so Undo all keeps the "open" entry too.
    EXPECT_EQ(reopened.history.entries().size(), 3u);

    // A project saved without a history opens with none but its opening.
    FakeUser thirdUser;
    CVeltraneDoc older(thirdUser);
    thirdUser.queuePath(file("plain.vtn"));
    older.onCommand(kCmdFileOpen);
    EXPECT_EQ(steps(older.history), Steps({"open"}));
}

TEST_F(HistoryFlow, SidecarOnlyWhenAskedAndTheTableStaysTheSame) {
    importAndSmooth();
    user.queuePath(file("off.csv"));
    run(kCmdExportSingle);
    EXPECT_FALSE(fs::exists(folder / "off.history.txt"));
    // Written without the command, this table is the reference for both exports, with the sidecar
    // off and on.
    ASSERT_EQ(exportSingleFile(doc.set, file("direct.csv"), false), kExportWritten);
    EXPECT_EQ(readBytes(folder / "off.csv"), readBytes(folder / "direct.csv"));

    doc.settings.historySidecar = true;
    user.queuePath(file("on.csv"));
    run(kCmdExportSingle);
    EXPECT_EQ(readBytes(folder / "on.csv"), readBytes(folder / "direct.csv"));
    const std::string sidecar = readBytes(folder / "on.history.txt");
    // The sidecar already lists the export it belongs to, so it matches the document's history
    // after the command.
    EXPECT_EQ(sidecar, doc.history.toText());
    EXPECT_NE(sidecar.find("export-single " + file("on.csv")), std::string::npos);
}

}  // namespace
}  // namespace veltrane::testing
