/*
 * Drives the sample properties command with scripted dialog answers and checks the spectra, the
 * recorded history, the messages and the view calls it leaves behind. Each answer is queued with
 * fillDialog before the command runs, and its handler also checks the values the dialog opens
 * with. The command takes a zero-based index, while the dialog and the history count positions
 * from one. The last test pairs the command with undo to show that in-place edits can be taken
 * back.
 */
#include "document/commands/SampleProperties.h"

#include <gtest/gtest.h>

#include "DocFixture.h"
#include "document/dialogs/SamplePropertiesParams.h"

namespace veltrane::testing {
namespace {

using Calls = std::vector<std::string>;

class SampleProperties : public DocFixture {
protected:
    void SetUp() override {
        load({1, 2, 3, 4, 5, 6, 7},
             {{1, 2, 9, 2, 1, 1, 1}, {2, 2, 2, 2, 2, 2, 2}, {3, 3, 3, 3, 3, 3, 3}});
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& s : doc.set.spectra) out.push_back(s.name);
        return out;
    }
};

TEST_F(SampleProperties, EditsAndMovesTheSpectrum) {
    user.fillDialog<SamplePropertiesParams>([](SamplePropertiesParams& d) {
        EXPECT_EQ(d.position, 3);
        EXPECT_EQ(d.name, "S3");
        EXPECT_EQ(d.smoothWidth, 8);
        d.position = 1;
        d.name = "Top";
        d.classLabel = 2;
        d.description = "moved";
        d.lineType = 1;
    });
    // Index 2 is S3, which the dialog shows as position 3. Moving it to position 1 puts it at
    // index 0 and shifts S1 and S2 down by one.
    EXPECT_FALSE(runSampleProperties(doc, 2));
    EXPECT_EQ(names(), (Calls{"Top", "S1", "S2"}));
    EXPECT_EQ(doc.set.spectra[0].classLabel, 2);
    EXPECT_EQ(doc.set.spectra[0].lineType, 1);
    EXPECT_EQ(doc.set.lastProcess, kProcessMoveSpectrum);
    EXPECT_EQ(view.calls, Calls{"redrawPanels(1,0)"});
    EXPECT_TRUE(doc.isModified());
    // The history keeps the change as the step that makes it again, every field given.
    ASSERT_EQ(doc.history.entries().size(), 1u);
    const HistoryEntry& e = doc.history.entries()[0];
    EXPECT_EQ(e.step, "set-properties");
    // The leading "3" is the position before the move, so replaying the step finds the right
    // spectrum. Fields the handler left alone, such as smooth width 8, are written too, and line
    // type 1 is stored as the word "dots".
    EXPECT_EQ(e.arguments,
              (std::vector<std::string>{"3", "--position", "1", "--name", "Top", "--class", "2",
                                        "--description", "moved", "--smooth-width", "8",
                                        "--smooth", "0", "--subtract-baseline", "0",
                                        "--baseline-window", "20", "--line-type", "dots"}));
}

TEST_F(SampleProperties, RefusesAPositionOutsideTheSetAndProcessesInPlace) {
    user.fillDialog<SamplePropertiesParams>([](SamplePropertiesParams& d) {
        // Only the move is refused: there are three spectra, so position 9 does not exist, but the
        // smoothing and baseline edits below still change the values.
        d.position = 9;
        d.name = "";  // an empty name keeps the old one
        d.subtractBaseline = true;
        d.smooth = true;
        d.smoothWidth = 5;
    });
    runSampleProperties(doc, 0);
    EXPECT_EQ(user.messageTexts(), Calls{"New position does not exist"});
    EXPECT_EQ(names(), (Calls{"S1", "S2", "S3"}));
    EXPECT_NE(values(0), (std::vector<double>{1, 2, 9, 2, 1, 1, 1}));
    EXPECT_TRUE(doc.set.previousSpectra.empty());  // no snapshot
    EXPECT_EQ(view.calls.back(), "drawPanel(0,0,0,0)");
}

TEST_F(SampleProperties, TheAverageOnlyCopiesAfterAValidWidth) {
    doc.set.computeMeanSpectrum();
    user.fillDialog<SamplePropertiesParams>([](SamplePropertiesParams& d) {
        EXPECT_EQ(d.position, 0);
        EXPECT_EQ(d.smoothWidth, 0);
        d.copyToClipboard = true;
        d.name = "Renamed";
    });
    // The first answer leaves the width at 0, which fails validation, so the dialog asks again and
    // takes this second answer. The copy request from the first answer still holds.
    user.fillDialog<SamplePropertiesParams>([](SamplePropertiesParams& d) { d.smoothWidth = 3; });
    EXPECT_TRUE(runSampleProperties(doc, kAveragePanel));
    EXPECT_EQ(user.validationErrors.size(), 1u);
    EXPECT_TRUE(doc.set.average.name.empty());
    EXPECT_FALSE(doc.isModified());  // only a picture was copied
}

TEST_F(SampleProperties, UndoAllAfterAnInPlaceEditReturnsToTheLoadedValues) {
    const std::vector<std::vector<double>> file = {
        {1, 2, 9, 2, 1, 1, 1}, {2, 2, 2, 2, 2, 2, 2}, {3, 3, 3, 3, 3, 3, 3}};
    // An in-place edit takes no snapshot of its own, so undo is tried both with no earlier step
    // and after a move.
    for (const bool withSnapshotFirst : {false, true}) {
        SCOPED_TRACE(withSnapshotFirst ? "after a moved spectrum" : "right after loading");
        load({1, 2, 3, 4, 5, 6, 7}, file);
        if (withSnapshotFirst) {
            user.fillDialog<SamplePropertiesParams>(
                [](SamplePropertiesParams& d) { d.position = 2; });
            runSampleProperties(doc, 0);
        }
        user.fillDialog<SamplePropertiesParams>([](SamplePropertiesParams& d) {
            d.smooth = true;
            d.smoothWidth = 5;
            d.subtractBaseline = true;
        });
        runSampleProperties(doc, 0);
        // After the move S2 is at index 0, so the edited row is compared with file[1].
        ASSERT_NE(values(0), file[withSnapshotFirst ? 1 : 0]);
        run(kCmdUndoAllProcesses);
        // Comparing by index checks the restored order as well as the values.
        for (std::size_t k = 0; k < file.size(); ++k)
            EXPECT_EQ(values(static_cast<int>(k)), file[k]);
    }
}

}  // namespace
}  // namespace veltrane::testing
