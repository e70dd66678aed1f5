#pragma once

// Settings kept between runs, beside the recent-file list in the program's per-user settings:
// the folders the file dialogs start in, whether the main window comes back with its size and
// docks, and view options. View > Preferences... edits them.

#include <QDialog>
#include <QString>

class QCheckBox;
class QSpinBox;
class QLineEdit;
class QMainWindow;

namespace veltrane {

class Preferences {
public:
    // The folder file dialogs start in (the last one used when remembering is on), or empty.
    static QString dataFolder();
    static void noteDataFolder(const QString& folder);
    static QString figureFolder();
    static void setFigureFolder(const QString& folder);
    static bool rememberFolders();
    static void setRememberFolders(bool on);
    // The main window's size, position, toolbar and docks come back at the next start.
    static bool restoreLayout();
    static void setRestoreLayout(bool on);
    // The status bar reads out m/z, intensity and spectrum under the pointer.
    static bool cursorReadout();
    static void setCursorReadout(bool on);
    // Peak labels that would overlap a higher peak's are left out.
    static bool thinPeakLabels();
    static void setThinPeakLabels(bool on);
    // Every table exported from the desktop gets NAME.history.txt beside it, as the command
    // line's --history-sidecar does; off by default, so exports stay as they were.
    static bool historySidecar();
    static void setHistorySidecar(bool on);
    // Significant digits of the numbers in exported tables (1 to 17), 0 for full precision
    // (the shortest text that reads back to the same value); 6 by default.
    static int tableDigits();
    static void setTableDigits(int digits);

    static void saveWindow(const QMainWindow& window);
    // False when there was nothing to restore or restoring is off.
    static bool restoreWindow(QMainWindow& window);
};

class PreferencesDialog final : public QDialog {
    Q_OBJECT

public:
    explicit PreferencesDialog(QWidget* parent = nullptr);
    void accept() override;

    [[nodiscard]] QLineEdit* dataFolderEdit() const { return dataFolder_; }
    [[nodiscard]] QLineEdit* figureFolderEdit() const { return figureFolder_; }
    [[nodiscard]] QCheckBox* rememberFoldersBox() const { return remember_; }
    [[nodiscard]] QCheckBox* restoreLayoutBox() const { return layout_; }
    [[nodiscard]] QCheckBox* readoutBox() const { return readout_; }
    [[nodiscard]] QCheckBox* thinLabelsBox() const { return thin_; }
    [[nodiscard]] QCheckBox* historySidecarBox() const { return sidecar_; }
    [[nodiscard]] QSpinBox* tableDigitsBox() const { return digits_; }

private:
    QLineEdit* dataFolder_ = nullptr;
    QLineEdit* figureFolder_ = nullptr;
    QCheckBox* remember_ = nullptr;
    QCheckBox* layout_ = nullptr;
    QCheckBox* readout_ = nullptr;
    QCheckBox* thin_ = nullptr;
    QCheckBox* sidecar_ = nullptr;
    QSpinBox* digits_ = nullptr;
};

}  // namespace veltrane
