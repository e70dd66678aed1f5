#include "ui/SpectrumPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "document/CVeltraneDoc.h"
#include "document/commands/SampleProperties.h"
#include "peaks/PeakModel.h"
#include "ui/IntensityDisplay.h"
#include "ui/NameElision.h"
#include "ui/PlotWidget.h"

namespace veltrane {

const QMargins SpectrumPanel::kPlotMargins(76, 8, 12, 36);

namespace {

constexpr quint32 kBlack = 0x000000;
constexpr quint32 kAverageBlue = 0xC80000;
constexpr quint32 kGreen = 0x00C800;
constexpr quint32 kRed = 0x0000C8;
constexpr quint32 kNoiseOrange = 0x0078E6;  // apart from the red baseline and green models
constexpr quint32 kCalibrantMagenta = 0xC800C8;
// Points of a model curve are thinned to about this many.
constexpr int kModelPoints = 1000;
constexpr int kLogNormal = 3;

// The values drawn against an axis of n points: the stored ones when their length matches,
// else a copy padded with the last value (zeros when there is none) or trimmed from the end.
// Drawing never changes the document's data.
std::span<const double> fittedLength(const std::vector<double>& v, std::size_t n,
                                     std::vector<double>& scratch) {
    // The result points into v or into scratch, so both must outlive it. Matching data is not
    // copied; {5, 7} for n = 4 becomes {5, 7, 7, 7} in scratch.
    if (v.size() == n) return v;
    scratch.assign(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(v.size(), n)));
    scratch.resize(n, v.empty() ? 0.0 : v.back());
    return scratch;
}

// "12. name" in lines of at most `width` pixels, the number on the first: names (often long
// file names without a space) are broken anywhere, and one that needs more lines than `height`
// holds keeps its start and its end with "…" between, which is where names of one cohort
// differ least and most.
QString fitCaption(const QString& text, const QFontMetrics& metrics, int width, int height) {
    const int lines = std::max(1, height / std::max(1, metrics.lineSpacing()));
    const qsizetype dot = text.indexOf(QStringLiteral(". "));
    const QString head = dot < 0 ? QString() : text.left(dot + 1);
    const QString name = dot < 0 ? text : text.mid(dot + 2);
    const int room = head.isEmpty() ? lines : lines - 1;
    if (width <= 0 || room <= 0 || name.isEmpty()) return text;
    // Widths by character (kerning aside, which a label of this size can spare): a caption is
    // made for every panel drawn, so it must not measure strings over and over.
    const QChar ellipsis(0x2026);
    std::vector<int> advance(static_cast<std::size_t>(name.size()));
    for (qsizetype i = 0; i < name.size(); ++i)
        advance[static_cast<std::size_t>(i)] = metrics.horizontalAdvance(name[i]);
    const int ellipsisAdvance = metrics.horizontalAdvance(ellipsis);
    // The name with the characters [from, to) replaced by the ellipsis (none when from == to),
    // broken into lines of at most `width` pixels.
    const auto wrap = [&](qsizetype from, qsizetype to) {
        QStringList out;
        QString line;
        int used = 0;
        const auto put = [&](QChar c, int w) {
            if (!line.isEmpty() && used + w > width) {
                out << line;
                line.clear();
                used = 0;
            }
            line += c;
            used += w;
        };
        for (qsizetype i = 0; i < name.size(); ++i) {
            if (i == from && from < to) put(ellipsis, ellipsisAdvance);
            if (i >= from && i < to) continue;
            put(name[i], advance[static_cast<std::size_t>(i)]);
        }
        if (!line.isEmpty()) out << line;
        return out;
    };
    QStringList body = wrap(0, 0);
    if (body.size() > room) {
        // The fewest characters cut from the middle that let the rest fit with the ellipsis.
        qsizetype low = 1, high = name.size();
        while (low < high) {
            const qsizetype cut = (low + high) / 2;
            const qsizetype front = (name.size() - cut + 1) / 2;
            if (wrap(front, front + cut).size() <= room)
                high = cut;
            else
                low = cut + 1;
        }
        const qsizetype front = (name.size() - low + 1) / 2;
        body = wrap(front, front + low);
    }
    if (!head.isEmpty()) body.prepend(head);
    return body.join(QLatin1Char('\n'));
}

}  // namespace

SpectrumPanel::SpectrumPanel(CVeltraneDoc& doc, int index_, QWidget* parent)
    : QWidget(parent), index(index_), doc_(doc) {
    resize(kWidth, kHeight);
    graph = new PlotWidget(this);
    graph->setGeometry(10, 0, 628, kHeight);
    graph->setPlotMargins(kPlotMargins);

    // A push button whose caption wraps, left-aligned and vertically centred; drawn as a
    // button, so that it reads as the way to the sample properties.
    sampleButton = new QPushButton(this);
    sampleButton->setObjectName(QStringLiteral("sampleButton"));
    sampleButton->setGeometry(669, 52, 60, 73);
    captionLabel_ = new QLabel(sampleButton);
    captionLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    captionLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(sampleButton);
    layout->setContentsMargins(3, 2, 3, 2);
    layout->addWidget(captionLabel_);
    setCaption(QStringLiteral("Sample x"));
    connect(sampleButton, &QPushButton::clicked, this, &SpectrumPanel::onSampleButton);
}

// Returns null when the index no longer fits the set. The pointer leads into the document and is
// only good until the list of spectra changes, so fetch it anew after running a command.
Spectrum* SpectrumPanel::spectrum() const {
    SpectrumSet& set = doc_.set;
    if (index == -1) return &set.average;
    if (index < 0 || index >= static_cast<int>(set.spectra.size())) return nullptr;
    return &set.spectra[static_cast<std::size_t>(index)];
}

QString SpectrumPanel::caption() const { return caption_; }

QString SpectrumPanel::shownCaption() const { return captionLabel_->text(); }

void SpectrumPanel::captionFromSpectrum(const Spectrum& s) {
    // Beside the panel the part of the name that tells it from the others; the whole name in
    // the tooltip.
    const QString number = QString::number(index + 1) + QStringLiteral(". ");
    setCaption(number + distinctName(s.name, sharedAffixes(doc_.set.spectra)),
               number + QString::fromStdString(s.name));
}

void SpectrumPanel::setCaption(const QString& text, const QString& fullName) {
    caption_ = text;
    sampleButton->setToolTip((fullName.isEmpty() ? text : fullName) +
                             QStringLiteral("\nSample properties: name, class, line type and "
                                            "position of this spectrum"));
    captionLabel_->setText(fitCaption(text, captionLabel_->fontMetrics(), sampleButton->width() - 6,
                                      sampleButton->height() - 4));
}

void SpectrumPanel::drawSpectrum(bool fitRange, bool fastDraw_, bool barMode) {
    Spectrum* s = spectrum();
    if (!s) return;
    fastDraw = fastDraw_;
    graph->resetCurves();
    baselineElement = -1;  // the reset took the baseline, noise and mark elements with it
    noiseElement = -1;
    marksElement = -1;
    quint32 colour = index == -1 ? kAverageBlue : kBlack;
    if (s->name.find("Combine") != std::string::npos) colour = kGreen;
    graph->setCurveColor(colour);
    graph->setCurveStyle(barMode ? kCurveBars : kCurveLine);
    graph->setCurveWidth(1);
    graph->setAxisTitles(QString::fromStdString(doc_.axisTitles.x),
                         QString::fromStdString(doc_.axisTitles.y));
    if (index == -1)
        setCaption(QStringLiteral("Average"));
    else
        captionFromSpectrum(*s);

    const std::vector<double>& axis = doc_.set.xAxis;
    std::vector<double> padded;
    const std::span<const double> values = fittedLength(s->intensities, axis.size(), padded);
    // Shown relative, the spectrum's baseline, models, peaks and range follow its own scale.
    graph->setRelativeFull(doc_.settings.relativeDisplay ? fullIntensity(values) : 0.0);
    graph->setCurvePoints(axis, values, 0);
    if (!s->baseline.empty()) drawBaseline();
    drawNoise();
    drawCalibrantMarks();
    if (!s->peaks.empty()) drawModels();
    GraphRange fitted;
    if (fitRange && fittedRange(axis, *s, fitted))
        setRange(fitted.xMin, fitted.xMax, fitted.yMin, fitted.yMax);
    peakBarsShown = false;
}

// Returns false and leaves range alone for an empty axis, which has no first or last point.
bool SpectrumPanel::fittedRange(const std::vector<double>& axis, const Spectrum& s,
                                GraphRange& range) {
    if (axis.empty()) return false;
    std::vector<double> padded;
    double largest = -9999999999.0;
    double smallest = 999999999.0;
    for (double v : fittedLength(s.intensities, axis.size(), padded)) {
        largest = std::max(largest, v);
        smallest = std::min(smallest, v);
    }
    // Keeps zero in view: values from 20 to 400 give a range that starts at 0, while a smallest
    // value of -10 stays and is widened by kLimitFactor.
    if (smallest > 0.0) smallest = 0.0;
    range = {axis.front(), axis.back(), smallest * kLimitFactor, largest * kLimitFactor};
    return true;
}

void SpectrumPanel::setRange(double xmin, double xmax, double ymin, double ymax) {
    pushRange({xmin, xmax, ymin, ymax});
    // The limits are read back from the zoom state after the push, so the graph shows what the
    // state holds.
    graph->showRange(xMin, xMax, yMin, yMax);
}

void SpectrumPanel::undoZoom() {
    // When popRange reports nothing to go back to, the graph is not touched.
    if (popRange()) graph->showRange(xMin, xMax, yMin, yMax);
}

void SpectrumPanel::undoAllZoom(bool relative) {
    // Before any range was set since the last reset there is no full range to return to.
    if (!hasFullRange()) return;
    resetToFull();
    // With relative, the top is kLimitFactor itself, that is 1 with the usual headroom, for data
    // scaled to a largest value of 1. Only the graph gets this limit; yMax is not changed by it.
    graph->showRange(xMin, xMax, yMin, relative ? kLimitFactor : yMax);
}

void SpectrumPanel::clearZoomHistory() { clearZoom(); }

void SpectrumPanel::copyStateFrom(const SpectrumPanel& other) {
    // Copies the zoom base class alone; the index, the curves and the caption of this panel stay
    // its own.
    static_cast<ZoomState&>(*this) = static_cast<const ZoomState&>(other);
    graph->showRange(xMin, xMax, yMin, yMax);
}

// Rounds to hundredths first and then cuts to one decimal: 123.456 gives 12346 hundredths and
// "123.4", while 99.996 gives 10000 and "100.0". The sign is dropped, and a value below 1 has no
// leading zero, so 0.52 reads ".5".
QString SpectrumPanel::peakLabel(double x) {
    const long long hundredths = std::llround(std::abs(x) * 100.0);
    const long long whole = hundredths / 100;
    const long long tenths = (hundredths % 100) / 10;
    QString text = whole > 0 ? QString::number(whole) : QString();
    text += QLatin1Char('.');
    text += QString::number(tenths);
    return text;
}

void SpectrumPanel::labelPeaks() {
    graph->removeNotes(0);
    Spectrum* s = spectrum();
    if (!s) return;
    for (const Peak& p : s->peaks) {
        // A height of exactly zero gets no label, as in plotSpectrum.
        if (p.height == 0.0) continue;
        graph->appendNote();
        graph->setNoteX(p.x);
        graph->setNoteY(p.height);
        graph->setNoteColorB(0xFFFFFF);
        graph->setNoteColorA(kBlack);
        graph->setNoteText(peakLabel(p.x));
    }
}

void SpectrumPanel::plotPeakBars() {
    Spectrum* s = spectrum();
    graph->resetCurves();
    baselineElement = -1;
    noiseElement = -1;
    marksElement = -1;
    if (!s || s->peaks.empty()) return;
    graph->setCurveColor(index == -1 ? kRed : kBlack);
    graph->setCurveStyle(kCurveBars);
    graph->setCurveWidth(1);
    graph->setRelativeFull(doc_.settings.relativeDisplay ? fullIntensity(s->intensities) : 0.0);
    for (const Peak& p : s->peaks) graph->appendPoint(p.x, p.height, 0);
    peakBarsShown = true;
}

// Appends a curve without looking for an earlier one, so call removeBaseline first if one is
// shown; otherwise the old curve stays and its number is lost.
void SpectrumPanel::drawBaseline() {
    Spectrum* s = spectrum();
    // A spectrum without a baseline has nothing to draw (padding needs a last value).
    if (!s || s->baseline.empty()) return;
    graph->appendCurve();
    graph->setCurveColor(kRed);
    graph->setCurveStyle(kCurveLine);
    graph->setCurveWidth(1);
    const std::vector<double>& axis = doc_.set.xAxis;
    std::vector<double> padded;
    const int c = graph->curveCount();
    graph->setCurvePoints(axis, fittedLength(s->baseline, axis.size(), padded),
                          static_cast<short>(c - 1));
    // Curves count from 0: behind the spectrum alone the count is now 2 and the baseline is number
    // 1.
    baselineElement = c - 1;
}

void SpectrumPanel::removeBaseline() {
    if (baselineElement < 0) return;
    graph->removeCurve(static_cast<short>(baselineElement));
    if (noiseElement > baselineElement) --noiseElement;
    if (marksElement > baselineElement) --marksElement;
    baselineElement = -1;
}

void SpectrumPanel::drawNoise() {
    // Takes out the curve shown before, so repeated calls do not pile up noise curves.
    removeNoise();
    // Bars show no curves beside them; the document has the curve when the noise is shown.
    if (peakBarsShown) return;
    const std::vector<double>* noise = doc_.noiseCurve(index);
    if (!noise) return;
    graph->appendCurve();
    graph->setCurveColor(kNoiseOrange);
    graph->setCurveStyle(kCurveLine);
    graph->setCurveWidth(1);
    const int c = graph->curveCount();
    graph->setCurvePoints(doc_.set.xAxis, *noise, static_cast<short>(c - 1));
    noiseElement = c - 1;
}

void SpectrumPanel::removeNoise() {
    if (noiseElement < 0) return;
    graph->removeCurve(static_cast<short>(noiseElement));
    if (baselineElement > noiseElement) --baselineElement;
    if (marksElement > noiseElement) --marksElement;
    noiseElement = -1;
}

void SpectrumPanel::drawCalibrantMarks() {
    if (marksElement >= 0) {
        graph->removeCurve(static_cast<short>(marksElement));
        if (baselineElement > marksElement) --baselineElement;
        if (noiseElement > marksElement) --noiseElement;
        marksElement = -1;
    }
    const Spectrum* s = spectrum();
    const std::vector<double>* marks = doc_.calibrantMarks(index);
    if (peakBarsShown || !s || !marks) return;
    // Each bar reaches the spectrum where the calibrant lies, so it stands on its peak.
    const std::vector<double>& axis = doc_.set.xAxis;
    std::vector<double> xs, ys;
    for (double mz : *marks) {
        if (axis.empty() || s->intensities.size() != axis.size()) break;
        xs.push_back(mz);
        ys.push_back(s->intensities[static_cast<std::size_t>(doc_.set.indexOfX(mz))]);
    }
    if (xs.empty()) return;
    graph->appendCurve();
    graph->setCurveColor(kCalibrantMagenta);
    graph->setCurveStyle(kCurveBars);
    graph->setCurveWidth(1);
    const int c = graph->curveCount();
    graph->setCurvePoints(xs, ys, static_cast<short>(c - 1));
    marksElement = c - 1;
}

// Appends one curve for each modelled peak and returns whether there was any. The curves are not
// tracked by number; removeModelCurves finds them by their place behind curve 0.
bool SpectrumPanel::drawModels() {
    Spectrum* s = spectrum();
    if (!s) return false;
    const std::vector<double>& axis = doc_.set.xAxis;
    const int n = static_cast<int>(axis.size());
    bool any = false;
    std::vector<double> xs;
    std::vector<double> ys;
    for (const Peak& p : s->peaks) {
        if (!p.modelled) continue;
        any = true;
        graph->appendCurve();
        graph->setCurveColor(kGreen);
        graph->setCurveStyle(kCurveModel);
        graph->setCurveWidth(1);

        xs.clear();
        ys.clear();
        if (n > 0) {
            // The sign of the width does not matter. A centre of 500 and a width of 2 give a
            // window from 493 to 507.
            const double w = std::abs(p.width);
            const double c = p.centre;
            double left = p.modelType == kLogNormal ? c : c - 3.5 * w;
            if (left < 0.0) left = 0.0;
            double right = c + 3.5 * w;
            if (p.modelType == kLogNormal) {
                // For this model type the curve starts at the centre, and rightExtent is an axis
                // index, not an x value: 200 gives index 220, held within 0 and n - 1.
                const int k = std::min(static_cast<int>(std::floor(1.1 * p.rightExtent)), n - 1);
                right = axis[static_cast<std::size_t>(std::max(k, 0))];
            }
            if (right > axis.back()) right = axis.back();
            int j =
                static_cast<int>(std::upper_bound(axis.begin(), axis.end(), left) - axis.begin());
            // Searching from j on keeps k from falling before j. The points drawn are [j, k).
            int k = static_cast<int>(std::lower_bound(axis.begin() + j, axis.end(), right) -
                                     axis.begin());
            // A narrow window is widened by two points on each side, so j = 50 and k = 52 become
            // 48 and 54.
            if (k - j < 4) {
                j -= 2;
                k += 2;
            }
            // Widening can push j below zero or k past the end. Such a window, and one starting at
            // the first axis point, is not evaluated and its curve gets no points.
            if (j >= 1 && k < n) {
                // Integer division, so the step thins less than asked: 4500 points give a step of
                // 4 and 1125 values.
                const int step = k - j > kModelPoints ? (k - j) / kModelPoints : 1;
                // The model is raised by the baseline where that has a value for each axis point.
                const bool withBaseline = s->baseline.size() == axis.size();
                for (int i = j; i < k; i += step) {
                    const double x = axis[static_cast<std::size_t>(i)];
                    xs.push_back(x);
                    ys.push_back(peakModelValue(p, x) +
                                 (withBaseline ? s->baseline[static_cast<std::size_t>(i)] : 0.0));
                }
            }
        }
        const int count = graph->curveCount();
        graph->setCurvePoints(xs, ys, static_cast<short>(count - 1));
    }
    return any;
}

void SpectrumPanel::removeModelCurves() {
    // Afterwards the graph holds the spectrum in element 0, then the baseline and the noise
    // curve if they were shown.
    const bool hadBaseline = baselineElement != -1;
    const bool hadNoise = noiseElement != -1;
    const bool hadMarks = marksElement != -1;
    while (graph->curveCount() > 1) graph->removeCurve(1);
    baselineElement = -1;
    noiseElement = -1;
    marksElement = -1;
    if (hadBaseline) drawBaseline();
    if (hadNoise) drawNoise();
    if (hadMarks) drawCalibrantMarks();
}

void SpectrumPanel::onSampleButton() {
    const bool barsBefore = peakBarsShown;
    // A move hands this place to another spectrum: its values live in other storage.
    const Spectrum* before = spectrum();
    const double* valuesBefore = before ? before->intensities.data() : nullptr;
    const bool copy = runSampleProperties(doc_, index);
    doc_.notifyStateChanged();
    if (index != -1) {
        if (Spectrum* s = spectrum()) {
            // The caption follows the spectrum now at this place, renamed or not; after a
            // refused move the spectrum stays here and keeps its true number.
            captionFromSpectrum(*s);
            // Processing redraws the spectrum as a curve; a panel that showed bars shows them
            // again. After a move every panel was redrawn as a curve.
            const bool stayed = s->intensities.data() == valuesBefore;
            if (barsBefore && !peakBarsShown && stayed) plotPeakBars();
        }
    }
    if (copy) graph->copyPicture();
}

void SpectrumPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Until created is set, the geometry from the constructor stays.
    if (!created) return;
    const QSize size = event->size();
    // The graph follows the width only. A panel of 800 by 200 gives it 720 pixels and puts the
    // button at (730, 90), ten pixels to its right.
    graph->setGeometry(0, 0, size.width() - 80, graph->height());
    sampleButton->move(size.width() - 70, size.height() - 110);
}

}  // namespace veltrane
