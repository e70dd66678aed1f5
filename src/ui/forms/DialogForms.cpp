#include "ui/forms/DialogForms.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <cmath>
#include <cstring>

#include "document/dialogs/DlgComb.h"
#include "document/dialogs/Dlgcompare.h"
#include "document/dialogs/alignChoiceDlg.h"
#include "document/dialogs/alignCombineDlg.h"
#include "document/dialogs/alignfitDlg.h"
#include "document/dialogs/areaDlg.h"
#include "document/dialogs/binDlg.h"
#include "document/dialogs/denoiseDlg.h"
#include "document/dialogs/dlgCorr.h"
#include "document/dialogs/dlgCrop.h"
#include "document/dialogs/evalDlg.h"
#include "document/dialogs/fftADlg.h"
#include "document/dialogs/modelDlg.h"
#include "document/dialogs/peakDlg.h"
#include "document/dialogs/peakMarDlg.h"
#include "document/dialogs/resCompDlg.h"
#include "document/dialogs/rescaleForm.h"
#include "document/dialogs/sampProp.h"
#include "document/dialogs/scaleDlg.h"
#include "document/dialogs/selectSpecDlg.h"
#include "document/dialogs/smoothDlg.h"
#include "document/dialogs/subDlg.h"
#include "document/dialogs/subtractDlg.h"

namespace veltrane {

namespace {

const QString kScaleHint = QStringLiteral("(e.g. sqrt = 2, cube root = 3)");
const QString kReferenceHint = QStringLiteral("(0 to use average)");
const QString kListHint = QStringLiteral("Example: 1,3,5-12");

QLabel* text(ParamForm& f, const QString& s) { return new QLabel(s, &f); }

// "Range:" from "to" to, and "Full Range", which offers the ends of the x axis.
void addAlignRange(ParamForm& f, AlignRangeFields& r) {
    QLineEdit* from = f.numberEdit("from", r.from);
    QLineEdit* to = f.numberEdit("to", r.to);
    QPushButton* full = f.pushButton("fullRange", QStringLiteral("Full Range"));
    QObject::connect(full, &QPushButton::clicked, &f, [from, to, &r] {
        from->setText(formatNumber(r.axisFirst));
        to->setText(formatNumber(r.axisLast));
    });
    f.addRow(QStringLiteral("Range:"), {from, text(f, QStringLiteral("to")), to, full});
}

void smoothForm(ParamForm& f, smoothDlg& d) {
    f.beginGroup(QStringLiteral("Savitzky-Golay"));
    f.addInteger("width", QStringLiteral("Filter width: "), d.width);
    f.endGroup();
}

void scaleForm(ParamForm& f, scaleDlg& d) {
    f.addNumber("factor", QStringLiteral("Scaling factor:"), d.factor,
                QStringLiteral("(Example: '2' = square, '0.5' = sqrt)"));
}

void denoiseForm(ParamForm& f, denoiseDlg& d) {
    f.addNumber("threshold", QStringLiteral("Threshold:"), d.threshold,
                QStringLiteral("(range: 0-1, 1 is most sensitive)"));
}

void subForm(ParamForm& f, subDlg& d) {
    f.addInteger("window", QStringLiteral("Window size:"), d.window);
    f.addNote(QString::fromUtf8(subDlg::kNote))->setWordWrap(true);
}

void subtractForm(ParamForm& f, subtractDlg& d) {
    QLineEdit* first = f.integerEdit("first", d.first);
    QLineEdit* second = f.integerEdit("second", d.second);
    f.addRow(QStringLiteral("Subtract Spectrum #:"),
             {first, text(f, QStringLiteral("from")), second});
    f.addNote(QStringLiteral("(NB. -1 in first box for Avg/Ref spectrum)"));
}

void cropForm(ParamForm& f, dlgCrop& d) {
    f.addNumber("lower", QStringLiteral("Lower (m/z):"), d.lower);
    f.addNumber("upper", QStringLiteral("Upper (m/z):"), d.upper);
}

void combForm(ParamForm& f, DlgComb& d) {
    f.addText("list", QStringLiteral("Combine:"), d.list, true, kListHint);
}

void selectSpecForm(ParamForm& f, selectSpecDlg& d) {
    f.addText("list", QStringLiteral("Spectrum #: "), d.list, true, kListHint);
}

void binForm(ParamForm& f, binDlg& d) {
    f.addNumber("width", QStringLiteral("Bin size:"), d.width,
                QStringLiteral("(Value of m/z, retention time, etc)"));
}

// A bell curve with its central part shaded: what "% of model area" takes from a peak.
QPixmap gaussianPicture() {
    const int w = 120;
    const int h = 60;
    QPixmap picture(w, h);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const auto y = [h](double x) { return h - 4 - (h - 10) * std::exp(-0.5 * x * x); };
    QPainterPath curve;
    QPainterPath shaded;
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
    p.fillPath(shaded, QColor(150, 180, 230));
    p.drawPath(curve);
    p.drawLine(0, h - 4, w, h - 4);
    return picture;
}

void areaForm(ParamForm& f, areaDlg& d) {
    f.addNumber("percent", QStringLiteral("% of model area:"), d.percent);
    auto* picture = new QLabel(&f);
    picture->setPixmap(gaussianPicture());
    f.addRow(QString(), {text(f, QStringLiteral("Example:\nGaussian Curve")), picture});
}

void modelForm(ParamForm& f, modelDlg& d) {
    QStringList names;
    for (const char* name : modelDlg::kTypeNames) names << QString::fromUtf8(name);
    f.addRadios("modelType", QStringLiteral("Model type: "), d.modelType, names);
}

void peakForm(ParamForm& f, peakDlg& d) {
    f.addNumber("cutoff", QStringLiteral("Baseline cutoff:"), d.cutoff);
    f.addInteger("window", QStringLiteral("Window: "), d.window);
    f.addNumber("heightRatio", QStringLiteral("Height ratio:"), d.heightRatio);
}

void peakMarForm(ParamForm& f, peakMarDlg& d) {
    addAlignRange(f, d);
    f.addInteger("maxShift", QStringLiteral("Max shift:"), d.maxShift);
}

void alignfitForm(ParamForm& f, alignfitDlg& d) {
    addAlignRange(f, d);
    f.addInteger("minSegmentSize", QStringLiteral("Min segment size (points):"), d.minSegmentSize);
    f.addInteger("maxShift", QStringLiteral("Max shift:"), d.maxShift);
    f.addNumber("scale", QStringLiteral("Scale:"), d.scale, kScaleHint);
    f.addInteger("reference", QStringLiteral("Reference:"), d.reference, kReferenceHint);
}

void fftAForm(ParamForm& f, fftADlg& d) {
    addAlignRange(f, d);
    f.addNumber("scale", QStringLiteral("Scale:"), d.scale, kScaleHint);
    f.addInteger("maxShift", QStringLiteral("Max shift: "), d.maxShift);
    f.addInteger("lookAhead", QStringLiteral("Look-ahead:"), d.lookAhead);
    f.addInteger("reference", QStringLiteral("Reference:"), d.reference, kReferenceHint);
}

void alignCombineForm(ParamForm& f, alignCombineDlg& d) {
    addAlignRange(f, d);
    f.addNumber("scale", QStringLiteral("Scale:"), d.scale, kScaleHint);
    f.addInteger("maxShift", QStringLiteral("Max shift:"), d.maxShift);
    f.addInteger("lookAhead", QStringLiteral("Look-ahead:"), d.lookAhead);
    f.addInteger("reference", QStringLiteral("Reference:"), d.reference, kReferenceHint);
}

void alignChoiceForm(ParamForm& f, alignChoiceDlg& d) {
    f.addRadios("choice", QStringLiteral("Alignment method"), d.choice,
                {QStringLiteral("Peak matching"), QStringLiteral("PAFFT correlation"),
                 QStringLiteral("RAFFT correlation"),
                 QStringLiteral("Combined (Correlation + Peak matching)")});
}

void compareForm(ParamForm& f, Dlgcompare& d) {
    QLineEdit* first = f.integerEdit("first", d.first);
    QLineEdit* second = f.integerEdit("second", d.second);
    f.addRow(QStringLiteral("Compare spectra#"), {first, text(f, QStringLiteral("with")), second});
    f.addInteger("window", QStringLiteral("Window size: "), d.options.window);
    f.beginGroup(QStringLiteral("Method"));
    f.addCheck("euclidean", QStringLiteral("Euclidean distance"), d.options.euclidean);
    f.addCheck("similarity", QStringLiteral("Similarity index"), d.options.similarity);
    f.addCheck("correlation", QStringLiteral("Correlation coefficient"), d.options.correlation);
    f.addCheck("contrastAngle", QStringLiteral("Spectral contrast angle (SCA)"),
               d.options.contrastAngle);
    f.addCheck("windowedAngle", QStringLiteral("SCA with window"), d.options.windowedAngle);
    f.endGroup();
}

void corrForm(ParamForm& f, dlgCorr& d) {
    f.addInteger("window", QStringLiteral("Moving window size:"), d.window);
}

void evalForm(ParamForm& f, evalDlg& d) {
    f.addNumber("lower", QStringLiteral("Lower (m/z):"), d.lower);
    f.addNumber("upper", QStringLiteral("Upper (m/z):"), d.upper);
    f.addInteger("segments", QStringLiteral("Segments:"), d.segments);
}

void resultsForm(ParamForm& f, resCompDlg& d) {
    auto* table = new QTableWidget(static_cast<int>(d.rows.size()), 2, &f);
    table->setObjectName(QStringLiteral("results"));
    table->setHorizontalHeaderLabels({QStringLiteral("Method"), QStringLiteral("Value")});
    table->verticalHeader()->hide();
    table->setShowGrid(true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (std::size_t i = 0; i < d.rows.size(); ++i) {
        const int row = static_cast<int>(i);
        table->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(d.rows[i].first)));
        table->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(d.rows[i].second)));
    }
    table->horizontalHeader()->setStretchLastSection(true);
    constexpr int kListWidth = 460;
    table->setMinimumWidth(kListWidth);
    table->setColumnWidth(0, (kListWidth - 40) / 2);
    f.addRow(QString(), {table});
}

void sampPropForm(ParamForm& f, sampProp& d) {
    f.addInteger("position", QStringLiteral("Position: "), d.position,
                 QStringLiteral("(To move, enter new position)"));
    f.addText("name", QStringLiteral("Name: "), d.name, false);
    f.addInteger("classLabel", QStringLiteral("Class: "), d.classLabel);
    f.addText("description", QStringLiteral("Description: "), d.description, true);

    QLineEdit* width = f.integerEdit("smoothWidth", d.smoothWidth);
    QCheckBox* smooth = f.checkBox("smooth", QString(), d.smooth);
    f.addRow(QStringLiteral("Smooth filter width: "), {width, smooth});
    // Typing a value means the user wants it applied.
    QObject::connect(width, &QLineEdit::textEdited, smooth, [smooth] { smooth->setChecked(true); });

    QCheckBox* subtract =
        f.checkBox("subtractBaseline", QStringLiteral("Subtract baseline: "), d.subtractBaseline);
    QLineEdit* window = f.integerEdit("baselineWindow", d.baselineWindow);
    f.addRow(QString(), {subtract, window});
    QObject::connect(window, &QLineEdit::textEdited, subtract,
                     [subtract] { subtract->setChecked(true); });

    f.addCheck("copyToClipboard", QStringLiteral("Copy spectrum to Clipboard: "),
               d.copyToClipboard);
    f.addInteger("lineType", QStringLiteral("Line Type:"), d.lineType,
                 QStringLiteral("(0= smooth, 1 = dot)"));
}

void rescaleFormLayout(ParamForm& f, rescaleForm& d) {
    rescaleDlg& a = d.answers;
    f.addNote(
        QStringLiteral("The scale (x-axis) of the newly loaded spectra does not match that "
                       "of those previously\nloaded, please choose to either:"));
    QButtonGroup* choice =
        f.addRadios("choice", QString(), a.choice,
                    {QStringLiteral("Interpolate points to match exisiting spectra, or") +
                         QString(15, ' ') + QStringLiteral("(best for raw data)"),
                     QStringLiteral("Merge scale of existing spectra and new spectra, or"),
                     QStringLiteral("Readjust all spectra to fit the following scale:")});
    QLineEdit* from = f.numberEdit("from", a.from);
    QLineEdit* to = f.numberEdit("to", a.to);
    f.addRow(QStringLiteral("Range: "), {from, text(f, QStringLiteral("to")), to});
    QLineEdit* step = f.numberEdit("step", a.step);
    f.addRow(QStringLiteral("Scale:"),
             {step, text(f, QStringLiteral("(Distance between data\npoints in range)"))});
    // The grid fields only mean something for the third choice.
    const auto enableGrid = [from, to, step](int id) {
        const bool grid = id == kRescaleGrid;
        from->setEnabled(grid);
        to->setEnabled(grid);
        step->setEnabled(grid);
    };
    enableGrid(a.choice);
    QObject::connect(choice, &QButtonGroup::idClicked, &f, enableGrid);
}

using Layout = void (*)(ParamForm&, ParamDialog&);

template <class D, void (*Fn)(ParamForm&, D&)>
void typed(ParamForm& f, ParamDialog& d) {
    Fn(f, static_cast<D&>(d));
}

struct FormEntry {
    const char* id;
    Layout layout;
    const char* okText;
    bool withCancel;
};

const FormEntry kForms[] = {
    {smoothDlg::kId, typed<smoothDlg, smoothForm>, "OK", true},
    {scaleDlg::kId, typed<scaleDlg, scaleForm>, "OK", true},
    {denoiseDlg::kId, typed<denoiseDlg, denoiseForm>, "OK", true},
    {subDlg::kId, typed<subDlg, subForm>, "OK", true},
    {subtractDlg::kId, typed<subtractDlg, subtractForm>, "OK", true},
    {dlgCrop::kId, typed<dlgCrop, cropForm>, "OK", true},
    {DlgComb::kId, typed<DlgComb, combForm>, "OK", true},
    {selectSpecDlg::kId, typed<selectSpecDlg, selectSpecForm>, "OK", true},
    {binDlg::kId, typed<binDlg, binForm>, "OK", true},
    {areaDlg::kId, typed<areaDlg, areaForm>, "OK", true},
    {modelDlg::kId, typed<modelDlg, modelForm>, "OK", true},
    {peakDlg::kId, typed<peakDlg, peakForm>, "OK", true},
    {peakMarDlg::kId, typed<peakMarDlg, peakMarForm>, "OK", true},
    {alignfitDlg::kId, typed<alignfitDlg, alignfitForm>, "OK", true},
    {fftADlg::kId, typed<fftADlg, fftAForm>, "OK", true},
    {alignCombineDlg::kId, typed<alignCombineDlg, alignCombineForm>, "OK", true},
    {alignChoiceDlg::kId, typed<alignChoiceDlg, alignChoiceForm>, "OK", true},
    {Dlgcompare::kId, typed<Dlgcompare, compareForm>, "OK", true},
    {dlgCorr::kId, typed<dlgCorr, corrForm>, "OK", true},
    {evalDlg::kId, typed<evalDlg, evalForm>, "OK", true},
    {resCompDlg::kId, typed<resCompDlg, resultsForm>, "Close", false},
    {sampProp::kId, typed<sampProp, sampPropForm>, "OK", true},
    {rescaleForm::kId, typed<rescaleForm, rescaleFormLayout>, "Continue", false},
};

}  // namespace

std::unique_ptr<ParamForm> createParamForm(ParamDialog& dlg, QWidget* parent) {
    for (const FormEntry& entry : kForms) {
        if (std::strcmp(entry.id, dlg.id()) != 0) continue;
        auto form = std::make_unique<ParamForm>(dlg, parent);
        entry.layout(*form, dlg);
        form->finish(QString::fromLatin1(entry.okText), entry.withCancel);
        return form;
    }
    return nullptr;
}

}  // namespace veltrane
