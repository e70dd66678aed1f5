#pragma once

// File > Export Figure...: what to draw (the current panel, the panels in sight, the combined
// graph or the heat map), the file (its extension picks PNG, SVG or PDF), the size and, for
// PNG, the resolution. The figure is drawn from the data at the zoom the window shows. The
// cohort results windows export their plots through the same dialog.

#include <QDialog>
#include <QString>
#include <utility>
#include <vector>

#include "ui/FigureExport.h"

class QComboBox;
class QCustomPlot;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace veltrane {

class PanelsView;

class FigureExportDialog final : public QDialog {
    Q_OBJECT

public:
    // `panel`: the spectrum panel the dialog was opened from (its context menu), or the first
    // panel in sight when opened from the File menu.
    FigureExportDialog(PanelsView& view, int panel, QWidget* parent = nullptr);
    // For plots drawn elsewhere (a results window's): "What" chooses among them by their names;
    // `chosen` is the one offered first and `base` the file's name offered.
    FigureExportDialog(std::vector<std::pair<QString, QCustomPlot*>> plots, int chosen,
                       const QString& base, QWidget* parent = nullptr);

    [[nodiscard]] QComboBox* kindBox() const { return kind_; }
    [[nodiscard]] QLineEdit* pathEdit() const { return path_; }
    [[nodiscard]] QSpinBox* widthBox() const { return width_; }
    [[nodiscard]] QSpinBox* heightBox() const { return height_; }
    [[nodiscard]] QSpinBox* dpiBox() const { return dpi_; }

    // The figure the fields describe.
    [[nodiscard]] FigureRequest request() const;
    // Writes the figure; on failure shows why and returns false (the dialog stays open).
    bool write();

    void accept() override;

private:
    void browse();
    void formatChanged();
    void addFields(const QString& base);

    PanelsView* view_ = nullptr;
    std::vector<std::pair<QString, QCustomPlot*>> plots_;
    int panel_;
    QComboBox* kind_ = nullptr;
    QLineEdit* path_ = nullptr;
    QSpinBox* width_ = nullptr;
    QSpinBox* height_ = nullptr;
    QSpinBox* dpi_ = nullptr;
    QLabel* error_ = nullptr;
};

// Positions of the spectrum panels at least partly in sight in the view, top to bottom (-1 for
// the average's panel).
[[nodiscard]] std::vector<int> panelsInSight(PanelsView& view);

}  // namespace veltrane
