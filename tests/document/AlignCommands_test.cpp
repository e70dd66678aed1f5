/*
 * Drives the alignment commands of a document through their dialogs, on three copies of one
 * four-peak signal shifted by 4, -3 and 0 points. The fixture stores an unshifted copy as the
 * average, so a successful alignment puts the peaks back at indices 80, 160, 250 and 330. A case
 * first queues the answers to the dialogs, then runs the command, then looks at the messages, the
 * spectra and the last process. Loops reload the data through SetUp() or undo the command, because
 * their rounds share one document. Later cases compare a command's result with a direct call of
 * the alignment or picking function.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "DocFixture.h"
#include "align/AlignStatus.h"
#include "align/SegmentAlignment.h"
#include "document/dialogs/AlignMethodParams.h"
#include "document/dialogs/CombinedAlignParams.h"
#include "document/dialogs/MethodDialogs.h"
#include "document/dialogs/PafftParams.h"
#include "document/dialogs/PeakMatchParams.h"
#include "document/dialogs/PeakPickParams.h"
#include "document/dialogs/RafftParams.h"
#include "peaks/PeakDetection.h"
#include "peaks/SnrPeakDetection.h"

namespace veltrane {
namespace {

// The PAFFT dialog's default segment size is checked as a fraction of this count (400 / 20 = 20),
// and the peak centres below need room for it too: the last one, 330, plus the 20 points
// peakNear() searches must stay within it.
constexpr int kPoints = 400;
constexpr double kFirstX =
    5000.3;  // m/z-like, so picked peaks settle on each spectrum's own maxima

// The last point is xAt(399) = 5000.3 + 199.5 = 5199.8. The range message in the refusal cases
// spells out both ends, so a change of start, step or count must be carried over there.
double xAt(int i) { return kFirstX + 0.5 * i; }

// Four Gaussians with a sigma of 3 points on a flat 0.2. A positive offset moves them right:
// signal(4) peaks at 84, 164, 254 and 334. Heights grow with the centre (28, 36, 45, 53), which
// the repicking case relies on to have a single tallest peak.
std::vector<double> signal(double offset) {
    std::vector<double> v(kPoints, 0.2);
    for (int i = 0; i < kPoints; ++i)
        for (const double c : {80.0, 160.0, 250.0, 330.0}) {
            const double d = (i - c - offset) / 3.0;
            v[static_cast<std::size_t>(i)] += (20.0 + c / 10.0) * std::exp(-0.5 * d * d);
        }
    return v;
}

// Index of the highest value in [centre - 20, centre + 20), without a bounds check, so centre must
// lie at least 20 points from both ends. The peaks are 80 or more points apart and shifted by 4 at
// most, so the window holds just the one meant.
int peakNear(const std::vector<double>& v, int centre) {
    return static_cast<int>(std::max_element(v.begin() + centre - 20, v.begin() + centre + 20) -
                            v.begin());
}

class AlignCommands : public testing::DocFixture {
protected:
    void SetUp() override {
        std::vector<double> x;
        for (int i = 0; i < kPoints; ++i) x.push_back(xAt(i));
        load(x, {signal(4), signal(-3), signal(0)});
        // The mean is computed first to fill in the average's other fields; its intensities are
        // then replaced, since the mean of shifted copies would have broadened peaks that need not
        // sit exactly on the centres.
        doc.set.computeMeanSpectrum();
        doc.set.average.intensities = signal(0);
    }
    // No tolerance: a peak one point off its centre fails.
    void expectAligned() {
        for (int s = 0; s < 3; ++s)
            for (const int c : {80, 160, 250, 330})
                EXPECT_EQ(peakNear(values(s), c), c) << s << " " << c;
    }
    std::vector<std::vector<double>> allValues() const {
        std::vector<std::vector<double>> out;
        for (const auto& s : doc.set.spectra) out.push_back(s.intensities);
        return out;
    }
};

TEST_F(AlignCommands, PeakMatchingAlignsWithTheShownRangeAndPicksPeaks) {
    user.fillDialog<PeakMatchParams>([](PeakMatchParams& d) {
        EXPECT_EQ(d.maxShift, 20);
        EXPECT_DOUBLE_EQ(d.from, kFirstX);
        EXPECT_DOUBLE_EQ(d.to, xAt(kPoints - 1));
        // Wiping both ends first shows that fullRange() itself brings the limits back, not that
        // they were left over from opening the dialog.
        d.from = d.to = 0.0;
        d.fullRange();
        EXPECT_DOUBLE_EQ(d.from, kFirstX);
        EXPECT_DOUBLE_EQ(d.to, xAt(kPoints - 1));
        std::swap(d.from, d.to);  // a reversed range is swapped back
    });
    run(kCmdAlignPeakMatching);
    EXPECT_TRUE(user.messages.empty());
    expectAligned();
    EXPECT_EQ(doc.set.lastProcess, kProcessPeakMatching);
    EXPECT_TRUE(doc.settings.peaksPicked);
    EXPECT_FALSE(doc.set.spectra[0].peaks.empty());
}

TEST_F(AlignCommands, CorrelationMethodsAlignAndUndoAsAWhole) {
    struct Case {
        int id;
        int kind;
    };
    for (const Case c :
         {Case{kCmdAlignPafft, kProcessPafft}, Case{kCmdAlignRafft, kProcessRafft}}) {
        SCOPED_TRACE(c.id);
        // Taken anew in each round. The RAFFT round starts from what undoing PAFFT left, so the
        // shifts are there again for it to correct.
        const auto before = allValues();
        if (c.id == kCmdAlignPafft)
            user.fillDialog<PafftParams>([](PafftParams& d) {
                EXPECT_EQ(d.minSegmentSize, kPoints / 20);
                EXPECT_EQ(d.maxShift, 20);
                EXPECT_EQ(d.scale, 1.0f);
                EXPECT_EQ(d.reference, 0);
                d.minSegmentSize = 60;
            });
        else
            user.fillDialog<RafftParams>([](RafftParams& d) {
                EXPECT_EQ(d.lookAhead, 1);
                EXPECT_EQ(d.maxShift, 20);
            });
        run(c.id);
        EXPECT_TRUE(user.messages.empty());
        expectAligned();
        EXPECT_EQ(doc.set.lastProcess, c.kind);
        // One undo must bring back the unaligned values, so the command may not leave a second
        // snapshot between its start and its end.
        doc.set.undoProcess();
        EXPECT_EQ(allValues(), before);
    }
}

TEST_F(AlignCommands, RefusalsShowTheirMessageAndChangeNothing) {
    // An empty message marks a range that must be accepted. The segment size and scale reach the
    // PAFFT dialog alone, and peak matching ignores the reference as well.
    struct Case {
        const char* what;
        int id;
        double from;
        double to;
        int reference;
        int minSegment;
        float scale;
        bool dropAverage;
        std::string message;
    };
    const double last = xAt(kPoints - 1);
    const std::string badRef = alignStatusMessage(AlignStatus::BadReference, 3);
    const std::string exceeds =
        "Range specified exceeds limits of dataset\nThe data's x range is 5000.3 to 5199.8.";
    // The tolerances differ by method. Whole numbers: 4999.9 becomes 4999, below 5000, and is
    // refused, while 5199.9 becomes 5199 and passes. Single precision has steps of about 0.0005
    // near 5000, so 1e-7 vanishes and 0.01 does not. Peak matching compares in double precision,
    // where even 1e-9 past the end counts.
    const Case cases[] = {
        // PAFFT compares whole numbers: 5000.0 truncates like the first value 5000.3.
        {"pafft below first whole", kCmdAlignPafft, 4999.9, last, 0, 60, 1.0f, false,
         exceeds},
        {"pafft whole ok", kCmdAlignPafft, 5000.0, last + 0.1, 0, 60, 1.0f, false, ""},
        {"pafft reference 4", kCmdAlignPafft, kFirstX, last, 4, 60, 1.0f, false, badRef},
        {"pafft negative reference", kCmdAlignPafft, kFirstX, last, -1, 60, 1.0f, false, badRef},
        {"pafft segment 1", kCmdAlignPafft, kFirstX, last, 0, 1, 1.0f, false,
         alignStatusMessage(AlignStatus::BadSegmentSize, 3)},
        {"pafft negative scale", kCmdAlignPafft, kFirstX, last, 0, 60, -1.0f, false,
         alignStatusMessage(AlignStatus::BadScale, 3)},
        {"pafft no average", kCmdAlignPafft, kFirstX, last, 0, 60, 1.0f, true, kNoAverageMessage},
        // RAFFT and the combined method compare in single precision.
        {"rafft past last", kCmdAlignRafft, kFirstX, last + 0.01, 0, 0, 1.0f, false,
         exceeds},
        {"rafft single ok", kCmdAlignRafft, kFirstX - 1e-7, last + 1e-7, 0, 0, 1.0f, false, ""},
        {"rafft reference 9", kCmdAlignRafft, kFirstX, last, 9, 0, 1.0f, false, badRef},
        {"combined before first", kCmdAlignCombined, kFirstX - 0.01, last, 0, 0, 1.0f, false,
         exceeds},
        {"combined no average", kCmdAlignCombined, kFirstX, last, 0, 0, 1.0f, true,
         kNoAverageMessage},
        {"peak matching past last", kCmdAlignPeakMatching, kFirstX, last + 1e-9, 0, 0, 1.0f, false,
         exceeds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.dropAverage) doc.set.average.intensities.clear();
        // A marker no alignment command sets: it must survive a refusal and be replaced by an
        // accepted run.
        doc.set.lastProcess = kProcessBin;
        user.messages.clear();
        const auto before = allValues();
        // Takes the range fields the four parameter types share, so it can serve as the whole
        // answer for peak matching and as the first step for the others.
        const auto fillRange = [c](AlignRangeFields& d) {
            d.from = c.from;
            d.to = c.to;
        };
        if (c.id == kCmdAlignPafft)
            user.fillDialog<PafftParams>([=](PafftParams& d) {
                fillRange(d);
                d.reference = c.reference;
                d.minSegmentSize = c.minSegment;
                d.scale = c.scale;
            });
        if (c.id == kCmdAlignRafft)
            user.fillDialog<RafftParams>([=](RafftParams& d) {
                fillRange(d);
                d.reference = c.reference;
            });
        if (c.id == kCmdAlignCombined)
            user.fillDialog<CombinedAlignParams>([=](CombinedAlignParams& d) {
                fillRange(d);
                d.reference = c.reference;
            });
        if (c.id == kCmdAlignPeakMatching) user.fillDialog<PeakMatchParams>(fillRange);
        run(c.id);
        if (c.message.empty()) {
            EXPECT_TRUE(user.messages.empty());
            EXPECT_NE(doc.set.lastProcess, kProcessBin);
        } else {
            EXPECT_EQ(user.messageTexts(), std::vector<std::string>{c.message});
            EXPECT_EQ(doc.set.lastProcess, kProcessBin);
            EXPECT_EQ(allValues(), before);
        }
    }
}

TEST_F(AlignCommands, PeakMatchingWithoutAverageAsksForOneBeforeTheDialog) {
    doc.set.average.intensities.clear();
    run(kCmdAlignPeakMatching);
    EXPECT_EQ(user.messageTexts(), std::vector<std::string>{kNoAverageMessage});
    run(kCmdAlignChoice);
    // The messages were not cleared, so the count of two means the method choice added exactly one
    // of its own.
    EXPECT_EQ(user.messages.size(), 2u);
}

// The combined method is a RAFFT pass followed by peak matching, and the undo state is the one
// saved between them. Undo therefore reports peak matching and gives the RAFFT result, not the
// original data.
TEST_F(AlignCommands, UndoAfterTheCombinedMethodReturnsToTheStateBetweenItsPasses) {
    for (const bool picked : {false, true}) {
        SCOPED_TRACE(picked);
        SetUp();
        doc.settings.peaksPicked = picked;
        doc.set.spectra[1].manualPeaks = {160};
        user.fillDialog<CombinedAlignParams>([](CombinedAlignParams& d) {
            EXPECT_EQ(d.lookAhead, 1);
            EXPECT_EQ(d.reference, 0);
        });
        run(kCmdAlignCombined);
        EXPECT_TRUE(user.messages.empty());
        expectAligned();
        for (const auto& s : doc.set.spectra) {
            EXPECT_TRUE(s.manualPeaks.empty());
            // The peaks that the matching pass needs stay on the spectra if the document counted
            // as picked before; otherwise none may remain.
            EXPECT_EQ(s.peaks.empty(), !picked);
        }
        EXPECT_EQ(doc.settings.peaksPicked, picked);

        // The coarse pass alone, on a copy of the state before the command.
        SpectrumSet coarse;
        testing::fillSet(coarse, {.axis = doc.set.previousXAxis,
                                  .spectra = {signal(4.0), signal(-3.0), signal(0.0)},
                                  .names = {},
                                  .average = signal(0)});
        // These arguments have to equal the dialog's defaults, because the values are compared
        // exactly. The function takes -1 for the average where the dialog shows 0.
        ASSERT_EQ(alignRafft(coarse, 1.0f, 20, 1, -1, kFirstX, xAt(kPoints - 1)),
                  AlignStatus::Done);
        EXPECT_EQ(doc.set.undoProcess(), kProcessPeakMatching);
        for (int s = 0; s < 3; ++s)
            EXPECT_EQ(values(s), coarse.spectra[static_cast<std::size_t>(s)].intensities);
    }
}

TEST_F(AlignCommands, MethodChoiceStartsAtTheCombinedMethodAndHandsOver) {
    struct Case {
        int choice;
        const char* opened;
    };
    for (const Case c : {Case{0, PeakMatchParams::kId}, Case{1, PafftParams::kId},
                         Case{2, RafftParams::kId}, Case{3, CombinedAlignParams::kId}}) {
        user.fillDialog<AlignMethodParams>([c](AlignMethodParams& d) {
            EXPECT_EQ(d.choice, AlignMethodParams::kCombined);
            d.choice = c.choice;
        });
        // Answers the method's own dialog, which opens second; cancelling it keeps the data
        // unchanged while still showing which dialog was reached.
        user.cancelDialog();
        user.dialogsShown.clear();
        const auto before = allValues();
        run(kCmdAlignChoice);
        EXPECT_EQ(user.dialogsShown, (std::vector<std::string>{AlignMethodParams::kId, c.opened}));
        EXPECT_EQ(allValues(), before);
    }
    user.cancelDialog();
    run(kCmdAlignChoice);
}


// The peaks of each spectrum, by index, for comparing two picks.
std::vector<std::vector<int>> peakIndices(const SpectrumSet& set) {
    // The average comes first, so entry 1 of the result is spectrum 0.
    std::vector<std::vector<int>> out;
    for (const Spectrum* s : {&set.average, &set.spectra[0], &set.spectra[1], &set.spectra[2]}) {
        out.emplace_back();
        for (const Peak& p : s->peaks) out.back().push_back(p.index);
    }
    return out;
}

// Every command that picks again after changing the data picks the way the current peaks were
// made: after Detect peaks (S/N) with its own parameters, with those (here a half window that
// keeps only the tallest of the four peaks), and after Pick peaks... again with its settings.
TEST_F(AlignCommands, RepicksTheWayTheCurrentPeaksWereMade) {
    // With 100 points to each side, the peaks of spectrum 0 at 84, 164 and 254 each have a taller
    // neighbour in reach (the next is 80 or 90 points on), which leaves the one at 334.
    const SnrPeakOptions snr{.halfWindow = 100, .snr = 2.0};
    for (const int id : {kCmdAlignPeakMatching, kCmdAlignPafft, kCmdAlignRafft, kCmdAlignCombined,
                         kCmdUndoProcess}) {
        SCOPED_TRACE(id);
        SetUp();
        doc.settings.peaksPicked = false;
        user.fillDialog<SnrPeakParams>([&](SnrPeakParams& d) {
            d.halfWindow = snr.halfWindow;
            d.snr = snr.snr;
        });
        run(kCmdDetectPeaksSnr);
        ASSERT_EQ(doc.set.spectra[0].peaks.size(), 1u);
        if (id == kCmdUndoProcess) {
            // Undo picks again when the restored spectra had peaks.
            user.acceptDialog();
            run(kCmdAlignRafft);
        } else {
            user.acceptDialog();
        }
        run(id);
        EXPECT_TRUE(user.messages.empty()) << user.messageTexts().front();
        // Copied before the direct pick below overwrites the peaks. Both picks see the same final
        // data, so peaks left from before the command would show up as a difference.
        const auto repicked = peakIndices(doc.set);
        EXPECT_EQ(repicked[1].size(), 1u);
        pickPeaksBySnr(doc.set, snr);
        EXPECT_EQ(repicked, peakIndices(doc.set));

        // Pick peaks... makes the standard picking the current one again.
        user.fillDialog<PeakPickParams>([](PeakPickParams& d) { d.window = 15; });
        run(kCmdPickPeaks);
        if (id == kCmdUndoProcess) {
            user.acceptDialog();
            run(kCmdAlignRafft);
        } else {
            user.acceptDialog();
        }
        run(id);
        const auto standard = peakIndices(doc.set);
        // More than one peak proves that the S/N parameters from the first half are no longer in
        // use.
        EXPECT_GT(standard[1].size(), 1u);
        // The 15 repeats the window entered in the dialog above; the two must change together.
        pickPeaks(doc.set, 15, true, kDefaultPickCutoff, kDefaultPickHeightRatio);
        EXPECT_EQ(standard, peakIndices(doc.set));
    }
}

}  // namespace
}  // namespace veltrane
