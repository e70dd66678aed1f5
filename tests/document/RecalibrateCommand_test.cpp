/*
 * Runs the recalibration command on synthetic spectra whose peaks are off by known amounts and
 * checks the moved peaks, the report, the history entry, the marks, the messages and undo. A test
 * writes a calibrant file into a scratch folder, queues a fill for the parameter dialog and, where
 * the run gets as far as fitting, an acceptance of the results table, and then runs the command.
 * The order of the queued dialogs must match the order in which they open. The dialog opens with
 * the fields of the last run, so tests with several runs have to reset what an earlier one set.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DocFixture.h"
#include "document/CommandIds.h"
#include "document/CommandRegistry.h"
#include "document/dialogs/RecalibrateParams.h"
#include "support/ScratchFolder.h"

namespace veltrane::testing {
namespace {

// Two spectra on an even axis 900..1100 (step 0.01) with peaks at the calibrants, 100 and
// -150 ppm off; a third without any calibrant peaks when asked for.
class RecalibrateCommand : public DocFixture {
protected:
    const std::vector<double> calibrants = {920.0, 960.0, 1000.0, 1040.0, 1080.0};

    // Builds a flat line of 1 with a Gaussian of height 500 and standard deviation 0.05 at each
    // shifted calibrant. The shift grows with x: for 1000 an error of 100 ppm puts the peak at
    // 1000.1, and -150 ppm puts it at 999.85. Without peaks only the flat line is left, which
    // offers nothing to match.
    std::vector<double> spectrumAt(const std::vector<double>& x, double ppm, bool peaks) const {
        std::vector<double> v(x.size(), 1.0);
        if (!peaks) return v;
        for (std::size_t k = 0; k < x.size(); ++k)
            for (double c : calibrants) {
                const double d = (x[k] - c * (1 + ppm * 1e-6)) / 0.05;
                v[k] += 500.0 * std::exp(-0.5 * d * d);
            }
        return v;
    }
    void loadSet(bool withPeakless) {
        // 20001 points at a step of 0.01 end exactly at 1100, since the first point takes no step.
        const std::vector<double> x = evenAxis(20001, 900.0, 0.01);
        std::vector<std::vector<double>> rows = {spectrumAt(x, 100.0, true),
                                                 spectrumAt(x, -150.0, true)};
        // Added last, so it is the spectrum that the messages call number 3, S3.
        if (withPeakless) rows.push_back(spectrumAt(x, 0.0, false));
        load(x, rows);
    }
    std::string calibrantFile() const {
        // Mixes a header line, a second column on one line only, and CRLF line ends, so a run with
        // this file also covers how the list is read.
        return folder.write("cal.csv", "mz,name\r\n920\r\n960,b\r\n1000\r\n1040\r\n1080\r\n");
    }
    void fill(std::function<void(RecalibrateParams&)> more) {
        user.fillDialog<RecalibrateParams>(std::move(more));
    }
    // Accepts the results table unchanged. Queue it after the parameter fill, and only for runs
    // that get as far as showing the table.
    void expectResults() { user.fillDialog<RecalibrationResults>([](RecalibrationResults&) {}); }
    std::vector<std::vector<double>> intensities() const {
        std::vector<std::vector<double>> out;
        for (const Spectrum& s : doc.set.spectra) out.push_back(s.intensities);
        return out;
    }

    ScratchFolder folder;
    // The id is looked up by the step's name, not written down as a number. The result is
    // dereferenced unchecked, so the step has to be registered.
    const int recalibrate = commandRegistry().findStep("recalibrate")->id;
};

TEST_F(RecalibrateCommand, RecalibratesWritesTheReportNamesTheFileInTheHistoryAndUndoes) {
    loadSet(false);
    const auto before = intensities();
    const std::string cal = calibrantFile();
    // Creates an empty file to obtain its path; the command then writes the report over it.
    const std::string report = folder.write("report.csv", "");
    fill([&](RecalibrateParams& d) {
        d.calibrants = cal;
        d.model = 0;
        d.report = report;
    });
    expectResults();
    doc.onCommand(recalibrate);
    EXPECT_TRUE(user.messages.empty()) << user.messageTexts().front();
    // Spectrum 1's peak measured at 1000.1 is now at 1000.
    const std::vector<double>& s1 = doc.set.spectra[0].intensities;
    // Looks for the highest point within half a unit of 1000, a stretch that holds the peak both
    // before and after the correction, so a peak left at 1000.1 would be found and fail the next
    // check.
    const auto top = std::max_element(s1.begin() + doc.set.indexOfX(999.5),
                                      s1.begin() + doc.set.indexOfX(1000.5));
    // The tolerance is just over one axis step of 0.01, so the top may sit one point off but not
    // the ten points it was off before.
    EXPECT_NEAR(doc.set.xAxis[static_cast<std::size_t>(top - s1.begin())], 1000.0, 0.011);
    const std::string table = folder.read("report.csv");
    EXPECT_EQ(table.rfind("Spectrum,Name,Group,Matched,Model,", 0), 0U);
    // Following the header's columns, this reads spectrum 1, S1, group 0, five matched calibrants
    // and a linear model, which was chosen as model 0 above.
    EXPECT_NE(table.find("\r\n1,S1,0,5,linear,own fit,recalibrated,"), std::string::npos) << table;
    EXPECT_NE(table.find("\r\n2,S2,0,5,linear,own fit,recalibrated,"), std::string::npos);

    ASSERT_FALSE(doc.history.entries().empty());
    const HistoryEntry& entry = doc.history.entries().back();
    EXPECT_EQ(entry.step, "recalibrate");
    ASSERT_EQ(entry.files.size(), 1U);
    EXPECT_EQ(entry.files[0].rfind(cal + " (sha256 ", 0), 0U) << entry.files[0];
    // The length pins down the format: the path, 9 characters of " (sha256 ", 64 hex digits of the
    // digest and the closing bracket.
    EXPECT_EQ(entry.files[0].size(), cal.size() + 9 + 64 + 1);
    const std::vector<std::string>& args = entry.arguments;
    // Stops the test before the indexing below could run past the end.
    ASSERT_GE(args.size(), 4U);
    EXPECT_EQ(args[0], "--calibrants");
    EXPECT_EQ(args[1], cal);
    EXPECT_NE(std::find(args.begin(), args.end(), "linear"), args.end());

    // The panels mark each spectrum's matched calibrants until the data change again.
    ASSERT_NE(doc.calibrantMarks(1), nullptr);
    // The marks are the listed calibrant values, not the places where the peaks were measured.
    EXPECT_EQ(*doc.calibrantMarks(1), calibrants);
    doc.onCommand(kCmdUndoProcess);
    EXPECT_EQ(intensities(), before);
    EXPECT_EQ(doc.calibrantMarks(0), nullptr);
}

// One correction per group takes the groups (a plate) when they are set, not the classes.
TEST_F(RecalibrateCommand, PerGroupTakesTheSetsGroupsOverItsClasses) {
    loadSet(false);
    // Different classes but one shared plate: grouping by class would number the two rows 1 and 2,
    // whereas the report must show group 1 for both.
    doc.set.spectra[0].classLabel = 1;
    doc.set.spectra[1].classLabel = 2;
    for (Spectrum& s : doc.set.spectra) s.group = "plate 7";
    const std::string cal = calibrantFile();
    const std::string report = folder.write("report.csv", "");
    fill([&](RecalibrateParams& d) {
        d.calibrants = cal;
        d.model = 0;
        d.report = report;
        d.perGroup = true;
    });
    expectResults();
    doc.onCommand(recalibrate);
    EXPECT_TRUE(user.messages.empty()) << user.messageTexts().front();
    const std::string table = folder.read("report.csv");
    EXPECT_NE(table.find("\r\n1,S1,1,5,linear,group mean,"), std::string::npos) << table;
    EXPECT_NE(table.find("\r\n2,S2,1,5,linear,group mean,"), std::string::npos) << table;
}

TEST_F(RecalibrateCommand, TheDialogsListStandsInForTheFileAndIsNamedAsEdited) {
    loadSet(false);
    // The file lists calibrants the data do not hold; the box holds the right ones.
    const std::string cal = folder.write("cal.txt", "950\n1050\n");
    // Both fields are filled on purpose. Were the file used, its 950 and 1050 would find no peaks
    // and the run would end in a message.
    fill([&](RecalibrateParams& d) {
        d.calibrants = cal;
        d.list = "920\n1000\n1080\n";
    });
    expectResults();
    doc.onCommand(recalibrate);
    EXPECT_TRUE(user.messages.empty());
    ASSERT_EQ(doc.history.entries().back().files.size(), 1U);
    // The digest alone cannot tell where the list came from, so the entry must not name the file,
    // whose content was not what was used.
    EXPECT_EQ(doc.history.entries().back().files[0].rfind(
                  "calibrant list edited in the dialog (sha256 ", 0),
              0U);
    EXPECT_EQ(doc.settings.recalibration.list, "920\n1000\n1080\n");
}

TEST_F(RecalibrateCommand, BadInputIsRefusedWithItsMessageAndTheSetUnchanged) {
    loadSet(true);
    const auto before = intensities();
    // Counted so that a refused run can be shown to leave no trace in the history either.
    const std::size_t entries = doc.history.entries().size();
    struct Case {
        std::string file;  // content of the calibrant file; empty: no file at all
        std::function<void(RecalibrateParams&)> more;
        std::string message;
        bool table;  // the per-spectrum table is shown before the message
    };
    const Case cases[] = {
        {"920\nAngiotensin II\n", {}, "Calibrant list, line 2: \"Angiotensin\" is not an m/z value",
         false},
        {"", {}, "Error reading file\n", false},
        {"920\n1000\n1500\n", {}, "Calibrants outside the data (m/z 900 to 1100): 1500.", false},
        {"920\n1000\n1080\n", [](RecalibrateParams& d) { d.from = 3; },
         "Spectrum 3 (S3) cannot be calibrated: 0 of 3 calibrants matched; 3 needed. Nothing "
         "was changed.",
         true},
        // The default keeps the whole set when one spectrum lacks its calibrants (the dialog
        // opens with the last run's fields, so the spectrum number is cleared).
        {"920\n1000\n1080\n", [](RecalibrateParams& d) { d.from = 0; },
         "1 of 3 spectra cannot be recalibrated.\nSpectrum 3 (S3): 0 of 3 calibrants matched; 3 "
         "needed.\nNothing was changed (choose skip or remove to recalibrate the others).",
         true},
    };
    // The cases share one document and build on the fields kept from the case before: the spectrum
    // number 3 set in the fourth would still apply in the fifth if it were not cleared there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        user.messages.clear();
        const std::string cal =
            c.file.empty() ? folder.path("missing.txt") : folder.write("c.txt", c.file);
        // The path is set first, so a case's own changes come on top of it. The references
        // captured here stay valid because the command runs within the same pass of the loop.
        fill([&](RecalibrateParams& d) {
            d.calibrants = cal;
            if (c.more) c.more(d);
        });
        if (c.table) expectResults();
        doc.onCommand(recalibrate);
        ASSERT_EQ(user.messages.size(), 1U);
        EXPECT_NE(user.messages[0].text.find(c.message), std::string::npos)
            << user.messages[0].text;
        // Checked after each case, so a failure names the case that changed the data instead of
        // surfacing in a later one.
        EXPECT_EQ(intensities(), before);
        EXPECT_EQ(doc.history.entries().size(), entries);
    }
    // A tolerance of 0 keeps the dialog open with its message; the next fill cancels.
    fill([](RecalibrateParams& d) {
        d.calibrants = "x";
        d.tolerance = 0.0;
    });
    user.cancelDialog();
    doc.onCommand(recalibrate);
    // Exactly one error, and it names the tolerance: the dialog itself raises no objection to "x"
    // as the calibrant file.
    ASSERT_EQ(user.validationErrors.size(), 1U);
    EXPECT_EQ(user.validationErrors[0], RecalibrateParams::kTolerance);

    // Skip recalibrates the two that can be and leaves the third as it was.
    const std::string cal = folder.write("c.txt", "920\n1000\n1080\n");
    // The tolerance is not set here, so the run succeeds only if the cancelled 0.0 was not kept.
    fill([&](RecalibrateParams& d) {
        d.calibrants = cal;
        d.onFail = 1;
        d.from = 0;
    });
    expectResults();
    doc.onCommand(recalibrate);
    // Skipping must not drop the spectrum: the set still has three, and the third keeps its
    // intensities bit for bit.
    EXPECT_EQ(doc.set.spectra.size(), 3U);
    EXPECT_NE(doc.set.spectra[0].intensities, before[0]);
    EXPECT_EQ(doc.set.spectra[2].intensities, before[2]);
}

}  // namespace
}  // namespace veltrane::testing
