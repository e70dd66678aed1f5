/*
 * Collects the choices for a figure and hands them to exportFigure or exportPlot. With a
 * PanelsView, view_ is set and the "What" box lists figure kinds; with a list of ready plots,
 * view_ stays null and the box lists those plots. request() turns the fields into a FigureRequest,
 * reading the zoom, axis titles and hidden spectra from the view at the moment of the call. Saving
 * runs through accept() and write(), and the dialog closes only once the file is written.
 */
#include "ui/FigureExportDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "document/CVeltraneDoc.h"
#include "ui/HeatMapView.h"
#include "ui/HelpWindow.h"
#include "ui/IntensityDisplay.h"
#include "ui/PanelsView.h"
#include "ui/Preferences.h"
#include "ui/SpectrumVisibility.h"

namespace veltrane {

namespace {

// In the order of FigureKind's enumerators: the box's index is cast to FigureKind and back, so
// both lists must change together.
const char* const kKinds[] = {"Current panel", "Visible panels", "Combined graph", "Heat map"};

QSpinBox* spin(QWidget* parent, const char* name, int low, int high, int value,
               const QString& suffix) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // The range comes before the value, because QSpinBox clamps to its current range, 0 to 99 at
    // first: 1200 would become 99.
    box->setRange(low, high);
    box->setValue(value);
    box->setSuffix(suffix);
    return box;
}

}  // namespace

// Works out the rows from the scroll position, taking them as equally high. With 1000 pixels of
// content in 10 rows, a scroll of 250 and a viewport 300 high, rows 2 to 5 are in sight: row 5
// starts at 500, above the bottom at 550.
std::vector<int> panelsInSight(PanelsView& view) {
    const CVeltraneDoc& doc = view.document();
    const int n = static_cast<int>(doc.set.spectra.size());
    std::vector<int> out;
    if (n == 0) return out;
    // The average takes row 0 when shown, so row - first gives -1 for it and 0 for the first
    // spectrum.
    const int first = doc.settings.showAverage && doc.set.hasAverage() ? 1 : 0;
    const int rows = n + first;
    // At least 1, as the scroll position is divided by it below.
    const int h = std::max(view.content()->height() / rows, 1);
    const int top = view.verticalScrollBar()->value();
    const int bottom = top + view.viewport()->height();
    for (int row = top / h; row < rows && row * h < bottom; ++row) out.push_back(row - first);
    return out;
}

FigureExportDialog::FigureExportDialog(PanelsView& view, int panel, QWidget* parent)
    : QDialog(parent), view_(&view), panel_(panel) {
    setObjectName(QStringLiteral("figureExport"));
    setWindowTitle(QStringLiteral("Export Figure"));
    const CVeltraneDoc& doc = view.document();

    kind_ = new QComboBox(this);
    kind_->setObjectName(QStringLiteral("kind"));
    for (const char* k : kKinds) kind_->addItem(QString::fromLatin1(k));
    // Offers what the window shows at the moment. The heat map is tested first, since it lies over
    // the panels.
    if (HeatMapView::shown(view))
        kind_->setCurrentIndex(static_cast<int>(FigureKind::HeatMap));
    else if (view.flags().combinedMode)
        kind_->setCurrentIndex(static_cast<int>(FigureKind::Combined));
    else if (panel_ != kCombinedGraph && panel >= -1)
        kind_->setCurrentIndex(static_cast<int>(FigureKind::Panel));
    else
        kind_->setCurrentIndex(static_cast<int>(FigureKind::Panels));
    // Values below -1 name no spectrum panel (-1 is the average), so "Current panel" then means
    // the topmost one in sight, or position 0 when there is none.
    if (panel_ < -1) {
        const std::vector<int> sight = panelsInSight(view);
        panel_ = sight.empty() ? 0 : sight.front();
    }
    addFields(doc.settings.projectPath.empty()
                  ? QStringLiteral("figure")
                  : QFileInfo(QString::fromStdString(doc.settings.projectPath)).completeBaseName());
}

// Leaves view_ null, which is how request() and write() tell the two uses apart. The plots are
// borrowed: the dialog does not delete them, and they must outlive it.
FigureExportDialog::FigureExportDialog(std::vector<std::pair<QString, QCustomPlot*>> plots,
                                       int chosen, const QString& base, QWidget* parent)
    : QDialog(parent), plots_(std::move(plots)), panel_(0) {
    setObjectName(QStringLiteral("figureExport"));
    setWindowTitle(QStringLiteral("Export Figure"));
    kind_ = new QComboBox(this);
    kind_->setObjectName(QStringLiteral("kind"));
    for (const auto& p : plots_) kind_->addItem(p.first);
    // The inner max keeps the upper bound from dropping below 0, as std::clamp requires. With
    // three plots, a `chosen` of 5 becomes 2.
    kind_->setCurrentIndex(std::clamp(chosen, 0, std::max(0, kind_->count() - 1)));
    addFields(base);
}

// Builds what both constructors share. kind_ must exist by now, since the form takes it in.
void FigureExportDialog::addFields(const QString& base) {
    path_ = new QLineEdit(this);
    path_->setObjectName(QStringLiteral("path"));
    const QString folder = Preferences::figureFolder();
    path_->setText(QDir(folder).filePath(base + QStringLiteral(".png")));
    auto* browseButton = new QPushButton(QStringLiteral("Browse..."), this);
    connect(browseButton, &QPushButton::clicked, this, &FigureExportDialog::browse);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(path_, 1);
    pathRow->addWidget(browseButton);

    width_ = spin(this, "width", kMinFigureSide, kMaxFigureSide, 1200, QStringLiteral(" px"));
    height_ = spin(this, "height", kMinFigureSide, kMaxFigureSide, 800, QStringLiteral(" px"));
    dpi_ = spin(this, "dpi", kMinFigureDpi, kMaxFigureDpi, 150, QStringLiteral(" dpi"));
    // Connected only after the spin boxes exist, because formatChanged() uses all three of them.
    connect(path_, &QLineEdit::textChanged, this, &FigureExportDialog::formatChanged);

    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("error"));
    error_->setStyleSheet(QStringLiteral("color: #b00020"));
    error_->setWordWrap(true);
    error_->hide();

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("What:"), kind_);
    form->addRow(QStringLiteral("File:"), pathRow);
    form->addRow(QStringLiteral("Width:"), width_);
    form->addRow(QStringLiteral("Height:"), height_);
    form->addRow(QStringLiteral("Resolution:"), dpi_);
    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Save | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this,
            [this] { HelpWindow::showTopic(helpTopicForDialog(objectName()), this); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(error_);
    layout->addWidget(buttons);
    // The path was filled in before its signal was connected, so the units and the resolution
    // field are set once here.
    formatChanged();
}

// Only the suffix changes, not the number: 1200 px becomes 1200 pt when the extension turns to
// pdf. An unknown extension leaves pixels and an enabled resolution.
void FigureExportDialog::formatChanged() {
    const bool pdf = figureFormat(path_->text()) == QLatin1String("pdf");
    dpi_->setEnabled(figureFormat(path_->text()) != QLatin1String("svg") && !pdf);
    const QString unit = pdf ? QStringLiteral(" pt") : QStringLiteral(" px");
    width_->setSuffix(unit);
    height_->setSuffix(unit);
}

void FigureExportDialog::browse() {
    const QString chosen = QFileDialog::getSaveFileName(
        this, QStringLiteral("Export Figure"), path_->text(),
        QStringLiteral("PNG image (*.png);;SVG drawing (*.svg);;PDF document (*.pdf)"));
    // A cancelled file dialog returns an empty string, and the old path stays. A new one reaches
    // formatChanged() through textChanged.
    if (!chosen.isEmpty()) path_->setText(chosen);
}

FigureRequest FigureExportDialog::request() const {
    FigureRequest r;
    r.width = width_->value();
    r.height = height_->value();
    r.dpi = dpi_->value();
    // A plot drawn elsewhere needs only size and resolution; the rest is read from the view.
    if (!view_) return r;
    r.kind = static_cast<FigureKind>(kind_->currentIndex());
    if (r.kind == FigureKind::Panel) r.positions = {panel_};
    if (r.kind == FigureKind::Panels) r.positions = panelsInSight(*view_);
    // Panel 0's x range serves for every kind, also when another panel is exported.
    const XRange shown = view_->panelXRange(0);
    r.scope.xMin = shown.min;
    r.scope.xMax = shown.max;
    r.scope.setTitles(view_->document().axisTitles);
    // Drawn as the screen shows it.
    r.scope.scale = intensityScale();
    r.scope.relative = view_->document().settings.relativeDisplay;
    const int n = static_cast<int>(view_->document().set.spectra.size());
    r.scope.hidden = SpectrumVisibility::of(*view_).hiddenFlags(n);
    return r;
}

// The box's index picks the plot when there is no view, so plots_ must keep the order in which its
// names were added.
bool FigureExportDialog::write() {
    QString error;
    const bool written =
        view_ ? exportFigure(view_->document().set, request(), path_->text(), &error)
              : exportPlot(*plots_[static_cast<std::size_t>(kind_->currentIndex())].second,
                           request(), path_->text(), &error);
    if (written) {
        // Remembered only after a successful write, and as an absolute path, so the next dialog
        // starts in a folder that worked.
        Preferences::setFigureFolder(QFileInfo(path_->text()).absolutePath());
        return true;
    }
    error_->setText(error);
    error_->show();
    path_->setFocus();
    return false;
}

// The base accept() closes the dialog, so it is skipped after a failure, leaving the message and
// the fields in place.
void FigureExportDialog::accept() {
    if (write()) QDialog::accept();
}

}  // namespace veltrane
