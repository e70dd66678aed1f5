#include "ui/PlotWidget.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "ui/FormatTicker.h"
#include "ui/IntensityDisplay.h"
#include "ui/Palette.h"
#include "ui/PeakLabelLayout.h"
#include "ui/PrintSetup.h"
#include "ui/SpectraPlot.h"

namespace veltrane {

QColor colorFromOle(std::uint32_t ole) {
    return QColor(static_cast<int>(ole & 0xFFu), static_cast<int>((ole >> 8) & 0xFFu),
                  static_cast<int>((ole >> 16) & 0xFFu));
}

std::uint32_t oleFromColor(const QColor& color) {
    return static_cast<std::uint32_t>(color.red()) |
           (static_cast<std::uint32_t>(color.green()) << 8) |
           (static_cast<std::uint32_t>(color.blue()) << 16);
}

// QCustomPlot with access to the pieces the control needs: the mouse press, the layout without
// a full replot, and the paint buffers.
class GraphCanvas final : public QCustomPlot {
public:
    GraphCanvas(PlotWidget* owner) : QCustomPlot(owner), owner_(owner) {}

    void layoutNow() {
        setViewport(rect());
        updateLayout();
    }
    void dropBuffers() { mPaintBuffers.clear(); }
    [[nodiscard]] bool painting() const { return painting_; }

protected:
    void paintEvent(QPaintEvent* event) override {
        painting_ = true;
        if (owner_->replotPending_) {
            owner_->replotPending_ = false;
            // Renders the buffers now; the refresh it queues costs one more blit.
            replot(rpQueuedRefresh);
        }
        QCustomPlot::paintEvent(event);
        painting_ = false;
    }
    void resizeEvent(QResizeEvent* event) override {
        // The plot replots at once on every resize; a layout pass over a thousand panels out
        // of sight would pay for a thousand full drawings and paint buffers.
        if (visibleRegion().isEmpty()) {
            setViewport(rect());
            owner_->replotPending_ = true;
            return;
        }
        QCustomPlot::resizeEvent(event);
    }
    void mousePressEvent(QMouseEvent* event) override {
        QCustomPlot::mousePressEvent(event);
        owner_->onMousePress(*event);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        QCustomPlot::mouseMoveEvent(event);
        owner_->onMouseMove(event->position().toPoint());
    }

private:
    PlotWidget* owner_;
    bool painting_ = false;
};

namespace {

constexpr int kDefaultWidth = 1;

// Half the span drawn (in data units) when a range of zero width has to be shown: the axis
// cannot divide by a zero span, so a point range is drawn as a sliver around its value.
double widenedHalfSpan(double centre) {
    const double magnitude = std::abs(centre);
    return magnitude > 0.0 ? magnitude * 1e-6 : 0.5;
}

QCPRange drawableRange(double lo, double hi) {
    if (lo > hi) std::swap(lo, hi);
    if (!(hi - lo > 0.0)) {
        const double half = widenedHalfSpan(lo);
        return {lo - half, hi + half};
    }
    return {lo, hi};
}

bool isAscending(std::span<const double> x) {
    return std::adjacent_find(x.begin(), x.end(), [](double a, double b) { return b < a; }) ==
           x.end();
}

}  // namespace

PlotWidget::PlotWidget(QWidget* parent) : QWidget(parent), plot_(new GraphCanvas(this)) {
    plot_->setGeometry(rect());
    plot_->setBackground(Qt::white);
    plot_->setInteractions({});
    plot_->setAutoAddPlottableToLegend(false);
    plot_->setPlottingHint(QCP::phFastPolylines, true);
    // Layers below "overlay" share one buffer; an unused buffered overlay would double the
    // pixel memory of every panel.
    if (QCPLayer* overlay = plot_->layer(QStringLiteral("overlay")))
        overlay->setMode(QCPLayer::lmLogical);

    const QColor frame(0x40, 0x40, 0x40);
    const QColor grid(0xE4, 0xE4, 0xE4);
    for (QCPAxis* axis : {plot_->xAxis, plot_->yAxis, plot_->xAxis2, plot_->yAxis2}) {
        axis->setBasePen(QPen(frame));
        axis->setTickPen(QPen(frame));
        axis->setSubTickPen(QPen(frame));
        axis->setTickLabelColor(Qt::black);
        axis->grid()->setPen(QPen(grid, 0));
        axis->grid()->setZeroLinePen(QPen(grid, 0));
        axis->setTickLengthIn(4);
        axis->setSubTickLengthIn(2);
    }
    // A closed frame with ticks on all four sides and labels on the bottom and left only.
    for (QCPAxis* axis : {plot_->xAxis2, plot_->yAxis2}) {
        axis->setVisible(true);
        axis->setTickLabels(false);
        axis->grid()->setVisible(false);
    }
    plot_->yAxis->setTicker(QSharedPointer<QCPAxisTicker>(new IntensityTicker));
    connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), plot_->xAxis2,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    connect(plot_->yAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), plot_->yAxis2,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    plot_->xAxis2->setTicker(plot_->xAxis->ticker());
    plot_->yAxis2->setTicker(plot_->yAxis->ticker());

    // The plot also replots by itself (once after construction, on resizes); out of sight that
    // only fills a buffer of the panel's size that nobody sees, so it is given back at once.
    connect(plot_, &QCustomPlot::afterReplot, this, [this] {
        if (!plot_->painting() && plot_->visibleRegion().isEmpty()) releasePaintBuffers();
    });

    QFont titleFont = plot_->xAxis->labelFont();
    titleFont.setPointSizeF(8.0);
    for (QCPAxis* axis : {plot_->xAxis, plot_->yAxis}) {
        axis->setLabelFont(titleFont);
        axis->setLabelPadding(2);
    }
    setAxisTitles(QString::fromLatin1(kDefaultXTitle), QString::fromLatin1(kDefaultYTitle));
    // Peak labels are thinned for the layout about to be drawn, so they follow every zoom.
    connect(plot_, &QCustomPlot::afterLayout, this, [this] {
        if (!notes_.empty() && peakLabelThinning()) thinPeakLabels(*plot_);
    });

    setXTickFormat(QStringLiteral("%g"));
    elements_.push_back(makeElement());
    applyAxisRanges();
}

PlotWidget::~PlotWidget() = default;

QCustomPlot* PlotWidget::plot() const { return plot_; }

QWidget* PlotWidget::plotWidget() const { return plot_; }

bool PlotWidget::validElement(int element) const {
    return element >= 0 && element < static_cast<int>(elements_.size());
}

PlotWidget::Element PlotWidget::makeElement() {
    Element element;
    element.graph = plot_->addGraph();
    element.graph->setAdaptiveSampling(true);
    applyStyle(element);
    return element;
}

void PlotWidget::applyStyle(Element& element) {
    QCPGraph* graph = element.graph;
    const int width = std::max(element.width, kDefaultWidth);
    const QColor color = colorFromOle(element.color);
    Qt::PenStyle pen = Qt::SolidLine;
    if (element.style == kCurveDashes) pen = Qt::DashLine;
    if (element.style == kCurveDashDot) pen = Qt::DashDotLine;
    if (element.style == kCurveDashDotDot) pen = Qt::DashDotDotLine;
    graph->setPen(QPen(color, width, pen, Qt::FlatCap, Qt::MiterJoin));
    switch (element.style) {
        case kCurveDots:
            graph->setLineStyle(QCPGraph::lsNone);
            graph->setScatterStyle(
                QCPScatterStyle(QCPScatterStyle::ssDisc, color, color, 1 + 2 * width));
            break;
        case kCurveBars:
            graph->setLineStyle(QCPGraph::lsImpulse);
            graph->setScatterStyle(QCPScatterStyle());
            break;
        default:
            graph->setLineStyle(QCPGraph::lsLine);
            graph->setScatterStyle(QCPScatterStyle());
            break;
    }
    graph->setAntialiased(graph->dataCount() <= kAntialiasLimit);
    graph->setAntialiasedScatters(graph->dataCount() <= kAntialiasLimit);
    queueReplot();
}

void PlotWidget::queueReplot() {
    // Of a thousand panels only the few in sight are drawn; the rest draw when they show up.
    if (plot_->visibleRegion().isEmpty()) {
        replotPending_ = true;
        return;
    }
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

// ---- element properties --------------------------------------------------------------------

quint32 PlotWidget::curveColor() const { return current().color; }
void PlotWidget::setCurveColor(quint32 ole) {
    current().color = ole & 0xFFFFFFu;
    applyStyle(current());
}

int PlotWidget::curveStyle() const { return current().style; }
void PlotWidget::setCurveStyle(int style) {
    current().style = style;
    applyStyle(current());
}

int PlotWidget::curveWidth() const { return current().width; }
void PlotWidget::setCurveWidth(int width) {
    current().width = width;
    applyStyle(current());
}

QString PlotWidget::curveLabel() const { return current().graph->name(); }
void PlotWidget::setCurveLabel(const QString& label) { current().graph->setName(label); }

bool PlotWidget::curveStacked() const { return current().stacked; }
void PlotWidget::setCurveStacked(bool stacked) { current().stacked = stacked; }

short PlotWidget::activeCurve() const { return static_cast<short>(current_); }
void PlotWidget::setActiveCurve(short element) {
    if (validElement(element)) current_ = element;
}

short PlotWidget::curveCount() const { return static_cast<short>(elements_.size()); }

// ---- elements ------------------------------------------------------------------------------

void PlotWidget::appendCurve() {
    elements_.push_back(makeElement());
    current_ = static_cast<int>(elements_.size()) - 1;
}

void PlotWidget::removeCurve(short element) {
    if (!validElement(element)) return;
    plot_->removeGraph(elements_[static_cast<std::size_t>(element)].graph);
    elements_.erase(elements_.begin() + element);
    if (elements_.empty()) elements_.push_back(makeElement());
    if (current_ == element)
        current_ = 0;
    else if (current_ > element)
        --current_;
    queueReplot();
}

void PlotWidget::resetCurves() {
    plot_->clearGraphs();
    elements_.clear();
    elements_.push_back(makeElement());
    current_ = 0;
    queueReplot();
}

void PlotWidget::setBackdrop(const QImage& image, double x0, double x1, double y0, double y1) {
    if (image.isNull()) {
        if (backdrop_) plot_->removeItem(backdrop_);
        backdrop_ = nullptr;
        queueReplot();
        return;
    }
    if (!backdrop_) {
        backdrop_ = new QCPItemPixmap(plot_);
        // Above the grid, under the curves (the average stays readable on top).
        backdrop_->setLayer(QStringLiteral("grid"));
        backdrop_->setClipToAxisRect(true);
        for (QCPItemPosition* p : {backdrop_->topLeft, backdrop_->bottomRight})
            p->setType(QCPItemPosition::ptPlotCoords);
    }
    backdrop_->setPixmap(QPixmap::fromImage(image));
    backdrop_->setScaled(true, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    backdrop_->topLeft->setCoords(std::min(x0, x1), std::max(y0, y1));
    backdrop_->bottomRight->setCoords(std::max(x0, x1), std::min(y0, y1));
    queueReplot();
}

double PlotWidget::shownY(double y, double full) const {
    return intensityScaled_ ? shownIntensity(y * relativeFactor(full < 0.0 ? full_ : full)) : y;
}
double PlotWidget::dataY(double shown, double full) const {
    return intensityScaled_ ? dataIntensity(shown) / relativeFactor(full < 0.0 ? full_ : full)
                            : shown;
}

void PlotWidget::setRelativeFull(double full) {
    full_ = std::isfinite(full) && full > 0.0 ? full : 0.0;
    updateYTitle();
    applyAxisRanges();
}

void PlotWidget::setCurveFull(short element, double full) {
    if (!validElement(element)) return;
    elements_[static_cast<std::size_t>(element)].full =
        std::isfinite(full) && full > 0.0 ? full : 0.0;
}

void PlotWidget::setIntensityScaled(bool on) {
    intensityScaled_ = on;
    plot_->yAxis->setTicker(on ? QSharedPointer<QCPAxisTicker>(new IntensityTicker)
                               : QSharedPointer<QCPAxisTicker>(new CompactTicker));
    plot_->yAxis2->setTicker(plot_->yAxis->ticker());
    updateYTitle();
    applyAxisRanges();
}

void PlotWidget::appendPoint(double x, double y, short element) {
    if (!validElement(element)) return;
    Element& target = elements_[static_cast<std::size_t>(element)];
    target.graph->data()->add(QCPGraphData(x, shownY(y, target.full)));
    if (target.graph->dataCount() == kAntialiasLimit + 1) applyStyle(target);
    queueReplot();
}

void PlotWidget::setCurvePoints(std::span<const double> x, std::span<const double> y,
                                short element) {
    if (!validElement(element)) return;
    const std::size_t n = std::min(x.size(), y.size());
    QVector<QCPGraphData> points(static_cast<qsizetype>(n));
    Element& target = elements_[static_cast<std::size_t>(element)];
    const double factor =
        intensityScaled_ ? relativeFactor(target.full < 0.0 ? full_ : target.full) : 1.0;
    if (intensityScaled_ && intensityScale() != IntensityScale::Linear)
        for (std::size_t i = 0; i < n; ++i)
            points[static_cast<qsizetype>(i)] = {x[i], shownIntensity(y[i] * factor)};
    else if (factor != 1.0)
        for (std::size_t i = 0; i < n; ++i)
            points[static_cast<qsizetype>(i)] = {x[i], y[i] * factor};
    else
        for (std::size_t i = 0; i < n; ++i) points[static_cast<qsizetype>(i)] = {x[i], y[i]};
    // The container adopts the vector (implicitly shared), so the points exist once.
    target.graph->data()->set(points, isAscending(x.first(n)));
    applyStyle(target);
}

int PlotWidget::pointCount(short element) const {
    return validElement(element) ? elements_[static_cast<std::size_t>(element)].graph->dataCount()
                                 : 0;
}

QPointF PlotWidget::pointAt(short element, int k) const {
    if (validElement(element)) {
        const Element& e = elements_[static_cast<std::size_t>(element)];
        const auto& points = *e.graph->data();
        if (k >= 0 && k < points.size())
            return {points.at(k)->key, dataY(points.at(k)->value, e.full)};
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan};
}

// ---- annotations ---------------------------------------------------------------------------

PlotWidget::Note* PlotWidget::currentNote() {
    return currentNote_ >= 0 ? &notes_[static_cast<std::size_t>(currentNote_)] : nullptr;
}
const PlotWidget::Note* PlotWidget::currentNote() const {
    return currentNote_ >= 0 ? &notes_[static_cast<std::size_t>(currentNote_)] : nullptr;
}

void PlotWidget::appendNote() {
    Note note;
    note.item = new QCPItemText(plot_);
    note.item->setClipToAxisRect(true);
    note.item->position->setType(QCPItemPosition::ptPlotCoords);
    note.item->position->setCoords(note.x, note.y);
    // The label sits just above its anchor, centred on it.
    note.item->setPositionAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    note.item->setPadding(QMargins(1, 0, 1, 2));
    note.item->setColor(colorFromOle(note.colorA));
    note.item->setBrush(Qt::NoBrush);
    note.item->setPen(Qt::NoPen);
    notes_.push_back(note);
    currentNote_ = static_cast<int>(notes_.size()) - 1;
    queueReplot();
}

void PlotWidget::removeNotes(short) {
    for (Note& note : notes_) plot_->removeItem(note.item);
    notes_.clear();
    currentNote_ = -1;
    queueReplot();
}

int PlotWidget::noteCount() const { return static_cast<int>(notes_.size()); }

QString PlotWidget::noteText() const {
    return currentNote() ? currentNote()->item->text() : QString();
}
void PlotWidget::setNoteText(const QString& text) {
    if (Note* note = currentNote()) {
        note->item->setText(text);
        queueReplot();
    }
}

double PlotWidget::noteX() const { return currentNote() ? currentNote()->x : 0.0; }
void PlotWidget::setNoteX(double x) {
    if (Note* note = currentNote()) {
        note->x = x;
        note->item->position->setCoords(note->x, shownY(note->y));
        queueReplot();
    }
}

double PlotWidget::noteY() const { return currentNote() ? currentNote()->y : 0.0; }
void PlotWidget::setNoteY(double y) {
    if (Note* note = currentNote()) {
        note->y = y;
        note->item->setProperty("peakHeight", y);
        note->item->position->setCoords(note->x, shownY(note->y));
        queueReplot();
    }
}

quint32 PlotWidget::noteColorA() const { return currentNote() ? currentNote()->colorA : 0; }
void PlotWidget::setNoteColorA(quint32 ole) {
    if (Note* note = currentNote()) {
        note->colorA = ole & 0xFFFFFFu;
        note->item->setColor(colorFromOle(note->colorA));
        queueReplot();
    }
}

quint32 PlotWidget::noteColorB() const { return currentNote() ? currentNote()->colorB : 0xFFFFFFu; }
void PlotWidget::setNoteColorB(quint32 ole) {
    if (Note* note = currentNote()) {
        note->colorB = ole & 0xFFFFFFu;
        // A white background on a white plot only hides the curve under the label.
        const QColor background = colorFromOle(note->colorB);
        note->item->setBrush(background == QColor(Qt::white) ? QBrush(Qt::NoBrush)
                                                             : QBrush(background));
        queueReplot();
    }
}

// ---- axes ----------------------------------------------------------------------------------

bool PlotWidget::setXTickFormat(const QString& format) {
    if (!isDoubleFormat(format)) return false;
    xTickFormat_ = format;
    QSharedPointer<QCPAxisTicker> ticker(new FormatTicker(format));
    plot_->xAxis->setTicker(ticker);
    plot_->xAxis2->setTicker(ticker);
    fitXTickCount();
    queueReplot();
    return true;
}

QString PlotWidget::xTickFormat() const { return xTickFormat_; }

void PlotWidget::fitXTickCount() {
    // As many x ticks as labels fit with a label's width between them: a narrow panel (or one
    // at a device pixel ratio of 2 beside a dock) had "2000.0" and "4000.0" touching. The
    // ticker rounds to steps of 1, 2, 2.5 or 5, which may give up to about half again as many.
    const QFontMetricsF fm(plot_->xAxis->tickLabelFont());
    const QString format = xTickFormat_.isEmpty() ? QStringLiteral("%g") : xTickFormat_;
    const double label = std::max({fm.horizontalAdvance(formatTick(format, xMin_)),
                                   fm.horizontalAdvance(formatTick(format, xMax_)), 1.0});
    const QMargins m = plot_->axisRect()->margins();
    const double room = std::max(width() - m.left() - m.right(), 1);
    const int fit = static_cast<int>(room / (2.5 * label));
    plot_->xAxis->ticker()->setTickCount(std::clamp(fit, 2, kDefaultXTicks));
}

void PlotWidget::applyAxisRanges() {
    fitXTickCount();
    plot_->xAxis->setRange(drawableRange(xMin_, xMax_));
    plot_->yAxis->setRange(drawableRange(shownY(yMin_), shownY(yMax_)));
    queueReplot();
}

void PlotWidget::showRange(double xmin, double xmax, double ymin, double ymax) {
    // Non-finite limits cannot be drawn; the axis they belong to keeps its range.
    if (std::isfinite(xmin) && std::isfinite(xmax)) {
        xMin_ = std::min(xmin, xmax);
        xMax_ = std::max(xmin, xmax);
    }
    if (std::isfinite(ymin) && std::isfinite(ymax)) {
        yMin_ = std::min(ymin, ymax);
        yMax_ = std::max(ymin, ymax);
    }
    applyAxisRanges();
}

void PlotWidget::fitToData() {
    bool any = false;
    QCPRange keys, values;
    for (const Element& element : elements_) {
        bool found = false;
        const QCPRange k = element.graph->getKeyRange(found);
        if (!found) continue;
        const QCPRange v = element.graph->getValueRange(found);
        if (!found) continue;
        if (!any) {
            keys = k;
            values = v;
            any = true;
        } else {
            keys.expand(k);
            values.expand(v);
        }
    }
    if (!any) return;
    xMin_ = keys.lower;
    xMax_ = keys.upper;
    yMin_ = dataY(values.lower);
    yMax_ = dataY(values.upper);
    applyAxisRanges();
}

double PlotWidget::shownXMin() const { return xMin_; }
double PlotWidget::shownXMax() const { return xMax_; }
double PlotWidget::shownYMin() const { return yMin_; }
double PlotWidget::shownYMax() const { return yMax_; }

void PlotWidget::ensureLayout() const {
    // The caller converts mouse columns with these edges, so they must match the current size
    // even when the queued replot that would lay the plot out has not run yet.
    plot_->layoutNow();
}

int PlotWidget::plotLeftPixel() const {
    ensureLayout();
    const double column = plot_->xAxis->coordToPixel(plot_->xAxis->range().lower);
    return static_cast<int>(std::lround(column)) + plot_->x();
}

int PlotWidget::plotRightPixel() const {
    ensureLayout();
    const double column = plot_->xAxis->coordToPixel(plot_->xAxis->range().upper);
    return static_cast<int>(std::lround(column)) + plot_->x();
}

int PlotWidget::plotHeightPixels() const {
    ensureLayout();
    return std::max(plot_->axisRect()->height(), 1);
}

// ---- tracking cursor -----------------------------------------------------------------------

int PlotWidget::cursorTracking() const { return tracking_ ? 1 : 0; }

void PlotWidget::setCursorTracking(int on) {
    if (on != 0)
        cursorOn();
    else
        cursorOff();
}

void PlotWidget::cursorOn() {
    if (tracking_) return;
    tracking_ = true;
    // The cursor gets a buffered layer of its own so that a mouse move redraws only it.
    plot_->addLayer(QStringLiteral("cursor"), nullptr, QCustomPlot::limAbove);
    cursorLayer_ = plot_->layer(QStringLiteral("cursor"));
    cursorLayer_->setMode(QCPLayer::lmBuffered);
    cursorLine_ = new QCPItemStraightLine(plot_);
    cursorLine_->setLayer(cursorLayer_);
    cursorLine_->setPen(QPen(QColor(0x80, 0x80, 0x80), 0, Qt::DashLine));
    cursorLine_->setVisible(false);
    cursorText_ = new QCPItemText(plot_);
    cursorText_->setLayer(cursorLayer_);
    cursorText_->position->setType(QCPItemPosition::ptAxisRectRatio);
    cursorText_->position->setCoords(1.0, 0.0);
    cursorText_->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
    cursorText_->setPadding(QMargins(3, 1, 3, 1));
    cursorText_->setBrush(QColor(255, 255, 255, 220));
    cursorText_->setVisible(false);
    plot_->setMouseTracking(true);
    queueReplot();
}

void PlotWidget::cursorOff(short) {
    if (!tracking_) return;
    tracking_ = false;
    plot_->setMouseTracking(false);
    plot_->removeItem(cursorLine_);
    plot_->removeItem(cursorText_);
    plot_->removeLayer(cursorLayer_);
    cursorLine_ = nullptr;
    cursorText_ = nullptr;
    cursorLayer_ = nullptr;
    readout_.clear();
    queueReplot();
}

QString PlotWidget::trackingReadout() const { return readout_; }

void PlotWidget::onMouseMove(QPoint pos) {
    if (!tracking_) return;
    QCPAxisRect* rect = plot_->axisRect();
    if (!rect->rect().contains(pos)) {
        cursorLine_->setVisible(false);
        cursorText_->setVisible(false);
        cursorLayer_->replot();
        return;
    }
    const double x = plot_->xAxis->pixelToCoord(pos.x());
    const double y = dataY(plot_->yAxis->pixelToCoord(pos.y()));
    readout_ = QStringLiteral("x = %1, y = %2")
                   .arg(formatTick(xTickFormat_, x))
                   .arg(QString::number(y, 'g', 6));
    cursorLine_->point1->setCoords(x, 0.0);
    cursorLine_->point2->setCoords(x, 1.0);
    cursorLine_->setVisible(true);
    cursorText_->setText(readout_);
    cursorText_->setVisible(true);
    cursorLayer_->replot();
    emit cursorMoved(x, y);
}

// ---- mouse, pictures, memory ---------------------------------------------------------------

void PlotWidget::onMousePress(const QMouseEvent& event) {
    const QPoint pos = event.position().toPoint() + plot_->pos();
    emit mousePressed(event.button(), pos);
    // Sent rather than left unaccepted: the plot may accept the press itself, and a sent event
    // still climbs on through the parent's own ancestors while none of them accepts it.
    if (QWidget* parent = parentWidget()) {
        QMouseEvent forwarded(QEvent::MouseButtonPress, mapToParent(QPointF(pos)),
                              event.scenePosition(), event.globalPosition(), event.button(),
                              event.buttons(), event.modifiers(), event.pointingDevice());
        QCoreApplication::sendEvent(parent, &forwarded);
    }
}

QImage PlotWidget::picture() {
    plot_->layoutNow();
    return plot_->toPixmap(plot_->width(), plot_->height()).toImage();
}

void PlotWidget::copyPicture() { QApplication::clipboard()->setImage(picture()); }

void PlotWidget::printPicture() {
    PrintSetup& setup = PrintSetup::shared();
    QPrinter& printer = setup.printer();
    if (setup.printingDirect()) {
        setup.notePrinted(printTo(printer));
        return;
    }
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted) printTo(printer);
}

bool PlotWidget::printTo(QPrinter& printer) {
    return renderPage(printer, printer.pageLayout().paintRectPixels(printer.resolution()));
}

namespace {

// Fonts given in points are sized by the resolution of the device they are drawn on: on a
// 1200 dpi printer an 8 pt tick label is a hundred device pixels tall before the page scaling
// enlarges it again with the rest of the screen layout. Pinned to the pixel size they have on
// screen while a page is drawn, they scale with the layout like the lines and margins do.
class ScreenSizedFonts {
public:
    ScreenSizedFonts(QCustomPlot& plot) : dpi_(plot.logicalDpiY()) {
        for (QCPAxisRect* rect : plot.axisRects())
            for (QCPAxis* axis : rect->axes()) {
                pin(axis, &QCPAxis::tickLabelFont, &QCPAxis::setTickLabelFont);
                pin(axis, &QCPAxis::labelFont, &QCPAxis::setLabelFont);
            }
        for (int i = 0; i < plot.itemCount(); ++i)
            if (auto* text = qobject_cast<QCPItemText*>(plot.item(i)))
                pin(text, &QCPItemText::font, &QCPItemText::setFont);
        if (plot.legend) {
            pin(plot.legend, &QCPLegend::font, &QCPLegend::setFont);
            for (int i = 0; i < plot.legend->itemCount(); ++i)
                pin(plot.legend->item(i), &QCPAbstractLegendItem::font,
                    &QCPAbstractLegendItem::setFont);
        }
        for (QCPLayoutElement* element : plot.plotLayout()->elements(true))
            if (auto* text = qobject_cast<QCPTextElement*>(element))
                pin(text, &QCPTextElement::font, &QCPTextElement::setFont);
    }
    ~ScreenSizedFonts() {
        for (auto it = restore_.rbegin(); it != restore_.rend(); ++it) (*it)();
    }
    ScreenSizedFonts(const ScreenSizedFonts&) = delete;
    ScreenSizedFonts& operator=(const ScreenSizedFonts&) = delete;

private:
    template <class T>
    void pin(T* owner, QFont (T::*get)() const, void (T::*set)(const QFont&)) {
        if (!owner) return;
        const QFont original = (owner->*get)();
        if (original.pointSizeF() <= 0.0) return;  // already in pixels
        QFont pinned = original;
        pinned.setPixelSize(
            std::max(1, static_cast<int>(std::lround(original.pointSizeF() * dpi_ / 72.0))));
        (owner->*set)(pinned);
        restore_.push_back([owner, set, original] { (owner->*set)(original); });
    }

    int dpi_;
    std::vector<std::function<void()>> restore_;
};

}  // namespace

bool PlotWidget::renderPage(QPaintDevice& page, const QRectF& area) {
    // The graph is laid out for the page as the screen would lay it out for a window of the
    // page's size in inches, and that layout is scaled to the page's resolution: text comes out
    // at its point size, lines and margins in proportion, and the graph fills the page.
    if (area.width() <= 0.0 || area.height() <= 0.0) return false;
    const double scale =
        static_cast<double>(page.logicalDpiX()) / std::max(plot_->logicalDpiX(), 1);
    const int w = std::max(1, static_cast<int>(area.width() / scale));
    const int h = std::max(1, static_cast<int>(area.height() / scale));
    QCPPainter painter(&page);
    if (!painter.isActive()) return false;  // no such printer, or the file cannot be written
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    painter.translate(area.topLeft());
    painter.scale(scale, scale);
    {
        const ScreenSizedFonts fonts(*plot_);
        plot_->toPainter(&painter, w, h);
    }
    const bool ok = painter.end();
    // toPainter laid the plot out for the page; the screen gets its own layout back.
    plot_->layoutNow();
    queueReplot();
    return ok;
}

void PlotWidget::setAxisTitles(const QString& x, const QString& y) {
    plot_->xAxis->setLabel(x);
    yTitle_ = y;
    updateYTitle();
    queueReplot();
}

void PlotWidget::updateYTitle() {
    if (!intensityScaled_) {
        plot_->yAxis->setLabel(yTitle_);
        return;
    }
    // The room the plot area will have at the widget's present height (the margins as last
    // laid out): a panel lower than its title gets a shorter one, not a cut one.
    const QMargins laidOut = plot_->axisRect()->margins();
    const int margins = std::max(laidOut.top() + laidOut.bottom(), 0);
    const double room = std::max(height(), 1) - margins;
    plot_->yAxis->setLabel(fittedIntensityTitle(yTitle_, full_ > 0.0, intensityScale(),
                                                QFontMetricsF(plot_->yAxis->labelFont()), room));
}

void PlotWidget::setPlotMargins(const QMargins& margins) {
    QCPAxisRect* rect = plot_->axisRect();
    const bool automatic =
        margins.left() < 0 || margins.top() < 0 || margins.right() < 0 || margins.bottom() < 0;
    rect->setAutoMargins(automatic ? QCP::msAll : QCP::msNone);
    if (!automatic) rect->setMargins(margins);
    queueReplot();
}

void PlotWidget::releasePaintBuffers() {
    plot_->dropBuffers();
    replotPending_ = true;
}

void PlotWidget::resizeEvent(QResizeEvent* event) {
    plot_->setGeometry(QRect(QPoint(0, 0), event->size()));
    if (event->size().height() != event->oldSize().height()) updateYTitle();
    if (event->size().width() != event->oldSize().width()) fitXTickCount();
    QWidget::resizeEvent(event);
}

}  // namespace veltrane
