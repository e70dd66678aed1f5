// Export mzML and the imports of the new formats through the document's command flow.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "DocFixture.h"
#include "document/commands/SpectrumFormats.h"
#include "io/formats/MzmlWriter.h"
#include "support/FileBytes.h"
#include "support/ScratchFolder.h"

namespace veltrane::testing {
namespace {

class MzmlCommands : public DocFixture {
protected:
    ScratchFolder scratch;
    // Initialised from scratch, so scratch has to stay declared above it: members are initialised
    // in the order of their declaration.
    const std::filesystem::path dir = scratch.path();
};

TEST_F(MzmlCommands, ExportAsksForFileAndWidthThenImportReadsItBack) {
    load({100, 101, 102, 103}, {{1, 2, 3, 4}, {5, 6, 7, 8.125}});
    // The axis has only four points and picking refuses a window larger than the axis, so the
    // window is kept small. The same 3 is looked for in the exported file below.
    doc.settings.pickWindow = 3;
    user.acceptDialog();
    run(kCmdPickPeaks);
    const std::string path = (dir / "out.mzML").string();
    // Answers are queued before the command runs, because it asks while running: the path goes to
    // the file dialog and Yes to the question that follows it.
    user.queuePath(path);
    user.queueAnswer(Answer::Yes);
    run(kCmdExportMzml);
    const FileDialogSpec& f = user.fileDialogs.at(0);
    EXPECT_EQ(f.title, "Export mzML");
    EXPECT_TRUE(f.overwritePrompt);
    ASSERT_TRUE(std::filesystem::exists(path));
    const std::string text = readBytes(path);
    EXPECT_NE(text.find("<userParam name=\"processing step\" value=\"pick-peaks\"/>"),
              std::string::npos);
    EXPECT_NE(text.find("\"window\" value=\"3\""), std::string::npos) << text.substr(0, 3000);

    // A second document with its own view reads the file, so nothing left in the first one can
    // make the comparison pass. The fake user is shared, hence the path is queued once more.
    CVeltraneDoc other{user};
    FakeView otherView;
    other.addView(otherView);
    user.queuePath(path);
    EXPECT_TRUE(other.onCommand(kCmdImportFile));
    ASSERT_EQ(other.set.spectra.size(), 2u);
    EXPECT_EQ(other.set.spectra[1].name, "S2");
    // Exact equality is fair here: whole numbers and 8.125 have exact binary representations, so
    // the round trip needs no tolerance.
    EXPECT_EQ(other.set.spectra[1].intensities, doc.set.spectra[1].intensities);
    EXPECT_EQ(other.set.xAxis, doc.set.xAxis);
}

TEST_F(MzmlCommands, CancellingTheWidthQuestionWritesNothing) {
    load({100, 101, 102}, {{1, 2, 3}});
    // With a path queued the command gets past the file dialog, so the cancel falls on the width
    // question. Cancelling counts as no error, hence no message either.
    user.queuePath((dir / "out.mzML").string());
    user.queueAnswer(Answer::Cancel);
    run(kCmdExportMzml);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.mzML"));
    EXPECT_TRUE(user.messages.empty());
}

TEST_F(MzmlCommands, ImportFileShowsTheFaultOfABadFileAndChangesNothing) {
    load({1, 2, 3}, {{1, 2, 3}});
    const std::string path = (dir / "bad.mzML").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the import opens it.
    std::ofstream(path) << "<?xml version=\"1.0\"?><mzML><run><spectrumList><spectrum id=\"a\">";
    user.queuePath(path);
    const auto calls = run(kCmdImportFile);
    ASSERT_EQ(user.messages.size(), 1u);
    // rfind with position 0 is a test for a prefix: the start of the message is fixed, whatever
    // detail follows it.
    EXPECT_EQ(user.messages[0].text.rfind(
                  "Error reading file bad.mzML: the XML is broken or cut short", 0),
              0u);
    EXPECT_EQ(user.messages[0].kind, MessageKind::Error);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(doc.set.spectra.size(), 1u);
}

// Each processing method names the vocabulary term of its step, the tool's own steps (add-peak)
// and entries that are no step (a menu command's text) included.
TEST_F(MzmlCommands, ProcessingMethodsNameTheTermsOfTheirSteps) {
    load({100, 101}, {{1, 2}});
    const struct {
        const char* step;
        const char* command;
        const char* accession;
    } cases[] = {
        {"smooth", "", "MS:1000592"},
        {"baseline-tophat", "", "MS:1000593"},
        {"relative", "", "MS:1001484"},
        {"add-peak", "", "MS:1000035"},
        {"align-rafft", "", "MS:1001485"},
        {"remove-peaks-range", "", "MS:1001486"},
        {"recalibrate", "", "MS:1000543"},
        {"", "Some menu command", "MS:1000543"},
    };
    // The entries are appended in table order, and the loop below relies on meeting them in the
    // file in that same order.
    for (const auto& c : cases) {
        HistoryEntry e;
        e.step = c.step;
        e.command = c.command;
        doc.history.append(e, false, false);
    }
    const std::string path = (dir / "terms.mzML").string();
    ASSERT_TRUE(exportMzml(doc.set, path, {.processing = processingSteps(doc)}));
    const std::string text = readBytes(path);
    // The history entries begin at order 2, so the search starts there and passes over the method
    // before it.
    std::size_t at = text.find("<processingMethod order=\"2\"");
    for (const auto& c : cases) {
        const std::string name = *c.step ? c.step : c.command;
        ASSERT_NE(at, std::string::npos) << name;
        const std::size_t end = text.find("</processingMethod>", at);
        // Cutting out one method at a time keeps a term or name of a neighbouring method from
        // satisfying the checks.
        const std::string method = text.substr(at, end - at);
        EXPECT_NE(method.find("accession=\"" + std::string(c.accession) + "\""), std::string::npos)
            << method;
        EXPECT_NE(method.find("value=\"" + name + "\""), std::string::npos) << method;
        at = text.find("<processingMethod", end);
    }
}

}  // namespace
}  // namespace veltrane::testing
