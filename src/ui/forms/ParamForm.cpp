#include "ui/forms/ParamForm.h"

#include <QButtonGroup>
#include <QCheckBox>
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

namespace veltrane {

namespace {

template <class T>
QString shortest(T value) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc{}) return QString::number(static_cast<double>(value), 'g', 17);
    return QString::fromLatin1(buf, static_cast<int>(end - buf));
}

// The trimmed text without a leading '+', which from_chars does not take.
std::string numberText(const QString& text) {
    std::string s = text.trimmed().toStdString();
    // A '+' must be followed by the number itself ("+-5" stays unreadable).
    if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+') s.erase(0, 1);
    return s;
}

template <class T>
bool parseWhole(const QString& text, T& out) {
    const std::string s = numberText(text);
    if (s.empty()) return false;
    T value{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc{} || end != s.data() + s.size()) return false;
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value)) return false;
    }
    out = value;
    return true;
}

}  // namespace

QString formatNumber(double value) { return shortest(value); }
QString formatNumber(float value) { return shortest(value); }

bool parseDoubleField(const QString& text, double& out) { return parseWhole(text, out); }
bool parseFloatField(const QString& text, float& out) { return parseWhole(text, out); }
bool parseIntField(const QString& text, int& out) { return parseWhole(text, out); }

ParamForm::ParamForm(ParamDialog& dlg, QWidget* parent)
    : QDialog(parent),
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
    line->addStretch();
    if (label.isEmpty()) {
        rows_->addRow(line);
    } else {
        rows_->addRow(label, line);
    }
}

QLineEdit* ParamForm::readingEdit(const char* key, const QString& text,
                                  std::function<bool(const QString&)> store,
                                  const char* message) {
    auto* edit = new QLineEdit(text, this);
    edit->setObjectName(QString::fromLatin1(key));
    track(edit);
    stores_.push_back([edit, store = std::move(store), message] {
        if (store(edit->text())) return QString();
        edit->setFocus();
        edit->selectAll();
        return QString::fromLatin1(message);
    });
    return edit;
}

// Each reads into a local first, so a field that does not parse leaves its member as it was.
QLineEdit* ParamForm::numberEdit(const char* key, double& value) {
    return readingEdit(key, formatNumber(value), [&value](const QString& text) {
        double v = 0.0;
        if (!parseDoubleField(text, v)) return false;
        value = v;
        return true;
    }, kEnterNumberMessage);
}

QLineEdit* ParamForm::numberEdit(const char* key, float& value) {
    return readingEdit(key, formatNumber(value), [&value](const QString& text) {
        float v = 0.0f;
        if (!parseFloatField(text, v)) return false;
        value = v;
        return true;
    }, kEnterNumberMessage);
}

QLineEdit* ParamForm::integerEdit(const char* key, int& value) {
    return readingEdit(key, QString::number(value), [&value](const QString& text) {
        int v = 0;
        if (!parseIntField(text, v)) return false;
        value = v;
        return true;
    }, kEnterIntegerMessage);
}

QCheckBox* ParamForm::checkBox(const char* key, const QString& text, bool& value) {
    auto* box = new QCheckBox(text, this);
    box->setObjectName(QString::fromLatin1(key));
    box->setChecked(value);
    track(box);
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

QLineEdit* ParamForm::addNumber(const char* key, const QString& label, double& value,
                                const QString& hint) {
    QLineEdit* edit = numberEdit(key, value);
    addLabelledRow(label, edit, hint);
    return edit;
}

QLineEdit* ParamForm::addNumber(const char* key, const QString& label, float& value,
                                const QString& hint) {
    QLineEdit* edit = numberEdit(key, value);
    addLabelledRow(label, edit, hint);
    return edit;
}

QLineEdit* ParamForm::addInteger(const char* key, const QString& label, int& value,
                                 const QString& hint) {
    QLineEdit* edit = integerEdit(key, value);
    addLabelledRow(label, edit, hint);
    return edit;
}

QWidget* ParamForm::addText(const char* key, const QString& label, std::string& value,
                            bool multiLine, const QString& hint) {
    QWidget* field = nullptr;
    if (multiLine) {
        auto* edit = new QPlainTextEdit(QString::fromStdString(value), this);
        edit->setTabChangesFocus(true);
        edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 4 + 12);
        stores_.push_back([edit, &value] {
            value = edit->toPlainText().toStdString();
            return QString();
        });
        field = edit;
    } else {
        auto* edit = new QLineEdit(QString::fromStdString(value), this);
        stores_.push_back([edit, &value] {
            value = edit->text().toStdString();
            return QString();
        });
        field = edit;
    }
    field->setObjectName(QString::fromLatin1(key));
    track(field);
    addLabelledRow(label, field, hint);
    return field;
}

QCheckBox* ParamForm::addCheck(const char* key, const QString& label, bool& value) {
    QCheckBox* box = checkBox(key, label, value);
    rows_->addRow(box);
    return box;
}

QButtonGroup* ParamForm::addRadios(const char* key, const QString& title, int& value,
                                   const QStringList& labels) {
    auto* group = new QButtonGroup(this);
    group->setObjectName(QString::fromLatin1(key));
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

QLabel* ParamForm::addNote(const QString& text) {
    auto* label = new QLabel(text, this);
    rows_->addRow(label);
    return label;
}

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
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer_->addWidget(buttons);
    for (std::size_t i = 1; i < tabChain_.size(); ++i) {
        setTabOrder(tabChain_[i - 1], tabChain_[i]);
    }
    if (!tabChain_.empty()) tabChain_.front()->setFocus();
}

QString ParamForm::commit() {
    for (const auto& store : stores_) {
        if (QString message = store(); !message.isEmpty()) return message;
    }
    return QString::fromStdString(dlg_.validate());
}

void ParamForm::accept() {
    if (const QString message = commit(); !message.isEmpty()) {
        showMessage(message);
        return;
    }
    QDialog::accept();
}

}  // namespace veltrane
