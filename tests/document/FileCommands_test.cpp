#include "document/commands/FileCommands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "DocFixture.h"
#include "document/CommandRegistry.h"
#include "io/ProjectFile.h"
#include "support/ScratchFolder.h"

namespace veltrane::testing {
namespace {

using Calls = std::vector<std::string>;

class FileCommands : public DocFixture {
protected:
    ScratchFolder scratch;
    const std::filesystem::path dir = scratch.path();
    std::string write(const std::string& name, const std::string& text) {
        return scratch.write(name, text);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& s : doc.set.spectra) out.push_back(s.name);
        return out;
    }
};

// The first column is the x axis and the other two become spectra. With no header to name them
// they take the file's stem and a number counted from 1: c_1 and c_2.
TEST_F(FileCommands, ImportFileNamesUnnamedSpectraAndSwitchesShortAxesToBars) {
    user.queuePath(write("c.csv", "1,2,3\n2,3,4\n3,4,5\n"));
    const Calls calls = run(kCmdImportFile);
    EXPECT_EQ(names(), (Calls{"c_1", "c_2"}));
    EXPECT_EQ(doc.settings.lastImportFolder, dir.string());
    const FileDialogSpec& f = user.fileDialogs.at(0);
    EXPECT_EQ(f.title, "Select single input file");
    // Every readable format first, then each on its own, the tables as they always were.
    EXPECT_EQ(f.filter.rfind("All spectra files (", 0), 0u);
    // The tables and the closing catch-all are matched exactly, while the extensions listed in the
    // first entry are left open, so a new readable format does not break this check.
    EXPECT_NE(f.filter.find("|CSV Files (*.csv)|*.csv|TAB delimited Files (*.txt)|*.txt|"),
              std::string::npos);
    EXPECT_TRUE(f.filter.ends_with("|All Files (*.*)|*.*||"));
    EXPECT_EQ(f.initialName, "*.*");
    // Only the first four view calls are fixed. The command has to make at least four, or begin()
    // + 4 would point past the end.
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4),
              (Calls{"resetZoomHistory", "redrawPanels(1,0)", "drawCombinedGraph(0)",
                     "layoutPanels(800)"}));
    EXPECT_TRUE(doc.settings.barGraph);  // three points: bar graph
}

// Three imports share one message list: a file that does not exist, one without numbers, and a
// cancelled dialog. The cancelled one makes no view call and adds no message, so exactly two
// messages remain.
TEST_F(FileCommands, ImportFailuresShowTheirMessages) {
    user.queuePath((dir / "missing.csv").string());
    run(kCmdImportFile);
    user.queuePath(write("text.csv", "a,b\nc,d\n"));
    run(kCmdImportFile);
    user.queuePath(std::nullopt);
    EXPECT_TRUE(run(kCmdImportFile).empty());
    EXPECT_EQ(user.messageTexts(),
              (Calls{"Error reading file\n" + (dir / "missing.csv").string() +
                         ": No such file or directory",
                     "File format not recognised - refer to helpfile for file format"}));
    EXPECT_TRUE(doc.set.empty());
}

// A read that fails after the file opened (a failing disk, stood for by /proc/self/mem, whose
// first read fails with EIO even for root) says the reason the read gave: trying the file again
// afterwards would open it without a fault and find none.
TEST_F(FileCommands, ReadsThatFailAfterTheOpenSayTheSystemsReason) {
    // Puts a link with the wanted name on a file that opens but cannot be read. The parent folders
    // come first because symlink does not create them.
    const auto failing = [&](const std::string& name) {
        const std::filesystem::path p = dir / name;
        std::filesystem::create_directories(p.parent_path());
        EXPECT_EQ(::symlink("/proc/self/mem", p.c_str()), 0);
        return p.string();
    };
    const std::string table = failing("mem.csv");
    const std::string mzml = failing("mem.mzML");
    // The returned path is not needed: the import is given the folder, and its message names the
    // folder and not the file inside it.
    failing("folder/a.csv");
    const std::string folder = (dir / "folder").string();
    // The mzML message has a line of its own with the bare file name before the full path and the
    // reason. The other three share one form, with the path that was given to the command.
    const struct {
        int command;
        std::string path;
        std::string message;
    } cases[] = {
        {kCmdImportFile, table, "Error reading file\n" + table + ": Input/output error"},
        {kCmdImportFile, mzml,
         "Error reading file mem.mzML: the file cannot be read\n" + mzml + ": Input/output error"},
        {kCmdImportFolder, folder, "Error reading file\n" + folder + ": Input/output error"},
        {kCmdImportAverage, table, "Error reading file\n" + table + ": Input/output error"},
    };
    for (const auto& c : cases) {
        // Import Average needs spectra to replace the average of.
        if (c.command == kCmdImportAverage) load({1, 2, 3}, {{1, 2, 3}});
        // Without this the messages of earlier cases would stay in the list, which is compared
        // with a list of exactly one.
        user.messages.clear();
        user.queuePath(c.path);
        run(c.command);
        EXPECT_EQ(user.messageTexts(), Calls{c.message}) << c.path;
    }
}

// The second file has a header and x values but no further column, so it can be read and still
// yields no spectrum. That must end in an error, with the earlier spectra kept.
TEST_F(FileCommands, AFileThatAddsNoSpectraIsReportedNotAccepted) {
    user.queuePath(write("c.csv", "1,2,3\n2,3,4\n3,4,5\n"));
    run(kCmdImportFile);
    // Clears whatever the first import left, so the last check shows that the empty import does
    // not set the mark.
    doc.setModified(false);
    user.queuePath(write("x-only.csv", "m/z\n1\n2\n3\n"));
    run(kCmdImportFile);
    EXPECT_EQ(user.messageTexts(), Calls{"No spectra were imported: the file holds none."});
    EXPECT_EQ(user.messages.at(0).kind, MessageKind::Error);
    EXPECT_EQ(names(), (Calls{"c_1", "c_2"}));
    EXPECT_FALSE(doc.isModified());
}

// The messages gather in order through the test: the refusal at 0, the notice about replacing at
// 1, the range mismatch last.
TEST_F(FileCommands, ImportAverageNeedsSpectraAndWarnsBeforeReplacing) {
    run(kCmdImportAverage);
    EXPECT_EQ(user.messageTexts(), Calls{"Please load data spectrum first."});
    load({1, 2, 3}, {{1, 2, 3}, {3, 4, 5}});
    doc.set.computeMeanSpectrum();
    // The x values 1 to 3 match the loaded axis, so the second column is accepted and replaces the
    // computed mean, which was {2, 3, 4}.
    user.queuePath(write("avg.csv", "Avg,2\n1,5\n2,6\n3,7\n"));
    run(kCmdImportAverage);
    EXPECT_EQ(user.messages.at(1).text, "Existing average spectrum may be replaced.");
    EXPECT_EQ(user.messages.at(1).kind, MessageKind::Notice);
    EXPECT_EQ(doc.set.average.intensities, (std::vector<double>{5, 6, 7}));
    EXPECT_TRUE(doc.settings.showAverage);
    // Three points again, but at x 10 to 30 instead of 1 to 3: the file is refused for its range,
    // not for its length.
    user.queuePath(write("other.csv", "10,5\n20,6\n30,7\n"));
    run(kCmdImportAverage);
    EXPECT_EQ(user.messages.back().text, "Range of new spectrum does not match existing spectra");
}

TEST_F(FileCommands, ExportsAskWithTheirTitlesAndReportFailures) {
    load({1, 2, 3}, {{1, 2, 3}});
    run(kCmdExportAverage);
    EXPECT_EQ(user.messageTexts(), Calls{"No average spectrum to export"});
    // The export does not create a missing folder. It fails, and the message carries the full path
    // and the system's reason.
    user.queuePath((dir / "no-such-folder" / "t.csv").string());
    run(kCmdExportSingle);
    EXPECT_EQ(user.messages.back().text, "Error writing to file\n" +
                                             (dir / "no-such-folder" / "t.csv").string() +
                                             ": No such file or directory");
    const FileDialogSpec& f = user.fileDialogs.at(0);
    EXPECT_EQ(f.title, "Select filename");
    EXPECT_EQ(f.filter, "CSV Files (*.csv)|*.csv");
    EXPECT_EQ(f.defaultExtension, "csv");
    EXPECT_TRUE(f.overwritePrompt);
    user.queuePath((dir / "t.csv").string());
    run(kCmdExportSingle);
    EXPECT_TRUE(std::filesystem::exists(dir / "t.csv"));
    // Still the two messages from the failures above: an export that works adds none.
    EXPECT_EQ(user.messages.size(), 2u);
}

// The document's table digits (the desktop's "Digits in tables" preference) reach the exports:
// 6 significant digits by default, "full" (0) the exact text.
TEST_F(FileCommands, TableExportsWriteTheDigitsTheSettingAsksFor) {
    load({1000.01505, 1000.5, 1001}, {{1, 2, 3}});
    const std::pair<int, std::string> cases[] = {{6, "1000.02,1"}, {9, "1000.01505,1"},
                                                 {0, "1000.01505,1"}};
    for (const auto& [digits, row] : cases) {
        doc.settings.tableDigits = digits;
        user.queuePath((dir / "t.csv").string());
        run(kCmdExportSingle);
        std::ifstream in(dir / "t.csv");
        std::string header, first;
        std::getline(in, header);
        std::getline(in, first);
        EXPECT_EQ(first, row + "\r") << digits;
    }
}

// Export peaks picks first when the set has no peaks; a pick that finds none says so instead
// of ending without a file and without a word. A cancelled pick says nothing.
TEST_F(FileCommands, ExportPeaksWithoutPeaksToFindSaysSoAndWritesNothing) {
    std::vector<double> x;
    for (int i = 0; i < 40; ++i) x.push_back(i);
    load(x, {std::vector<double>(40, 1.0), std::vector<double>(40, 2.0)});  // flat: no peak
    doc.set.computeMeanSpectrum();
    user.acceptDialog();  // Pick peaks, as it opens
    run(kCmdExportPeakIntensity);
    ASSERT_EQ(user.messageTexts().size(), 1u);
    EXPECT_NE(user.messageTexts()[0].find("No peaks were found to export"), std::string::npos)
        << user.messageTexts()[0];
    EXPECT_TRUE(user.fileDialogs.empty());
    user.cancelDialog();
    run(kCmdExportPeakIntensity);
    EXPECT_EQ(user.messageTexts().size(), 1u);
}

// Both spectra are called S, so the second file would overwrite the first. It gets " (2)" before
// the extension instead, and a single notice lists the wanted name and the name that was written.
TEST_F(FileCommands, ExportSeparateNamesClashingFilesApartAndSaysSo) {
    load({1, 2, 3}, {{1, 2, 3}, {4, 5, 6}});
    doc.set.spectra[0].name = doc.set.spectra[1].name = "S";
    user.queuePath(dir.string());
    run(kCmdExportSeparate);
    EXPECT_TRUE(std::filesystem::exists(dir / "S.csv"));
    EXPECT_TRUE(std::filesystem::exists(dir / "S (2).csv"));
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].text,
              "Some spectra share a file name; these files were written under new names:\nS.csv -> "
              "S (2).csv");
    EXPECT_EQ(user.messages[0].kind, MessageKind::Notice);
}

TEST_F(FileCommands, SaveWithoutAProjectAsksWhereAndThenWritesThereAndByPathKeepsTheAverage) {
    load({1, 2, 3, 4}, {{1, 2, 3, 4}, {4, 3, 2, 1}});
    doc.set.computeMeanSpectrum();
    user.queuePath(std::nullopt);
    run(kCmdFileSave);  // no project file yet: Save asks as Save As does; cancelled here
    ASSERT_EQ(user.fileDialogs.size(), 1u);
    EXPECT_EQ(user.fileDialogs.at(0).title, "Save As");
    EXPECT_TRUE(
        user.fileDialogs.at(0).overwritePrompt);  // an existing file is not replaced unasked
    EXPECT_TRUE(doc.settings.projectPath.empty());
    const std::string path = (dir / "p.vtn").string();
    user.queuePath(path);
    run(kCmdFileSaveAs);
    EXPECT_EQ(doc.settings.projectPath, path);
    // Save now writes to the file Save As chose, without asking again.
    doc.set.spectra[0].name = "renamed";
    run(kCmdFileSave);
    EXPECT_EQ(user.fileDialogs.size(), 2u);
    SpectrumSet reread;
    ASSERT_TRUE(openProject(reread, path));
    EXPECT_EQ(reread.spectra[0].name, "renamed");

    run(kCmdFileOpen);  // refused before any dialog
    EXPECT_EQ(user.messageTexts(), Calls{"File already opened. Create new document first."});

    FakeUser otherUser;
    CVeltraneDoc other(otherUser);
    otherUser.queuePath(path);
    other.onCommand(kCmdFileOpen);
    EXPECT_EQ(other.set.spectra.size(), 2u);
    EXPECT_TRUE(other.settings.showAverage);
    EXPECT_EQ(other.settings.projectPath, path);

    // Opened by path (recent files, the command line, a drop) the project keeps its average,
    // and so does the next Save.
    CVeltraneDoc byPath(otherUser);
    EXPECT_EQ(openProjectByPath(byPath, path), ProjectOpen::kOpened);
    EXPECT_EQ(byPath.set.average.intensities, doc.set.average.intensities);
    EXPECT_TRUE(byPath.settings.showAverage);
    byPath.onCommand(kCmdFileSave);
    SpectrumSet saved;
    ASSERT_TRUE(openProject(saved, path));
    EXPECT_EQ(saved.average.intensities, doc.set.average.intensities);
    EXPECT_EQ(openProjectByPath(byPath, (dir / "none.vtn").string()), ProjectOpen::kFailed);
    EXPECT_EQ(otherUser.messageTexts(), Calls{"Error reading file\n" + (dir / "none.vtn").string() +
                                              ": No such file or directory"});
}

// Save writes the project as Save As does, so the history records it as the same step: a
// recipe made from the history writes the project again at that point, with what it held then.
TEST_F(FileCommands, SaveIsRecordedAsTheSaveStepWhereverItWrites) {
    load({1, 2, 3}, {{1, 2, 3}, {3, 2, 1}});
    const std::string first = (dir / "first.vtn").string();
    user.queuePath(first);
    run(kCmdFileSave);  // no project yet: asks, as Save As does
    run(kCmdRelativeIntensities);
    run(kCmdFileSave);  // to the project, without asking
    user.queuePath(std::nullopt);
    doc.settings.projectPath.clear();
    run(kCmdFileSave);  // cancelled: nothing written, nothing recorded
    std::vector<std::string> lines;
    for (const HistoryEntry& e : doc.history.entries()) {
        std::string line = e.step;
        for (const std::string& a : e.arguments) line += " " + a;
        for (const std::string& f : e.files) line += " [" + f + "]";
        lines.push_back(line);
    }
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"save " + first + " [" + first + "]", "relative",
                                        "save " + first + " [" + first + "]"}));
}

// A command that only changes what is shown, or only writes another file, leaves the mark as
// it was: what its registration says decides, so a new command needs no list of its own.
TEST_F(FileCommands, ShowingAndWritingOtherFilesLeaveTheMark) {
    load({100, 101, 102}, {{1, 2, 3}, {3, 2, 1}});
    const CommandRegistration* relative = nullptr;
    for (const CommandRegistration& r : commandRegistry().all())
        if (r.text == "&Relative intensity") relative = &r;
    ASSERT_NE(relative, nullptr);
    run(relative->id);
    ASSERT_TRUE(doc.settings.relativeDisplay);
    user.queuePath((dir / "out.mzML").string());
    user.queueAnswer(Answer::Yes);
    run(kCmdExportMzml);
    ASSERT_TRUE(std::filesystem::exists(dir / "out.mzML"));
    EXPECT_FALSE(doc.isModified());
}

TEST_F(FileCommands, TheModifiedMarkFollowsWhatCommandsDid) {
    load({1, 2, 3, 4, 5, 6, 7, 8}, {{1, 5, 2, 8, 3, 9, 4, 7}, {2, 4, 6, 8, 6, 4, 2, 1}});
    EXPECT_FALSE(doc.isModified());

    user.cancelDialog();
    run(kCmdSmooth);  // backed out at the dialog
    EXPECT_FALSE(doc.isModified());
    run(kCmdViewStacked);  // display only
    run(kCmdViewLine);
    EXPECT_FALSE(doc.isModified());
    user.acceptDialog();
    run(kCmdSmooth);
    EXPECT_TRUE(doc.isModified());

    user.queuePath(std::nullopt);
    run(kCmdFileSaveAs);  // picker cancelled
    EXPECT_TRUE(doc.isModified());
    user.queuePath((dir / "missing" / "p.vtn").string());
    run(kCmdFileSaveAs);  // cannot be written
    EXPECT_EQ(user.messageTexts().size(), 1u);
    EXPECT_TRUE(doc.isModified());
    const std::string path = (dir / "p.vtn").string();
    user.queuePath(path);
    run(kCmdFileSaveAs);
    EXPECT_FALSE(doc.isModified());

    run(kCmdUndoProcess);
    EXPECT_TRUE(doc.isModified());

    FakeUser otherUser;
    CVeltraneDoc other(otherUser);
    other.setModified(true);
    EXPECT_FALSE(other.isModified());  // nothing in it to lose
    ASSERT_EQ(openProjectByPath(other, path), ProjectOpen::kOpened);
    EXPECT_FALSE(other.isModified());
}

// The file that starts the set names its axes; a file added to it does not rename them, and
// the titles go with the project to whoever opens it.
TEST_F(FileCommands, TheFirstFileNamesTheAxesAndTheProjectKeepsThem) {
    EXPECT_TRUE(doc.axisTitles.isDefault());
    // The header cell above the x column gives the x title.
    user.queuePath(write("a.csv", "Time,a,b\n1,2,3\n2,3,4\n3,4,5\n"));
    run(kCmdImportFile);
    EXPECT_EQ(doc.axisTitles.x, "Time");
    // The x values 1 to 3 equal those of the first file, so c joins the set and makes it three
    // spectra, while the header's Mass is not taken over.
    user.queuePath(write("b.csv", "Mass,c\n1,2\n2,3\n3,4\n"));
    run(kCmdImportFile);
    ASSERT_EQ(doc.set.spectra.size(), 3u);
    EXPECT_EQ(doc.axisTitles.x, "Time");

    const std::string path = (dir / "p.vtn").string();
    user.queuePath(path);
    run(kCmdFileSaveAs);
    FakeUser otherUser;
    CVeltraneDoc other(otherUser);
    otherUser.queuePath(path);
    other.onCommand(kCmdFileOpen);
    EXPECT_EQ(other.axisTitles, doc.axisTitles);
}

}  // namespace
}  // namespace veltrane::testing
