// Everyday paths of the desktop, driven through the real main window, its menus, the Spectra
// dock and the status bar, with the document's dialogs answered by a script: none of them may
// lose work or leave the data otherwise than the person meant.

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../document/DocFixture.h"
#include "../document/FakeUi.h"
#include "MenuPath.h"
#include "NoModalWindows.h"
#include "QtApplication.h"
#include "data/Progress.h"
#include "document/CVeltraneDoc.h"
#include "document/CommandRegistry.h"
#include "document/commands/FileCommands.h"
#include "document/dialogs/PeakModelParams.h"
#include "document/dialogs/PeakPickParams.h"
#include "io/ProjectFile.h"
#include "ui/Application.h"
#include "ui/CombinedGraph.h"
#include "ui/DocumentWindow.h"
#include "ui/FigureExportDialog.h"
#include "ui/HeatMapView.h"
#include "ui/IntensityDisplay.h"
#include "ui/MainWindow.h"
#include "ui/MenuLayout.h"
#include "ui/PanelsView.h"
#include "ui/PlotWidget.h"
#include "ui/SpectraDock.h"
#include "ui/SpectrumPanel.h"
#include "ui/UiCommands.h"

namespace veltrane {
namespace {

// Drives whole user workflows against a real MainWindow: a test opens a document, in most cases by
// importing the sample cohort, fires further commands by id, and then compares the document, its
// history, the views and the status bar with what they were. Paths, dialogs and questions are
// answered by one scripted user, whose answers have to be queued before the command that asks for
// them is triggered. Two helper classes press Cancel in the middle of a long operation, one by
// wrapping the progress bar, one by filtering application events. The intensity scale is set
// through a free function and outlives a window, so tests that change it restore it on leaving.
const std::string kSampleCohort = std::string(VELTRANE_SOURCE_DIR) + "/examples/sample_cohort.csv";

// Gives a test a scratch settings folder, a scripted user, a guard against modal windows and a
// shown main window. The order of the members matters: they are destroyed in reverse, so the
// window goes first, while the user it may still ask and the settings folder still exist.
class Workflow : public ::testing::Test {
protected:
    // The application object has to exist before a widget can be built, and the settings folder
    // has to be in place before the window reads or writes its settings.
    void SetUp() override {
        test::qtApplication();
        ASSERT_TRUE(settings.isValid());
        // setPath affects QSettings objects created afterwards, so this has to come before
        // MainWindow is constructed; otherwise a layout or file list left by another run could
        // change the outcome.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        frame = std::make_unique<MainWindow>();
        // A fixed size makes the number of visible panels and the pixel measurements in the tests
        // repeatable.
        frame->resize(1100, 760);
        frame->show();
    }
    // Runs before the fixture's members are destroyed, so the flags are cleared while the frame
    // still holds its document windows.
    void TearDown() override {
        // No question may be left to a person when the window goes.
        for (DocumentWindow* child : frame->childFrames()) child->doc().setModified(false);
    }

    // A new document window with the sample cohort imported through File > Import > File.
    DocumentWindow* importCohort() {
        // Gives null if no document window could be made, which the tests assert on. The import
        // itself is not reported through the return value: a caller that depends on it checks the
        // set, as the first test does with its 24 spectra.
        DocumentWindow* child = frame->newDocument();
        if (!child) return nullptr;
        // The script is attached before the import is triggered, because the import command asks
        // for its path through it.
        child->document()->user.setScript(&user);
        user.queuePath(kSampleCohort);
        trigger(kCmdImportFile);
        return child;
    }
    // Fires a command through its QAction, as a menu click would, and insists that it is enabled.
    // ASSERT returns from this function alone: a missing or disabled command marks the test as
    // failed, but the test body goes on with its next line.
    void trigger(int id) {
        QAction* a = frame->action(id);
        ASSERT_NE(a, nullptr) << id;
        ASSERT_TRUE(a->isEnabled()) << a->text().toStdString();
        a->trigger();
    }
    // Finds the dock by object name and makes it visible through its own menu command. The command
    // is fired only while the dock is hidden, so calling this twice does not fire it again. Null
    // means that the window has no such dock.
    SpectraDock* dock() {
        auto* d = frame->findChild<SpectraDock*>(QStringLiteral("spectraDock"));
        if (d && !d->isVisible()) trigger(kCmdViewSpectra);
        return d;
    }
    // Replaces the selection by the given zero-based model rows. Select adds to what is already
    // selected, which is why the selection is cleared first, and Rows widens one index to its
    // whole row.
    void selectRows(SpectraDock* d, const std::vector<int>& rows) {
        QItemSelectionModel* s = d->table()->selectionModel();
        s->clear();
        for (const int r : rows)
            s->select(d->model()->index(r, SpectraModel::kName),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Names in the order of the set, so comparing two results checks the positions of the spectra
    // as well as which ones are there.
    static std::vector<std::string> names(const CVeltraneDoc& doc) {
        std::vector<std::string> out;
        for (const Spectrum& s : doc.set.spectra) out.push_back(s.name);
        return out;
    }

    // Declared first and therefore removed last, after everything that may still write into the
    // folder.
    QTemporaryDir settings{test::scratchTemplate()};
    testing::FakeUser user;
    // Every question goes to `user`: none may reach the screen past it.
    test::NoModalWindows noBox;
    // Declared last and therefore destroyed first, while user and noBox are still alive.
    std::unique_ptr<MainWindow> frame;
};

TEST_F(Workflow, RemovingSeveralSpectraIsOneCommandUndoneAsOne) {
    DocumentWindow* child = importCohort();
    ASSERT_NE(child, nullptr);
    CVeltraneDoc& doc = child->doc();
    ASSERT_EQ(doc.set.spectra.size(), 24u);
    const std::vector<std::string> before = names(doc);
    // Counted after the import, whatever entries that made itself, so the checks below speak of
    // the removal alone.
    const std::size_t rows = doc.history.entries().size();

    SpectraDock* d = dock();
    ASSERT_NE(d, nullptr);
    // Four scattered rows rather than a block: undo has to put spectra back at four different
    // places, and the comparison of names would show a wrong order. 24 less 4 leaves the 20
    // expected below.
    selectRows(d, {1, 4, 7, 20});
    d->findChild<QPushButton*>(QStringLiteral("remove"))->click();
    ASSERT_EQ(doc.set.spectra.size(), 20u);
    // One entry for the four spectra together. One entry per spectrum would make it rows + 4, and
    // a single undo would bring back just part of them.
    EXPECT_EQ(doc.history.entries().size(), rows + 1);

    trigger(kCmdUndoProcess);
    EXPECT_EQ(names(doc), before);
    EXPECT_EQ(doc.history.entries().size(), rows);
    // The dock is not refreshed by the test, so its model must have followed the undo by itself.
    EXPECT_EQ(d->model()->rowCount(), 24);
}

TEST_F(Workflow, AnEmptiedSetIsChangedUndoableAndAskedAboutOnClose) {
    DocumentWindow* child = importCohort();
    ASSERT_NE(child, nullptr);
    CVeltraneDoc& doc = child->doc();
    // The flag is cleared after the import, so that a modified document further down can only be
    // the result of the removal.
    doc.setModified(false);
    const std::vector<std::string> before = names(doc);
    SpectraDock* d = dock();
    ASSERT_NE(d, nullptr);
    std::vector<int> all;
    for (int r = 0; r < 24; ++r) all.push_back(r);

    selectRows(d, all);
    d->findChild<QPushButton*>(QStringLiteral("remove"))->click();
    ASSERT_TRUE(doc.set.empty());
    EXPECT_TRUE(doc.isModified());
    EXPECT_TRUE(child->windowTitle().endsWith(QStringLiteral(" *")))
        << child->windowTitle().toStdString();

    // One undo must bring back all 24 names in order, and the view must be showing again after the
    // set was empty.
    trigger(kCmdUndoProcess);
    EXPECT_EQ(names(doc), before);
    EXPECT_TRUE(child->view().isVisible());

    // Emptied again, the window does not close unasked; Cancel keeps it.
    selectRows(d, all);
    d->findChild<QPushButton*>(QStringLiteral("remove"))->click();
    ASSERT_TRUE(doc.set.empty());
    // Queued before close(), which asks its question while it runs.
    user.queueAnswer(Answer::Cancel);
    // QWidget::close() returns false when the window refuses to close, which is what Cancel has to
    // lead to.
    EXPECT_FALSE(child->close());
    // Exactly one question in the whole test: neither the two removals nor the undo asked
    // anything.
    ASSERT_EQ(user.questions.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests for a prefix and leaves the
    // document's name open.
    EXPECT_EQ(user.questions.front().rfind("Save changes to ", 0), 0u) << user.questions.front();

    // Undo all goes back to the cohort as loaded, also from an empty set.
    trigger(kCmdUndoAllProcesses);
    EXPECT_EQ(names(doc), before);
}

// Stands between the set and the status bar's progress bar: after `steps` steps of `caption`
// the person presses the bar's Cancel button.
class CancelAfter final : public IProgressBar {
public:
    // Keeps a reference to the bar, which must outlive this object. steps must be at least 1: with
    // 0 the first counted step would give -1, the button would never be clicked, and pressed()
    // would be true from the start.
    CancelAfter(StatusProgressBar& bar, std::string caption, int steps)
        : bar_(bar), caption_(std::move(caption)), steps_(steps) {}
    void create(const std::string& caption, int range) override {
        // Every call is passed on to the real bar, so its display and its Cancel button work as
        // they do for a person; the caption is remembered for step() to compare.
        bar_.create(caption, range);
        current_ = caption;
    }
    void step() override {
        // The counter goes down only under the matching caption, since && skips the decrement
        // otherwise. With 3 it goes 2, 1, 0 and clicks at the third step; further steps make it
        // negative, so there is no second click. The click precedes the forwarded step, so the bar
        // has the press before it handles that step.
        if (current_ == caption_ && --steps_ == 0) bar_.cancelButton()->click();
        bar_.step();
    }
    void setCaption(const std::string& text) override {
        // One operation may change its caption without a new create(), so the stage being counted
        // has to be followed here too.
        bar_.setCaption(text);
        current_ = text;
    }
    void clear() override { bar_.clear(); }
    // Tells whether the counter has run out, and so whether the wanted stage was really reached.
    [[nodiscard]] bool pressed() const { return steps_ <= 0; }

private:
    StatusProgressBar& bar_;
    std::string caption_;
    std::string current_;
    int steps_;
};

TEST_F(Workflow, CancelledModelPeaksLeavesTheSetExactlyAsBefore) {
    DocumentWindow* child = importCohort();
    ASSERT_NE(child, nullptr);
    CVeltraneDoc& doc = child->doc();
    // An average is made first so that the test can also check that its peaks are left empty.
    trigger(kCmdGenerateAverage);
    ASSERT_TRUE(doc.set.hasAverage());
    doc.setModified(false);
    // Counted after the average was generated: the cancelled command must add nothing to this
    // number.
    const std::size_t rows = doc.history.entries().size();

    CancelAfter person(frame->progressBar(), "Modeling peaks", 3);
    // The set now reports its progress to the wrapper, which passes it on to the status bar and
    // presses Cancel at the third modelling step.
    doc.set.setProgressBar(&person);
    // The answers are queued in the order in which the command asks for them.
    user.queueAnswer(Answer::Yes);  // estimate the baselines first
    user.queueAnswer(Answer::Yes);  // and pick the peaks
    user.fillDialog<PeakModelParams>([](PeakModelParams& d) { d.modelType = 4; });  // Auto
    trigger(kCmdModelPeaks);
    // The wrapper is a local object and the document outlives it, so the real bar has to be put
    // back before this function ends. It is done before the next assertion, which may return
    // early.
    doc.set.setProgressBar(&frame->progressBar());
    // Without this the checks below could pass because the modelling never started, rather than
    // because it was rolled back.
    ASSERT_TRUE(person.pressed());

    // Baselines and peaks were agreed to as part of the same command, so cancelling its modelling
    // stage has to leave none of them behind either.
    for (const Spectrum& s : doc.set.spectra) {
        EXPECT_TRUE(s.peaks.empty()) << s.name;
        EXPECT_TRUE(s.baseline.empty()) << s.name;
        EXPECT_TRUE(s.modelCurve.empty()) << s.name;
    }
    EXPECT_TRUE(doc.set.average.peaks.empty());
    EXPECT_FALSE(doc.settings.peaksModelled);
    EXPECT_FALSE(doc.settings.showBaseline);
    EXPECT_EQ(doc.history.entries().size(), rows);
    EXPECT_FALSE(doc.isModified());
    EXPECT_FALSE(frame->progressBar().bar()->isVisible());
    // Cancelling is the person's own choice, so no message is shown for it.
    EXPECT_TRUE(user.messages.empty());
}

TEST_F(Workflow, ApplyRecipeLeavesNoProgressBarBehind) {
    DocumentWindow* child = importCohort();
    ASSERT_NE(child, nullptr);
    CVeltraneDoc& doc = child->doc();
    user.acceptDialog();  // the range of the totals, as offered
    trigger(kCmdNormalizeTic);
    trigger(kCmdRelativeIntensities);
    // Spectrum 3 after both commands serves as the expected result of the recipe that is saved
    // from them.
    const std::vector<double> done = doc.set.spectra[3].intensities;
    const std::string recipe = settings.filePath(QStringLiteral("recipe.txt")).toStdString();
    // Saving asks two things: the dialog for the steps, then the path. Both are queued up front.
    user.acceptDialog();  // which steps: as offered
    user.queuePath(recipe);
    trigger(kCmdSaveRecipe);
    trigger(kCmdUndoAllProcesses);
    // Makes sure that undo really took the result away; otherwise the comparison after the recipe
    // would prove nothing.
    ASSERT_NE(doc.set.spectra[3].intensities, done);

    user.queuePath(recipe);
    trigger(kCmdApplyRecipe);
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(user.messages.empty()) << user.messageTexts().front();
    // Compared exactly, without a tolerance: the same steps on the same numbers have to give the
    // same doubles.
    EXPECT_EQ(doc.set.spectra[3].intensities, done);
    EXPECT_FALSE(frame->progressBar().bar()->isVisible());
    EXPECT_FALSE(frame->progressBar().cancelButton()->isVisible());
    // findChild without a name gives the first label found in the status bar; it must be back at
    // its idle text rather than at one about the recipe.
    EXPECT_EQ(frame->statusBar()->findChild<QLabel*>()->text(), QStringLiteral("For Help, press F1"));
}

// The check mark of a menu command as the menu shows it when it opens.
bool ticked(MainWindow& frame, int id) {
    // The check mark is brought up to date by the refresh, so reading the action without it could
    // give the state from before the last command.
    frame.refreshCommandStates();
    return frame.action(id)->isChecked();
}

TEST_F(Workflow, BaselineMarkAndZoomTellTheTruthAfterSubtractAndUndo) {
    DocumentWindow* child = importCohort();
    ASSERT_NE(child, nullptr);
    CVeltraneDoc& doc = child->doc();
    PanelsView& view = child->view();
    user.acceptDialog();  // the baseline window, as offered
    trigger(kCmdViewBaseline);
    ASSERT_TRUE(ticked(*frame, kCmdViewBaseline));
    // The range is taken from the axis at two indices, so it lies within the data and is narrower
    // than the whole spectrum.
    const double x0 = doc.set.xAxis[1000];
    const double x1 = doc.set.xAxis[1400];
    // Zooms panel 0. The x limits are compared again after the subtraction and after the undo,
    // since a redraw that reset the view would lose them.
    view.setPanelRange(0, x0, x1, 0.0, 20000.0);

    trigger(kCmdSubtractBaseline);
    // Subtracting uses the baselines up, so the mark must go off although nobody toggled the
    // command.
    EXPECT_FALSE(ticked(*frame, kCmdViewBaseline));
    EXPECT_DOUBLE_EQ(view.panelXRange(0).min, x0);
    EXPECT_DOUBLE_EQ(view.panelXRange(0).max, x1);

    trigger(kCmdUndoProcess);
    ASSERT_FALSE(doc.set.spectra[0].baseline.empty());  // the baselines came back
    EXPECT_TRUE(ticked(*frame, kCmdViewBaseline));
    EXPECT_DOUBLE_EQ(view.panelXRange(0).min, x0);
    EXPECT_DOUBLE_EQ(view.panelXRange(0).max, x1);
    // And Subtract baseline finds them.
    trigger(kCmdSubtractBaseline);
    // A message here would mean that the command did not find the baselines that undo had
    // restored.
    EXPECT_TRUE(user.messages.empty()) << user.messageTexts().front();
    EXPECT_TRUE(doc.set.spectra[0].baseline.empty());

    // Takes back the second subtraction, so the baselines exist again when undo all runs and it
    // really has them to remove.
    trigger(kCmdUndoProcess);
    trigger(kCmdUndoAllProcesses);  // the cohort as loaded has no baselines
    EXPECT_TRUE(doc.set.spectra[0].baseline.empty());
    EXPECT_FALSE(ticked(*frame, kCmdViewBaseline));
}

TEST_F(Workflow, SaveAsRenamesTheDocumentForRecentFilesAndTheClosePrompt) {
    DocumentWindow* child = importCohort();
    ASSERT_NE(child, nullptr);
    const QString project = settings.filePath(QStringLiteral("renamed.vtn"));
    user.queuePath(project.toStdString());
    trigger(kCmdFileSaveAs);
    // The list holds the canonical path. Comparing with the plain path could fail where the
    // temporary folder is reached through a symbolic link.
    EXPECT_EQ(frame->recentFiles().value(0), QFileInfo(project).canonicalFilePath());
    // Saving left nothing to ask about, so a change is needed before close() puts its question.
    trigger(kCmdRelativeIntensities);
    user.queueAnswer(Answer::Cancel);
    EXPECT_FALSE(child->close());
    // Comparing the whole list checks that there was one question and that it names the new file
    // without its folder.
    EXPECT_EQ(user.questions, std::vector<std::string>{"Save changes to renamed.vtn?"});
    // Opening the saved file again shows the window that holds it.
    EXPECT_EQ(frame->openDocumentFile(project), child);
}

TEST_F(Workflow, ExportPeakIntensityLetsPickPeaksDoThePickingAsACommandOfItsOwn) {
    DocumentWindow* child = importCohort();
    ASSERT_NE(child, nullptr);
    CVeltraneDoc& doc = child->doc();
    doc.setModified(false);
    // The flag was cleared directly, so the title is brought in line by hand; the star checked at
    // the end then comes from the export's picking.
    child->refreshTitle();
    const std::size_t rows = doc.history.entries().size();
    const QString table = settings.filePath(QStringLiteral("peaks.csv"));

    user.cancelDialog();  // Pick peaks cancelled: nothing picked, nothing written
    trigger(kCmdExportPeakIntensity);
    // One dialog, and it is the one for picking: after the cancel the export did not go on to ask
    // anything more.
    EXPECT_EQ(user.dialogsShown, std::vector<std::string>{PeakPickParams::kId});
    EXPECT_TRUE(doc.set.spectra[0].peaks.empty());
    EXPECT_FALSE(QFileInfo::exists(table));
    EXPECT_FALSE(doc.isModified());

    // This time the picking is accepted, so the path is asked for as well and has to be queued
    // with it.
    user.acceptDialog();
    user.queuePath(table.toStdString());
    trigger(kCmdExportPeakIntensity);
    EXPECT_FALSE(doc.set.spectra[0].peaks.empty());
    EXPECT_TRUE(QFileInfo::exists(table));
    EXPECT_TRUE(doc.isModified());
    EXPECT_TRUE(child->windowTitle().endsWith(QStringLiteral(" *")));
    EXPECT_EQ(doc.history.entries().size(), rows + 2);  // the picking, then the export
}

TEST_F(Workflow, AReopenedProjectShowsNoAverageBaselineTheSpectraDoNotHave) {
    // The project file is written from a set built by hand, without a window, because it has to
    // hold a particular state: an average with a baseline over two spectra that have none.
    const std::string project = settings.filePath(QStringLiteral("kept.vtn")).toStdString();
    {
        SpectrumSet set;
        testing::loadRows(set, {1000, 1001, 1002, 1003}, {{1, 5, 2, 1}, {1, 6, 2, 1}});
        set.computeMeanSpectrum();
        // One value per point of the four-point axis. Neither spectrum gets a baseline, which is
        // the mismatch that opening has to resolve.
        set.average.baseline = {1, 1, 1, 1};
        ASSERT_TRUE(saveProject(set, project, {}));
    }
    // The window does not exist until openDocumentFile makes it, so the script is given to the
    // frame instead of to a document.
    frame->setDocumentScript(&user);
    DocumentWindow* child = frame->openDocumentFile(QString::fromStdString(project));
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->doc().set.average.baseline.empty());
    // The mark must agree with the spectra: with no baseline left anywhere it has to be off.
    EXPECT_FALSE(ticked(*frame, kCmdViewBaseline));
}

TEST_F(Workflow, ShortNamesSharingAPrefixAreShownWhole) {
    DocumentWindow* child = importCohort();
    ASSERT_NE(child, nullptr);
    // The sample cohort's names ("syn0001" ...) share "syn00" but fit beside a panel whole.
    const CVeltraneDoc& doc = child->doc();
    SpectraDock* d = dock();
    ASSERT_NE(d, nullptr);
    d->refresh();
    for (int r = 0; r < 3; ++r) {
        const QModelIndex i = d->model()->index(r, SpectraModel::kName);
        EXPECT_EQ(d->model()->data(i, Qt::DisplayRole).toString().toStdString(),
                  doc.set.spectra[static_cast<std::size_t>(r)].name);
    }
    for (SpectrumPanel* p : child->view().findChildren<SpectrumPanel*>()) {
        // A panel may be hidden or hold no spectrum, shown by an index below 0; its caption says
        // nothing about the names.
        if (!p->isVisible() || p->index < 0) continue;
        // U+2026 is the ellipsis, which would show that a name had been shortened.
        EXPECT_FALSE(p->shownCaption().contains(QChar(0x2026))) << p->shownCaption().toStdString();
    }
}

TEST_F(Workflow, NamesSharingALongPrefixAndSuffixStayDistinctInTheDockAndBesideThePanels) {
    DocumentWindow* child = importCohort();
    ASSERT_NE(child, nullptr);
    CVeltraneDoc& doc = child->doc();
    // As an instrument names its runs: one long prefix and suffix, a short part apart.
    for (std::size_t k = 0; k < doc.set.spectra.size(); ++k)
        doc.set.spectra[k].name = "sPankreas_HB_L_061019_G" + std::to_string(10 + k) +
                                  ".M20.T_0209513_0020740_18";
    // The names were changed in the set directly and no command announced it, so the view and,
    // further down, the dock have to be refreshed by hand.
    child->view().redrawPanels(true, false);
    SpectraDock* d = dock();
    ASSERT_NE(d, nullptr);
    d->refresh();
    std::set<QString> inDock;
    std::set<QString> besidePanels;
    for (int r = 0; r < 24; ++r) {
        const QModelIndex i = d->model()->index(r, SpectraModel::kName);
        inDock.insert(d->model()->data(i, Qt::DisplayRole).toString());
        // However short the name in the cell is, the tool tip has to give it whole.
        EXPECT_EQ(d->model()->data(i, Qt::ToolTipRole).toString().toStdString(),
                  doc.set.spectra[static_cast<std::size_t>(r)].name);
    }
    // A set drops duplicates, so 24 entries for 24 rows mean that no two shortened names are
    // alike.
    EXPECT_EQ(inDock.size(), 24u);
    const auto panels = child->view().findChildren<SpectrumPanel*>();
    int visible = 0;
    for (SpectrumPanel* p : panels) {
        if (!p->isVisible() || p->index < 0) continue;
        ++visible;
        // Drops the caption's first line and joins the rest, so a name broken over lines is
        // compared as one string: "a\nb\nc" becomes "bc".
        besidePanels.insert(p->shownCaption().section(QLatin1Char('\n'), 1).remove(QLatin1Char('\n')));
        EXPECT_TRUE(p->sampleButton->toolTip().contains(QString::fromStdString(
            doc.set.spectra[static_cast<std::size_t>(p->index)].name)));
        EXPECT_FALSE(p->sampleButton->isFlat());
    }
    // With a single visible panel the next check would hold whatever the caption was.
    ASSERT_GE(visible, 2);
    EXPECT_EQ(besidePanels.size(), static_cast<std::size_t>(visible));
}

TEST_F(Workflow, TheAnalysisCommandsAndPrintSetupSitInTheMenus) {
    DocumentWindow* child = importCohort();
    ASSERT_NE(child, nullptr);
    // Looks at the direct entries of the named menu; a command in one of its submenus is not
    // found. A missing menu gives false instead of a crash.
    const auto inMenu = [this](const QString& title, int id) {
        const QMenu* menu = test::menuAt(frame->menuBar(), {title});
        return menu && menu->actions().contains(frame->action(id));
    };
    EXPECT_TRUE(inMenu(QStringLiteral("Tools"), kCmdCompareSpectra));
    EXPECT_TRUE(inMenu(QStringLiteral("Tools"), kCmdCorrelograph));
    EXPECT_TRUE(inMenu(QStringLiteral("File"), kCmdPrintSetup));
    EXPECT_TRUE(frame->action(kCmdPrintSetup)->isEnabled());
    EXPECT_FALSE(frame->action(kCmdCompareSpectra)->text().isEmpty());
}

TEST_F(Workflow, TheStackedGraphKeepsItsColoursAndLegendWhenSpectraAreUnticked) {
    DocumentWindow* child = importCohort();
    ASSERT_NE(child, nullptr);
    trigger(kCmdViewStacked);
    PanelsView& view = child->view();
    ASSERT_NE(view.combinedGraph, nullptr);
    SpectraDock* d = dock();
    ASSERT_NE(d, nullptr);
    // Unticks the boxes through the model with the check-state role, the same route that the
    // table's check boxes take.
    for (const int r : {2, 5})
        ASSERT_TRUE(d->model()->setData(d->model()->index(r, SpectraModel::kShown), Qt::Unchecked,
                                        Qt::CheckStateRole));
    QCustomPlot& plot = *view.combinedGraph->graph->plot();
    // Unticked spectra keep their graph and are merely made invisible, so graph i still belongs to
    // spectrum i in the loop below.
    ASSERT_EQ(plot.graphCount(), 24);
    std::set<QRgb> colours;
    for (int i = 0; i < 24; ++i) {
        const bool hidden = i == 2 || i == 5;
        EXPECT_EQ(plot.graph(i)->visible(), !hidden) << i;
        if (!hidden) colours.insert(plot.graph(i)->pen().color().rgb());
    }
    EXPECT_GT(colours.size(), 1u);  // not every curve black
    // The legend names the shown spectra, not the hidden ones.
    int named = 0;
    for (int i = 0; i < plot.legend->itemCount(); ++i)
        if (auto* item = qobject_cast<QCPPlottableLegendItem*>(plot.legend->item(i))) {
            ++named;
            // Legend entries start with a number counted from 1, so the unticked index 2 would
            // appear as "3. ".
            EXPECT_FALSE(item->plottable()->name().startsWith(QStringLiteral("3. ")));
        }
    EXPECT_GE(named, 8);
    // Past the palette's colours, a dash pattern tells the curves of one colour apart.
    trigger(kCmdViewOverlapping);
    // Curves 0 and 7 share a colour, so here the pen style is what must differ.
    EXPECT_EQ(plot.graph(0)->pen().color(), plot.graph(7)->pen().color());
    EXPECT_NE(plot.graph(0)->pen().style(), plot.graph(7)->pen().style());
    // The legend sits beside the plot, never over the curves.
    plot.replot();
    // The layout's rectangles are computed during a replot, which is why one is forced just before
    // they are read.
    EXPECT_FALSE(plot.legend->outerRect().intersects(plot.axisRect()->rect()));
    EXPECT_GT(plot.axisRect()->rect().width(), plot.width() / 2);
}

TEST_F(Workflow, ManyStackedSpectraEachFillTheirBandAndTheAxisNamesThem) {
    // No import here: the data are made in the test, so the script is attached by hand as
    // importCohort() does it.
    DocumentWindow* child = frame->newDocument();
    child->document()->user.setScript(&user);
    CVeltraneDoc& doc = child->doc();
    // 120 spectra whose heights differ a thousandfold: on one scale most bands stay flat.
    std::vector<double> x;
    for (int i = 0; i < 200; ++i) x.push_back(1000.0 + i);
    std::vector<std::vector<double>> rows(120, std::vector<double>(200, 0.0));
    // Each spectrum is zero except at index 100, where the first has 1000, the second 2 and the
    // last 120. The expected maximum of every band is therefore known.
    for (int j = 0; j < 120; ++j) rows[static_cast<std::size_t>(j)][100] = j == 0 ? 1000.0 : 1.0 + j;
    testing::loadRows(doc.set, x, rows);
    // The rows went into the set without a command, so the load is committed and the panels are
    // redrawn before the view is switched.
    doc.set.commitLoaded();
    child->view().redrawPanels(true, false);
    trigger(kCmdViewStacked);
    PanelsView& view = child->view();
    ASSERT_TRUE(view.stackedPerRow());
    QCustomPlot& plot = *view.combinedGraph->graph->plot();
    ASSERT_EQ(plot.graphCount(), 120);
    // Spectrum 0 stands highest and the bases fall from there, so this difference is positive and
    // is the height of one band.
    const double band = view.stackedBandBase(0) - view.stackedBandBase(1);
    // The first, whose height dwarfs the others, its neighbour, one in the middle and the last;
    // the ends are where an index off by one would show.
    for (const int i : {0, 1, 60, 119}) {
        double top = -1e300;
        for (auto it = plot.graph(i)->data()->begin(); it != plot.graph(i)->data()->end(); ++it)
            top = std::max(top, it->value);
        // Each spectrum's maximum reaches nine tenths of its own band.
        EXPECT_NEAR(top, view.stackedBandBase(i) + 0.9 * band, 1e-6 * band) << i;
    }
    // Tick labels are produced during a replot, so they are read after one.
    plot.replot();
    const QVector<QString> labels = plot.yAxis->tickVectorLabels();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_TRUE(labels.contains(QStringLiteral("1")));
    // Labels count from 1: a step of 10 starting there reaches 111 as 1 + 11 x 10, still within
    // the 120 spectra.
    EXPECT_TRUE(labels.contains(QStringLiteral("111")));
    EXPECT_TRUE(plot.yAxis->label().startsWith(QStringLiteral("Spectrum")));
}

// A thousand stacked spectra in a window of some 700 pixels: bands of less than a pixel show
// no trace. One spectrum in a round step is drawn over the room of that many bands, and the
// legend says which and where all of them are.
TEST_F(Workflow, AThousandStackedSpectraAreDrawnAsASampleOfReadableTraces) {
    DocumentWindow* child = frame->newDocument();
    child->document()->user.setScript(&user);
    CVeltraneDoc& doc = child->doc();
    std::vector<double> x;
    for (int i = 0; i < 60; ++i) x.push_back(1000.0 + i);
    std::vector<std::vector<double>> rows(1000, std::vector<double>(60, 1.0));
    // Level 1 everywhere and one peak at index 30, from 10 for the first spectrum to 1009 for the
    // last, so each trace has a known lowest and highest point.
    for (int j = 0; j < 1000; ++j) rows[static_cast<std::size_t>(j)][30] = 10.0 + j;
    testing::loadRows(doc.set, x, rows);
    doc.set.commitLoaded();
    child->view().redrawPanels(true, false);
    trigger(kCmdViewStacked);
    PanelsView& view = child->view();
    const int every = view.stackedEvery();
    // The step depends on the height of the plot, so some round values are accepted, and the
    // checks below work with whichever was chosen.
    EXPECT_TRUE(every == 2 || every == 5 || every == 10 || every == 20) << every;
    QCustomPlot& plot = *view.combinedGraph->graph->plot();
    // All thousand graphs exist, drawn or not, so graph i remains spectrum i.
    ASSERT_EQ(plot.graphCount(), 1000);
    const double band = view.stackedBandBase(0) - view.stackedBandBase(1);
    // At least the pixels of a readable trace per drawn spectrum.
    EXPECT_GE(plot.axisRect()->height() * every / 1000.0, 5.0);
    for (int i = 0; i < 1000; ++i) {
        auto* data = plot.graph(i)->data().data();
        // A spectrum left out of the sample keeps its graph but has no points in it.
        if (i % every != 0) {
            EXPECT_EQ(data->size(), 0) << i;
            continue;
        }
        double top = -1e300, bottom = 1e300;
        for (auto it = data->begin(); it != data->end(); ++it) {
            top = std::max(top, it->value);
            bottom = std::min(bottom, it->value);
        }
        // Standing on the lowest band of its room, reaching nine tenths of the room's height.
        const double base = view.stackedBandBase(std::min(i + every, 1000) - 1);
        // A drawn spectrum has the room of its own band and of those skipped after it. With a step
        // of 10, spectrum 20 owns bands 20 to 29, stands on the base of band 29 and reaches 9 band
        // heights above it. The min keeps the index at 999 at most.
        EXPECT_NEAR(top, base + 0.9 * every * band, 1e-6 * band) << i;
        EXPECT_GE(bottom, base - 1e-9) << i;
    }
    plot.replot();
    // The axis names drawn spectra, where their traces stand.
    const QVector<double> ticks = plot.yAxis->tickVector();
    const QVector<QString> labels = plot.yAxis->tickVectorLabels();
    ASSERT_FALSE(ticks.isEmpty());
    for (qsizetype k = 0; k < ticks.size(); ++k) {
        const int spectrum = labels[k].toInt();
        // Labels are one-based, so 1 is taken off before the test: with a step of 10, labels such
        // as 1, 11 and 21 belong to drawn spectra.
        EXPECT_EQ((spectrum - 1) % every, 0) << spectrum;
        EXPECT_NEAR(ticks[k], view.stackedBandBase(std::min(spectrum - 1 + every, 1000) - 1),
                    1e-9);
    }
    // The note may be spread over several text elements, so their texts are joined before
    // searching. Legend elements of other kinds, such as the curve entries, fail the cast and are
    // passed over.
    QString note;
    for (int i = 0; i < plot.legend->elementCount(); ++i)
        if (auto* t = qobject_cast<QCPTextElement*>(plot.legend->elementAt(i))) note += t->text();
    EXPECT_TRUE(note.contains(QStringLiteral("every\n%1th is drawn").arg(every))) << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("Heat map shows all 1000")));
}

TEST_F(Workflow, TheIntensityScaleChangesTheDisplayOnlyInPanelsCombinedGraphAndHeatMap) {
    DocumentWindow* child = importCohort();
    ASSERT_NE(child, nullptr);
    CVeltraneDoc& doc = child->doc();
    // A copy from before any change of scale, against which the document's own values are
    // compared.
    const std::vector<double> data = doc.set.spectra[0].intensities;
    // The scale is not part of the window, so it would carry over into later tests. A destructor
    // resets it even when an ASSERT leaves the test early.
    struct Restore {
        ~Restore() { setIntensityScale(IntensityScale::Linear); }
    } restore;
    SpectrumPanel* first = nullptr;
    for (SpectrumPanel* p : child->view().findChildren<SpectrumPanel*>())
        if (p->index == 0 && p->isVisible()) first = p;
    ASSERT_NE(first, nullptr);
    const auto drawn = [&](int k) { return first->graph->plot()->graph(0)->data()->at(k)->value; };

    trigger(kCmdIntensityLog);
    EXPECT_TRUE(frame->action(kCmdIntensityLog)->isChecked());
    EXPECT_EQ(doc.set.spectra[0].intensities, data);  // the data stay
    // The log scale draws log10(1 + v), so that 0 stays at 0 and 99 is drawn at 2.
    EXPECT_NEAR(drawn(10), std::log10(1.0 + data[10]), 1e-9);
    EXPECT_NEAR(first->graph->pointAt(0, 10).y(), data[10], 1e-6 * data[10]);  // read back in data units
    EXPECT_TRUE(first->graph->plot()->yAxis->label().endsWith(QStringLiteral("(log)")));
    // The axis shows the range in the same scale, so the curve fills it as before.
    EXPECT_NEAR(first->graph->plot()->yAxis->range().upper,
                std::log10(1.0 + first->graph->shownYMax()), 1e-9);
    first->graph->plot()->replot();
    // At least two ticks, so that the scale can be read, and the loop below sees to it that none
    // lies above the visible range.
    ASSERT_GE(first->graph->plot()->yAxis->tickVector().size(), 2);
    for (const double t : first->graph->plot()->yAxis->tickVector())
        EXPECT_LE(t, first->graph->plot()->yAxis->range().upper + 1e-9);
    trigger(kCmdIntensitySqrt);
    EXPECT_NEAR(drawn(10), std::sqrt(data[10]), 1e-9);

    trigger(kCmdViewOverlapping);
    QCustomPlot& combined = *child->view().combinedGraph->graph->plot();
    // Having no average here, the combined graph has the first spectrum as its graph 0.
    EXPECT_NEAR(combined.graph(0)->data()->at(10)->value, std::sqrt(data[10]), 1e-9);
    trigger(kCmdViewHeatMap);
    HeatMapView* map = HeatMapView::of(child->view());
    ASSERT_NE(map, nullptr);
    // The tolerance is half the value: it tells the square root from the plain value without
    // requiring the cell to equal the first data point.
    EXPECT_NEAR(map->colorMap()->data()->cell(0, 0), std::sqrt(data[0]), 0.5 * std::sqrt(data[0]));

    trigger(kCmdIntensityLinear);
    EXPECT_NEAR(map->colorMap()->data()->cell(0, 0), data[0], 0.5 * data[0]);
    EXPECT_EQ(doc.set.spectra[0].intensities, data);
}

TEST_F(Workflow, RelativeIntensityShowsEachSpectrumAgainstItsOwnMaximumAndLeavesTheData) {
    DocumentWindow* child = importCohort();
    ASSERT_NE(child, nullptr);
    CVeltraneDoc& doc = child->doc();
    struct Restore {
        ~Restore() { setIntensityScale(IntensityScale::Linear); }
    } restore;
    // Two spectra of very different heights: the second one a tenth of the first.
    for (double& v : doc.set.spectra[1].intensities) v = v / 10.0;
    // The intensities were changed in the set directly, so the panels have to be redrawn before
    // anything is read from them.
    child->view().redrawPanels(true, false);
    // Copied after the division, so these are the values the document must still hold at the end.
    const std::vector<std::vector<double>> data = {doc.set.spectra[0].intensities,
                                                   doc.set.spectra[1].intensities};
    // The largest absolute value, which counts as 100 % for its spectrum.
    const auto full = [](const std::vector<double>& v) {
        double m = 0.0;
        for (const double y : v) m = std::max(m, std::abs(y));
        return m;
    };
    // The id is looked up in the registry by the command's text; 0 stands for not found and is
    // ruled out below.
    int id = 0;
    for (const CommandRegistration& r : commandRegistry().all())
        if (r.text == "&Relative intensity") id = r.id;
    ASSERT_NE(id, 0);
    QAction* relative = frame->action(id);
    ASSERT_NE(relative, nullptr);
    // In the View menu's Intensity scale and on the toolbar, beside the scales.
    QMenu* scales = nullptr;
    // Walks from the menu bar into View and on to its Intensity scale submenu. The ampersands
    // belong to the texts compared, as they mark the keyboard shortcuts.
    for (QAction* top : frame->menuBar()->actions())
        if (top->text() == QStringLiteral("&View") && top->menu())
            for (QAction* a : top->menu()->actions())
                if (a->text() == QStringLiteral("&Intensity scale")) scales = a->menu();
    ASSERT_NE(scales, nullptr);
    EXPECT_TRUE(scales->actions().contains(relative));
    bool onToolbar = false;
    for (QToolBar* bar : frame->findChildren<QToolBar*>())
        onToolbar = onToolbar || bar->actions().contains(relative);
    EXPECT_TRUE(onToolbar);

    SpectrumPanel* panels[2] = {nullptr, nullptr};
    for (SpectrumPanel* p : child->view().findChildren<SpectrumPanel*>())
        if (p->index >= 0 && p->index < 2 && p->isVisible()) panels[p->index] = p;
    ASSERT_NE(panels[0], nullptr);
    ASSERT_NE(panels[1], nullptr);
    // Captures the panels array by reference, so after the pointers are looked up again at the end
    // it reads from the new ones.
    const auto drawn = [&](int p, int k) {
        return panels[p]->graph->plot()->graph(0)->data()->at(k)->value;
    };
    // The visible top in data units. Switching to per cent may relabel the axis but must not alter
    // this zoom.
    const double shownTopBefore = panels[1]->graph->shownYMax();

    trigger(id);
    EXPECT_TRUE(relative->isChecked());
    for (int p = 0; p < 2; ++p) {
        const std::vector<double>& v = data[static_cast<std::size_t>(p)];
        // A value of 50 in a spectrum whose maximum is 200 is drawn at 25.
        EXPECT_NEAR(drawn(p, 10), 100.0 * v[10] / full(v), 1e-9) << p;
        // Read back, and zoomed, in data units; the axis shows the same range in per cent.
        EXPECT_NEAR(panels[p]->graph->pointAt(0, 10).y(), v[10], 1e-9 * full(v)) << p;
        EXPECT_NEAR(panels[p]->graph->plot()->yAxis->range().upper,
                    100.0 * panels[p]->graph->shownYMax() / full(v), 1e-6)
            << p;
        // The title says so (shortened to fit a low panel: "Intensity (%)").
        EXPECT_TRUE(panels[p]->graph->plot()->yAxis->label().contains(QStringLiteral("%")));
    }
    EXPECT_EQ(panels[1]->graph->shownYMax(), shownTopBefore);
    // With the log scale on top: the percentage, then its log.
    trigger(kCmdIntensityLog);
    // The order counts: first the percentage, then log10(1 + p), so 99 % is drawn at 2. The
    // logarithm of the data divided by its maximum would give another curve.
    EXPECT_NEAR(drawn(1, 10), std::log10(1.0 + 100.0 * data[1][10] / full(data[1])), 1e-9);
    // Export Figure draws what the screen shows.
    const FigureRequest figure = FigureExportDialog(child->view(), 0).request();
    EXPECT_EQ(figure.scope.scale, IntensityScale::Log);
    EXPECT_TRUE(figure.scope.relative);
    EXPECT_TRUE(panels[1]->graph->plot()->yAxis->label().endsWith(QStringLiteral("log)")));
    EXPECT_TRUE(panels[1]->graph->plot()->yAxis->label().contains(QStringLiteral("%")));
    trigger(kCmdIntensityLinear);

    // Overlapping: both reach 100 %, although one is ten times the other.
    trigger(kCmdViewOverlapping);
    QCustomPlot& combined = *child->view().combinedGraph->graph->plot();
    // When an average is shown it takes graph 0 and moves the spectra up by one, so the first
    // spectrum is at index 1 then.
    const int first = doc.set.hasAverage() && doc.settings.showAverage ? 1 : 0;
    for (int p = 0; p < 2; ++p) {
        double top = 0.0;
        for (auto it = combined.graph(first + p)->data()->begin();
             it != combined.graph(first + p)->data()->end(); ++it)
            top = std::max(top, std::abs(it->value));
        EXPECT_NEAR(top, 100.0, 1e-9) << p;
    }
    EXPECT_GE(combined.yAxis->range().upper, 100.0 - 1e-9);  // the 100 % is in sight
    EXPECT_EQ(combined.yAxis->label(), QStringLiteral("Intensity (% of max)"));  // room for it

    // Heat map: each row's brightest cell is its spectrum's maximum, 100 %.
    trigger(kCmdViewHeatMap);
    HeatMapView* map = HeatMapView::of(child->view());
    ASSERT_NE(map, nullptr);
    // Row 0 and row 1 of the map belong to the two spectra of different height; both must reach
    // the same 100.
    for (int row = 0; row < 2; ++row) {
        double top = 0.0;
        for (int c = 0; c < map->colorMap()->data()->keySize(); ++c)
            top = std::max(top, map->colorMap()->data()->cell(c, row));
        EXPECT_NEAR(top, 100.0, 1e-9) << row;
    }

    // Off again: every graph as before, and the data never changed.
    trigger(kCmdViewLine);
    // The same command again switches the percentage off.
    trigger(id);
    EXPECT_FALSE(relative->isChecked());
    // The view was switched to other graphs in between, so the panels are searched afresh rather
    // than trusting the old pointers.
    for (SpectrumPanel* p : child->view().findChildren<SpectrumPanel*>())
        if (p->index >= 0 && p->index < 2 && p->isVisible()) panels[p->index] = p;
    EXPECT_NEAR(drawn(1, 10), data[1][10], 1e-12);
    EXPECT_EQ(doc.set.spectra[0].intensities, data[0]);
    EXPECT_EQ(doc.set.spectra[1].intensities, data[1]);
}

TEST_F(Workflow, TheDensityPictureOfManySpectraSitsOnTheAxisInEveryScale) {
    DocumentWindow* child = frame->newDocument();
    child->document()->user.setScript(&user);
    CVeltraneDoc& doc = child->doc();
    // Enough spectra and points for the picture of how many curves cross each pixel.
    std::vector<double> x;
    // 20000 points, 0.5 apart, for each of 120 spectra.
    for (int i = 0; i < 20000; ++i) x.push_back(1000.0 + 0.5 * i);
    std::vector<std::vector<double>> rows(120, std::vector<double>(x.size(), 0.0));
    // Every spectrum lies at 100, with a spike at each 997th point that grows with its number:
    // 5100 for the first, 600100 for the last. Many curves thus coincide along the bottom while
    // few reach the top.
    for (int j = 0; j < 120; ++j)
        for (std::size_t i = 0; i < x.size(); ++i)
            rows[static_cast<std::size_t>(j)][i] = 100.0 + (i % 997 == 0 ? 5000.0 * (j + 1) : 0.0);
    testing::loadRows(doc.set, x, rows);
    doc.set.commitLoaded();
    child->view().redrawPanels(true, false);
    struct Restore {
        ~Restore() { setIntensityScale(IntensityScale::Linear); }
    } restore;
    trigger(kCmdViewOverlapping);
    QCustomPlot& plot = *child->view().combinedGraph->graph->plot();
    // The picture has to be placed anew for each scale, as the same range has other axis
    // coordinates in each.
    for (const int scale : {kCmdIntensityLinear, kCmdIntensityLog, kCmdIntensitySqrt}) {
        trigger(scale);
        QCPItemPixmap* picture = nullptr;
        for (int i = 0; i < plot.itemCount(); ++i)
            if (auto* p = qobject_cast<QCPItemPixmap*>(plot.item(i))) picture = p;
        ASSERT_NE(picture, nullptr) << scale;
        // Stretched over the plot area as the axis shows it, in the axis's own units.
        const QCPRange shown = plot.yAxis->range();
        // The corner is compared in axis coordinates, with a tolerance relative to the range,
        // since the ranges of the three scales differ by orders of magnitude.
        EXPECT_NEAR(picture->topLeft->coords().y(), shown.upper, 1e-6 * shown.size()) << scale;
        EXPECT_NEAR(picture->bottomRight->coords().y(), shown.lower, 1e-6 * shown.size())
            << scale;
        // Its colour scale, in the legend: from one spectrum to the most that cross a pixel,
        // whose shade is the picture's darkest.
        auto* colours = plot.findChild<QCPColorScale*>(QString::fromLatin1(kDensityScaleName));
        ASSERT_NE(colours, nullptr);
        EXPECT_TRUE(plot.legend->elements(false).contains(colours));
        EXPECT_EQ(colours->dataScaleType(), QCPAxis::stLogarithmic);
        EXPECT_EQ(colours->dataRange().lower, 1.0);
        EXPECT_GE(colours->dataRange().upper, 2.0);
        // There are 120 curves, so no more than that can cross one pixel.
        EXPECT_LE(colours->dataRange().upper, 120.0);
        EXPECT_TRUE(colours->axis()->label().endsWith(
            QStringLiteral("to %1)").arg(colours->dataRange().upper)));
        const QImage image = picture->pixmap().toImage();
        // The number of curves is carried by the alpha channel: the pixel crossed by the most must
        // be fully opaque, at 255.
        int darkest = 0;
        for (int yy = 0; yy < image.height(); ++yy)
            for (int xx = 0; xx < image.width(); ++xx)
                darkest = std::max(darkest, qAlpha(image.pixel(xx, yy)));
        EXPECT_EQ(darkest, 255);
    }
    // The stacked bands have an axis of spectra instead.
    trigger(kCmdViewStacked);
    // Looked up by object name again: the colour scale must be gone, not merely hidden.
    EXPECT_EQ(plot.findChild<QCPColorScale*>(QString::fromLatin1(kDensityScaleName)), nullptr);
}

// A dock dragged wide in a large window, restored in one of half the logical width (as a
// device pixel ratio of 2 gives on the same screen), leaves the panels at least half the window.
TEST_F(Workflow, ARestoredLayoutLeavesThePanelsAtLeastHalfTheWindow) {
    ASSERT_NE(importCohort(), nullptr);
    frame->resize(1600, 1000);
    // Lets the resize reach the layout before the dock is widened; the next call does the same for
    // the dock's new width.
    QCoreApplication::processEvents();
    SpectraDock* spectra = dock();
    ASSERT_NE(spectra, nullptr);
    frame->resizeDocks({spectra}, {700}, Qt::Horizontal);
    QCoreApplication::processEvents();
    // The dock must really have become wide, or the restored window would have nothing to limit.
    ASSERT_GE(spectra->width(), 600);
    saveUiLayout(*frame);

    // A second main window using the same settings folder, so it starts from the layout saved just
    // above.
    MainWindow restored;
    restored.resize(800, 500);
    restored.show();
    // Several rounds, because handling one layout event may post another.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    auto* again = restored.findChild<SpectraDock*>(QStringLiteral("spectraDock"));
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(again->isVisible());
    // At a width of 800 this asks for at least 390 pixels: half the window, with 10 to spare for
    // borders and the splitter.
    EXPECT_GE(restored.mdiArea()->width(), restored.width() / 2 - 10)
        << "dock " << again->width() << " of " << restored.width();
}

TEST_F(Workflow, TheReadoutGivesTheNearestDataPointNotTheCursorHeight) {
    DocumentWindow* child = importCohort();
    ASSERT_NE(child, nullptr);
    const CVeltraneDoc& doc = child->doc();
    SpectrumPanel* first = nullptr;
    for (SpectrumPanel* p : child->view().findChildren<SpectrumPanel*>())
        if (p->index == 0 && p->isVisible()) first = p;
    ASSERT_NE(first, nullptr);
    QCustomPlot* plot = first->graph->plot();
    auto* readout = frame->statusBar()->findChild<QLabel*>(QStringLiteral("cursorReadout"));
    ASSERT_NE(readout, nullptr);
    // Near the top of the plot, far above the data at that m/z.
    const QRect area = plot->axisRect()->rect();
    // A third of the way across and 3 pixels below the upper edge, so the height of the cursor and
    // the value of the data are clearly different numbers.
    const QPoint at(area.left() + area.width() / 3, area.top() + 3);
    QMouseEvent move(QEvent::MouseMove, at, plot->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent delivers the event at once, so the readout can be read on the following lines
    // without running an event loop.
    QApplication::sendEvent(plot, &move);
    const double x = plot->xAxis->pixelToCoord(at.x());
    const std::size_t i = static_cast<std::size_t>(doc.set.indexOfX(x));
    const Spectrum& s = doc.set.spectra[0];
    // Six significant digits, the format in which the value is looked for in the readout.
    const auto nearestValue = [&](std::size_t k) { return QString::number(s.intensities[k], 'g', 6); };
    const QString text = readout->text();
    // The index found from x may be that of the point after the nearest one, so its left neighbour
    // is accepted too, where there is one.
    EXPECT_TRUE(text.contains(nearestValue(i)) || (i > 0 && text.contains(nearestValue(i - 1))))
        << text.toStdString();
    const QString cursorHeight = QString::number(plot->yAxis->pixelToCoord(at.y()), 'g', 6);
    EXPECT_FALSE(text.contains(cursorHeight)) << text.toStdString();
}

// The person presses the status bar's Cancel button as soon as the next progress bar shows.
class CancelWhenShown final : public QObject {
public:
    // A filter on the application object sees the events of the widgets in it, so the bar need not
    // exist yet when this object is made. The destructor takes the filter out again, which limits
    // it to the enclosing scope.
    CancelWhenShown() { qApp->installEventFilter(this); }
    ~CancelWhenShown() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* bar = qobject_cast<QProgressBar*>(watched);
        // Reacts to the first progress bar shown directly in a status bar; bars elsewhere, in a
        // dialog for example, are let through.
        if (event->type() == QEvent::Show && bar && !pressed &&
            qobject_cast<QStatusBar*>(bar->parent())) {
            for (auto* b : bar->parent()->findChildren<QToolButton*>())
                if (b->text() == QStringLiteral("Cancel")) {
                    // Set before the click, because the click may send events that come back into
                    // this filter and must not press a second time.
                    pressed = true;
                    b->click();
                }
        }
        // The event is only watched, never swallowed, so the bar still gets shown.
        return false;
    }
    // Lets a test confirm that there was something to cancel; it also limits the object to a
    // single press.
    bool pressed = false;
};

TEST_F(Workflow, ACancelledLoadSaysSoAndLeavesTheWindowAsItWas) {
    const QString project = settings.filePath(QStringLiteral("cohort.vtn"));
    {
        DocumentWindow* child = importCohort();
        ASSERT_NE(child, nullptr);
        user.queuePath(project.toStdString());
        trigger(kCmdFileSaveAs);
        // A saved document is not modified, so the close that follows asks no question.
        ASSERT_FALSE(child->doc().isModified());
        child->close();
    }
    // From here on windows are created while a file is opened, so the script is given to the frame
    // in advance.
    frame->setDocumentScript(&user);
    const std::string said = openCancelledMessage(project.toStdString());
    EXPECT_EQ(said, "Opening cohort.vtn was cancelled; nothing was read.");
    {
        // By path (recent files, a dropped file): no document, no error, the file still listed.
        ASSERT_TRUE(frame->openDocumentFile(project));
        frame->childFrames().front()->close();
        // Closed windows are deleted by a posted event, and no event loop runs in a test.
        // Delivering these events by hand makes childFrames() empty before the next step.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(frame->childFrames().isEmpty());
        user.messages.clear();
        // Made after the first, complete opening, which it would otherwise have cancelled.
        CancelWhenShown person;
        bool cancelled = false;
        // The result is null after a cancel; the flag tells the caller that the person stopped it.
        EXPECT_EQ(frame->openDocumentFile(project, &cancelled), nullptr);
        EXPECT_TRUE(person.pressed);
        EXPECT_TRUE(cancelled);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(frame->childFrames().isEmpty());
        // Exactly one message, and below it is checked to be a notice with the expected text, not
        // an error.
        ASSERT_EQ(user.messages.size(), 1u);
        EXPECT_EQ(user.messages[0].text, said);
        EXPECT_EQ(user.messages[0].kind, MessageKind::Notice);
        EXPECT_EQ(frame->recentFiles().value(0), QFileInfo(project).canonicalFilePath());
    }
    {
        // File > Open in an empty document window: the window stays empty and unchanged.
        DocumentWindow* child = frame->newDocument();
        user.messages.clear();
        user.queuePath(project.toStdString());
        CancelWhenShown person;
        trigger(kCmdFileOpen);
        EXPECT_TRUE(person.pressed);
        EXPECT_TRUE(child->doc().set.empty());
        EXPECT_FALSE(child->doc().isModified());
        // The window must not have taken on the path of a file it did not read.
        EXPECT_TRUE(child->doc().settings.projectPath.empty());
        EXPECT_EQ(user.messageTexts(), std::vector<std::string>{said});
    }
    {
        // Named on the command line: the program goes on with its empty main window.
        user.messages.clear();
        Application app;
        app.setDocumentScript(&user);
        CancelWhenShown person;
        // Starting up succeeds even though the file named was not loaded: a cancelled load does
        // not end the program.
        EXPECT_TRUE(app.initInstance({QStringLiteral("--no-register"), project}));
        EXPECT_TRUE(person.pressed);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(app.mainFrame()->childFrames().isEmpty());
        EXPECT_EQ(user.messageTexts(), std::vector<std::string>{said});
    }
}

}  // namespace
}  // namespace veltrane
