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

class QObject;

class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QComboBox;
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

    // Rows built from the dialog's own description of its fields (caption, hint, help as the
    // tooltip): one field by its name, or every field in order. The widget is named after the
    // field (QObject::objectName), so a caller can find it; a radio group is a QButtonGroup.
    QObject* addField(const char* name);
    void addFields();
    // The bare widget of a field, for rows a form lays out itself (see addRow).
    QWidget* fieldWidget(const char* name);
    // The caption of a field as its description gives it.
    [[nodiscard]] QString caption(const char* name) const;

    // One radio button per label; `value` is the position of the checked one. An empty title
    // puts the buttons in the current rows without a frame.
    QButtonGroup* addRadios(const char* key, const QString& title, int& value,
                            const QStringList& labels);
    // A choice field as a drop-down list of its labels, for a form that lays out the row
    // itself (see addRow); the list is named after the field. Null for a field that is no
    // choice.
    QComboBox* comboBox(const char* name);
    QLabel* addNote(const QString& text);

    // A bare check box bound to a member.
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
    // or an empty string when the dialog may close. The field that does not parse or is out of
    // its range gets the focus and the message names it; every typed value stays as typed.
    QString commit();

    // Where commit's messages go while the form stays open; a warning box by default.
    std::function<void(const QString&)> showMessage;

    void accept() override;

private:
    QWidget* track(QWidget* w);
    void addLabelledRow(const QString& label, QWidget* field, const QString& hint);
    [[nodiscard]] const Field* findField(const char* name) const;
    // The message of a refused field: the standard text, then the field's name.
    [[nodiscard]] QString namedMessage(const std::string& field, const std::string& message);

    std::vector<Field> fields_;  // the dialog's description, bound to its members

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
