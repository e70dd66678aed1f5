/*
 * Turns the fields of a ParamDialog into widgets and writes them back on OK. The constructor takes
 * the field descriptions, which point at the dialog's members. Each method that makes an input
 * widget fills it with the current value, adds a closure to stores_ that reads it back, and adds
 * it to tabChain_. finish must follow the last field, as it links tabChain_ into the Tab order. OK
 * leads to accept and commit, which runs the closures in order and then asks the dialog for a
 * problem. The closures refer to the dialog's members, so the dialog must outlive the form.
 */
#include "ui/forms/ParamForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <charconv>
#include <cmath>
#include <system_error>
#include <variant>

namespace veltrane {

QString formatNumber(double value) { return QString::fromStdString(formatFieldNumber(value)); }
// The float overload matters: 0.1f widened to double would need 0.10000000149011612 to read back
// exactly, while as a float 0.1 is enough.
QString formatNumber(float value) { return QString::fromStdString(formatFieldNumber(value)); }

bool parseDoubleField(const QString& text, double& out) {
    return parseFieldNumber(text.toStdString(), out);
}
bool parseFloatField(const QString& text, float& out) {
    return parseFieldNumber(text.toStdString(), out);
}
bool parseIntField(const QString& text, int& out) {
    return parseFieldInteger(text.toStdString(), out);
}

// Members are initialised in the order of their declaration. fields_ comes before dlg_ and so uses
// the parameter, and outerRows_ can copy rows_ because rows_ is declared first.
ParamForm::ParamForm(ParamDialog& dlg, QWidget* parent)
    : QDialog(parent),
      fields_(dlg.fields()),
      dlg_(dlg),
      outer_(new QVBoxLayout(this)),
      rows_(new QFormLayout),
      outerRows_(rows_) {
    setWindowTitle(QString::fromUtf8(dlg.title()));
    setObjectName(QString::fromLatin1(dlg.id()));
    outer_->addLayout(rows_);
    showMessage = [this](const QString& text) {
        QMessageBox::warning(this, QStringLiteral("Veltrane"), text);
    };
}

// The pointer leads into fields_, which is not changed after construction, so it stays valid as
// long as the form.
const Field* ParamForm::findField(const char* name) const {
    for (const Field& f : fields_)
        if (f.info.name == name) return &f;
    return nullptr;
}

QString ParamForm::caption(const char* name) const {
    const Field* f = findField(name);
    return f != nullptr ? QString::fromStdString(f->info.caption) : QString();
}

// An empty message means success and passes through untouched, without moving the focus. Otherwise
// "Enter a number." for a field labelled Width becomes that text with "(Width)" on a second line.
// A name that is no field leaves the message as it is.
QString ParamForm::namedMessage(const std::string& field, const std::string& message) {
    if (message.empty()) return {};
    QString text = QString::fromStdString(message);
    const Field* f = findField(field.c_str());
    if (f == nullptr) return text;
    // The widget is found by its object name. A radio group is no QWidget, so its message names
    // the field but the focus stays where it was.
    if (auto* w = findChild<QWidget*>(QString::fromStdString(field))) {
        w->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->selectAll();
    }
    return text + QStringLiteral("\n(") + QString::fromStdString(fieldLabel(f->info)) +
           QLatin1Char(')');
}

// Every call makes a new widget with its own closure, so ask once per field. A choice returns null
// here and goes through addField or comboBox.
QWidget* ParamForm::fieldWidget(const char* name) {
    const Field* f = findField(name);
    if (f == nullptr) return nullptr;
    QWidget* w = nullptr;
    // The closures run on OK, when the caller's name pointer may be gone, so they hold this copy.
    const std::string key = f->info.name;
    switch (f->info.kind) {
        case FieldKind::Flag:
            w = checkBox(name, QString(), *std::get<bool*>(f->member));
            break;
        case FieldKind::Text:
            if (f->info.multiLine) {
                auto* edit = new QPlainTextEdit(QString::fromStdString(*dlg_.fieldText(key)), this);
                // Tab moves on to the next field instead of typing a tab character.
                edit->setTabChangesFocus(true);
                // Room for four lines plus 12 pixels: a line spacing of 16 gives 76.
                edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 4 + 12);
                stores_.push_back([this, edit, key] {
                    return namedMessage(key,
                                        dlg_.setFieldText(key, edit->toPlainText().toStdString()));
                });
                w = edit;
            } else {
                auto* edit = new QLineEdit(QString::fromStdString(*dlg_.fieldText(key)), this);
                stores_.push_back([this, edit, key] {
                    return namedMessage(key, dlg_.setFieldText(key, edit->text().toStdString()));
                });
                w = edit;
            }
            w->setObjectName(QString::fromStdString(key));
            // Flags are missing here because checkBox has already tracked its widget.
            track(w);
            break;
        case FieldKind::Choice:
            return nullptr;  // radio buttons need rows of their own: addField
        default: {
            auto* edit = new QLineEdit(QString::fromStdString(*dlg_.fieldText(key)), this);
            edit->setObjectName(QString::fromStdString(key));
            track(edit);
            // Out-of-range values are read as typed; validation names them after every field
            // parsed, in field order.
            stores_.push_back([this, edit, key] {
                const std::string text = edit->text().toStdString();
                std::string error;
                // The type of the member pointer picks the parser: int takes an integer, a
                // floating-point type a number. Other types would store nothing and report
                // nothing.
                std::visit(
                    [&](auto* p) {
                        using T = std::remove_pointer_t<decltype(p)>;
                        if constexpr (std::is_same_v<T, int>) {
                            // Parsing into a local keeps the member's earlier value when the text
                            // is refused.
                            T v{};
                            if (parseFieldInteger(text, v))
                                *p = v;
                            else
                                error = kEnterIntegerMessage;
                        } else if constexpr (std::is_floating_point_v<T>) {
                            T v{};
                            if (parseFieldNumber(text, v))
                                *p = v;
                            else
                                error = kEnterNumberMessage;
                        }
                    },
                    findField(key.c_str())->member);
                return namedMessage(key, error);
            });
            w = edit;
        }
    }
    if (w != nullptr) w->setToolTip(QString::fromStdString(f->info.help));
    return w;
}

QObject* ParamForm::addField(const char* name) {
    const Field* f = findField(name);
    if (f == nullptr) return nullptr;
    const QString label = QString::fromStdString(f->info.caption);
    // The caption becomes the title of the frame, and the result is the QButtonGroup rather than a
    // widget.
    if (f->info.kind == FieldKind::Choice) {
        QStringList labels;
        for (const std::string& c : f->info.choices) labels << QString::fromStdString(c);
        return addRadios(name, label, *std::get<int*>(f->member), labels);
    }
    QWidget* w = fieldWidget(name);
    // A flag carries its caption on the box itself, so the row has no separate label.
    if (f->info.kind == FieldKind::Flag) {
        static_cast<QCheckBox*>(w)->setText(label);
        rows_->addRow(w);
        return w;
    }
    addLabelledRow(label, w, QString::fromStdString(f->info.hint));
    return w;
}

void ParamForm::addFields() {
    // The loop's copy lives until the loop ends, which keeps each c_str() valid during its
    // addField call.
    for (const Field& f : std::vector<Field>(fields_)) addField(f.info.name.c_str());
}

QWidget* ParamForm::track(QWidget* w) {
    tabChain_.push_back(w);
    return w;
}

void ParamForm::addLabelledRow(const QString& label, QWidget* field, const QString& hint) {
    if (hint.isEmpty()) {
        rows_->addRow(label, field);
        return;
    }
    auto* line = new QHBoxLayout;
    line->addWidget(field);
    line->addWidget(new QLabel(hint, this));
    rows_->addRow(label, line);
}

void ParamForm::addRow(const QString& label, const std::vector<QWidget*>& widgets) {
    auto* line = new QHBoxLayout;
    for (QWidget* w : widgets) line->addWidget(w);
    // The stretch takes the spare width, so the widgets stay together at the left.
    line->addStretch();
    if (label.isEmpty()) {
        rows_->addRow(line);
    } else {
        rows_->addRow(label, line);
    }
}

QCheckBox* ParamForm::checkBox(const char* key, const QString& text, bool& value) {
    auto* box = new QCheckBox(text, this);
    box->setObjectName(QString::fromLatin1(key));
    box->setChecked(value);
    track(box);
    // The member is written on commit, not on each click, so Cancel leaves it unchanged if no OK
    // was tried before.
    stores_.push_back([box, &value] {
        value = box->isChecked();
        return QString();
    });
    return box;
}

QPushButton* ParamForm::pushButton(const char* key, const QString& text) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(QString::fromLatin1(key));
    // Enter in a field means OK, never this button.
    button->setAutoDefault(false);
    track(button);
    return button;
}

QButtonGroup* ParamForm::addRadios(const char* key, const QString& title, int& value,
                                   const QStringList& labels) {
    auto* group = new QButtonGroup(this);
    group->setObjectName(QString::fromLatin1(key));
    // The buttons go into the current rows, or with a title into a layout of the frame's own.
    QFormLayout* target = rows_;
    QGroupBox* frame = nullptr;
    if (!title.isEmpty()) {
        frame = new QGroupBox(title, this);
        target = new QFormLayout(frame);
    }
    for (int i = 0; i < labels.size(); ++i) {
        auto* button =
            new QRadioButton(labels[i], frame != nullptr ? static_cast<QWidget*>(frame) : this);
        button->setChecked(i == value);
        // The id is given explicitly so that checkedId() is the position in labels; without one
        // QButtonGroup hands out negative ids.
        group->addButton(button, i);
        target->addRow(button);
        track(button);
    }
    if (frame != nullptr) rows_->addRow(frame);
    stores_.push_back([group, &value] {
        // No button checked keeps the value the dialog came with.
        if (group->checkedId() >= 0) value = group->checkedId();
        return QString();
    });
    return group;
}

QComboBox* ParamForm::comboBox(const char* name) {
    const Field* f = findField(name);
    if (f == nullptr || f->info.kind != FieldKind::Choice) return nullptr;
    auto* combo = new QComboBox(this);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setToolTip(QString::fromStdString(f->info.help));
    for (const std::string& c : f->info.choices) combo->addItem(QString::fromStdString(c));
    // A reference to the dialog's own int. Capturing it by reference in the closure binds to that
    // int, not to this local name.
    int& value = *std::get<int*>(f->member);
    // A value outside the list shows no item and is kept unless the person picks one.
    combo->setCurrentIndex(value >= 0 && value < combo->count() ? value : -1);
    track(combo);
    stores_.push_back([combo, &value] {
        if (combo->currentIndex() >= 0) value = combo->currentIndex();
        return QString();
    });
    return combo;
}

QLabel* ParamForm::addNote(const QString& text) {
    auto* label = new QLabel(text, this);
    rows_->addRow(label);
    return label;
}

// The frame is added to outerRows_, so a second beginGroup without endGroup starts a group beside
// the first, not inside it.
void ParamForm::beginGroup(const QString& title) {
    auto* frame = new QGroupBox(title, this);
    rows_ = new QFormLayout(frame);
    outerRows_->addRow(frame);
}

void ParamForm::endGroup() { rows_ = outerRows_; }

void ParamForm::finish(const QString& okText, bool withCancel) {
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(okText, QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    if (withCancel) {
        QPushButton* cancel =
            buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
        cancel->setObjectName(QStringLiteral("cancel"));
    }
    // accept is virtual, so this connection reaches ParamForm::accept and its checks although it
    // names QDialog::accept.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer_->addWidget(buttons);
    // Neighbours are linked in pairs: A, B, C gives A to B, then B to C. The pairs must run from
    // front to back, as each call places the second widget after the first.
    for (std::size_t i = 1; i < tabChain_.size(); ++i) {
        setTabOrder(tabChain_[i - 1], tabChain_[i]);
    }
    // A form without tracked widgets, such as the results table, has an empty chain.
    if (!tabChain_.empty()) tabChain_.front()->setFocus();
}

// Stops at the first refused field; fields before it have already been written to the dialog.
// problem() is asked only once every field has parsed, so it judges a complete set of new values.
QString ParamForm::commit() {
    for (const auto& store : stores_) {
        if (QString message = store(); !message.isEmpty()) return message;
    }
    const FieldProblem problem = dlg_.problem();
    return namedMessage(problem.field, problem.message);
}

void ParamForm::accept() {
    if (const QString message = commit(); !message.isEmpty()) {
        showMessage(message);
        return;
    }
    // Only the base class closes the form, so every refused commit has to return before this call.
    QDialog::accept();
}

}  // namespace veltrane
