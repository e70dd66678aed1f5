// The command-line steps give what the desktop commands give for the same steps: both run the
// document's commands, the CLI answering the dialogs from its options.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Pipeline.h"
#include "document/FakeUi.h"
#include "document/dialogs/BaselineWindowParams.h"
#include "document/dialogs/BinParams.h"
#include "document/dialogs/PeakAreaParams.h"
#include "document/dialogs/PeakModelParams.h"
#include "support/ScratchFolder.h"

namespace veltrane::cli {
namespace {

using veltrane::testing::FakeUser;
using veltrane::testing::FakeView;
using veltrane::testing::ScratchFolder;

// Replicate pairs of MALDI-like spectra: a falling background several times the peaks, three
// narrow peaks whose heights differ by pair, and a little deterministic noise.
std::string replicateTable() {
    std::ostringstream t;
    const int spectra = 6;
    t << "m/z";
    for (int s = 0; s < spectra; ++s) t << ",R" << s + 1;
    t << '\n';
    // A fixed start value makes the table the same on each call. The unsigned arithmetic below
    // wraps at 32 bits by definition.
    std::uint32_t noise = 12345;
    for (int i = 0; i < 400; ++i) {
        const double x = 1000.0 + i;
        t << x;
        for (int s = 0; s < spectra; ++s) {
            // Integer division puts neighbouring columns in one pair: s = 0 and 1 give 1.0, 2 and
            // 3 give 1.3, 4 and 5 give 1.6, for peak heights of 150, 195 and 240.
            const double pair = 1.0 + 0.3 * (s / 2);
            // Starts at 960 at x = 1000 and falls towards 60; at the first peak, 1090, it is still
            // about 485.
            double y = 900.0 * std::exp(-(x - 1000.0) / 120.0) + 60.0;
            for (const double centre : {1090.0, 1210.0, 1320.0}) {
                const double d = (x - centre) / 3.0;
                y += 150.0 * pair * std::exp(-0.5 * d * d);
            }
            noise = noise * 1664525u + 1013904223u;
            // The top 8 bits range from 0 to 255, so the noise added lies between 0 and just under
            // 4. It is what tells the two columns of a pair apart.
            y += static_cast<double>(noise >> 24) / 64.0;
            t << ',' << y;
        }
        t << '\n';
    }
    return t.str();
}

// What a run leaves: the data (baselines included) and the exported areas.
struct Result {
    std::vector<double> xAxis;
    std::vector<Spectrum> spectra;
    Spectrum average;
    std::string areas;
};

// Copies the data out of the set, so the result outlives the session or document it came from.
Result resultOf(const SpectrumSet& set, std::string areas) {
    return {set.xAxis, set.spectra, set.average, std::move(areas)};
}

// Runs the given steps after an import of in.csv, which the caller must have written to dir
// beforehand.
Result runCli(const ScratchFolder& dir, std::vector<std::string> args) {
    std::ostringstream out, err;
    CliSession session(out, err);
    args.insert(args.begin(), {"import-file", dir.path("in.csv")});
    const int status = runPipeline(args, out, err, session);
    // A function that returns a value cannot use ASSERT, so a failed run is recorded here and the
    // result is still returned.
    EXPECT_EQ(status, kExitOk) << err.str();
    // Read at once, because the desktop run exports to the same file name.
    return resultOf(session.set, dir.read("areas.csv"));
}

// The desktop: the same commands through the menu, the dialogs filled as a user would.
class Desktop {
public:
    explicit Desktop(const ScratchFolder& dir) : dir_(dir) {
        doc.addView(view);
        // The path is queued before the command, which takes it as the answer to its file dialog.
        // The same order holds for the dialogs in the other methods.
        user.queuePath(dir.path("in.csv"));
        doc.onCommand(kCmdImportFile);
        // Shows the whole imported axis. Reading its ends requires that the import gave at least
        // one point.
        view.shownX = view.fullX = {doc.set.xAxis.front(), doc.set.xAxis.back()};
    }
    void baseline(int window) {
        user.fillDialog<BaselineWindowParams>(
            [window](BaselineWindowParams& d) { d.window = window; });
        doc.onCommand(kCmdViewBaseline);
    }
    void bin(double width) {
        user.fillDialog<BinParams>([width](BinParams& d) { d.width = width; });
        doc.onCommand(kCmdBinSpectra);
    }
    void command(int id) { doc.onCommand(id); }
    // Accepts the dialog as it opens, the counterpart of pick-peaks without options on the command
    // line.
    void pick() {
        user.acceptDialog();
        doc.onCommand(kCmdPickPeaks);
    }
    // Answers are queued just ahead of the command that asks for them: the model type for the
    // modelling, then the percentage and the path for the export. The 68 matches the --percent 68
    // of the command-line run.
    void modelAndExport(int type) {
        user.fillDialog<PeakModelParams>([type](PeakModelParams& d) { d.modelType = type; });
        doc.onCommand(kCmdModelPeaks);
        user.fillDialog<PeakAreaParams>([](PeakAreaParams& d) { d.percent = 68.0f; });
        user.queuePath(dir_.path("areas.csv"));
        doc.onCommand(kCmdExportPeakArea);
        // The streamed text is evaluated only on failure, so front() is not called on an empty
        // list.
        EXPECT_TRUE(user.messages.empty()) << user.messages.front().text;
        // An answer left over would mean that an expected dialog did not open.
        EXPECT_TRUE(user.scriptUsedUp());
    }
    Result result() const { return resultOf(doc.set, dir_.read("areas.csv")); }

    // user comes before doc, which is constructed with it. doc is declared last of the three and
    // so is destroyed first, while the view it was given still exists.
    FakeUser user;
    FakeView view;
    CVeltraneDoc doc{user};

private:
    // A reference, so the folder has to outlive the Desktop.
    const ScratchFolder& dir_;
};

// Compares numbers exactly, without a tolerance, since both sides are meant to run the same
// calculation on the same input. The size check comes first because the loop indexes both lists by
// one counter.
void expectSameData(const Result& cli, const Result& desktop) {
    ASSERT_EQ(cli.spectra.size(), desktop.spectra.size());
    EXPECT_EQ(cli.xAxis, desktop.xAxis);
    EXPECT_EQ(cli.average.intensities, desktop.average.intensities);
    EXPECT_EQ(cli.average.baseline, desktop.average.baseline);
    for (std::size_t k = 0; k < cli.spectra.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(cli.spectra[k].intensities, desktop.spectra[k].intensities);
        EXPECT_EQ(cli.spectra[k].baseline, desktop.spectra[k].baseline);
    }
}

TEST(OnePath, BaselineThenAverageFitsTheSameAreasAsTheDesktopInEitherOrder) {
    ScratchFolder dir;
    dir.write("in.csv", replicateTable());
    // Both orders use the same folder: in.csv stays as written, while areas.csv is overwritten by
    // each run in turn.
    for (const bool baselineFirst : {true, false}) {
        SCOPED_TRACE(baselineFirst ? "baseline, average" : "average, baseline");
        std::vector<std::string> args =
            baselineFirst ? std::vector<std::string>{"baseline", "--window", "10", "average"}
                          : std::vector<std::string>{"average", "baseline", "--window", "10"};
        args.insert(args.end(), {"pick-peaks", "model-peaks", "--type", "0", "export-areas",
                                 "--percent", "68", dir.path("areas.csv")});
        const Result cli = runCli(dir, args);

        Desktop desktop(dir);
        if (baselineFirst) {
            desktop.baseline(10);
            desktop.command(kCmdGenerateAverage);
        } else {
            desktop.command(kCmdGenerateAverage);
            desktop.baseline(10);
        }
        desktop.pick();
        desktop.modelAndExport(0);
        const Result gui = desktop.result();

        expectSameData(cli, gui);
        // Two empty texts would also compare equal, so this shows that areas were in fact
        // exported.
        ASSERT_FALSE(gui.areas.empty());
        EXPECT_EQ(cli.areas, gui.areas);
        // The average carries the baseline either way, so its fits sit on the peaks.
        EXPECT_FALSE(cli.average.baseline.empty());
    }
}

TEST(OnePath, BinReestimatesShownBaselinesAsTheDesktopDoes) {
    ScratchFolder dir;
    dir.write("in.csv", replicateTable());
    // Nothing is exported in this test, so the areas in the results are not compared.
    const Result cli = runCli(dir, {"baseline", "--window", "10", "bin", "--width", "3"});

    Desktop desktop(dir);
    desktop.baseline(10);
    desktop.bin(3.0);
    const Result gui = desktop.result();

    expectSameData(cli, gui);
    ASSERT_FALSE(cli.spectra.front().baseline.empty());
    // Binning changes the number of points, so a baseline kept from before it would no longer
    // match the length of the axis.
    EXPECT_EQ(cli.spectra.front().baseline.size(), cli.xAxis.size());
}

}  // namespace
}  // namespace veltrane::cli
