/*
 * Builds the input form for a dialog description. createParamForm looks the dialog's id up in a
 * table, lets the layout function found there fill the form, and then has the form finished with
 * its buttons. The layouts fetch the widgets by field name and place them in rows, adding tables,
 * pictures or buttons where a dialog needs them. Some handlers keep references into the dialog
 * object, so it must outlive its form.
 */
#include "ui/forms/DialogForms.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <cmath>
#include <cstring>

#include "document/dialogs/AxisReconcileParams.h"
#include "document/dialogs/BaselineWindowParams.h"
#include "document/dialogs/CombinedAlignParams.h"
#include "document/dialogs/CompareParams.h"
#include "document/dialogs/ComparisonResults.h"
#include "document/dialogs/PafftParams.h"
#include "document/dialogs/PeakAreaParams.h"
#include "document/dialogs/PeakMatchParams.h"
#include "document/dialogs/RafftParams.h"
#include "document/dialogs/CohortResults.h"
#include "document/dialogs/RecalibrateParams.h"
#include "document/dialogs/SamplePropertiesParams.h"
#include "document/dialogs/SmoothParams.h"
#include "document/dialogs/SubtractSpectraParams.h"
#include "ui/CohortResultsView.h"
#include "ui/LineStyles.h"

namespace veltrane {

namespace {

QLabel* text(ParamForm& f, const QString& s) { return new QLabel(s, &f); }

// "Range:" from "to" to, and "Full Range", which offers the ends of the x axis.
void addAlignRange(ParamForm& f, AlignRangeFields& r) {
    // The casts are unchecked: "from" and "to" must be line edits in each dialog that uses this
    // range.
    auto* from = static_cast<QLineEdit*>(f.fieldWidget("from"));
    auto* to = static_cast<QLineEdit*>(f.fieldWidget("to"));
    QPushButton* full = f.pushButton("fullRange", QStringLiteral("Full Range"));
    // The axis ends are read at the moment of the click, through a reference into the dialog.
    QObject::connect(full, &QPushButton::clicked, &f, [from, to, &r] {
        from->setText(formatNumber(r.axisFirst));
        to->setText(formatNumber(r.axisLast));
    });
    // A row has one caption on its left, so the caption of "to" goes between the two boxes as
    // plain text.
    f.addRow(f.caption("from"), {from, text(f, f.caption("to")), to, full});
}

// Every field in its own row, in the order the dialog describes them.
void plainForm(ParamForm& f, ParamDialog&) { f.addFields(); }

void smoothForm(ParamForm& f, SmoothParams&) {
    f.beginGroup(QStringLiteral("Savitzky-Golay"));
    f.addFields();
    f.endGroup();
}

void subForm(ParamForm& f, BaselineWindowParams&) {
    f.addFields();
    f.addNote(QString::fromUtf8(BaselineWindowParams::kNote))->setWordWrap(true);
}

void subtractForm(ParamForm& f, SubtractSpectraParams&) {
    f.addRow(f.caption("first"),
             {f.fieldWidget("first"), text(f, f.caption("second")), f.fieldWidget("second")});
    f.addNote(QStringLiteral("(NB. -1 in first box for Avg/Ref spectrum)"));
}

// A bell curve with its central part shaded: what "% of model area" takes from a peak.
QPixmap gaussianPicture() {
    // One standard deviation is w / 6 = 20 pixels, so the 120 pixels run from -3 to +3 around the
    // centre at 60.
    const int w = 120;
    const int h = 60;
    QPixmap picture(w, h);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // Pixel rows count downwards: the base line is at 60 - 4 = 56 and the top of the curve at 56 -
    // 50 = 6.
    const auto y = [h](double x) { return h - 4 - (h - 10) * std::exp(-0.5 * x * x); };
    QPainterPath curve;
    QPainterPath shaded;
    // The shaded outline starts on the base line one deviation left of the centre, at 40, follows
    // the curve for the points from 40 to 80 and comes back down at 80.
    shaded.moveTo(w * 0.5 - w / 6.0, h - 4);
    for (int i = 0; i <= w; ++i) {
        const double x = (i - w / 2.0) / (w / 6.0);  // three standard deviations each side
        if (i == 0)
            curve.moveTo(i, y(x));
        else
            curve.lineTo(i, y(x));
        if (std::abs(x) <= 1.0) shaded.lineTo(i, y(x));
    }
    shaded.lineTo(w * 0.5 + w / 6.0, h - 4);
    shaded.closeSubpath();
    // The area is filled first so that the curve and the base line stay visible on top of it.
    p.fillPath(shaded, QColor(150, 180, 230));
    p.drawPath(curve);
    p.drawLine(0, h - 4, w, h - 4);
    return picture;
}

void areaForm(ParamForm& f, PeakAreaParams&) {
    f.addFields();
    auto* picture = new QLabel(&f);
    picture->setPixmap(gaussianPicture());
    f.addRow(QString(), {text(f, QStringLiteral("Example:\nGaussian Curve")), picture});
}

// Shared by several dialogs, so it takes the general type and needs no typed wrapper. The range
// fields are reached with a dynamic cast to a reference, which throws std::bad_cast if a dialog
// without them is entered in the table with this layout.
void alignForm(ParamForm& f, ParamDialog& d) {
    addAlignRange(f, dynamic_cast<AlignRangeFields&>(d));
    // The range row has already placed "from" and "to"; the other fields follow in the order in
    // which the dialog lists them.
    for (const FieldInfo& info : d.fieldInfos())
        if (info.name != "from" && info.name != "to") f.addField(info.name.c_str());
}

void compareForm(ParamForm& f, CompareParams&) {
    f.addRow(f.caption("first"),
             {f.fieldWidget("first"), text(f, f.caption("second")), f.fieldWidget("second")});
    f.addField("window");
    f.beginGroup(QStringLiteral("Method"));
    // These are field names of the dialog, not texts to show, and have to match its description
    // exactly.
    for (const char* measure :
         {"euclidean", "similarity", "correlation", "contrast-angle", "windowed-angle"})
        f.addField(measure);
    f.endGroup();
}

void resultsForm(ParamForm& f, ComparisonResults& d) {
    auto* table = new QTableWidget(static_cast<int>(d.rows.size()), 2, &f);
    table->setObjectName(QStringLiteral("results"));
    table->setHorizontalHeaderLabels({QStringLiteral("Method"), QStringLiteral("Value")});
    table->verticalHeader()->hide();
    table->setShowGrid(true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (std::size_t i = 0; i < d.rows.size(); ++i) {
        const int row = static_cast<int>(i);
        // The table takes ownership of the items it is given.
        table->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(d.rows[i].first)));
        table->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(d.rows[i].second)));
    }
    table->horizontalHeader()->setStretchLastSection(true);
    constexpr int kListWidth = 460;
    table->setMinimumWidth(kListWidth);
    // The first column gets (460 - 40) / 2 = 210 pixels; the last one stretches over the rest.
    table->setColumnWidth(0, (kListWidth - 40) / 2);
    f.addRow(QString(), {table});
}

// Labels in the left column as in every other form: what the spectrum is and how it is drawn,
// then what may be done to it.
void SamplePropertiesForm(ParamForm& f, SamplePropertiesParams&) {
    for (const char* name : {"position", "name", "class", "description"}) f.addField(name);
    QComboBox* line = f.comboBox("line-type");
    line->setIconSize(QSize(48, 12));
    // Icons go by position, so the entries of the list must be in the order of the line type
    // numbers that lineTypeIcon takes.
    for (int i = 0; i < line->count(); ++i) line->setItemIcon(i, lineTypeIcon(i));
    f.addRow(f.caption("line-type"), {line});

    f.beginGroup(QStringLiteral("This spectrum only"));
    auto* width = static_cast<QLineEdit*>(f.fieldWidget("smooth-width"));
    auto* smooth = static_cast<QCheckBox*>(f.fieldWidget("smooth"));
    smooth->setText(QStringLiteral("Smooth"));
    f.addRow(f.caption("smooth-width"), {width, smooth});
    // Typing a value means the user wants it applied.
    QObject::connect(width, &QLineEdit::textEdited, smooth, [smooth] { smooth->setChecked(true); });

    auto* subtract = static_cast<QCheckBox*>(f.fieldWidget("subtract-baseline"));
    auto* window = static_cast<QLineEdit*>(f.fieldWidget("baseline-window"));
    f.addRow(f.caption("subtract-baseline"),
             {subtract, text(f, QStringLiteral("window:")), window});
    // The same for the window box. textEdited reports the user's edits and not a setText from
    // code, so filling in the stored values does not tick the box.
    QObject::connect(window, &QLineEdit::textEdited, subtract,
                     [subtract] { subtract->setChecked(true); });
    f.endGroup();

    f.addRow(f.caption("copy"), {f.fieldWidget("copy")});
}

void rescaleFormLayout(ParamForm& f, AxisReconcileParams& d) {
    const AxisReconcileChoice& a = d.answers;
    f.addNote(
        QStringLiteral("The scale (x-axis) of the newly loaded spectra does not match that "
                       "of those previously\nloaded, please choose to either:"));
    // For this field addField hands back the button group, whose button ids are the kRescale
    // constants used below.
    auto* choice = static_cast<QButtonGroup*>(f.addField("reconcile"));
    // The first choice carries its advice on the same line.
    choice->button(kRescaleInterpolate)
        ->setText(choice->button(kRescaleInterpolate)->text() + QString(15, ' ') +
                  QStringLiteral("(best for raw data)"));
    auto* from = static_cast<QLineEdit*>(f.fieldWidget("grid-from"));
    auto* to = static_cast<QLineEdit*>(f.fieldWidget("grid-to"));
    f.addRow(f.caption("grid-from"), {from, text(f, f.caption("grid-to")), to});
    auto* step = static_cast<QLineEdit*>(f.fieldWidget("grid-step"));
    f.addRow(f.caption("grid-step"),
             {step, text(f, QStringLiteral("(Distance between data\npoints in range)"))});
    // The grid fields only mean something for the third choice.
    const auto enableGrid = [from, to, step](int id) {
        const bool grid = id == kRescaleGrid;
        from->setEnabled(grid);
        to->setEnabled(grid);
        step->setEnabled(grid);
    };
    // idClicked comes only with a click, so the stored choice has to be applied once by hand;
    // otherwise the grid boxes could start out in the wrong state.
    enableGrid(a.choice);
    QObject::connect(choice, &QButtonGroup::idClicked, &f, enableGrid);
}

// The calibrant list in a box under its file: pasted, typed, or loaded from a file (which then
// also becomes the file the history names). The box's list is what runs when it holds one.
void recalibrateForm(ParamForm& f, RecalibrateParams& d) {
    auto* file = static_cast<QLineEdit*>(f.fieldWidget("calibrants"));
    QPushButton* load = f.pushButton("load-calibrants", QStringLiteral("Load..."));
    f.addRow(f.caption("calibrants"), {file, load});
    auto* box = new QPlainTextEdit(&f);
    box->setObjectName(QStringLiteral("calibrant-list"));
    box->setPlaceholderText(
        QStringLiteral("m/z[,name], one a line; empty: the file is read"));
    // Filled before textChanged is connected, so showing the stored list does not write it back.
    box->setPlainText(QString::fromStdString(d.list));
    box->setMinimumHeight(120);
    f.addRow(QStringLiteral("Calibrants:"), {box});
    // Each change goes straight into the dialog object, whether it was typed, pasted or set by the
    // Load button.
    QObject::connect(box, &QPlainTextEdit::textChanged, &f,
                     [box, &d] { d.list = box->toPlainText().toStdString(); });
    QObject::connect(load, &QPushButton::clicked, &f, [&f, file, box] {
        const QString path = QFileDialog::getOpenFileName(
            &f, QStringLiteral("Calibrant list"), file->text(),
            QStringLiteral("Calibrant lists (*.txt *.csv *.tsv);;All files (*)"));
        // Cancelling the file dialog changes nothing.
        if (path.isEmpty()) return;
        QFile in(path);
        // A file that cannot be opened or is larger than 1 MiB (1048576 bytes) leaves both the
        // path and the list as they were.
        if (!in.open(QIODevice::ReadOnly) || in.size() > (1 << 20)) return;
        file->setText(path);
        // Setting the text fires textChanged, and that is how the loaded list reaches d.list.
        box->setPlainText(QString::fromUtf8(in.readAll()));
    });
    // Named one by one because "calibrants" already has its row above; a field added to the dialog
    // has to be added here too to get a row.
    for (const char* name :
         {"tolerance", "model", "min-matches", "on-fail", "report", "per-group", "from"})
        f.addField(name);
}

// The per-spectrum table after a recalibration, with its summary above it.
void recalibrationResultsForm(ParamForm& f, RecalibrationResults& d) {
    if (!d.summary.empty()) f.addNote(QString::fromStdString(d.summary));
    auto* table = new QTableWidget(static_cast<int>(d.rows.size()),
                                   static_cast<int>(d.header.size()), &f);
    table->setObjectName(QStringLiteral("results"));
    QStringList header;
    for (const std::string& h : d.header) header << QString::fromStdString(h);
    table->setHorizontalHeaderLabels(header);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Cells beyond the header's columns are left out, and a row shorter than the header leaves its
    // last cells empty.
    for (std::size_t i = 0; i < d.rows.size(); ++i)
        for (std::size_t c = 0; c < d.rows[i].size() && c < d.header.size(); ++c)
            table->setItem(static_cast<int>(i), static_cast<int>(c),
                           new QTableWidgetItem(QString::fromStdString(d.rows[i][c])));
    // Comes after the filling, since the widths are taken from the cell contents.
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setMinimumSize(760, 320);
    f.addRow(QString(), {table});
}

using Layout = void (*)(ParamForm&, ParamDialog&);

// Wraps a layout written for one dialog class in the common signature the table stores. The cast
// is unchecked and holds only because an entry pairs the id and the layout of the same class.
template <class D, void (*Fn)(ParamForm&, D&)>
void typed(ParamForm& f, ParamDialog& d) {
    Fn(f, static_cast<D&>(d));
}

// The dialogs that need more than a row per field (pictures, paired fields on one line,
// buttons); every other dialog gets the rows its description lists, so a new dialog has a form
// without a line here.
struct FormEntry {
    const char* id;
    Layout layout;
    const char* okText;
    // False gives a form without a Cancel button, as for the result tables, which have nothing to
    // take back.
    bool withCancel;
};

// Matched by id, so the order of the entries does not matter as long as no id appears twice; of
// two equal ids the later would win. A dialog with results or a different button text needs its
// entry here, because the fallback offers OK and Cancel.
const FormEntry kForms[] = {
    {SmoothParams::kId, typed<SmoothParams, smoothForm>, "OK", true},
    {BaselineWindowParams::kId, typed<BaselineWindowParams, subForm>, "OK", true},
    {SubtractSpectraParams::kId, typed<SubtractSpectraParams, subtractForm>, "OK", true},
    {PeakAreaParams::kId, typed<PeakAreaParams, areaForm>, "OK", true},
    {PeakMatchParams::kId, alignForm, "OK", true},
    {PafftParams::kId, alignForm, "OK", true},
    {RafftParams::kId, alignForm, "OK", true},
    {CombinedAlignParams::kId, alignForm, "OK", true},
    {CompareParams::kId, typed<CompareParams, compareForm>, "OK", true},
    {ComparisonResults::kId, typed<ComparisonResults, resultsForm>, "Close", false},
    {RecalibrateParams::kId, typed<RecalibrateParams, recalibrateForm>, "OK", true},
    {RecalibrationResults::kId, typed<RecalibrationResults, recalibrationResultsForm>, "Close",
     false},
    {PeakStatsResults::kId, typed<PeakStatsResults, peakStatsResultsForm>, "Close", false},
    {PcaResults::kId, typed<PcaResults, pcaResultsForm>, "Close", false},
    {SamplePropertiesParams::kId, typed<SamplePropertiesParams, SamplePropertiesForm>, "OK", true},
    {AxisReconcileParams::kId, typed<AxisReconcileParams, rescaleFormLayout>, "Continue", false},
};

// Used when no entry matches; its id is not compared with anything.
constexpr FormEntry kGenerated{"", plainForm, "OK", true};

}  // namespace

std::unique_ptr<ParamForm> createParamForm(ParamDialog& dlg, QWidget* parent) {
    const FormEntry* entry = &kGenerated;
    // Compared as text, since equal ids need not be the same pointer.
    for (const FormEntry& custom : kForms)
        if (std::strcmp(custom.id, dlg.id()) == 0) entry = &custom;
    auto form = std::make_unique<ParamForm>(dlg, parent);
    // The layout runs before finish, so the rows are in place when the form is closed off with its
    // buttons.
    entry->layout(*form, dlg);
    form->finish(QString::fromLatin1(entry->okText), entry->withCancel);
    return form;
}

}  // namespace veltrane
