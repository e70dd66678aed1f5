/*
 * Puts a document's questions to the person through Qt's modal windows, or hands them to a script
 * while one is set. A parameter dialog takes its values from an answer queued for it, from the
 * script, or from a form the person fills in. Paths and texts are converted between std::string
 * and QString on the way. The wait cursor is counted in waitDepth_, so a window can lift it while
 * the person chooses and the destructor can release what is left. answerNextDialog has to be
 * called before the command that opens the dialog, because the first parameter dialog after it
 * uses the answer up.
 */
#include "ui/QtDocUser.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>
#include <utility>

#include "ui/FolderPicker.h"
#include "ui/HelpWindow.h"
#include "ui/Preferences.h"
#include "ui/forms/DialogForms.h"

namespace veltrane {

namespace {

const QString kAppTitle = QStringLiteral("Veltrane");

// Paths use QFile's file name encoding in both directions, whereas titles and messages are
// converted as UTF-8. Mixing the two could change the bytes of a name on disk.
QString fromPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}
std::string toPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Runs a file dialog and returns the chosen path; nothing on Cancel or an empty path.
std::optional<std::string> runFileDialog(QWidget* parent, const FileDialogSpec& spec, bool save,
                                         const ModalRunner& runner) {
    QFileDialog dialog(parent, QString::fromStdString(spec.title));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QString filter = toQtFilter(spec.filter);
    if (!filter.isEmpty()) dialog.setNameFilter(filter);
    if (!spec.defaultExtension.empty()) {
        dialog.setDefaultSuffix(QString::fromStdString(spec.defaultExtension));
    }
    // A wildcard as initial name only repeats the filter; a real name is offered as typed.
    const QString initial = fromPath(spec.initialName);
    if (!initial.isEmpty() && !initial.contains(QLatin1Char('*')) &&
        !initial.contains(QLatin1Char('?'))) {
        dialog.selectFile(initial);
    }
    // The option is a negative one: Qt asks before overwriting only when this is a save and the
    // caller wanted the prompt.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(save && spec.overwritePrompt));
    if (const QString folder = Preferences::dataFolder();
        !folder.isEmpty() && QDir(folder).exists())
        dialog.setDirectory(folder);
    if (runModal(runner, dialog) != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
    // Reached only with a chosen file, so a cancelled dialog leaves the remembered folder as it
    // was.
    Preferences::noteDataFolder(QFileInfo(chosen.front()).absolutePath());
    return toPath(chosen.front());
}

}  // namespace

// Splits at each '|' and walks the parts in pairs, so a description without patterns at the end is
// ignored. For example "Text (*.txt)|*.txt;*.csv|All|*.*||" gives "Text (*.txt *.csv);;All (*)":
// the parentheses of the first description are replaced by its full pattern list, and the empty
// fifth part stops the loop.
QString toQtFilter(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Pairs of description and patterns; the first empty part ends the list.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        const QString patterns = parts[i + 1].trimmed();
        if (description.isEmpty() || patterns.isEmpty()) break;
        QStringList list;
        for (const QString& p : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            // "*.*" means every file; here file names need no dot.
            list << (p.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : p.trimmed());
        }
        // Qt reads the patterns from the last parentheses, so they must be the real ones.
        if (description.endsWith(QLatin1Char(')'))) {
            const qsizetype open = description.lastIndexOf(QLatin1Char('('));
            if (open >= 0) description = description.left(open).trimmed();
        }
        filters << description + QStringLiteral(" (") + list.join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

namespace {

// Anything modal waits for the person: the wait cursor of a running command must not cover it.
// The nesting depth is left as it is, so the cursor comes back when the window closes.
class CursorPause {
public:
    // Qt keeps override cursors on a stack, so every level must be popped before the normal cursor
    // shows. The destructor pushes the same number back, which keeps each later endWaitCursor
    // matched to its begin.
    explicit CursorPause(int depth) : depth_(depth) {
        for (int i = 0; i < depth_; ++i) QApplication::restoreOverrideCursor();
    }
    ~CursorPause() {
        for (int i = 0; i < depth_; ++i) QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    CursorPause(const CursorPause&) = delete;
    CursorPause& operator=(const CursorPause&) = delete;

private:
    int depth_;
};

}  // namespace

QtDocUser::QtDocUser(QWidget* parentWindow) : parent_(parentWindow) {}

// The override cursor belongs to the application, not to this object, so levels still open here
// would otherwise stay after it is gone.
QtDocUser::~QtDocUser() {
    while (waitDepth_ > 0) endWaitCursor();
}

void QtDocUser::setParentWindow(QWidget* parentWindow) { parent_ = parentWindow; }

void QtDocUser::answerNextDialog(std::string dialogId, std::function<void(ParamDialog&)> fill) {
    answeredId_ = std::move(dialogId);
    answer_ = std::move(fill);
}

// The script fills dlg first, because the form is created from dlg and commit then reads the
// fields back. A refusal is reported through message, which goes to the script as well, since it
// is still set.
bool QtDocUser::runScriptedDialog(ParamDialog& dlg) {
    if (!script_->runDialog(dlg)) return false;
    std::unique_ptr<ParamForm> form = createParamForm(dlg, parent_);
    if (!form) {
        message(std::string("No form for the dialog ") + dlg.id(), MessageKind::Error);
        return false;
    }
    QString refused;
    // Catches a text the form wants to show during commit, so that no box opens; a caught text
    // counts as a refusal even when commit itself returns no problem.
    form->showMessage = [&refused](const QString& text) { refused = text; };
    const QString problem = form->commit();
    if (problem.isEmpty() && refused.isEmpty()) return true;
    message((problem.isEmpty() ? refused : problem).toStdString(), MessageKind::Error);
    return false;
}

bool QtDocUser::runDialog(ParamDialog& dlg) {
    // A queued answer goes before the script; the script gets the dialog only when nothing is
    // queued.
    if (script_ && !answer_) return runScriptedDialog(dlg);
    if (answer_) {
        // Taken out before it runs, so it serves one dialog at most. If the id differs, the answer
        // is dropped and the dialog goes on to its form.
        const auto fill = std::exchange(answer_, nullptr);
        if (answeredId_ == dlg.id()) {
            fill(dlg);
            const std::string problem = dlg.validate();
            if (problem.empty()) return true;
            message(problem, MessageKind::Error);
            return false;
        }
    }
    std::unique_ptr<ParamForm> form = createParamForm(dlg, parent_);
    // Declared after the form, so it is destroyed first and the wait cursor is back before the
    // form goes.
    const CursorPause pause(waitDepth_);
    return runModal(runner_, *form) == QDialog::Accepted;
}

void QtDocUser::message(const std::string& text, MessageKind kind) {
    if (script_) return script_->message(text, kind);
    QMessageBox box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::Information,
                    kAppTitle, QString::fromStdString(text), QMessageBox::Ok, parent_);
    addManualButton(box, box.text());
    runModal(runner_, box);
}

Answer QtDocUser::ask(const std::string& text) {
    if (script_) return script_->ask(text);
    QMessageBox box(QMessageBox::Question, kAppTitle, QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent_);
    // Escape and closing the box count as Cancel, and the default branch below turns every result
    // other than Yes and No into Cancel too.
    box.setEscapeButton(QMessageBox::Cancel);
    const CursorPause pause(waitDepth_);
    switch (runModal(runner_, box)) {
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        default:
            return Answer::Cancel;
    }
}

std::optional<std::string> QtDocUser::openFile(const FileDialogSpec& spec) {
    if (script_) return script_->openFile(spec);
    const CursorPause pause(waitDepth_);
    return runFileDialog(parent_, spec, false, runner_);
}

std::optional<std::string> QtDocUser::saveFile(const FileDialogSpec& spec) {
    if (script_) return script_->saveFile(spec);
    const CursorPause pause(waitDepth_);
    return runFileDialog(parent_, spec, true, runner_);
}

std::optional<std::string> QtDocUser::pickFolder(const std::string& title,
                                                 const std::string& initialFolder) {
    if (script_) return script_->pickFolder(title, initialFolder);
    const CursorPause pause(waitDepth_);
    FolderPicker dialog(QString::fromStdString(title), fromPath(initialFolder), kBifNewDialogStyle);
    // The picker reports a chosen folder with 1; any other result counts as no choice.
    if (dialog.run(runner_) != 1) return std::nullopt;
    return toPath(dialog.path());
}

void QtDocUser::beginWaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++waitDepth_;
}

void QtDocUser::endWaitCursor() {
    // An end without its begin must not pop a cursor someone else set.
    if (waitDepth_ == 0) return;
    --waitDepth_;
    QApplication::restoreOverrideCursor();
}

void QtDocUser::setClipboardText(const std::string& text) {
    QApplication::clipboard()->setText(QString::fromStdString(text));
}

}  // namespace veltrane
