#pragma once

// A modal form over one parameter dialog of the core: rows of labelled fields bound to the
// dialog's members. Line edits are parsed on OK ("Enter a number.", "Enter an integer."), then
// the dialog's own validate() decides; either message keeps the form open.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "document/ParamDialog.h"

class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace veltrane {

class ParamForm : public QDialog {
    Q_OBJECT
public:
    explicit ParamForm(ParamDialog& dlg, QWidget* parent = nullptr);

    [[nodiscard]] ParamDialog& dialog() const { return dlg_; }

    // Rows are added in field order; the tab order follows it. Each field widget is named
    // after its key (QObject::objectName), so a caller can find it.
    QLineEdit* addNumber(const char* key, const QString& label, double& value,
                         const QString& hint = {});
    QLineEdit* addNumber(const char* key, const QString& label, float& value,
                         const QString& hint = {});
    QLineEdit* addInteger(const char* key, const QString& label, int& value,
                          const QString& hint = {});
    QWidget* addText(const char* key, const QString& label, std::string& value, bool multiLine,
                     const QString& hint = {});
    QCheckBox* addCheck(const char* key, const QString& label, bool& value);
    // One radio button per label; `value` is the position of the checked one. An empty title
    // puts the buttons in the current rows without a frame.
    QButtonGroup* addRadios(const char* key, const QString& title, int& value,
                            const QStringList& labels);
    QLabel* addNote(const QString& text);

    // Bare widgets bound to a member, for rows a form lays out itself (see addRow).
    QLineEdit* numberEdit(const char* key, double& value);
    QLineEdit* numberEdit(const char* key, float& value);
    QLineEdit* integerEdit(const char* key, int& value);
    QCheckBox* checkBox(const char* key, const QString& text, bool& value);
    // A push button that acts on the form itself (it writes nothing back on its own).
    QPushButton* pushButton(const char* key, const QString& text);
    // A row of widgets after an optional label (the label may be empty).
    void addRow(const QString& label, const std::vector<QWidget*>& widgets);

    // Rows go into a framed group until endGroup().
    void beginGroup(const QString& title);
    void endGroup();

    // Ends the form with its buttons: OK and Cancel, or only the given text.
    void finish(const QString& okText = QStringLiteral("OK"), bool withCancel = true);

    // Reads every field back into the dialog and validates it. Returns the message to show,
    // or an empty string when the dialog may close. A field that does not parse gets the focus.
    QString commit();

    // Where commit's messages go while the form stays open; a warning box by default.
    std::function<void(const QString&)> showMessage;

    void accept() override;

private:
    QWidget* track(QWidget* w);
    // A line edit showing `text`; on OK `store` reads it into its member, and when it cannot,
    // the form stays open with `message` and the field gets the focus.
    QLineEdit* readingEdit(const char* key, const QString& text,
                           std::function<bool(const QString&)> store, const char* message);
    void addLabelledRow(const QString& label, QWidget* field, const QString& hint);

    ParamDialog& dlg_;
    QVBoxLayout* outer_;
    QFormLayout* rows_;
    QFormLayout* outerRows_;
    std::vector<std::function<QString()>> stores_;  // in field order; a parse message or empty
    std::vector<QWidget*> tabChain_;
};

// Text shown for a number: the shortest that reads back to the same value.
[[nodiscard]] QString formatNumber(double value);
[[nodiscard]] QString formatNumber(float value);

// Parsing as the forms do it: surrounding blanks allowed, the whole rest must be the number.
// Non-finite and out-of-range values do not parse.
[[nodiscard]] bool parseDoubleField(const QString& text, double& out);
[[nodiscard]] bool parseFloatField(const QString& text, float& out);
[[nodiscard]] bool parseIntField(const QString& text, int& out);

}  // namespace veltrane
