/*
 * Lists the processing history of one document window and passes its two buttons on to a command
 * callback. setFrame() chooses the window and refresh() looks for later changes; with a live
 * window, both rebuild the table only when the window or the history's revision number differs
 * from what is shown. fill() rebuilds the rows and remembers the revision, so a refresh without
 * news costs one comparison.
 */
#include "ui/HistoryDock.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <utility>

#include "document/CVeltraneDoc.h"
#include "document/RecipeSyntax.h"
#include "ui/DocumentWindow.h"

namespace veltrane {

namespace {

// "2026-12-15T18:05:00Z" reads as "2026-12-15 18:05:00".
QString timeText(const std::string& time) {
    QString t = QString::fromStdString(time);
    t.replace(QLatin1Char('T'), QLatin1Char(' '));
    if (t.endsWith(QLatin1Char('Z'))) t.chop(1);
    return t;
}

// The time of day, which tells the entries of one session apart; the date is in the tooltip.
QString timeOfDay(const QString& full) {
    // "2026-12-15 18:05:00" gives "18:05:00"; a text without a blank is returned whole.
    const qsizetype blank = full.indexOf(QLatin1Char(' '));
    return blank < 0 ? full : full.mid(blank + 1);
}

// An entry with a step is shown as a recipe line, the step followed by its arguments; one without
// a step falls back to its command text.
QString stepText(const HistoryEntry& e) {
    if (e.step.empty()) return QString::fromStdString(e.command);
    std::vector<std::string> words{e.step};
    words.insert(words.end(), e.arguments.begin(), e.arguments.end());
    return QString::fromStdString(joinRecipeLine(words));
}

// Makes a cell that can be selected but not edited. The tooltip repeats the text because the table
// elides what does not fit. The caller passes the item to setItem(), which takes ownership.
QTableWidgetItem* cell(const QString& text,
                       Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(align);
    item->setToolTip(text);
    return item;
}

}  // namespace

HistoryDock::HistoryDock(std::function<void(int)> runCommand, QWidget* parent)
    : QDockWidget(QStringLiteral("History"), parent), runCommand_(std::move(runCommand)) {
    setObjectName(QStringLiteral("historyDock"));
    auto* body = new QWidget(this);
    table_ = new QTableWidget(0, kColumnCount, body);
    table_->setObjectName(QStringLiteral("historyTable"));
    // The labels must keep the order of the Column enum, since fill() places its cells by those
    // constants.
    table_->setHorizontalHeaderLabels({QStringLiteral("UTC"), QStringLiteral("Step"),
                                       QStringLiteral("Spectra"), QStringLiteral("Points"),
                                       QStringLiteral("Files")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setTextElideMode(Qt::ElideMiddle);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    QHeaderView* header = table_->horizontalHeader();
    // Step starts at 260 pixels and can be dragged, Files takes the remaining width as the last
    // section, and the other three fit their contents.
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(kTime, QHeaderView::ResizeToContents);
    header->resizeSection(kStep, 260);
    header->setStretchLastSection(true);
    header->setSectionResizeMode(kSpectra, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(kPoints, QHeaderView::ResizeToContents);

    save_ = new QPushButton(QStringLiteral("Save as Recipe..."), body);
    save_->setObjectName(QStringLiteral("saveRecipe"));
    save_->setToolTip(
        QStringLiteral("Write these steps as a recipe file, to run again on other data"));
    apply_ = new QPushButton(QStringLiteral("Apply Recipe..."), body);
    apply_->setObjectName(QStringLiteral("applyRecipe"));
    apply_->setToolTip(
        QStringLiteral("Run the steps of a recipe file on this set, one undo step each"));
    connect(save_, &QPushButton::clicked, this, [this] { runCommand_(kCmdSaveRecipe); });
    connect(apply_, &QPushButton::clicked, this, [this] { runCommand_(kCmdApplyRecipe); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(save_);
    buttons->addWidget(apply_);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);
    // Room for the time, a step with a few options and the counts without scrolling.
    body->setMinimumWidth(560);
    setWidget(body);
    // With no window set yet, this leaves the table empty and both buttons disabled.
    fill();
}

void HistoryDock::setFrame(DocumentWindow* frame) {
    // The address alone is not enough: a new window may be allocated where a deleted one stood, so
    // frame_ must also still be alive.
    if (!frame_.isNull() && frameKey_ == frame) {
        refresh();
        return;
    }
    frame_ = frame;
    frameKey_ = frame;
    fill();
}

void HistoryDock::refresh() {
    // The null test comes first, as there is then no document to ask for a revision; fill()
    // empties the table in that case.
    if (frame_.isNull() || frame_->doc().history.revision() != revision_) fill();
}

void HistoryDock::fill() {
    const CVeltraneDoc* doc = frame_.isNull() ? nullptr : &frame_->doc();
    revision_ = doc ? doc->history.revision() : 0;
    // Gives the reference below something to bind to when there is no document, so the row count
    // becomes 0.
    const std::vector<HistoryEntry> none;
    const std::vector<HistoryEntry>& entries = doc ? doc->history.entries() : none;
    // Surplus rows are dropped with their items; in the rows that stay, setItem() deletes the cell
    // it replaces.
    table_->setRowCount(static_cast<int>(entries.size()));
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    for (int row = 0; row < static_cast<int>(entries.size()); ++row) {
        const HistoryEntry& e = entries[static_cast<std::size_t>(row)];
        QStringList files;
        for (const std::string& f : e.files) files << QString::fromStdString(f);
        const QString time = timeText(e.time);
        QTableWidgetItem* timeCell = cell(timeOfDay(time));
        // Replaces the tooltip set by cell(), which holds only the time of day.
        timeCell->setToolTip(time + QStringLiteral(" UTC"));
        table_->setItem(row, kTime, timeCell);
        table_->setItem(row, kStep, cell(stepText(e)));
        table_->setItem(row, kFiles, cell(files.join(QStringLiteral("; "))));
        table_->setItem(row, kSpectra, cell(QString::number(e.spectra), right));
        table_->setItem(row, kPoints, cell(QString::number(e.points), right));
    }
    if (!entries.empty()) table_->scrollToBottom();
    // The buttons depend on a document being there, not on its having entries.
    save_->setEnabled(doc != nullptr);
    apply_->setEnabled(doc != nullptr);
}

}  // namespace veltrane
