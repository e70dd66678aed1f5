#pragma once

// The desktop's reading of Peak statistics... and PCA...: a sortable table of the bins beside
// a volcano plot and a box plot of the chosen bin by class, and the PCA's scores coloured by
// class beside its loadings against m/z. Picking a bin (a row, a volcano point, a loading)
// zooms the document's panels to it through the results' zoomTo.

#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

#include "document/dialogs/CohortResults.h"
#include "ui/ModalRunner.h"

class QComboBox;
class QCustomPlot;
class QLabel;
class QPushButton;
class QTableWidget;

namespace veltrane {

class FigureExportDialog;
class ParamForm;

class PeakStatsView final : public QWidget {
    Q_OBJECT
public:
    // The results must outlive the view.
    PeakStatsView(const PeakStatsResults& results, QWidget* parent = nullptr);

    [[nodiscard]] QTableWidget* table() const { return table_; }
    [[nodiscard]] QCustomPlot* volcano() const { return volcano_; }
    [[nodiscard]] QCustomPlot* boxes() const { return boxes_; }
    // The bin shown in the box plot, or -1.
    [[nodiscard]] int shownBin() const { return shown_; }
    // The table row of a bin (as the table is sorted now), or -1.
    [[nodiscard]] int rowOfBin(int bin) const;
    // The bin of a table row.
    [[nodiscard]] int binOfRow(int row) const;
    // Export Figure... of the volcano or the box plot (the button opens it).
    [[nodiscard]] QPushButton* exportButton() const { return export_; }
    [[nodiscard]] std::unique_ptr<FigureExportDialog> exportDialog();
    // Where the button's dialog runs (see ModalRunner.h); empty: modally, for the person.
    void setModalRunner(ModalRunner runner) { runner_ = std::move(runner); }

private:
    void fillTable();
    void drawVolcano();
    void showBin(int bin);

    const PeakStatsResults& r_;
    QTableWidget* table_ = nullptr;
    QCustomPlot* volcano_ = nullptr;
    QCustomPlot* boxes_ = nullptr;
    QLabel* caption_ = nullptr;
    QPushButton* export_ = nullptr;
    ModalRunner runner_;
    std::vector<int> volcanoBins_;  // the bin of each volcano point, in the order drawn
    int shown_ = -1;
};

class PcaView final : public QWidget {
    Q_OBJECT
public:
    PcaView(const PcaResults& results, QWidget* parent = nullptr);

    [[nodiscard]] QCustomPlot* scores() const { return scores_; }
    [[nodiscard]] QCustomPlot* loadings() const { return loadings_; }
    [[nodiscard]] QComboBox* xComponent() const { return xPc_; }
    [[nodiscard]] QComboBox* yComponent() const { return yPc_; }
    // The classes in the order of the scores plot's graphs (one graph per class).
    [[nodiscard]] const std::vector<std::string>& classes() const { return classes_; }
    // Export Figure... of the scores or the loadings (the button opens it).
    [[nodiscard]] QPushButton* exportButton() const { return export_; }
    [[nodiscard]] std::unique_ptr<FigureExportDialog> exportDialog();
    // Where the button's dialog runs (see ModalRunner.h); empty: modally, for the person.
    void setModalRunner(ModalRunner runner) { runner_ = std::move(runner); }

private:
    void draw();

    const PcaResults& r_;
    QCustomPlot* scores_ = nullptr;
    QCustomPlot* loadings_ = nullptr;
    QComboBox* xPc_ = nullptr;
    QComboBox* yPc_ = nullptr;
    QPushButton* export_ = nullptr;
    ModalRunner runner_;
    std::vector<std::string> classes_;
};

// The forms of the two results dialogs (ui/forms/DialogForms.cpp lists them).
void peakStatsResultsForm(ParamForm& form, PeakStatsResults& results);
void pcaResultsForm(ParamForm& form, PcaResults& results);

}  // namespace veltrane
