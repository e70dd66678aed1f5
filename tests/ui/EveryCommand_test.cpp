// Every command of the document window's menus, run once on the sample cohort through its real
// form with the values the form opens with: a command whose dialog has no form, that fails or
// that runs out of memory cannot land unnoticed.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "NoModalWindows.h"
#include "QtApplication.h"
#include "document/CVeltraneDoc.h"
#include "document/CommandRegistry.h"
#include "document/IDocUser.h"
#include "document/ParamDialog.h"
#include "ui/DocumentWindow.h"
#include "ui/IntensityDisplay.h"
#include "ui/MainWindow.h"
#include "ui/MenuLayout.h"
#include "ui/UiCommands.h"

namespace veltrane {
namespace {

const std::string kSampleCohort = std::string(VELTRANE_SOURCE_DIR) + "/examples/sample_cohort.csv";

// Accepts every dialog as it opened, answers Yes, and gives each picker a fresh name in the
// run's folder (the sample cohort for the import pickers).
class Defaults final : public IDocUser {
public:
    explicit Defaults(QString folder) : folder_(std::move(folder)) {}
    bool runDialog(ParamDialog& dlg) override {
        dialogs.push_back(dlg.id());
        return dlg.validate().empty();
    }
    void message(const std::string& text, MessageKind kind) override {
        (kind == MessageKind::Error ? errors : notices).push_back(text);
    }
    Answer ask(const std::string&) override { return Answer::Yes; }
    std::optional<std::string> openFile(const FileDialogSpec& spec) override {
        if (spec.defaultExtension == "vtn") return project;
        if (spec.defaultExtension == "txt") return recipe;
        const QString title = QString::fromStdString(spec.title).toLower();
        if (title.contains(QStringLiteral("class"))) return labels("classes.csv", "%1");
        if (title.contains(QStringLiteral("group"))) return labels("groups.csv", "g%1");
        return kSampleCohort;
    }
    std::optional<std::string> saveFile(const FileDialogSpec& spec) override {
        if (!nextSave.empty()) return std::exchange(nextSave, std::string());
        const std::string ext = spec.defaultExtension.empty() ? "out" : spec.defaultExtension;
        return (folder_ + QStringLiteral("/out%1.").arg(++n_)).toStdString() + ext;
    }
    std::optional<std::string> pickFolder(const std::string& title, const std::string&) override {
        const QString made = folder_ + QStringLiteral("/folder%1").arg(++n_);
        QDir().mkpath(made);
        // The folder import reads the sample cohort from it; the exports write into it.
        if (QString::fromStdString(title).contains(QStringLiteral("import")))
            QFile::copy(QString::fromStdString(kSampleCohort), made + QStringLiteral("/cohort.csv"));
        return made.toStdString();
    }
    void beginWaitCursor() override {}
    void endWaitCursor() override {}
    void setClipboardText(const std::string&) override {}

    std::vector<std::string> dialogs;
    std::vector<std::string> errors;
    std::vector<std::string> notices;
    std::string project;
    std::string recipe;
    std::string nextSave;

private:
    // A two-column file naming the cohort's 24 spectra, two labels alternating.
    std::string labels(const char* file, const char* label) {
        const QString path = folder_ + QLatin1Char('/') + QLatin1String(file);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) {
            for (int k = 1; k <= 24; ++k)
                f.write(QStringLiteral("syn%1,%2\n")
                            .arg(k, 4, 10, QLatin1Char('0'))
                            .arg(QString::fromLatin1(label).arg(1 + k % 2))
                            .toUtf8());
        }
        return path.toStdString();
    }

    QString folder_;
    int n_ = 0;
};

// Commands whose own windows are the shell's, not a document form (their tests are elsewhere),
// or that end the window or the program: those the framework serves, and the desktop's own
// Preferences, Export Figure and Print.
bool notADocumentForm(int id) {
    if (id == kCmdPreferences || id == kCmdExportFigure || id == kCmdFilePrint) return true;
    const CommandRegistration* r = commandRegistry().find(id);
    return r && r->framework;
}

// What a command may say on the sample cohort without having failed: it needs something the
// fresh cohort does not have yet.
bool expectedRefusal(const std::string& text) {
    for (const char* known :
         {"File already opened", "No average spectrum", "average spectrum",
          "Baseline not yet calculated", "Specified spectrum does not exist",
          "first (",                 // "Detect the peaks of every spectrum first (...)"
          "Enter spectrum numbers"})  // a list the person must type: the form opens empty
        if (text.find(known) != std::string::npos) return true;
    return false;
}

// What Undo Process must give back: the axis, and each spectrum's name, values and baseline.
struct DataState {
    std::vector<double> axis;
    std::vector<std::string> names;
    std::vector<std::vector<double>> values;
    std::vector<std::vector<double>> baselines;
    bool operator==(const DataState&) const = default;
};

DataState dataOf(const CVeltraneDoc& doc) {
    DataState d{.axis = doc.set.xAxis, .names = {}, .values = {}, .baselines = {}};
    for (const Spectrum& s : doc.set.spectra) {
        d.names.push_back(s.name);
        d.values.push_back(s.intensities);
        d.baselines.push_back(s.baseline);
    }
    return d;
}

void collect(const QList<QAction*>& actions, std::vector<QAction*>& out) {
    for (QAction* a : actions) {
        if (a->isSeparator()) continue;
        if (a->menu())
            collect(a->menu()->actions(), out);
        else
            out.push_back(a);
    }
}

TEST(EveryCommand, RunsThroughItsRealFormWithTheDefaultsOnTheSampleCohort) {
    test::qtApplication();
    QTemporaryDir folder(test::scratchTemplate());
    ASSERT_TRUE(folder.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    MainWindow frame;
    frame.resize(1100, 760);
    frame.show();
    Defaults user(folder.path());
    frame.setDocumentScript(&user);
    const test::NoModalWindows noBox;  // every question goes to `user`

    // A project and a recipe for Open and Apply Recipe.
    {
        DocumentWindow* child = frame.newDocument();
        frame.onCommand(kCmdImportFile);
        ASSERT_EQ(child->doc().set.spectra.size(), 24u);
        user.project = folder.filePath(QStringLiteral("cohort.vtn")).toStdString();
        user.recipe = folder.filePath(QStringLiteral("recipe.txt")).toStdString();
        user.dialogs.clear();
        frame.onCommand(kCmdRelativeIntensities);
        child->doc().settings.projectPath.clear();
        // Save As and Save as Recipe write where the next two saves point.
        DocumentWindow* keep = child;
        user.nextSave = user.project;
        keep->doc().onCommand(kCmdFileSaveAs);
        user.nextSave = user.recipe;
        keep->doc().onCommand(kCmdSaveRecipe);
        ASSERT_TRUE(user.errors.empty()) << user.errors.front();
        ASSERT_TRUE(QFile::exists(QString::fromStdString(user.recipe)));
        keep->doc().setModified(false);
        keep->close();
    }
    ASSERT_TRUE(QFile::exists(QString::fromStdString(user.project)));

    std::map<QAction*, int> ids;
    for (int id = 1; id < 65536; ++id)
        if (QAction* a = frame.action(id)) ids[a] = id;

    DocumentWindow* probe = frame.newDocument();
    std::vector<QAction*> menu;
    collect(frame.menuBar()->actions(), menu);
    probe->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int ran = 0;
    for (QAction* a : menu) {
        const auto it = ids.find(a);
        if (it == ids.end()) continue;  // a recent file
        const int id = it->second;
        if (notADocumentForm(id)) continue;
        const std::string name = a->text().toStdString();

        DocumentWindow* child = frame.newDocument();
        frame.onCommand(kCmdImportFile);
        ASSERT_EQ(child->doc().set.spectra.size(), 24u) << name;
        user.errors.clear();
        user.notices.clear();
        user.dialogs.clear();
        ASSERT_TRUE(a->isEnabled()) << name;
        const DataState before = dataOf(child->doc());
        a->trigger();
        ++ran;
        // A registration that promises Undo Process must keep it: the command's operation
        // recorded its snapshot, so undoing gives back the data it changed.
        const CommandRegistration* r = commandRegistry().find(id);
        if (r && r->undo == UndoKind::Snapshot && user.errors.empty() &&
            dataOf(child->doc()) != before) {
            frame.onCommand(kCmdUndoProcess);
            EXPECT_TRUE(dataOf(child->doc()) == before) << name << ": Undo Process";
        }
        for (const std::string& e : user.errors) {
            EXPECT_EQ(e.find("No form for the dialog"), std::string::npos) << name << ": " << e;
            EXPECT_EQ(e.find("could not be completed"), std::string::npos) << name << ": " << e;
            EXPECT_EQ(e.find("Not enough memory"), std::string::npos) << name << ": " << e;
            EXPECT_TRUE(expectedRefusal(e)) << name << ": " << e;
        }
        // Whatever it did, the data keep their shape.
        const CVeltraneDoc& doc = child->doc();
        for (const Spectrum& s : doc.set.spectra)
            EXPECT_EQ(s.intensities.size(), doc.set.xAxis.size()) << name;
        for (DocumentWindow* c : frame.childFrames()) {
            c->doc().setModified(false);
            c->close();
        }
        // The display scale is the program's, not the document's: the next command and the
        // tests after this one start from the linear one.
        setIntensityScale(IntensityScale::Linear);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_GE(ran, 50);
}

}  // namespace
}  // namespace veltrane
