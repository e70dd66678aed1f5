/*
 * Lists the spectra of one document window in a table and turns edits and buttons into document
 * commands. The model holds no copy of the spectra: data() reads them from the document on each
 * call, and a row is the spectrum's position in the set. What it does store is a signature of the
 * listed texts and the affixes the names share, and refresh() compares the signature to decide
 * between a full reset and a repaint of the check boxes. Rows count from 0, while the commands
 * take numbers from 1. Remove and Compare queue their answer on the document's user before they
 * start the command, so no form is shown for it.
 */
#include "ui/SpectraDock.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <string>

#include "analysis/cohort/CohortState.h"
#include "document/CVeltraneDoc.h"
#include "document/CommandRegistry.h"
#include "document/ScriptedAnswers.h"
#include "document/dialogs/CohortParams.h"
#include "document/dialogs/CompareParams.h"
#include "document/dialogs/RemoveSpectraParams.h"
#include "ui/DocumentWindow.h"
#include "ui/NameElision.h"
#include "ui/Palette.h"
#include "ui/PanelsView.h"
#include "ui/SpectrumVisibility.h"
#include "ui/UiCommands.h"

namespace veltrane {

namespace {

QIcon swatch(const QColor& colour) {
    QPixmap pixmap(QSize(12, 12));
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(colour.darker(140));
    painter.setBrush(colour);
    // A one pixel outline extends one pixel past the rectangle's width and height, so 11 by 11
    // fills the 12 by 12 pixmap exactly.
    painter.drawRect(QRect(0, 0, 11, 11));
    return QIcon(pixmap);
}

// Null without a window, which the callers treat as an empty list. The cast only serves to reach
// doc() from a const pointer; the set is handed out as const.
const SpectrumSet* setOf(const DocumentWindow* frame) {
    return frame ? &const_cast<DocumentWindow*>(frame)->doc().set : nullptr;
}

}  // namespace

// ---- Model ----------------------------------------------------------------------------

void SpectraModel::setFrame(DocumentWindow* frame) {
    // The frame changes inside the reset, so views drop their old indexes and selection instead of
    // applying them to another document. The signature is taken here as well, so that the next
    // refresh compares against this frame.
    beginResetModel();
    frame_ = frame;
    signature_ = signature();
    const SpectrumSet* set = setOf(frame_);
    affixes_ = set ? sharedAffixes(set->spectra) : SharedAffixes{};
    endResetModel();
}

// Joins the count, each name with its class, and one mark per quality control row into a single
// text. Spectra a and b with classes x and y give "2\na\tx\nb\ty"; a control run that passes a and
// flags b for "noise" adds ".!noise". Listed text that is left out of this would not trigger a
// reset when it changes.
QString SpectraModel::signature() const {
    const SpectrumSet* set = setOf(frame_);
    if (!set) return {};
    // Cheap to build for thousands of spectra, and any rename, move or removal changes it.
    QString s = QString::number(set->spectra.size());
    for (const Spectrum& sp : set->spectra) {
        s += QLatin1Char('\n');
        s += QString::fromStdString(sp.name);
        s += QLatin1Char('\t');
        s += QString::fromStdString(cohort::spectrumClass(sp));
    }
    // A quality control run since shows its flags.
    if (frame_)
        for (const cohort::QcRow& q : frame_->doc().cohort.qc)
            s += QString::fromStdString(q.outlier ? "!" + q.reason : ".");
    return s;
}

// A reset costs the person the selection and the current row, so it is done only when the
// signature differs. The affixes are worked out again then, since one renamed or removed spectrum
// can change what all names share.
void SpectraModel::refresh() {
    const QString now = signature();
    if (now == signature_) {
        // Visibility may have changed from elsewhere: repaint the check boxes.
        if (rowCount() > 0) emit dataChanged(index(0, kShown), index(rowCount() - 1, kShown));
        return;
    }
    beginResetModel();
    signature_ = now;
    const SpectrumSet* set = setOf(frame_);
    affixes_ = set ? sharedAffixes(set->spectra) : SharedAffixes{};
    endResetModel();
}

int SpectraModel::rowCount(const QModelIndex& parent) const {
    const SpectrumSet* set = setOf(frame_);
    // A valid parent has no children because this is a flat table. The count is read live, so it
    // can already differ from what the view last saw until refresh() runs.
    return parent.isValid() || !set ? 0 : static_cast<int>(set->spectra.size());
}

int SpectraModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant SpectraModel::data(const QModelIndex& index, int role) const {
    const SpectrumSet* set = setOf(frame_);
    // The set may have shrunk since the view obtained this index, so the row is checked before it
    // is used.
    if (!set || !index.isValid() || index.row() >= static_cast<int>(set->spectra.size())) return {};
    const Spectrum& s = set->spectra[static_cast<std::size_t>(index.row())];
    const QString name = QString::fromStdString(s.name);
    switch (index.column()) {
        case kShown:
            if (role == Qt::CheckStateRole)
                return SpectrumVisibility::of(frame_->view()).isHidden(index.row()) ? Qt::Unchecked
                                                                                    : Qt::Checked;
            if (role == Qt::ToolTipRole) return QStringLiteral("Shown in the combined graphs");
            return {};
        case kNumber:
            if (role == Qt::DisplayRole) return index.row() + 1;
            // The colour follows the position and not the spectrum: after a removal the rows below
            // take the colours of their new positions.
            if (role == Qt::DecorationRole) return swatch(seriesColor(index.row()));
            if (role == Qt::TextAlignmentRole)
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        case kName:
            // The part of the name that tells it from the others; the whole in the tooltip.
            if (role == Qt::DisplayRole) return distinctName(s.name, affixes_);
            if (role == Qt::ToolTipRole)
                return s.description.empty()
                           ? name
                           : name + QLatin1Char('\n') + QString::fromStdString(s.description);
            return {};
        case kClass:
            // Answering EditRole with the same text lets the cell editor open with the current
            // class in it.
            if (role == Qt::DisplayRole || role == Qt::EditRole)
                return QString::fromStdString(cohort::spectrumClass(s));
            if (role == Qt::ToolTipRole)
                return s.group.empty() ? QStringLiteral("Class (edit to change)")
                                       : QStringLiteral("Class (edit to change); group ") +
                                             QString::fromStdString(s.group);
            return {};
        case kQc: {
            const QcRowView row = qcRow(index.row());
            // No quality control row for this spectrum leaves both the cell and its tooltip empty,
            // which differs from the "ok" of a spectrum that passed.
            if (!row) return {};
            if (role == Qt::DisplayRole)
                return row->outlier
                           ? QStringLiteral("outlier: ") + QString::fromStdString(row->reason)
                           : QStringLiteral("ok");
            if (role == Qt::ToolTipRole)
                return QStringLiteral(
                           "Quality control: robust z of TIC %1, noise %2, peaks %3, "
                           "correlation %4")
                    .arg(row->zTic, 0, 'f', 1)
                    .arg(row->zNoise, 0, 'f', 1)
                    .arg(row->zPeaks, 0, 'f', 1)
                    .arg(row->zCorrelation, 0, 'f', 1);
            return {};
        }
        default:
            return {};
    }
}

SpectraModel::QcRowView SpectraModel::qcRow(int row) const {
    if (!frame_) return nullptr;
    const CVeltraneDoc& doc = frame_->doc();
    return doc.cohort.qcOf(doc.set, static_cast<std::size_t>(row));
}

QVariant SpectraModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case kShown:
            return QString();
        case kNumber:
            return QStringLiteral("#");
        case kName:
            return QStringLiteral("Name");
        case kClass:
            return QStringLiteral("Class");
        case kQc:
            return QStringLiteral("QC");
        default:
            return {};
    }
}

// These flags and setData belong together: the check box column accepts only CheckStateRole and
// the class column only EditRole. A further editable column needs a change in both.
Qt::ItemFlags SpectraModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == kShown) f |= Qt::ItemIsUserCheckable;
    if (index.column() == kClass) f |= Qt::ItemIsEditable;
    return f;
}

bool SpectraModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (frame_ && index.column() == kClass && role == Qt::EditRole) return setClass(index, value);
    if (!frame_ || index.column() != kShown || role != Qt::CheckStateRole) return false;
    // Only Unchecked hides a spectrum; any other check state shows it.
    const bool hidden = value.toInt() == Qt::Unchecked;
    PanelsView& view = frame_->view();
    SpectrumVisibility::of(view).setHidden(index.row(), hidden, rowCount());
    // The combined graph draws every spectrum; a hidden one is taken out of it here.
    if (view.combinedGraph && view.flags().combinedMode) {
        CVeltraneDoc& doc = frame_->doc();
        doc.view().drawCombinedGraph(doc.settings.fastDraw);
        // Drawn anew, the curves need their colours, visibility and legend again, as after
        // any command.
        decorateCombinedGraph(*frame_);
    }
    emit dataChanged(index, index);
    return true;
}

// An edited class runs Set class on that spectrum, so it is one command like any other: in
// the history as its line, refused with the command's message.
bool SpectraModel::setClass(const QModelIndex& index, const QVariant& value) {
    const CommandRegistration* setClass = commandRegistry().findStep("set-class");
    if (!setClass) return false;
    CVeltraneDoc& doc = frame_->doc();
    ScriptedAnswers answers;
    const std::string text = value.toString().trimmed().toStdString();
    answers.answerDialog<SetClassParams>([&](SetClassParams& d) {
        d.list = std::to_string(index.row() + 1);
        d.className = text;
    });
    doc.runAnswered(answers, [&] { doc.onCommand(setClass->id); });
    if (const auto failure = answers.finishCommand()) {
        doc.message(*failure);
        return false;
    }
    // A changed class alters the signature, so this normally resets the model. The index passed in
    // must not be used after it.
    refresh();
    return true;
}

// ---- Dock -----------------------------------------------------------------------------

SpectraDock::SpectraDock(QWidget* parent) : QDockWidget(QStringLiteral("Spectra"), parent) {
    setObjectName(QStringLiteral("spectraDock"));
    auto* body = new QWidget(this);
    model_ = new SpectraModel(this);
    table_ = new QTableView(body);
    table_->setObjectName(QStringLiteral("spectraTable"));
    // Set before the header and the selection model are touched: the per-column header calls need
    // the model's columns to exist, and setModel gives the table a new selection model, which
    // would leave earlier connections on the old one.
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setTextElideMode(Qt::ElideMiddle);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    QHeaderView* header = table_->horizontalHeader();
    // Sets the mode for all columns, so it has to come before the two exceptions below it. The
    // name column stays interactive, which lets resizeSection give it a starting width.
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(SpectraModel::kShown, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(SpectraModel::kNumber, QHeaderView::ResizeToContents);
    header->setStretchLastSection(true);
    header->resizeSection(SpectraModel::kName, 170);

    remove_ = new QPushButton(QStringLiteral("Remove"), body);
    remove_->setObjectName(QStringLiteral("remove"));
    remove_->setToolTip(
        QStringLiteral("Remove the selected spectra (Edit > Undo Process brings them back)"));
    compare_ = new QPushButton(QStringLiteral("Compare"), body);
    compare_->setObjectName(QStringLiteral("compare"));
    compare_->setToolTip(QStringLiteral("Compare the first two selected spectra"));
    connect(remove_, &QPushButton::clicked, this, &SpectraDock::removeSelected);
    connect(compare_, &QPushButton::clicked, this, &SpectraDock::compareSelected);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(remove_);
    buttons->addWidget(compare_);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);
    setWidget(body);

    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SpectraDock::updateButtons);
    // Fires for the keyboard as well as the mouse. The current index can be invalid when no row is
    // current, and then the panels stay where they are.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) scrollToSpectrum(current.row());
            });
    // Clicking the row that is already current does not emit currentRowChanged, so a double click
    // brings its panel back after the person has scrolled away.
    connect(table_, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { scrollToSpectrum(index.row()); });
    updateButtons();
}

void SpectraDock::setFrame(DocumentWindow* frame) {
    // The same window again only needs a refresh, which keeps the selection if nothing changed.
    // The null check matters because a new window may get the address of a destroyed one; frame_
    // is null by then, so the model is set up afresh.
    if (!frame_.isNull() && frameKey_ == frame) {
        refresh();
        return;
    }
    frame_ = frame;
    frameKey_ = frame;
    model_->setFrame(frame);
    updateButtons();
}

void SpectraDock::refresh() {
    model_->refresh();
    // A model reset clears the selection without emitting selectionChanged, so the buttons have to
    // be updated by hand here and in setFrame.
    updateButtons();
}

std::vector<int> SpectraDock::selectedPositions() const {
    std::vector<int> rows;
    for (const QModelIndex& i : table_->selectionModel()->selectedRows()) rows.push_back(i.row());
    // The selection model gives no useful order, so the rows are sorted: choosing row 5 and then
    // row 2 yields 2, 5. Compare therefore takes the upper row as its first spectrum whichever was
    // clicked first.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void SpectraDock::updateButtons() {
    const std::size_t n = frame_ ? selectedPositions().size() : 0;
    remove_->setEnabled(n >= 1);
    compare_->setEnabled(n >= 2);
}

// Rows 0 and 2 become the list "1,3". The list is captured by value, because the answer is stored
// in the user object until the command opens its dialog.
void SpectraDock::removeSelected() {
    const std::vector<int> rows = selectedPositions();
    if (!frame_ || rows.empty()) return;
    std::string list;
    for (const int r : rows) list += (list.empty() ? "" : ",") + std::to_string(r + 1);
    frame_->document()->user.answerNextDialog(RemoveSpectraParams::kId, [list](ParamDialog& dlg) {
        // The cast relies on the id: the answer is run only for a dialog whose id equals the one
        // it was queued with, so kId and the type must name the same dialog.
        static_cast<RemoveSpectraParams&>(dlg).list = list;
    });
    frame_->doc().onCommand(kCmdRemoveSpectrum);
    // After a removal the same row numbers stand for other spectra, so keeping them selected would
    // aim the next Remove or Compare at the wrong ones.
    table_->clearSelection();
    refresh();
}

void SpectraDock::compareSelected() {
    const std::vector<int> rows = selectedPositions();
    // The button is disabled below two rows, but this method is public and can be called without
    // it.
    if (!frame_ || rows.size() < 2) return;
    const int first = rows[0] + 1;
    const int second = rows[1] + 1;
    frame_->document()->user.answerNextDialog(CompareParams::kId,
                                              [first, second](ParamDialog& dlg) {
                                                  auto& d = static_cast<CompareParams&>(dlg);
                                                  d.first = first;
                                                  d.second = second;
                                              });
    frame_->doc().onCommand(kCmdCompareSpectra);
}

void SpectraDock::scrollToSpectrum(int position) {
    if (!frame_) return;
    PanelsView& view = frame_->view();
    const CVeltraneDoc& doc = frame_->doc();
    const int n = static_cast<int>(doc.set.spectra.size());
    if (position < 0 || position >= n) return;
    // The panels share one height; the average's panel, when shown, is the first row.
    const int rows = n + (doc.settings.showAverage && doc.set.hasAverage() ? 1 : 0);
    const int h = view.content()->height() / std::max(rows, 1);
    // With 4 spectra and the average shown there are 5 rows; a content height of 1000 gives 200
    // each, and position 2 scrolls to 200 * (2 + 5 - 4) = 600. The scroll bar limits the value to
    // its range, so the last panels may stop below the top.
    view.verticalScrollBar()->setValue(h * (position + rows - n));
}

}  // namespace veltrane
