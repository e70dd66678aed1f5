#pragma once

// The Spectra dock: the active document's spectra as a list (number with its colour, name,
// class, a visibility check box). Selecting a row scrolls the panels to that spectrum; the
// selected rows can be removed or compared, through the document's own commands. Names too long
// for the column are shortened in the middle, with the whole name in the tooltip.

#include <QAbstractTableModel>
#include <QDockWidget>
#include <QPointer>

#include "ui/NameElision.h"

class QPushButton;
class QTableView;

namespace veltrane {

namespace cohort {
struct QcRow;
}

class DocumentWindow;

class SpectraModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { kShown = 0, kNumber, kName, kClass, kQc, kColumnCount };

    using QAbstractTableModel::QAbstractTableModel;
    void setFrame(DocumentWindow* frame);
    // Re-reads the spectra when they changed since the last look.
    void refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    [[nodiscard]] QString signature() const;
    bool setClass(const QModelIndex& index, const QVariant& value);
    using QcRowView = const cohort::QcRow*;
    [[nodiscard]] QcRowView qcRow(int row) const;
    QPointer<DocumentWindow> frame_;
    QString signature_;
    SharedAffixes affixes_;  // what every name shares, left out of the shown names
};

class SpectraDock final : public QDockWidget {
    Q_OBJECT

public:
    explicit SpectraDock(QWidget* parent = nullptr);

    // The document window whose spectra are listed (null: none).
    void setFrame(DocumentWindow* frame);
    void refresh();

    [[nodiscard]] QTableView* table() const { return table_; }
    [[nodiscard]] SpectraModel* model() const { return model_; }
    // 0-based positions of the selected rows, ascending.
    [[nodiscard]] std::vector<int> selectedPositions() const;

    // Remove spectrum with the selected rows as its answer.
    void removeSelected();
    // Compare spectra with the first two selected rows.
    void compareSelected();
    // Scrolls the frame's panels so that the spectrum's panel is at the top.
    void scrollToSpectrum(int position);

private:
    void updateButtons();

    QPointer<DocumentWindow> frame_;
    // The address frame_ was set from: the old frame may be half destroyed when the next one
    // is activated, and the guarded pointer may not be read as a frame then.
    const void* frameKey_ = nullptr;
    SpectraModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* compare_ = nullptr;
};

}  // namespace veltrane
