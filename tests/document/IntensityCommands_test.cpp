/*
 * Checks the commands that change intensities: TIC normalisation, relative intensities, removing
 * negatives, rescaling and scaling. A test loads small spectra, queues dialog answers where the
 * command asks for them, runs it, and compares the values with results worked out by hand. The
 * recorded view calls, messages and process kind show whether the command went through, was
 * refused or was cancelled.
 */
#include <cmath>

#include "DocFixture.h"
#include "document/dialogs/ScaleParams.h"
#include "document/dialogs/XRangeParams.h"

namespace veltrane::testing {
namespace {

using Calls = std::vector<std::string>;

// Redraw after a change of the value range, with the hidden panels kept current.
const Calls kResetRedraw = {"resetZoomHistory", "redrawPanels(1,0)", "drawCombinedGraph(0)",
                            "labelPeaks", "update"};

class IntensityCommands : public DocFixture {
protected:
    // x 10..14; sums over [11, 13) are 10 and 30.
    void SetUp() override { load({10, 11, 12, 13, 14}, {{1, 4, 6, 9, 1}, {2, 10, 20, 9, 1}}); }
    // Queues the answer for the next range dialog, so it has to be called before the command runs.
    void typeRange(double lower, double upper) {
        user.fillDialog<XRangeParams>([=](XRangeParams& d) {
            d.lower = lower;
            d.upper = upper;
        });
    }
    static double sum(const std::vector<double>& v, int a, int b) {
        double s = 0;
        for (int k = a; k < b; ++k) s += v[static_cast<std::size_t>(k)];
        return s;
    }
};

TEST_F(IntensityCommands, TicOpensOnTheShownRangeAndNormalisesOverIt) {
    // The dialog must open with these bounds; the answer below only checks them and accepts them
    // as they are.
    view.shownX = {11.0, 13.0};
    user.fillDialog<XRangeParams>([](XRangeParams& d) {
        EXPECT_EQ(d.lower, 11.0);
        EXPECT_EQ(d.upper, 13.0);
    });
    view.viewFlags.combinedMode = true;  // the hidden panels are redrawn all the same
    EXPECT_EQ(run(kCmdNormalizeTic), kResetRedraw);
    EXPECT_TRUE(view.viewFlags.combinedMode);
    // Both sums become the mean of 10 and 30, which is 20: the first spectrum is doubled and the
    // second multiplied by 2/3.
    EXPECT_NEAR(sum(values(0), 1, 3), 20.0, 1e-12);
    EXPECT_NEAR(sum(values(1), 1, 3), 20.0, 1e-12);
    EXPECT_NEAR(doc.set.spectra[0].normFactor, 2.0, 1e-12);
    EXPECT_EQ(doc.set.lastProcess, kProcessTic);
    EXPECT_EQ(user.waitBegins, 1);
    EXPECT_TRUE(user.messages.empty());
    EXPECT_FALSE(doc.set.hasAverage());  // none is created
}

TEST_F(IntensityCommands, TicRangeChecks) {
    struct Case {
        double lower, upper;
        bool accepted;
    };
    const Case cases[] = {
        {13, 11, true},  // swapped bounds behave as in order
        {10, 14, true},  // bounds on the first and last x are accepted
        {9.99, 12, false},
        {11, 14.01, false},
    };
    for (const Case& c : cases) {
        // A mark no accepted run leaves in place, so finding it afterwards shows that the command
        // was refused.
        doc.set.lastProcess = 99;
        doc.set.previousSpectra.clear();
        // Read anew for each case, because the accepted ones before it have already normalised the
        // data.
        const auto before = values(1);
        user.messages.clear();
        typeRange(c.lower, c.upper);
        run(kCmdNormalizeTic);
        if (c.accepted) {
            EXPECT_TRUE(user.messages.empty()) << c.lower;
            EXPECT_EQ(doc.set.lastProcess, kProcessTic);
        } else {
            // The second line says what the limits are.
            EXPECT_EQ(user.messageTexts(), Calls{"Range specified exceeds limits of dataset\n"
                                                 "The data's x range is 10 to 14."});
            EXPECT_EQ(user.messages[0].kind, MessageKind::Error);
            EXPECT_EQ(values(1), before);
            EXPECT_EQ(doc.set.lastProcess, 99);
            EXPECT_TRUE(view.calls.empty());
        }
    }
}

TEST_F(IntensityCommands, TicSwappedBoundsSumUpToTheUpperPointExcluded) {
    typeRange(13, 11);
    run(kCmdNormalizeTic);
    // Taking in the point at 13 would add 9 to both sums and give 19 and 39.
    EXPECT_DOUBLE_EQ(doc.set.spectra[0].tic, 10.0);
    EXPECT_DOUBLE_EQ(doc.set.spectra[1].tic, 30.0);
}

TEST_F(IntensityCommands, TicRebuildsAnExistingAverageFromTheNormalisedSpectra) {
    doc.set.computeMeanSpectrum();
    typeRange(11, 13);
    run(kCmdNormalizeTic);
    ASSERT_TRUE(doc.set.hasAverage());
    // At x 11, for example, the normalised 8 and 6.67 give 7.33, where the old average had 7.
    for (std::size_t k = 0; k < 5; ++k)
        EXPECT_NEAR(doc.set.average.intensities[k], (values(0)[k] + values(1)[k]) / 2, 1e-12);
    EXPECT_TRUE(doc.settings.showAverage);
}

TEST_F(IntensityCommands, TicTellsOnceWhichSpectraHadNothingToNormalise) {
    // The first and third spectra sum to 0 between 11 and 13, and dividing by that would give no
    // finite values. They stay as they are and are named in one message, counted from 1.
    load({10, 11, 12, 13}, {{5, 0, 0, 5}, {1, 2, 3, 4}, {7, 0, 0, 1}});
    typeRange(11, 13);
    run(kCmdNormalizeTic);
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].kind, MessageKind::Notice);
    EXPECT_NE(user.messages[0].text.find(": 1, 3"), std::string::npos) << user.messages[0].text;
    EXPECT_EQ(values(0), (std::vector<double>{5, 0, 0, 5}));
    for (const auto& s : doc.set.spectra)
        for (double v : s.intensities) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(IntensityCommands, CancelledDialogsChangeNothing) {
    for (int id : {kCmdNormalizeTic, kCmdScale}) {
        user.cancelDialog();
        EXPECT_EQ(run(id), Calls{}) << id;
    }
    // Cancelling comes before the snapshot and the wait, so an earlier undo state would not be
    // lost.
    EXPECT_TRUE(doc.set.previousSpectra.empty());
    EXPECT_EQ(user.waitBegins, 0);
}

TEST_F(IntensityCommands, RelativeIntensitiesSetTheFlagAndReportConstantSpectra) {
    load({1, 2, 3}, {{2, 4, 6}, {5, 5, 5}});
    EXPECT_EQ(run(kCmdRelativeIntensities), kResetRedraw);
    EXPECT_TRUE(doc.settings.relativeIntensities);
    // Lowest goes to 0 and highest to 1: (4-2)/(6-2) = 0.5. The constant spectrum has no such
    // span, so it is left alone and reported.
    expectNear(values(0), {0, 0.5, 1});
    EXPECT_EQ(values(1), (std::vector<double>{5, 5, 5}));
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].kind, MessageKind::Notice);
    EXPECT_NE(user.messages[0].text.find(": 2"), std::string::npos);

    // Undo all zoom now ends every spectrum panel's y range at 1.15.
    EXPECT_EQ(run(kCmdUndoAllZoom), (Calls{"undoAllZoom(0,1)", "undoAllZoom(1,1)"}));
}

TEST_F(IntensityCommands, RescaleAndRemoveNegativeRedrawWithAReset) {
    load({1, 2, 3}, {{-3, 0, 2}});
    EXPECT_EQ(run(kCmdRemoveNegative), kResetRedraw);
    EXPECT_EQ(values(0), (std::vector<double>{1e-11, 0, 2}));
    EXPECT_EQ(doc.set.lastProcess, kProcessRemoveNegative);
    // Brings the -3 back, which the rescaling needs: it adds 3 throughout, giving 0, 3, 5.
    doc.onCommand(kCmdUndoProcess);
    EXPECT_EQ(run(kCmdRescalePositive), kResetRedraw);
    expectNear(values(0), {0, 3, 5});
    EXPECT_EQ(doc.set.lastProcess, kProcessManualRemoveOrRescale);
    EXPECT_EQ(user.waitDepth, 0);
}

TEST_F(IntensityCommands, ScaleDialogRefusesOutOfRangeFactorsAndStaysOpen) {
    load({1, 2, 3}, {{4, -4, 0}});
    user.fillDialog<ScaleParams>([](ScaleParams& d) {
        EXPECT_EQ(d.factor, 0.5);
        d.factor = 200;
    });
    user.fillDialog<ScaleParams>([](ScaleParams& d) { d.factor = 0; });
    // All four answers go to one dialog, which stays open after a refusal. NaN compares false with
    // both limits, so it is refused only if the check asks for a value inside them.
    user.fillDialog<ScaleParams>([](ScaleParams& d) { d.factor = std::nan(""); });
    user.fillDialog<ScaleParams>([](ScaleParams& d) { d.factor = 0.5; });
    EXPECT_EQ(run(kCmdScale),
              (Calls{"redrawPanels(1,0)", "drawCombinedGraph(0)", "labelPeaks", "update"}));
    EXPECT_EQ(user.dialogsShown, Calls{"scaleDlg"});
    EXPECT_EQ(user.validationErrors, Calls(3, "Enter a number between 1e-11 and 100."));
    // The factor is an exponent: 4 becomes its square root 2, while -4 and 0 stay.
    expectNear(values(0), {2, -4, 0});
    EXPECT_EQ(doc.set.lastProcess, kProcessScale);
}

TEST_F(IntensityCommands, ScaleByOneRecordsNoSnapshot) {
    load({1, 2, 3}, {{4, 9, 16}});
    user.fillDialog<ScaleParams>([](ScaleParams& d) { d.factor = 0.5; });
    run(kCmdScale);
    // An exponent of 1 changes nothing, so the command stops early. A snapshot taken here would
    // hold 2, 3, 4 and replace the one with 4, 9, 16.
    user.fillDialog<ScaleParams>([](ScaleParams& d) { d.factor = 1; });
    EXPECT_EQ(run(kCmdScale), Calls{});
    EXPECT_EQ(user.waitBegins, 1);
    // Undo still returns to the state before the square root.
    doc.onCommand(kCmdUndoProcess);
    EXPECT_EQ(values(0), (std::vector<double>{4, 9, 16}));
}

}  // namespace
}  // namespace veltrane::testing
