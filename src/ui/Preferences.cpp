/*
 * Keeps the user's preferences in QSettings and provides the dialog that edits them. Each getter
 * and setter goes through two small helpers that open the store, enter one shared group and read
 * or write a single key, so no value is cached and a change is seen by the next read. The dialog
 * fills its controls from the getters when it is built and writes them back only when it is
 * accepted; cancelling leaves the store untouched. The main window's geometry and dock state are
 * kept in the same group as opaque byte arrays.
 */
#include "ui/Preferences.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QSettings>
#include <QVBoxLayout>

#include "ui/HelpWindow.h"

namespace veltrane {

namespace {

constexpr const char* kGroup = "Preferences";

// The fallback is returned only when the key is absent. A stored empty string or false counts as a
// value and is returned as it is.
QVariant value(const char* key, const QVariant& fallback) {
    QSettings s;
    s.beginGroup(QLatin1String(kGroup));
    return s.value(QLatin1String(key), fallback);
}

void store(const char* key, const QVariant& v) {
    QSettings s;
    s.beginGroup(QLatin1String(kGroup));
    s.setValue(QLatin1String(key), v);
}

// Adding `edit` to the row's layout makes the row its parent, whatever parent it was created with.
// The caller may keep its pointer for as long as the row lives.
QWidget* folderRow(QWidget* parent, QLineEdit* edit) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* browse = new QPushButton(QStringLiteral("Browse..."), row);
    // With `edit` as the context object, the connection ends when the edit is destroyed, so the
    // captured pointer cannot outlive it.
    QObject::connect(browse, &QPushButton::clicked, edit, [edit] {
        const QString chosen = QFileDialog::getExistingDirectory(edit, QString(), edit->text());
        // A cancelled folder dialog returns an empty string; the text already entered then stays.
        if (!chosen.isEmpty()) edit->setText(chosen);
    });
    layout->addWidget(edit, 1);
    layout->addWidget(browse);
    return row;
}

}  // namespace

QString Preferences::dataFolder() { return value("dataFolder", QString()).toString(); }
// Called with a folder just used; it leaves the stored one alone when remembering is off or the
// folder is empty. The dialog's accept() bypasses this check.
void Preferences::noteDataFolder(const QString& folder) {
    if (rememberFolders() && !folder.isEmpty()) store("dataFolder", folder);
}
QString Preferences::figureFolder() {
    return value("figureFolder", QDir::currentPath()).toString();
}
void Preferences::setFigureFolder(const QString& folder) {
    if (rememberFolders() && !folder.isEmpty()) store("figureFolder", folder);
}
bool Preferences::rememberFolders() { return value("rememberFolders", true).toBool(); }
void Preferences::setRememberFolders(bool on) { store("rememberFolders", on); }
bool Preferences::restoreLayout() { return value("restoreLayout", true).toBool(); }
void Preferences::setRestoreLayout(bool on) { store("restoreLayout", on); }
bool Preferences::cursorReadout() { return value("cursorReadout", true).toBool(); }
void Preferences::setCursorReadout(bool on) { store("cursorReadout", on); }
bool Preferences::thinPeakLabels() { return value("thinPeakLabels", true).toBool(); }
void Preferences::setThinPeakLabels(bool on) { store("thinPeakLabels", on); }
bool Preferences::historySidecar() { return value("historySidecar", false).toBool(); }
void Preferences::setHistorySidecar(bool on) { store("historySidecar", on); }
int Preferences::tableDigits() {
    const int digits = value("tableDigits", 6).toInt();
    // A stored number outside 0 to 17 reads as the default: 25 gives 6, while 0 is kept because it
    // means full precision. The limits match the dialog's spin box.
    return digits >= 0 && digits <= 17 ? digits : 6;
}
void Preferences::setTableDigits(int digits) { store("tableDigits", digits); }

// Saves whether or not restoring is switched on, so switching it on later brings back the last
// saved layout.
void Preferences::saveWindow(const QMainWindow& window) {
    store("windowGeometry", window.saveGeometry());
    store("windowState", window.saveState());
}

bool Preferences::restoreWindow(QMainWindow& window) {
    if (!restoreLayout()) return false;
    const QByteArray geometry = value("windowGeometry", QByteArray()).toByteArray();
    const QByteArray state = value("windowState", QByteArray()).toByteArray();
    // Geometry decides whether there is anything to restore; a missing dock state is merely
    // skipped below.
    if (geometry.isEmpty()) return false;
    window.restoreGeometry(geometry);
    if (!state.isEmpty()) window.restoreState(state);
    return true;
}

PreferencesDialog::PreferencesDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("preferences"));
    setWindowTitle(QStringLiteral("Preferences"));
    dataFolder_ = new QLineEdit(Preferences::dataFolder(), this);
    dataFolder_->setObjectName(QStringLiteral("dataFolder"));
    dataFolder_->setPlaceholderText(QStringLiteral("the current folder"));
    figureFolder_ = new QLineEdit(Preferences::figureFolder(), this);
    figureFolder_->setObjectName(QStringLiteral("figureFolder"));
    remember_ = new QCheckBox(QStringLiteral("Remember the folders last used"), this);
    remember_->setChecked(Preferences::rememberFolders());
    layout_ = new QCheckBox(QStringLiteral("Restore the window's size, toolbar and docks"), this);
    layout_->setChecked(Preferences::restoreLayout());
    readout_ = new QCheckBox(QStringLiteral("Read out m/z and intensity in the status bar"), this);
    readout_->setChecked(Preferences::cursorReadout());
    thin_ = new QCheckBox(QStringLiteral("Hide peak labels that overlap a higher peak's"), this);
    thin_->setChecked(Preferences::thinPeakLabels());
    sidecar_ =
        new QCheckBox(QStringLiteral("Write processing history beside exported tables"), this);
    sidecar_->setObjectName(QStringLiteral("historySidecar"));
    sidecar_->setToolTip(
        QStringLiteral("Every exported table gets NAME.history.txt beside it: how its data were "
                       "made, itself a recipe"));
    sidecar_->setChecked(Preferences::historySidecar());
    digits_ = new QSpinBox(this);
    digits_->setObjectName(QStringLiteral("tableDigits"));
    digits_->setRange(0, 17);
    // A spin box shows this text in place of its minimum, so 0 appears as "full" and 1 to 17 as
    // numbers.
    digits_->setSpecialValueText(QStringLiteral("full"));
    digits_->setToolTip(
        QStringLiteral("Significant digits of the numbers in exported tables; full writes the "
                       "shortest text that reads back to the same value"));
    digits_->setValue(Preferences::tableDigits());

    auto* folders = new QGroupBox(QStringLiteral("Folders"), this);
    auto* folderForm = new QFormLayout(folders);
    folderForm->addRow(QStringLiteral("Data files:"), folderRow(folders, dataFolder_));
    folderForm->addRow(QStringLiteral("Figures:"), folderRow(folders, figureFolder_));
    folderForm->addRow(remember_);
    auto* view = new QGroupBox(QStringLiteral("Window and view"), this);
    auto* viewLayout = new QVBoxLayout(view);
    viewLayout->addWidget(layout_);
    viewLayout->addWidget(readout_);
    viewLayout->addWidget(thin_);
    auto* exports = new QGroupBox(QStringLiteral("Exports"), this);
    auto* exportLayout = new QVBoxLayout(exports);
    exportLayout->addWidget(sidecar_);
    auto* digitsForm = new QFormLayout;
    digitsForm->addRow(QStringLiteral("Digits in tables:"), digits_);
    exportLayout->addLayout(digitsForm);

    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    // accept() is virtual, so naming the base class's slot still runs the override below, which
    // saves the settings.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Help finds its topic by the dialog's object name, set at the top of the constructor;
    // renaming the object changes the lookup. The dialog stays open.
    connect(buttons, &QDialogButtonBox::helpRequested, this,
            [this] { HelpWindow::showTopic(helpTopicForDialog(objectName()), this); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(folders);
    layout->addWidget(view);
    layout->addWidget(exports);
    layout->addWidget(buttons);
}

// The two folders are written with store() directly, so a folder typed here is kept even with
// remembering off, and an emptied data folder field clears the stored one. The base call comes
// last, so the new settings are already stored when the dialog closes and its accepted signal goes
// out.
void PreferencesDialog::accept() {
    Preferences::setRememberFolders(remember_->isChecked());
    store("dataFolder", dataFolder_->text().trimmed());
    store("figureFolder", figureFolder_->text().trimmed());
    Preferences::setRestoreLayout(layout_->isChecked());
    Preferences::setCursorReadout(readout_->isChecked());
    Preferences::setThinPeakLabels(thin_->isChecked());
    Preferences::setHistorySidecar(sidecar_->isChecked());
    Preferences::setTableDigits(digits_->value());
    QDialog::accept();
}

}  // namespace veltrane
