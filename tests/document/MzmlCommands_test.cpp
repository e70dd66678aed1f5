// Export mzML and the imports of the new formats through the document's command flow.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "DocFixture.h"
#include "document/commands/SpectrumFormats.h"
#include "support/FileBytes.h"
#include "support/ScratchFolder.h"

namespace veltrane::testing {
namespace {

class MzmlCommands : public DocFixture {
protected:
    ScratchFolder scratch;
    const std::filesystem::path dir = scratch.path();
};

TEST_F(MzmlCommands, ExportAsksForFileAndWidthThenImportReadsItBack) {
    load({100, 101, 102, 103}, {{1, 2, 3, 4}, {5, 6, 7, 8.125}});
    doc.settings.pickWindow = 3;
    user.acceptDialog();
    run(kCmdPickPeaks);
    const std::string path = (dir / "out.mzML").string();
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

    CVeltraneDoc other{user};
    FakeView otherView;
    other.addView(otherView);
    user.queuePath(path);
    EXPECT_TRUE(other.onCommand(kCmdImportFile));
    ASSERT_EQ(other.set.spectra.size(), 2u);
    EXPECT_EQ(other.set.spectra[1].name, "S2");
    EXPECT_EQ(other.set.spectra[1].intensities, doc.set.spectra[1].intensities);
    EXPECT_EQ(other.set.xAxis, doc.set.xAxis);
}

TEST_F(MzmlCommands, CancellingTheWidthQuestionWritesNothing) {
    load({100, 101, 102}, {{1, 2, 3}});
    user.queuePath((dir / "out.mzML").string());
    user.queueAnswer(Answer::Cancel);
    run(kCmdExportMzml);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.mzML"));
    EXPECT_TRUE(user.messages.empty());
}

TEST_F(MzmlCommands, ImportFileShowsTheFaultOfABadFileAndChangesNothing) {
    load({1, 2, 3}, {{1, 2, 3}});
    const std::string path = (dir / "bad.mzML").string();
    std::ofstream(path) << "<?xml version=\"1.0\"?><mzML><run><spectrumList><spectrum id=\"a\">";
    user.queuePath(path);
    const auto calls = run(kCmdImportFile);
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].text.rfind(
                  "Error reading file bad.mzML: the XML is broken or cut short", 0),
              0u);
    EXPECT_EQ(user.messages[0].kind, MessageKind::Error);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(doc.set.spectra.size(), 1u);
}

}  // namespace
}  // namespace veltrane::testing
